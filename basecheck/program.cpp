#include "basecheck/program.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "basecheck/basecheck.h"
#include "common/boardfiles.h"
#include "common/config.h"
#include "common/report.h"
#include "common/util.h"
#include "msgbase/textstore.h"
#include "platform/access.h"
#include "platform/ascii.h"
#include "platform/boardlock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace qvn::basecheck {

namespace {

constexpr std::string_view kAbout =
    "Usage: BaseCheck [--repair | --restore [STAMP]]\n"
    "Checks the message base of the board in the current directory: the text\n"
    "store (Text and BlockMap), every board's header file and the high-water\n"
    "marks of the echo-mail directories. Each finding is one line with its place.\n";

constexpr std::string_view kOwnOptions =
    "  --repair   copy every file to be changed into BASECHECK.BAK/<date-time>/,\n"
    "             mend what can be mended without losing a message (leaked\n"
    "             blocks freed, broken chains ended, a partial header record cut\n"
    "             off, a short BlockMap lengthened), then check again\n"
    "  --restore [STAMP]\n"
    "             put back the files of the backup BASECHECK.BAK/STAMP/ (the\n"
    "             latest without STAMP), each whole, after checking that it is a\n"
    "             backup of this board; the files it replaces are backed up first\n";

constexpr std::string_view kExitCodes =
    "  0   no finding (after --repair: the base is sound; after --restore: the\n"
    "      backup is back in place)\n"
    "  1   a finding (after --repair: something is not mended; after --restore:\n"
    "      nothing restored), named on stderr\n"
    "  2   the command line is wrong\n"
    "  3   a board file needed is missing or unreadable, or the backup is not there\n"
    "  4   CONFIG.BBS carries another version code\n"
    "  5   CONFIG.BBS cannot be opened\n"
    "  75  another run holds the board's lock (QVNMAIL.LCK, QVN_LOCK_WAIT seconds)\n";

void Say(const std::string& line) { dos::ConsoleWriteLine(line); }

int Stop(const RunReport& run_report, const dos::Error& error, int fallback) {
  run_report.ErrorLine(error.reason);
  dos::ConsoleFinish();
  return error.exit_code != 0 ? error.exit_code : fallback;
}

void ShowFindings(const LoadedBase& base, const CheckReport& report) {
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
    return dos::Error::FromCode(dos::LastDosError(), root + ": the backup folder cannot be made (" +
                                                         dos::LastErrorWords(dos::LastDosError()) +
                                                         ")");
  for (int n = 1; n < 100; ++n) {
    std::string folder = root + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
    if (dos::DirectoryExists(folder) || dos::RegularFileExists(folder)) continue;
    if (!dos::MakeDirectory(folder)) break;
    return folder + "/";
  }
  return dos::Error::FromCode(dos::LastDosError(),
                              root + "/" + stamp + ": the backup folder cannot be made");
}

// The name a board file has on the disk, which may be spelt otherwise than
// the board names it ("blockmap" for BlockMap): the backup keeps that name,
// so that a copy put back by hand replaces the file instead of standing
// beside it.
std::string OnDiskName(const std::string& dos_path) {
  std::string host = dos::ResolvePath(dos_path);
  size_t cut = host.find_last_of('/');
  return cut == std::string::npos ? host : host.substr(cut + 1);
}

// One file of a backup: its configured path, the bytes it held, and the
// bytes the run leaves in its place.
struct SavedFile {
  std::string Path;
  const std::vector<uint8_t>* Bytes = nullptr;
  const std::vector<uint8_t>* Left = nullptr;
};

// What a file held, in a few bytes: its size and its FNV-1a hash.
std::string Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

// Copies `files` into a new backup folder under their names on the disk,
// then the list that makes the folder a backup: the board's home on its first
// line, then one line per file, its name in the folder, its configured path
// and the fingerprint of what the run leaves in its place, by which a
// restore sees that a later run changed the file. The list is written last,
// so a folder without it is no backup.
dos::Result<std::string> BackUp(const std::vector<SavedFile>& files) {
  std::string folder = QVN_TRY(MakeBackupFolder());
  std::string list = std::string(kBackupListHeader) + dos::HostPathOf("") + "\n";
  std::vector<std::string> names;
  for (const SavedFile& f : files) {
    std::string name = OnDiskName(f.Path);
    if (std::find(names.begin(), names.end(), name) != names.end())
      return dos::Error::FromCode(dos::kAccessDenied,
                                  f.Path + ": a second file named " + name + " in one backup");
    names.push_back(name);
    QVN_TRY(dos::InstallWholeFile(folder + name, *f.Bytes));
    // A backup is as private as the file it keeps, and stays its owner's.
    if (dos::RegularFileExists(f.Path) && !dos::CopyModeAndOwner(f.Path, folder + name))
      return dos::Error::FromCode(dos::LastDosError(),
                                  folder + name + ": its mode cannot be set like " + f.Path);
    list += name + "\t" + f.Path + "\t" + Fingerprint(*f.Left) + "\n";
  }
  QVN_TRY(dos::InstallWholeFile(folder + std::string(kBackupListName), list));
  dos::SyncDirectory(folder);
  return folder;
}

void RemainingOnStderr(const CheckReport& report, const RunReport& run_report) {
  for (const Finding& f : report.Findings) run_report.ErrorLine("not mended: " + f.Line);
}

int Repair(const LoadedBase& base, const CheckReport& report, const std::string& store,
           const std::string& boards, int conferences, const RunReport& run_report) {
  if (report.FindingCount() == 0) {
    Say("Nothing to mend; no file was written.");
    return dos::kExitDone;
  }
  RepairPlan plan = PlanRepair(base, report, store);
  if (plan.Files.empty()) {
    Say("Nothing here can be mended by BaseCheck; no file was written.");
    RemainingOnStderr(report, run_report);
    return dos::kExitIncomplete;
  }
  // A file that cannot take its change would leave the repair half done:
  // nothing is written then.
  for (const ChangedFile& f : plan.Files) {
    if (dos::IsReadOnly(f.Path)) {
      run_report.ErrorLine(dos::AccessProblem(f.Path, true) +
                           ": nothing was repaired, no file was written");
      return dos::kExitIncomplete;
    }
  }
  std::vector<SavedFile> saved;
  for (const ChangedFile& f : plan.Files) saved.push_back({f.Path, f.Old, &f.New});
  auto folder = BackUp(saved);
  if (!folder.ok()) {
    run_report.ErrorLine(folder.error().reason + ": the backup failed, nothing was repaired");
    return dos::kExitIncomplete;
  }
  std::string saved_line = "backup of the files to be changed in " + *folder;
  Say("Backup of the files to be changed: " + *folder);
  run_report.Log(saved_line);

  for (const ChangedFile& f : plan.Files) {
    auto installed = dos::InstallWholeFile(f.Path, f.New);
    if (!installed.ok()) {
      std::string line =
          installed.error().reason + ": not repaired (the backup is in " + *folder + ")";
      run_report.ErrorLine(line);
      run_report.Log(line);
      return dos::kExitIncomplete;
    }
    for (const std::string& line : f.Lines) {
      Say("Mended: " + line);
      run_report.Log("mended: " + line);
    }
  }

  Say("Checking again:");
  auto again = LoadBase(store, boards, conferences);
  if (!again.ok()) return Stop(run_report, again.error(), dos::kExitMissingFile);
  CheckReport after = CheckBase(*again);
  for (const Finding& f : after.Findings) Say(f.Line);
  Say(SummaryLine(after));
  run_report.Log("after repair: " + SummaryLine(after));
  if (after.FindingCount() == 0) return dos::kExitDone;
  RemainingOnStderr(after, run_report);
  return dos::kExitIncomplete;
}

// The board's files a backup may hold: the text store's two files under
// MessageTextPath and header files under BoardPath.
bool BelongsToBoard(const std::string& path, const SystemConfig& config) {
  size_t cut = path.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string name = path.substr(dir.size());
  if (name.empty()) return false;
  if (SameText(dir, config.MessageTextPath()) && (SameText(name, std::string(kTextFileName)) ||
                                                  SameText(name, std::string(kBlockMapFileName))))
    return true;
  // A header file: NAME.BUL, or NAME.BUn for conference n.
  if (!SameText(dir, config.BoardPath())) return false;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = dos::AsciiUpper(name.substr(dot + 1));
  if (extension == "BUL") return true;
  return extension.size() > 2 && extension.starts_with("BU") &&
         std::all_of(extension.begin() + 2, extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The backup folder --restore takes: BASECHECK.BAK/STAMP, or the latest one
// that holds a backup list.
dos::Result<std::string> RestoreFolder(const std::optional<std::string>& stamp) {
  const std::string root(kBackupFolder);
  if (stamp) {
    if (stamp->empty() || stamp->find_first_of("/\\") != std::string::npos || *stamp == "." ||
        *stamp == "..")
      return dos::Error::Stop(dos::kExitUsage,
                              "--restore " + *stamp + ": not the name of a backup");
    std::string folder = root + "/" + *stamp + "/";
    if (!dos::DirectoryExists(folder))
      return dos::Error::Stop(dos::kExitMissingFile,
                              dos::PathForMessage(folder) + ": no such backup");
    return folder;
  }
  std::vector<std::string> stamps;
  std::string host = dos::HostPathOf(root);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(host, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory(error) && !entry.is_symlink(error) &&
        dos::RegularFileExists(root + "/" + name + "/" + std::string(kBackupListName)))
      stamps.push_back(name);
  }
  if (stamps.empty())
    return dos::Error::Stop(dos::kExitMissingFile, host + ": no backup to restore");
  std::sort(stamps.begin(), stamps.end());
  return root + "/" + stamps.back() + "/";
}

struct ListedFile {
  std::string Name, Path, Left;
  std::vector<uint8_t> Bytes;
};

// Reads a backup folder's list and files, and checks that they are a backup
// of this board; nothing is written.
dos::Result<std::vector<ListedFile>> ReadBackup(const std::string& folder,
                                                const SystemConfig& config) {
  auto list = dos::ReadWholeFile(folder + std::string(kBackupListName));
  if (!list.ok())
    return dos::Error::Stop(dos::kExitIncomplete,
                            dos::PathForMessage(folder) + " holds no complete backup (" +
                                std::string(kBackupListName) + ": " + list.error().reason + ")");
  std::string text(list->begin(), list->end());
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const std::string home = dos::HostPathOf("");
  if (lines.empty() || !lines[0].starts_with(kBackupListHeader))
    return dos::Error::Stop(dos::kExitIncomplete,
                            dos::PathForMessage(folder) + " holds no BaseCheck backup list");
  std::string of = lines[0].substr(kBackupListHeader.size());
  if (of != home)
    return dos::Error::Stop(dos::kExitIncomplete, dos::PathForMessage(folder) + " is a backup of " +
                                                      of + ", not of this board (" + home + ")");
  std::vector<ListedFile> files;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    size_t tab = lines[i].find('\t');
    size_t second = tab == std::string::npos ? tab : lines[i].find('\t', tab + 1);
    ListedFile f;
    if (second != std::string::npos) {
      f.Name = lines[i].substr(0, tab);
      f.Path = lines[i].substr(tab + 1, second - tab - 1);
      f.Left = lines[i].substr(second + 1);
    }
    if (f.Name.empty() || f.Name.find_first_of("/\\") != std::string::npos || f.Name == ".." ||
        !BelongsToBoard(f.Path, config))
      return dos::Error::Stop(dos::kExitIncomplete,
                              dos::PathForMessage(folder + std::string(kBackupListName)) +
                                  " line " + std::to_string(i + 1) +
                                  " names no file of this board");
    auto bytes = dos::ReadWholeFile(folder + f.Name);
    if (!bytes.ok())
      return dos::Error::Stop(dos::kExitIncomplete, bytes.error().reason + "; nothing restored");
    f.Bytes = bytes.release_value();
    files.push_back(std::move(f));
  }
  return files;
}

// --restore: puts a backup back, each file whole, after the files it
// replaces have been backed up in their turn.
int Restore(const std::optional<std::string>& stamp, const SystemConfig& config,
            const RunReport& run_report) {
  auto folder = RestoreFolder(stamp);
  if (!folder.ok()) return Stop(run_report, folder.error(), dos::kExitMissingFile);
  auto files = ReadBackup(*folder, config);
  if (!files.ok()) return Stop(run_report, files.error(), dos::kExitIncomplete);
  std::vector<std::vector<uint8_t>> current(files->size());
  std::vector<SavedFile> replaced;
  for (size_t i = 0; i < files->size(); ++i) {
    const ListedFile& f = (*files)[i];
    if (dos::RegularFileExists(f.Path)) {
      auto bytes = dos::ReadWholeFile(f.Path);
      if (!bytes.ok())
        return Stop(
            run_report,
            dos::Error::Stop(dos::kExitIncomplete, bytes.error().reason + "; nothing restored"),
            dos::kExitIncomplete);
      current[i] = bytes.release_value();
      replaced.push_back({f.Path, &current[i], &f.Bytes});
    }
    // A file that a run changed after the backup (a Toss since the repair)
    // goes with files the backup does not hold: putting back the old one
    // would free blocks that new messages use.
    if (Fingerprint(current[i]) != f.Left) {
      run_report.ErrorLine(
          dos::PathForMessage(f.Path) + " has changed since the backup " + *folder +
          " was made; nothing restored (the backup's files are there to copy by hand)");
      return dos::kExitIncomplete;
    }
  }
  auto saved = BackUp(replaced);
  if (!saved.ok()) {
    run_report.ErrorLine(saved.error().reason +
                         ": the files now in place cannot be backed up; nothing restored");
    return dos::kExitIncomplete;
  }
  Say("The files now in place are backed up in " + *saved);
  run_report.Log("restore: the files now in place are backed up in " + *saved);
  for (const ListedFile& f : *files) {
    auto installed = dos::InstallWholeFile(f.Path, f.Bytes);
    if (!installed.ok()) {
      std::string line =
          installed.error().reason + ": not restored (the files it replaced are in " + *saved + ")";
      run_report.ErrorLine(line);
      run_report.Log(line);
      return dos::kExitIncomplete;
    }
    std::string line = f.Path + " restored from " + *folder + f.Name;
    Say("Restored: " + line);
    run_report.Log("restored: " + line);
  }
  return dos::kExitDone;
}

// The words of a fatal stop for the run log's end line.
void LogEnd(const RunReport& run_report, int code, const std::string& why) {
  run_report.Log("end: exit code " + std::to_string(code) +
                 (why.empty() ? std::string() : " (" + why + ")"));
}

}  // namespace

