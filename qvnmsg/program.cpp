// QvnMsg's command line and the run of one command.
#include <cstdio>
#include <utility>

#include "common/config.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "qvnmsg/commands.h"

namespace qvn::qvnmsg {

namespace {

// Shown by --help and printed to stderr with usage errors. The 30 characters and 100 lines are
// plain text here and do not follow kFieldLength and kMaxLines in post.cpp.
constexpr std::string_view kUsage =
    "Usage: QvnMsg COMMAND [BOARD ...] [OPTIONS]\n"
    "Reads, exports and posts the messages of the board in the current directory.\n"
    "\n"
    "  QvnMsg boards                     every board: conference, file name, name,\n"
    "                                    messages, limit, linked directory and its mark\n"
    "  QvnMsg list BOARD [FIRST[-LAST]]  one line per message: number, date, from, to,\n"
    "                                    subject, local or net, lines\n"
    "  QvnMsg read BOARD NUMBER...       the messages in full\n"
    "  QvnMsg export BOARD [--json]      every message, as text or one JSON object a line\n"
    "  QvnMsg post BOARD --from NAME --to NAME --subject TEXT [FILE]\n"
    "                                    a local message for Scan to send, its text\n"
    "                                    from FILE or standard input\n"
    "BOARD is a board's file name (GENERAL), CONFERENCE:NAME (2:GENERAL), or the\n"
    "base name FIDOCONFS.DAT gives it (\"General Chat\").\n"
    "\n"
    "  --cut       post what fits: names and subject cut to 30 characters, the\n"
    "              text to 100 lines (otherwise such a message is refused)\n"
    "  --replace   post \"?\" for each character code page 437 does not hold\n"
    "  --raw       the stored bytes as they are; a text to post is code page 437\n"
    "  --json      export one JSON object per line\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Exit codes:\n"
    "  0   done\n"
    "  1   refused, nothing written: an unknown board, a number not on the board,\n"
    "      a message that cannot be stored whole or in code page 437\n"
    "  2   the command line is wrong\n"
    "  3   a board file is missing, unreadable or damaged (BaseCheck mends)\n"
    "  4   CONFIG.BBS carries another version code\n"
    "  5   CONFIG.BBS cannot be opened\n"
    "  75  another run holds the board's lock (QVNMAIL.LCK, QVN_LOCK_WAIT seconds)\n";

dos::Error UsageError(std::string what) { return dos::UsageError(std::move(what), kUsage); }

// The command line: a command word, its words, and the options anywhere;
// an option's value is the next word whatever it holds ("--subject -x-"),
// or follows "=" ("--subject=-x-"); after "--" every word is a word.
dos::Result<Request> ParseCommandLine(const dos::Args& args) {
  // Parsing runs in two steps: the loop gathers words and options wherever they stand, and the
  // tests after it hold them against the command, which may come after its options.
  Request r;
  bool words_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone - is a word, since post takes it as standard input. The first word is the command,
    // even one that follows --.
    if (words_only || !a.starts_with("-") || a == "-") {
      if (r.command.empty())
        r.command = a;
      else
        r.words.push_back(a);
      continue;
    }
    if (a == "--") {
      words_only = true;
      continue;
    }
    std::string name = a, value;
    bool has_value = false;
    // Only the first = splits, so --subject=a=b gives the value a=b. An empty value, as in --to=,
    // counts as given here; PostCommand refuses it for --from and --to.
    if (size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_value = true;
    }
    // Points at the Request field to fill; null means the option is none of these three, and the
    // flags are tried next.
    std::optional<std::string>* target = name == "--from"      ? &r.from
                                         : name == "--to"      ? &r.to
                                         : name == "--subject" ? &r.subject
                                                               : nullptr;
    if (target != nullptr) {
      if (!has_value) {
        if (i + 1 >= args.size()) return UsageError("QvnMsg: " + name + " needs a value");
        // Taking the next word here also moves the loop past it, so a value such as --cut is not
        // read as an option.
        value = args[++i];
      }
      *target = value;
      // An option given twice keeps its last value.
      continue;
    }
    bool* flag = name == "--cut"       ? &r.cut
                 : name == "--replace" ? &r.replace
                 : name == "--raw"     ? &r.raw
                 : name == "--json"    ? &r.json
                                       : nullptr;
    // A flag takes no value, so --cut=yes is refused like an unknown option.
    if (flag == nullptr || has_value) return UsageError("QvnMsg: " + a + ": unknown option");
    *flag = true;
  }
  if (r.command.empty()) return UsageError("QvnMsg: name a command");
  const bool posting = r.command == "post";
  if (r.command != "boards" && r.command != "list" && r.command != "read" &&
      r.command != "export" && !posting)
    return UsageError("QvnMsg: " + r.command + ": unknown command");
  // An option that the command would not use is refused rather than ignored. --raw is not tested,
  // because every command takes it into account.
  auto only = [&](bool given, const char* option, bool allowed) -> dos::Result<void> {
    if (given && !allowed)
      return UsageError("QvnMsg " + r.command + ": " + option + " is not for this command");
    return {};
  };
  QVN_TRY(only(r.from.has_value(), "--from", posting));
  QVN_TRY(only(r.to.has_value(), "--to", posting));
  QVN_TRY(only(r.subject.has_value(), "--subject", posting));
  QVN_TRY(only(r.cut, "--cut", posting));
  QVN_TRY(only(r.replace, "--replace", posting));
  QVN_TRY(only(r.json, "--json", r.command == "export"));
  return r;
}

dos::Result<void> RunCommand(const Request& r, RunReport& report) {
  // Post goes first because it reads its text before it loads the configuration itself.
  if (r.command == "post") return PostCommand(r, report);
  SystemConfig config;
  QVN_TRY(LoadBoardConfig(config));
  if (r.command == "boards") return BoardsCommand(config, r);
  if (r.command == "list") return ListCommand(config, r, report);
  if (r.command == "read") return ReadCommand(config, r, report);
  // Only export is left: ParseCommandLine has refused any other word.
  return ExportCommand(config, r, report);
}

}  // namespace

