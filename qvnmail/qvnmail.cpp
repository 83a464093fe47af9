#include "qvnmail/qvnmail.h"

#include <memory>
#include <new>

#include "common/boardfiles.h"
#include "common/config.h"
#include "common/errlog.h"
#include "common/util.h"
#include "platform/boardlock.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "qvnmail/mailrun.h"
#include "qvnmail/statefiles.h"

namespace qvn::qvnmail {

std::string FirstWord(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  size_t i = 0;
  while (i < line.size() && static_cast<uint8_t>(line[i]) <= 0x20) ++i;
  size_t start = i;
  while (i < line.size() && static_cast<uint8_t>(line[i]) > 0x20) ++i;
  return line.substr(start, std::min<size_t>(i - start, 255));
}

std::string FurtherWords(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  std::string rest;
  int word = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= 0x20) ++i;
    size_t start = i;
    while (i < line.size() && static_cast<uint8_t>(line[i]) > 0x20) ++i;
    if (i == start || ++word == 1) continue;
    if (!rest.empty()) rest += ' ';
    rest += line.substr(start, i - start);
  }
  return rest;
}

namespace {

// The board's usage lines, then the exit codes scripts test.
const char* const kUsageLines[] = {
    "Hate to break it to you, but QvnMail can not read minds, it requires",
    "command line options.  Here is the format:",
    "  QvnMail [mode]",
    "Valid modes are the following:",
    "  Reset - Resets the message pointers in the Fido Directories",
    "  Purge - Kills messages in Fido Directories and resets the pointers",
    "  Toss  - Tosses messages in Fido Directories into Qvn/2",
    "  Scan  - Scans Quorvane/2's bases for new messages and exports them into the",
    "     Fido Directories",
    "QvnMail, the echo-mail processor of the Quorvane/2 utilities.",
    "Exit codes:  0 all done            1 something left for the next run (see stderr)",
    "             2 wrong command line  3 a board file missing or unreadable",
    "             4 other version or no more file handles   5 CONFIG.BBS cannot be opened",
    "           203 no memory          75 another run holds the board (QVNMAIL.LCK)",
};

void ShowUsage() {
  dos::ConsoleClearScreen();
  for (const char* line : kUsageLines) dos::ConsoleWriteLine(line);
  dos::ConsoleWriteLine("");
  dos::ConsoleWriteLine("");
  dos::ConsoleWriteLine("");
}

using Mode = dos::Result<void> (*)(Board&);

Mode ModeFor(const std::string& word) {
  if (SameText(word, "TOSS")) return Toss;
  if (SameText(word, "PURGE")) return Purge;
  if (SameText(word, "RESET")) return Reset;
  if (SameText(word, "SCAN")) return Scan;
  return nullptr;
}

}  // namespace

namespace {

// --help: the usage screen's lines (without the clearing) and the two options.
const std::string& HelpText() {
  static const std::string text = [] {
    std::string t;
    for (const char* line : kUsageLines) t += std::string(line) + "\n";
    t += "Only the first word is the mode; further words are ignored and named on stderr.\n";
    t += "Options:  --help this text   --version the program's version\n";
    return t;
  }();
  return text;
}

// The run log's words for the exit code a run ends with.
std::string EndMeaning(int code) {
  switch (code) {
    case dos::kExitDone:
      return "everything done";
    case dos::kExitIncomplete:
      return "something left for the next run";
    case dos::kExitMissingFile:
      return "a board file missing or unreadable";
    case dos::kExitOtherVersion:
      return "other version code, or no more file handles";
    case dos::kExitNoConfig:
      return "CONFIG.BBS cannot be opened";
    case dos::kExitLocked:
      return "another run held the board's lock";
    case dos::kExitNoMemory:
      return "no memory";
    default:
      return "stopped";
  }
}

// The mode, from the lock to the end. `board` holds the configuration,
// loaded before anything was made in the board's home.
dos::Result<void> RunMode(Mode mode, Board& board) {
  // The drive table before the lock: a slip in it stops the run before
  // anything is touched.
  if (auto drives = dos::LoadDriveTable(); !drives.ok()) {
    dos::ConsoleWriteLine(drives.error().reason);
    return dos::Error::Stop(dos::kExitMissingFile, "QvnMail: " + drives.error().reason);
  }
  if (auto drives = CheckMessagePathDrives(board.Config); !drives.ok()) {
    dos::ConsoleWriteLine(drives.error().reason);
    return dos::Error::Stop(dos::kExitMissingFile, "QvnMail: " + drives.error().reason);
  }
  // One run at a time: nothing of the board is touched before the lock is
  // held (a second run waits, or ends with 75).
  auto lock = dos::TakeBoardLock("QvnMail");
  if (!lock.ok()) {
    dos::Error error = lock.release_error();
    error.reason = "QvnMail: " + error.reason;
    if (error.exit_code == 0) error.exit_code = dos::kExitLocked;
    return error;
  }
  // A link planted where a state file belongs stops the run before it
  // writes anything.
  if (auto refused = RefuseUnsafeModeFiles(); !refused.ok()) {
    dos::ConsoleWriteLine(refused.error().reason);
    return refused;
  }
  return board.Report.Finish(mode(board));
}

// The run log's end line: the exit code, and the reason of a fatal stop in
// its own words where it has them.
std::string EndLine(const dos::Result<void>& result) {
  int code = dos::ExitCodeOf(result);
  std::string why = result.ok() ? std::string() : result.error().reason;
  if (why.starts_with("QvnMail: ")) why.erase(0, 9);
  size_t end = why.find('\n');
  if (end != std::string::npos) why.resize(end);
  return "end: exit code " + std::to_string(code) + " (" + (why.empty() ? EndMeaning(code) : why) +
         ")";
}

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  // The command line is looked at before anything else: --help, --version and
  // a wrong option touch nothing.
  const dos::CommandLine command_line{"QvnMail", HelpText()};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  std::string word = FirstWord(args);
  if (word.empty()) {
    ShowUsage();
    return {};
  }
  Mode mode = ModeFor(word);
  if (mode == nullptr) {
    // A wrong word runs nothing; a script must see that it asked for nothing.
    dos::ConsoleFinish();
    dos::ConsoleErrorLine("QvnMail: unknown mode \"" + word + "\"");
    for (const char* line : kUsageLines) dos::ConsoleErrorLine(line);
    return dos::Error::Stop(dos::kExitUsage, "");
  }
  // Only the first word counts (scripts may pass more); what is left out is
  // said, so that "QvnMail toss scan" does not pass for a run of both.
  if (std::string further = FurtherWords(args); !further.empty())
    dos::ConsoleErrorLine("QvnMail: further words ignored: " + further);
  // The configuration is read before anything is made: a run in a directory
  // that is not the board's home leaves no lock and no log behind.
  Board board{SystemConfig{}, StatusRecord{}, RunReport("QvnMail")};
  dos::Result<void> loaded = LoadSystemConfig(board.Config, kReleaseText23);
  if (!loaded.ok() && !ConfigFileHere()) return loaded;
  std::string mode_name;
  for (char c : word) mode_name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // The log is never written through a link: a planted one stops the run.
  QVN_TRY(CheckRunLog("QvnMail"));
  board.Report.Log("start: " + mode_name);
  dos::Result<void> result = loaded.ok() ? RunMode(mode, board) : loaded;
  board.Report.Log(EndLine(result));
  return result;
}

}  // namespace qvn::qvnmail
