#include "promptcomp/promptcomp.h"

#include "common/bytes.h"
#include "common/config.h"
#include "common/textfile.h"
#include "common/util.h"
#include "platform/ascii.h"
#include "platform/boardlock.h"
#include "platform/dosfile.h"
#include "platform/wholefile.h"

namespace qvn::promptcomp {
namespace {

// The control byte of |U1 to |U9.
constexpr std::array<char, 10> kUCodeByte = {0,    0x12, 0x13, 0x10, 0x15,
                                             0x0F, 0x06, 0x01, 0x04, 0x05};

bool IsComment(std::string_view line) { return !line.empty() && line[0] == ';'; }

std::string ErrorText(int16_t code) {
  return dos::LastErrorWords(code) + " (error " + std::to_string(code) + ")";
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

namespace {

constexpr std::string_view kAbout =
    "Usage: PromptComp\n"
    "Compiles PROMPTS.TXT of the current directory into PROMPTS.DAT, one 81-byte\n"
    "record per prompt line (|U1 to |U9 become the board's control bytes). The\n"
    "old PROMPTS.DAT is replaced only when the whole file has been compiled.\n"
    "PromptComp takes no argument.\n";

constexpr std::string_view kExitCodes =
    "  0      PROMPTS.DAT was written\n"
    "  2      the command line is wrong, or PROMPTS.TXT is missing (file not found)\n"
    "  75     another run holds the board's lock (QVNMAIL.LCK)\n"
    "  other  the DOS error number of the file operation that failed (5 access\n"
    "         denied, 101 disk full), named on stderr\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, "", kExitCodes);
  const dos::CommandLine command_line{"PromptComp", usage, false};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  // Two compiles at once would share PROMPTS.DAT's temporary: one run at a
  // time, as every program that writes board files. The lock lives in the
  // board's home, where CONFIG.BBS lies; prompts compiled elsewhere make no
  // lock file there.
  dos::BoardLock lock;
  if (ConfigFileHere()) lock = QVN_TRY(dos::TakeBoardLock("PromptComp"));
  dos::File text;
  if (!text.Open(kPromptsText, dos::OpenMode::ReadOnly))
    return Failure(dos::LastDosError(), "cannot open " + std::string(kPromptsText));
  std::vector<std::string> lines = ReadTextLines(text);
  int16_t read_error = dos::LastDosError();
  text.Close();
  if (read_error != 0)
    return Failure(read_error, "cannot read " + std::string(kPromptsText) + "; " +
                                   std::string(kPromptsData) + " was not written");

  // The records are built in memory and replace the old file only as a whole:
  // the board never reads a short PROMPTS.DAT, and a failed run leaves the
  // old one as it was.
  std::string data;
  for (const std::string& prompt : PromptLines(lines)) {
    auto record = EncodePromptRecord(prompt);
    data.append(record.begin(), record.end());
  }
  auto installed = dos::InstallWholeFile(kPromptsData, data);
  if (!installed.ok())
    return Failure(installed.error().code, "cannot write " + std::string(kPromptsData));
  return {};
}

}  // namespace qvn::promptcomp
