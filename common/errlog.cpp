#include "common/errlog.h"

#include "common/textfile.h"
#include "common/util.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"

namespace qvn {

namespace {
constexpr size_t kMaxMessage = 80;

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
                                          std::string_view one_text, int16_t io_error) {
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
        insert = QVN_TRY(IoErrorText(io_error));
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
                           std::string_view one_text, int16_t io_error) {
  std::string expanded = QVN_TRY(
      ExpandLogMessage(message, p_text.substr(0, std::min<size_t>(p_text.size(), 80)),
                       one_text.substr(0, std::min<size_t>(one_text.size(), 80)), io_error));
  dos::File log;
  std::string text;
  if (log.Open("ErrLog", dos::OpenMode::ReadWrite)) {
    log.SeekToEnd();
  } else {
    log.Create("ErrLog");
    int32_t now = NowPacked();
    text += "                      Quorvane/2 v1.0 Error Log                   " + DateText(now) +
            " " + TimeText(now) + "\r\n";
    text += std::string(77, '\xC4') + "-\r\n";
    text += "\r\n";
  }
  int32_t now = NowPacked();
  std::string when = DateText(now) + " at " + TimeText(now) + " when:";
  // No caller is ever on line while these programs run.
  text += "Someone was logging in on " + when + "\r\n";
  text += expanded + "\r\n\r\n";
  if (log.IsOpen()) log.Write(text);
  CloseAndClear(log);
  dos::ConsoleWriteLine(expanded);
  return {};
}

dos::Result<int16_t> CheckIo() {
  int16_t result = dos::TakeIoResult();
  if (result == 0) return int16_t{0};
  if (result == dos::kTooManyOpenFiles) return FilesStop();
  dos::Result<void> logged = LogError("Unexpected I/O error %I", "", "", result);
  // What the logging itself ran into (no ErrLog yet, no IOERROR.LST) is
  // handled there; it must not reach the next check.
  dos::DiscardIoResult();
  if (!logged.ok()) return logged.release_error();
  return result;
}

dos::Result<std::string> IoErrorText(int16_t code) {
  if (code == 243) return FilesStop();
  dos::File list;
  if (!list.Open("Ioerror.lst", dos::OpenMode::ReadOnly)) {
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
  // The board releases its FOSSIL driver here (unless KeepFossil); these
  // programs never hold the port.
  return dos::Error::Stop(dos::kExitOtherVersion, "", dos::kTooManyOpenFiles);
}

}  // namespace qvn