dos::Result<void> LoadBoardConfig(SystemConfig& config) {
  QVN_TRY(dos::LoadDriveTable());
  QVN_TRY(LoadSystemConfig(config, kReleaseText23, ConfigAccess::ReadOnly));
  // This comes last, since it checks paths that the configuration has just supplied.
  return CheckMessagePathDrives(config);
}

dos::Result<void> Run(const dos::Args& args) {
  // --help and --version answer before anything is read, wherever they are
  // (but not as an option's value).
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // This skip has to match the one in ParseCommandLine: in --subject --help the second word is
    // the subject, not a request for help. An option that gains a value there must be added here
    // too.
    if (a == "--from" || a == "--to" || a == "--subject") {
      ++i;
      continue;
    }
    if (a == "--") break;
    // Found before any --, this wins over errors in the rest of the line, which is not parsed yet.
    if (a == "--help") {
      dos::ShowUsage(kUsage);
      return {};
    }
    if (a == "--version") {
      dos::ShowVersion(kProgramName);
      return {};
    }
  }
  auto request = ParseCommandLine(args);
  // Parsing errors were made with kUsage, so they return before the code below that would print
  // it.
  if (!request.ok()) return request.release_error();
  RunReport report(kProgramName, kPlainReportStyle);
  auto result = RunCommand(*request, report);
  if (result.ok()) return {};
  // The reason names board text (CP437): it is said as the console says it.
  dos::Error error = result.release_error();
  dos::ConsoleFinish();
  // The reason is written here and the error returned at the end has none, so it is not said
  // twice.
  if (!error.reason.empty()) report.ErrorLine(error.reason);
  // A wrong command line gets the usage with it, as every program's does.
  if (error.exit_code == dos::kExitUsage) std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  // An error whose exit code was left at 0 must not end the program as a success.
  if (error.exit_code == 0) error.exit_code = dos::kExitIncomplete;
  return dos::Error::Stop(error.exit_code, "");
}

}  // namespace qvn::qvnmsg
