#include "basecheck/program.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "basecheck/basecheck.h"
#include "common/config.h"
#include "common/runlog.h"
#include "platform/boardlock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace qvn::basecheck {

namespace {

constexpr const char* kUsage =
    "Usage: BaseCheck [--repair]\n"
    "Checks the message base of the board in the current directory: the text\n"
    "store (Text and BlockMap), every board's header file and the high-water\n"
    "marks of the echo-mail directories. Each finding is one line with its place.\n"
    "\n"
    "  --repair   copy every file to be changed into BASECHECK.BAK/<date-time>/,\n"
    "             mend what can be mended without losing a message (leaked\n"
    "             blocks freed, broken chains ended, a partial header record cut\n"
    "             off, a short BlockMap lengthened), then check again\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Exit codes:\n"
    "  0   no finding (after --repair: the base is sound)\n"
    "  1   a finding (after --repair: something is not mended, named on stderr)\n"
    "  2   the command line is wrong\n"
    "  3   a board file needed is missing or unreadable\n"
    "  4   CONFIG.BBS carries another version code\n"
    "  5   CONFIG.BBS cannot be opened\n"
    "  75  another run holds the board's lock (QVNMAIL.LCK, QVN_LOCK_WAIT seconds)\n";

void Say(const std::string& line) { dos::ConsoleWriteLine(line); }

void SayError(const std::string& line) {
  dos::ConsoleFinish();
  std::fprintf(stderr, "BaseCheck: %s\n", line.c_str());
}

int Stop(const dos::Error& error, int fallback) {
  SayError(error.reason);
  dos::ConsoleFinish();
  return error.exit_code != 0 ? error.exit_code : fallback;
}

void Report(const LoadedBase& base, const CheckReport& report) {
  for (const std::string& note : base.Notes) Say(note);
  for (const Finding& f : report.Findings) Say(f.Line);
}

// "BASECHECK.BAK/20261221-013000/", made afresh (a second repair in the same
// second gets "-2").
dos::Result<std::string> MakeBackupFolder() {
  dos::DateTime now = dos::Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  std::string root(kBackupFolder);
  if (!dos::MakeDirectory(root))
    return dos::Error::FromCode(dos::LastDosError(),
                                root + ": the backup folder cannot be made (" +
                                    std::string(dos::DosErrorName(dos::LastDosError())) + ")");
  for (int n = 1; n < 100; ++n) {
    std::string folder = root + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
    if (dos::DirectoryExists(folder) || dos::RegularFileExists(folder)) continue;
    if (!dos::MakeDirectory(folder)) break;
    return folder + "/";
  }
  return dos::Error::FromCode(dos::LastDosError(),
                              root + "/" + stamp + ": the backup folder cannot be made");
}

void RemainingOnStderr(const CheckReport& report) {
  for (const Finding& f : report.Findings) SayError("not mended: " + f.Line);
}

int Repair(const LoadedBase& base, const CheckReport& report, const std::string& store,
           const std::string& boards, int conferences) {
  if (report.FindingCount() == 0) {
    Say("Nothing to mend; no file was written.");
    return kExitDone;
  }
  RepairPlan plan = PlanRepair(base, report, store);
  if (plan.Files.empty()) {
    Say("Nothing here can be mended by BaseCheck; no file was written.");
    RemainingOnStderr(report);
    return kExitIncomplete;
  }
  // A file that cannot take its change would leave the repair half done:
  // nothing is written then.
  for (const ChangedFile& f : plan.Files) {
    if (dos::IsReadOnly(f.Path)) {
      SayError(f.Path + " is read-only: nothing was repaired, no file was written");
      return kExitIncomplete;
    }
  }
  auto folder = MakeBackupFolder();
  if (!folder.ok()) {
    SayError(folder.error().reason + ": nothing was repaired");
    return kExitIncomplete;
  }
  for (const ChangedFile& f : plan.Files) {
    auto saved = dos::InstallWholeFile(*folder + f.Name, *f.Old);
    if (!saved.ok()) {
      SayError(saved.error().reason + ": the backup failed, nothing was repaired");
      return kExitIncomplete;
    }
  }
  dos::SyncDirectory(*folder);
  std::string saved_line = "backup of the files to be changed in " + *folder;
  Say("Backup of the files to be changed: " + *folder);
  AppendRunLog(kProgramName, saved_line);

  for (const ChangedFile& f : plan.Files) {
    auto installed = dos::InstallWholeFile(f.Path, f.New);
    if (!installed.ok()) {
      std::string line =
          installed.error().reason + ": not repaired (the backup is in " + *folder + ")";
      SayError(line);
      AppendRunLog(kProgramName, line);
      return kExitIncomplete;
    }
    for (const std::string& line : f.Lines) {
      Say("Mended: " + line);
      AppendRunLog(kProgramName, "mended: " + line);
    }
  }

  Say("Checking again:");
  auto again = LoadBase(store, boards, conferences);
  if (!again.ok()) return Stop(again.error(), kExitMissingFile);
  CheckReport after = CheckBase(*again);
  for (const Finding& f : after.Findings) Say(f.Line);
  Say(SummaryLine(after));
  AppendRunLog(kProgramName, "after repair: " + SummaryLine(after));
  if (after.FindingCount() == 0) return kExitDone;
  RemainingOnStderr(after);
  return kExitIncomplete;
}

}  // namespace

int RunForExitCode(const std::vector<std::string>& args) {
  // The command line was checked by StandardOptions: only --repair is left.
  bool repair = std::find(args.begin(), args.end(), "--repair") != args.end();

  auto lock = dos::TakeBoardLock(kProgramName);
  if (!lock.ok()) return Stop(lock.error(), kExitLocked);
  auto drives = dos::LoadDriveTable();
  if (!drives.ok()) return Stop(drives.error(), kExitMissingFile);
  SystemConfig config;
  if (auto loaded = LoadSystemConfig(config, kReleaseText24); !loaded.ok()) {
    int code = dos::ExitCodeOf(loaded);
    SayError(code == kExitNoConfig ? "CONFIG.BBS cannot be opened"
                                   : "CONFIG.BBS carries another version code");
    return code;
  }
  std::string store = config.MessageTextPath(), boards = config.BoardPath();
  int conferences = config.ConferenceCount();

  auto base = LoadBase(store, boards, conferences);
  if (!base.ok()) return Stop(base.error(), kExitMissingFile);
  CheckReport report = CheckBase(*base);
  Report(*base, report);
  Say(SummaryLine(report));

  int result = report.FindingCount() == 0 ? kExitDone : kExitIncomplete;
  if (repair) result = Repair(*base, report, store, boards, conferences);
  dos::ConsoleFinish();
  return result;
}

dos::Result<void> Run(const dos::Args& args) {
  const dos::CommandLine command_line{kProgramName, kUsage, false, {"--repair"}};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  // Every line the sysop reads is written by the run itself.
  int code = RunForExitCode(args);
  if (code == kExitDone) return {};
  return dos::Error::Stop(code, "");
}

}  // namespace qvn::basecheck
