// PromptComp on a whole PROMPTS.TXT: PROMPTS.DAT must hold one record per
// prompt, each the prompt's encoding (none for a file of comments only).
#include <cstdint>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "fuzz/fuzzboard.h"
#include "platform/dosfile.h"
#include "platform/program.h"
#include "promptcomp/promptcomp.h"

// What Run writes is compared with what PromptLines and EncodePromptRecord, called here directly,
// make of the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  board.Write("Prompts.Txt", qvnfuzz::AsText(data, size));

  dos::Result<void> result = qvn::promptcomp::Run({});
  FUZZ_CHECK(result.ok(), "exit code " + std::to_string(dos::ExitCodeOf(result)) + ": " +
                              (result.ok() ? std::string() : result.error().reason));
  // A missing PROMPTS.DAT reads as empty, which passes the count below only when the text has no
  // prompts.
  std::string written = board.Read("PROMPTS.DAT").value_or("");
  FUZZ_CHECK(written.size() % qvn::promptcomp::kPromptRecordSize == 0,
             "PROMPTS.DAT of " + std::to_string(written.size()) + " bytes");

  dos::File text;
  // The file was written as Prompts.Txt, so this open also relies on the file layer ignoring case;
  // board.Read takes a name as it stands.
  FUZZ_CHECK(text.Open("PROMPTS.TXT", dos::OpenMode::ReadOnly), "PROMPTS.TXT opens");
  std::vector<std::string> prompts = qvn::promptcomp::PromptLines(qvn::ReadTextLines(text));
  text.Close();
  // This has to hold before the loop, since it puts each record's offset inside written; compare
  // throws on a start past the end.
  FUZZ_CHECK(written.size() == prompts.size() * qvn::promptcomp::kPromptRecordSize,
             "one record per prompt");
  for (size_t i = 0; i < prompts.size(); ++i) {
    const std::string& prompt = prompts[i];
    FUZZ_CHECK(prompt.size() <= qvn::promptcomp::kPromptMax,
               "prompt " + std::to_string(i + 1) + " too long");
    auto record = qvn::promptcomp::EncodePromptRecord(prompt);
    FUZZ_CHECK(
        written.compare(i * qvn::promptcomp::kPromptRecordSize, qvn::promptcomp::kPromptRecordSize,
                        reinterpret_cast<const char*>(record.data()), record.size()) == 0,
        "record " + std::to_string(i + 1));
    // A record opens with its prompt's length: a prompt of 5 characters has 5 in byte 0.
    FUZZ_CHECK(record[0] == prompt.size(), "record " + std::to_string(i + 1) + " length");
  }
  return 0;
}
