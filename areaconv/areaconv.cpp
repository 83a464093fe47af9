// AreaConv: every conference's file-area directory (AREADIR, AREADIR.n) from
// 239-byte records in AreaListPath to 399-byte records in DataPath, and the
// area list files (AREAk, AREAk.n) moved along with it.
#include "areaconv/areaconv.h"

#include <algorithm>
#include <string>

#include "common/config.h"
#include "common/util.h"
#include "convert/converter.h"
#include "convert/layouts.h"
#include "convert/workfile.h"
#include "platform/console.h"
#include "platform/exitcodes.h"

namespace qvn::areaconv {

namespace {

// The converted directory is built under this name in DataPath and renamed
// over the directory file once complete.
constexpr std::string_view kWorkName = "AREADIR.!!!";
// Copy names in DataPath for a rename that would cross file systems.
constexpr std::string_view kDirCopyName = "AREACOPY.!!!";
constexpr std::string_view kListCopyName = "AREALIST.!!!";

std::string AreaDirName(int conference) {
  return conference == 1 ? std::string("AREADIR") : "AREADIR." + std::to_string(conference);
}

std::string ListFileName(int64_t record, int conference) {
  std::string name = "AREA" + std::to_string(record);
  if (conference != 1) name += "." + std::to_string(conference);
  return name.substr(0, 15);
}

// A size that fits 399-byte records and not 239-byte ones is a directory file
// that is already converted.
bool HoldsNewLayout(dos::File& file) {
  const int64_t size = file.Size();
  return size % kAreaRecordSize == 0 && size % kOldAreaRecordSize != 0;
}

// Moves one list file from AreaListPath to DataPath under the name it has on
// disk. A missing list file changes nothing, and one whose name is taken in
// DataPath stays where it is; both are part of a normal run. False only when
// the move failed for another reason.
bool MoveListFile(const std::string& list_dir, const std::string& data_dir,
                  const std::string& list_name, RunReport& report) {
  const std::string from = list_dir + list_name;
  if (!dos::RegularFileExists(from)) return true;
  if (dos::RegularFileExists(data_dir + list_name)) {
    report.Note(FileLine(from, "not moved, " + data_dir + list_name + " already exists"));
    return true;
  }
  const std::string name = OnDiskName(from, list_name);
  const std::string to = data_dir + name;
  auto moved =
      dos::MoveFileInPlace(from, data_dir, name, kListCopyName, dos::DirectoryFlush::Later);
  if (!moved.ok()) {
    report.Failure(FileLine(from, "not moved (" + moved.error().reason + ")"));
    return false;
  }
  if (moved->unflushed) {
    report.Failure(FileLine(from, "moved to " + to + ", but " + moved->unflushed->reason));
    return false;
  }
  if (moved->copied && !dos::DeleteFile(from)) {
    report.Failure(FileLine(from, "copied to " + to + ", but the original cannot be deleted (" +
                                      LastErrorText() + ")"));
    return false;
  }
  return true;
}

// For a conference without an old directory file: an empty directory file in
// DataPath, made silently (a conference without file areas is part of a
// normal run), unless one is there already (from an earlier run, say), which
// is left exactly as it is and said so.
bool HandleMissingDirectory(const std::string& old_path, const std::string& data_dir,
                            const std::string& name, RunReport& report) {
  const std::string target = data_dir + name;
  if (dos::RegularFileExists(target)) {
    report.Note(FileLine(old_path, "not found; " + target + " left as it is"));
    return true;
  }
  if (auto created = CreateEmptyFile(target, data_dir); !created.ok()) {
    report.Failure(FileLine(old_path, "not found, and an empty " + target + " cannot be created (" +
                                          created.error().reason + ")"));
    return false;
  }
  return true;
}

// Converts the directory file of one conference and moves its list files.
// False when it had to be left unconverted or a later step failed.
bool ConvertConference(const SystemConfig& config, int conference, RunReport& report) {
  const std::string list_dir = config.AreaListPath();
  const std::string name = AreaDirName(conference);
  Conversion c;
  c.old_path = list_dir + name;
  c.target_dir = config.DataPath();

  if (!dos::RegularFileExists(c.old_path))
    return HandleMissingDirectory(c.old_path, c.target_dir, name, report);

  c.old_record_size = kOldAreaRecordSize;
  c.record_size = kAreaRecordSize;
  c.convert = ConvertRecord<kOldAreaRecordSize, ConvertAreaRecord>;
  c.holds_new_layout = HoldsNewLayout;
  c.record_kind = "file-area";
  c.report = &report;
  c.work_path = c.target_dir + std::string(kWorkName);
  // The directory keeps the name it has on disk.
  c.target_name = OnDiskName(c.old_path, name);
  c.copy_name = kDirCopyName;
  auto outcome = ConvertFile(c);
  if (!outcome.ok()) return false;
  if (outcome->status == ConversionStatus::AlreadyConverted) return true;
  bool complete = outcome->status == ConversionStatus::Converted;

  // The list files move only now that the converted directory is in place:
  // a conversion that failed leaves them all where they were.
  for (int64_t record = 1; record <= outcome->records; ++record)
    if (!MoveListFile(list_dir, c.target_dir, ListFileName(record, conference), report))
      complete = false;
  // The moved list files are on disk in DataPath before the old directory
  // file goes.
  dos::SyncDirectory(c.target_dir);
  dos::SyncDirectory(list_dir);

  if (!dos::DeleteFile(c.old_path)) {
    report.Failure(FileLine(c.old_path, "converted into " + c.target_dir + c.target_name +
                                            ", but cannot be deleted (" + LastErrorText() + ")"));
    complete = false;
  }
  return complete;
}

std::string DirectoryText(const std::string& dir) {
  return dir.empty() ? std::string("the current directory") : "\"" + dir + "\"";
}

// The new directory file is built while the old one of the same name is
// still needed, so the two directories must differ.
dos::Result<void> CheckDirectories(const SystemConfig& config, const RunReport& report) {
  if (config.ConferenceCount() < 1 ||
      (!SameText(config.AreaListPath(), config.DataPath()) &&
       !dos::SameDirectory(config.AreaListPath(), config.DataPath())))
    return {};
  const std::string line = "CONFIG.BBS: AreaListPath " + DirectoryText(config.AreaListPath()) +
                           " and DataPath " + DirectoryText(config.DataPath()) +
                           " name the same directory; nothing converted";
  dos::ConsoleWriteLine(line);
  // Stopped before the lock: nothing on the board was touched.
  return dos::Error::Stop(dos::kExitIncomplete, report.Program() + ": " + line);
}

constexpr std::string_view kAbout =
    "Usage: AreaConv\n"
    "Converts, once, every conference's file-area directory (AREADIR, AREADIR.n)\n"
    "from the old 239-byte records to the current 399-byte records and moves it\n"
    "with its area list files from AreaListPath to DataPath (CONFIG.BBS). An old\n"
    "file is deleted only after its new one is on disk. AreaConv takes no\n"
    "argument.\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  return RunConverter({"AreaConv", kAbout, kReleaseText23, CheckDirectories, ConvertConference},
                      args);
}

}  // namespace qvn::areaconv