int RunForExitCode(const std::vector<std::string>& args, const RunReport& run_report) {
  // The command line was checked by Run: --repair, or --restore with at
  // most one stamp after it.
  bool repair = std::find(args.begin(), args.end(), "--repair") != args.end();
  auto restore_at = std::find(args.begin(), args.end(), "--restore");
  bool restore = restore_at != args.end();
  std::optional<std::string> stamp;
  if (restore && restore_at + 1 != args.end()) stamp = *(restore_at + 1);

  // CONFIG.BBS first: nothing is made (no lock, no log) in a directory that
  // is not the board's home. BaseCheck never writes it, so a read-only one
  // will do.
  SystemConfig config;
  if (auto loaded = LoadSystemConfig(config, kReleaseText24, ConfigAccess::ReadOnly);
      !loaded.ok()) {
    int code = dos::ExitCodeOf(loaded);
    run_report.ErrorLine(loaded.error().reason);
    if (ConfigFileHere()) LogEnd(run_report, code, loaded.error().reason);
    return code;
  }
  auto fatal = [&run_report](const dos::Error& error, int fallback) {
    int code = Stop(run_report, error, fallback);
    LogEnd(run_report, code, error.reason);
    return code;
  };
  // The drive table before the lock: a slip in it stops the run before
  // anything is touched.
  auto drives = dos::LoadDriveTable();
  if (!drives.ok()) return fatal(drives.error(), dos::kExitMissingFile);
  if (auto mapped = CheckMessagePathDrives(config); !mapped.ok())
    return fatal(mapped.error(), dos::kExitMissingFile);
  auto lock = dos::TakeBoardLock(kProgramName);
  if (!lock.ok()) return fatal(lock.error(), dos::kExitLocked);
  if (auto log = CheckRunLog(kProgramName); !log.ok())
    return Stop(run_report, log.error(), dos::kExitMissingFile);
  std::string store = config.MessageTextPath(), boards = config.BoardPath();
  int conferences = config.ConferenceCount();

  if (restore) {
    run_report.Log("start: restore");
    int code = Restore(stamp, config, run_report);
    LogEnd(run_report, code, "");
    dos::ConsoleFinish();
    return code;
  }
  run_report.Log(repair ? "start: repair" : "start: check");
  auto base = LoadBase(store, boards, conferences);
  if (!base.ok()) return fatal(base.error(), dos::kExitMissingFile);
  CheckReport report = CheckBase(*base);
  ShowFindings(*base, report);
  Say(SummaryLine(report));
  run_report.Log("check: " + SummaryLine(report));
  for (const std::string& line : base->ReadInPart) run_report.ErrorLine(line);

  int result = report.FindingCount() == 0 && base->ReadInPart.empty() ? dos::kExitDone
                                                                      : dos::kExitIncomplete;
  if (repair && !base->ReadInPart.empty()) {
    // A file not read whole is never written back: its rest would be lost.
    run_report.ErrorLine(
        "a file is longer than its format allows (named above): nothing was repaired");
  } else if (repair) {
    result = Repair(*base, report, store, boards, conferences, run_report);
  }
  LogEnd(run_report, result, "");
  dos::ConsoleFinish();
  return result;
}

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, kOwnOptions, kExitCodes);
  const dos::CommandLine command_line{kProgramName, usage, true, {"--repair", "--restore"}};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  // Words: only the stamp right after --restore, and one task at a time.
  std::string wrong;
  auto restore_at = std::find(args.begin(), args.end(), "--restore");
  for (auto it = args.begin(); it != args.end() && wrong.empty(); ++it)
    if (!it->starts_with("-") && (restore_at == args.end() || it != restore_at + 1))
      wrong = *it + ": no such argument (only --restore takes a word, the backup's stamp)";
  if (wrong.empty() && restore_at != args.end() &&
      std::find(args.begin(), args.end(), "--repair") != args.end())
    wrong = "--repair and --restore: one at a time";
  if (!wrong.empty()) return dos::UsageError(std::string(kProgramName) + ": " + wrong, usage);
  // Every line the sysop reads is written by the run itself.
  RunReport run_report(kProgramName, kPlainReportStyle);
  run_report.Raise(RunForExitCode(args, run_report));
  return run_report.Finish({});
}

}  // namespace qvn::basecheck
