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

namespace {

// --help: the board's usage screen (without the clearing) and the exit codes.
constexpr std::string_view kUsage =
    "Hate to break it to you, but QvnMail can not read minds, it requires\n"
    "command line options.  Here is the format:\n"
    "  QvnMail [mode]\n"
    "Valid modes are the following:\n"
    "  Reset - Resets the message pointers in the Fido Directories\n"
    "  Purge - Kills messages in Fido Directories and resets the pointers\n"
    "  Toss  - Tosses messages in Fido Directories into Qvn/2\n"
    "  Scan  - Scans Quorvane/2's bases for new messages and exports them into the\n"
    "     Fido Directories\n"
    "QvnMail, the echo-mail processor of the Quorvane/2 utilities.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Exit codes:\n"
    "  0    everything asked was done\n"
    "  1    something is left for the next run, named on stderr\n"
    "  2    the command line is wrong\n"
    "  3    a board file needed is missing or unreadable, or a drive is not mapped\n"
    "  4    CONFIG.BBS carries another version code, or no more file handles\n"
    "  5    CONFIG.BBS cannot be opened\n"
    "  75   another run holds the board's lock (QVNMAIL.LCK)\n"
    "  203  no memory at start\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  using namespace qvn;
  // The command line is looked at before anything else (not even the printer
  // is opened): --help, --version and a wrong option touch nothing.
  const dos::CommandLine command_line{"QvnMail", "1.0", kUsage};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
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
