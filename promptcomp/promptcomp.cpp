#include "promptcomp/promptcomp.h"

#include "common/bytes.h"
#include "common/textfile.h"
#include "common/util.h"
#include "platform/ascii.h"
#include "platform/dosfile.h"

namespace qvn {
namespace {

// The control byte of |U1 to |U9.
constexpr std::array<char, 10> kUCodeByte = {0,    0x12, 0x13, 0x10, 0x15,
                                             0x0F, 0x06, 0x01, 0x04, 0x05};

bool IsComment(std::string_view line) { return !line.empty() && line[0] == ';'; }

std::string ErrorText(int16_t code) {
  return std::string(dos::DosErrorName(code)) + " (error " + std::to_string(code) + ")";
}

// The run stops at the first failed file operation with its error number as
// exit code.
dos::Error Failure(int16_t code, std::string what) {
  return dos::Error::Stop(code, "PromptComp: " + std::move(what) + ": " + ErrorText(code), code);
}

}  // namespace

std::string ConvertPrompt(std::string_view line) {
  std::string out;
  auto append = [&](std::string_view text) {
    for (char c : text)
      if (out.size() < kPromptMax) out += c;
  };
  size_t pos = 0;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c != '|') {
      append(std::string_view(&c, 1));
      continue;
    }
    if (line.size() - pos < 2) {
      // Too few characters left for a code: the tail is copied as it stands.
      append("|");
      append(line.substr(pos));
      break;
    }
    std::string code = dos::AsciiUpper(line.substr(pos, 2));
    pos += 2;
    if (code[0] == 'U' && code[1] >= '1' && code[1] <= '9') {
      int16_t digit = TextToInt(code.substr(1, 1));
      append(std::string_view(&kUCodeByte[static_cast<size_t>(digit)], 1));
    } else {
      append("|");
      append(code);
    }
  }
  return out;
}

std::vector<std::string> PromptLines(const std::vector<std::string>& lines) {
  std::vector<std::string> prompts;
  // An empty line takes the status of the nearest non-empty line before it;
  // at the start of the file it is a prompt.
  bool after_comment = false;
  for (const std::string& whole : lines) {
    std::string_view line(whole);
    if (line.size() > kPromptLineMax) line = line.substr(0, kPromptLineMax);
    if (line.empty() ? after_comment : IsComment(line)) {
      after_comment = true;
      continue;
    }
    if (!line.empty()) after_comment = false;
    prompts.push_back(ConvertPrompt(line));
  }
  // The board's loop tests for the end after each line, so even a file
  // without any line gives one (empty) prompt.
  if (lines.empty()) prompts.emplace_back();
  return prompts;
}

std::array<uint8_t, kPromptRecordSize> EncodePromptRecord(std::string_view prompt) {
  std::array<uint8_t, kPromptRecordSize> record{};
  kPromptText.Put(record, prompt);
  return record;
}

}  // namespace qvn

namespace promptcomp {

dos::Result<void> Run(const dos::Args&) {
  using namespace qvn;
  dos::File text;
  if (!text.Open(kPromptsText, dos::OpenMode::ReadOnly))
    return Failure(dos::LastDosError(), "cannot open " + std::string(kPromptsText));
  std::vector<std::string> lines = ReadTextLines(text);
  int16_t read_error = dos::LastDosError();

  dos::File data;
  if (!data.Create(kPromptsData))
    return Failure(dos::LastDosError(), "cannot create " + std::string(kPromptsData));
  // The lines read before a failed read still become records, as when the
  // board's compiler reads and writes line by line.
  for (const std::string& prompt : PromptLines(lines)) {
    int64_t record_start = data.Position();
    if (!data.Write(EncodePromptRecord(prompt))) {
      int16_t write_error = dos::LastDosError();
      // Keep the file to whole records: the records written before stay.
      if (data.Seek(record_start)) data.Truncate();
      return Failure(write_error, "cannot write " + std::string(kPromptsData));
    }
  }
  if (read_error != 0) return Failure(read_error, "cannot read " + std::string(kPromptsText));
  if (!data.Close())
    return Failure(dos::LastDosError(), "cannot close " + std::string(kPromptsData));
  text.Close();
  return {};
}

}  // namespace promptcomp
