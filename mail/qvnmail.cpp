#include "mail/qvnmail.h"

#include <memory>
#include <new>

#include "common/config.h"
#include "common/errlog.h"
#include "common/util.h"
#include "platform/console.h"

namespace qvn {

std::string FirstWord(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  size_t i = 0;
  while (i < line.size() && static_cast<uint8_t>(line[i]) <= 0x20) ++i;
  size_t start = i;
  while (i < line.size() && static_cast<uint8_t>(line[i]) > 0x20) ++i;
  return line.substr(start, std::min<size_t>(i - start, 255));
}

namespace {
void ShowUsage() {
  dos::ConsoleClearScreen();
  dos::ConsoleWriteLine("Hate to break it to you, but QvnMail can not read minds, it requires");
  dos::ConsoleWriteLine("command line options.  Here is the format:");
  dos::ConsoleWriteLine("  QvnMail [mode]");
  dos::ConsoleWriteLine("Valid modes are the following:");
  dos::ConsoleWriteLine("  Reset - Resets the message pointers in the Fido Directories");
  dos::ConsoleWriteLine("  Purge - Kills messages in Fido Directories and resets the pointers");
  dos::ConsoleWriteLine("  Toss  - Tosses messages in Fido Directories into Qvn/2");
  dos::ConsoleWriteLine(
      "  Scan  - Scans Quorvane/2's bases for new messages and exports them into the");
  dos::ConsoleWriteLine("     Fido Directories");
  dos::ConsoleWriteLine("QvnMail, the echo-mail processor of the Quorvane/2 utilities.");
  dos::ConsoleWriteLine("");
  dos::ConsoleWriteLine("");
  dos::ConsoleWriteLine("");
}
}  // namespace

}  // namespace qvn

namespace qvnmail {

dos::Result<void> Run(const dos::Args& args) {
  using namespace qvn;
  // Start-up: the console is standard output; the printer echo of the
  // activity log needs "LPT1" open for the whole run.
  ThePrinter().Open();

  std::string mode = FirstWord(args);
  if (mode.empty()) {
    ShowUsage();
  } else {
    QVN_TRY(LoadSystemConfig(kReleaseText23));
    // Each name is compared in turn, as the board's batch files expect; at
    // most one can match.
    if (SameText(mode, "TOSS")) QVN_TRY(Toss());
    if (SameText(mode, "PURGE")) QVN_TRY(Purge());
    if (SameText(mode, "RESET")) QVN_TRY(Reset());
    if (SameText(mode, "SCAN")) QVN_TRY(Scan());
  }
  dos::ConsoleFinish();
  ThePrinter().Close();
  return {};
}

}  // namespace qvnmail
