#include "common/errlog.h"

#include "common/config.h"
#include "common/textfile.h"
#include "common/util.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"

namespace qvn {

int16_t& LastIoError() {
  static int16_t code = 0;
  return code;
}

dos::Printer& ThePrinter() {
  static dos::Printer printer;
  return printer;
}

namespace {
constexpr size_t kMaxMessage = 80;

// The name of the caller on line; the board program sets it, none of these
// programs does.
std::string& CurrentUserName() {
  static std::string name;
  return name;
}

struct ActivityDescription {
  int16_t code1, code2;
  std::string text;
};
// The board's description table; these programs never fill it.
constexpr int kActivityCount = 0;
const ActivityDescription* kActivityTable = nullptr;

// A line counts as a code when, after leading blanks, it is an optional sign
// and digits and nothing else; any other line is code 0.
long LineCode(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i == line.size()) return 0;
  long value = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    if (value < 1000000) value = value * 10 + (line[i] - '0');
  }
  return negative ? -value : value;
}
}  // namespace

dos::Result<std::string> ExpandLogMessage(std::string_view message, std::string_view p_text,
                                          std::string_view one_text) {
  std::string out(message.substr(0, std::min(message.size(), kMaxMessage)));
  // The search goes on after each inserted text, so a "%" inside an inserted
  // text is kept as it stands instead of being expanded again without end.
  size_t from = 0;
  for (;;) {
    size_t at = out.find('%', from);
    if (at == std::string::npos) break;
    char which = at + 1 < out.size() ? out[at + 1] : '\0';
    out.erase(at, at + 1 < out.size() ? 2 : 1);
    std::string insert;
    switch (which) {
      case '1':
        insert = one_text;
        break;
      case 'p':
      case 'P':
        insert = p_text;
        break;
      case 'i':
      case 'I':
        insert = QVN_TRY(IoErrorText(LastIoError()));
        break;
      default:
        break;
    }
    out.insert(at, insert);
    from = at + insert.size();
    if (out.size() > kMaxMessage) out.resize(kMaxMessage);
    if (from > out.size()) from = out.size();
  }
  return out;
}

dos::Result<void> LogError(std::string_view message, std::string_view p_text,
                           std::string_view one_text) {
  dos::DiscardIoResult();
  std::string expanded =
      QVN_TRY(ExpandLogMessage(message, p_text.substr(0, std::min<size_t>(p_text.size(), 80)),
                               one_text.substr(0, std::min<size_t>(one_text.size(), 80))));
  dos::File log;
  std::string text;
  if (log.Open("ErrLog", dos::OpenMode::ReadWrite)) {
    log.SeekToEnd();
  } else {
    dos::DiscardIoResult();
    log.Create("ErrLog");
    int32_t now = NowPacked();
    text += "                      Quorvane/2 v1.0 Error Log                   " + DateText(now) +
            " " + TimeText(now) + "\r\n";
    text += std::string(77, '\xC4') + "-\r\n";
    text += "\r\n";
  }
  int32_t now = NowPacked();
  std::string when = DateText(now) + " at " + TimeText(now) + " when:";
  if (CurrentUserName().empty())
    text += "Someone was logging in on " + when + "\r\n";
  else
    text += CurrentUserName() + " was on-line on " + when + "\r\n";
  text += expanded + "\r\n\r\n";
  if (log.IsOpen()) log.Write(text);
  CloseAndClear(log);
  LogActivity(0, 4, expanded);
  dos::ConsoleWriteLine(expanded);
  return {};
}

dos::Result<void> CheckIo() {
  int16_t result = dos::TakeIoResult();
  if (result == 0) return {};
  if (result == dos::kTooManyOpenFiles) return FilesStop();
  LastIoError() = result;
  return LogError("Unexpected I/O error %I", "", "");
}

dos::Result<std::string> IoErrorText(int16_t code) {
  if (code == 243) return FilesStop();
  dos::File list;
  if (!list.Open("Ioerror.lst", dos::OpenMode::ReadOnly)) {
    dos::DiscardIoResult();
    return std::string("* Can't open IOERROR.LST *");
  }
  std::vector<std::string> lines = ReadTextLines(list);
  CloseAndClear(list);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line =
        std::string_view(lines[i]).substr(0, std::min<size_t>(lines[i].size(), 80));
    if (LineCode(line) == code) {
      if (i + 1 >= lines.size()) return std::string();
      return lines[i + 1].substr(0, 80);
    }
  }
  return "Unidentified I/O error " + std::to_string(code);
}

dos::Error FilesStop() {
  dos::ConsoleWriteLine("You MUST put FILES=30 in your CONFIG.SYS!");
  const SystemConfig& config = TheSystemConfig();
  if (config.KeepFossil() == 0) dos::FossilRelease(config.ComPort() - 1);
  return dos::Error::Stop(kExitOtherVersion, "", dos::kTooManyOpenFiles);
}

int FindActivity(int16_t code1, int16_t code2) {
  for (int i = 0; i < kActivityCount; ++i)
    if (kActivityTable[i].code1 == code1 && kActivityTable[i].code2 == code2) return i + 1;
  return 0;
}

void LogActivity(int16_t code1, int16_t code2, std::string_view text) {
  // The activity log belongs to the board program and is never open here, so
  // the record is built and goes nowhere; the printer echo needs a
  // description, and the table is empty.
  (void)text.substr(0, std::min<size_t>(text.size(), 41));
  if (TheSystemConfig().PrintLog() != 0 && FindActivity(code1, code2) != 0 &&
      ThePrinter().IsOpen()) {
    int index = FindActivity(code1, code2);
    std::string line = kActivityTable[index - 1].text;
    size_t at = line.find('%');
    if (at != std::string::npos) line.replace(at, 1, std::string(text.substr(0, 41)));
    int32_t now = NowPacked();
    line += " on " + DateText(now) + " - " + TimeText(now);
    ThePrinter().PrintLine(line.substr(0, 80));
  }
}

}  // namespace qvn
