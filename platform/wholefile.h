// Whole-file services: a file the programs replace as a whole is never
// rewritten in place. The new contents go to a temporary file beside the
// target, are flushed to the disk, and the temporary takes the target's place
// in one rename; then the directory is flushed. A kill or a full disk at any
// moment leaves either the old file or the new one, never a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/result.h"

namespace dos {

// The error of a file step that just failed on `dos_path`, with the latest
// DOS error number (5 when there is none): "MSGS\HIGHMARK.DAT: cannot be
// written (disk full; /srv/bbs/MSGS/HIGHMARK.DAT)", the reason, then the
// Linux path the configured one resolved to, so that the sysop can look at
// the file.
Error FailureOf(std::string_view what, std::string_view dos_path);

// The temporary name a whole file is written under before it takes the place
// of `dos_path`: the same directory and base name with the extension "$$$"
// ("MSGS\HIGHMARK.DAT" gives "MSGS\HIGHMARK.$$$"), a name no mailer or
// board program looks for.
std::string TemporaryNameFor(std::string_view dos_path);

// Writes `bytes` as the whole new contents of `dos_path` (any letter case;
// created when absent) the safe way above. A read-only target is refused
// (error 5) and left as it is; on any failure the target is untouched and no
// temporary is left behind. The replaced file's permissions are kept.
Result<void> InstallWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes);
Result<void> InstallWholeFile(std::string_view dos_path, std::string_view bytes);

// The same for contents written in parts, so that a file far larger than
// what a run should hold in memory is replaced with a buffer's worth at a
// time. Begin refuses what InstallWholeFile refuses; Commit puts the file in
// place; a writer ended without Commit (or after a failed step) leaves the
// target untouched and no temporary behind.
class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  ~WholeFileWriter() { Abandon(); }
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  Result<void> Begin(std::string_view dos_path);
  Result<void> Write(std::span<const uint8_t> bytes);
  Result<void> Commit();
  void Abandon();

 private:
  std::string path_, temporary_;
  File file_;
};

// When MoveFileInPlace flushes the target directory.
enum class DirectoryFlush {
  Now,
  // The caller flushes the target directory later (once for many plain
  // renames, which leave the file in one directory or the other at any
  // moment). A copy is flushed at once all the same, because the caller
  // deletes its original next.
  Later,
};

// How MoveFileInPlace put a file in its place.
struct FileMove {
  // The rename would have crossed file systems: the file went as a copy and
  // the original is still there, for the caller to delete.
  bool copied = false;
  // The file is in place, but its directory could not be flushed (a power
  // cut may still undo the rename): what failed.
  std::optional<Error> unflushed;
};

// Puts the finished file `from` in place as `target_dir` + `target_name`,
// replacing a file of that name in one rename, and flushes the directory.
// When the rename would cross file systems the file is copied to
// `target_dir` + `copy_name`, flushed, and renamed there, so that the target
// is still replaced by a finished file in one rename. An error leaves the
// target untouched, `from` where it is and no partial copy behind; its
// reason names the step ("writing DATA\AREALIST.!!! failed (disk full)").
Result<FileMove> MoveFileInPlace(std::string_view from, std::string_view target_dir,
                                 std::string_view target_name, std::string_view copy_name,
                                 DirectoryFlush flush = DirectoryFlush::Now);

// Reads a whole file (any letter case). Errors: 2 or 3 when it is not there,
// 5 when it cannot be read.
Result<std::vector<uint8_t>> ReadWholeFile(std::string_view dos_path);

// The first `limit` bytes of a file (all of it when shorter), and its whole
// size: for a file whose format has a size, so that a damaged or planted file
// of any length costs no more memory than the format allows. Errors as
// ReadWholeFile.
struct FileStart {
  std::vector<uint8_t> bytes;
  int64_t size = 0;  // the whole file's
};
Result<FileStart> ReadFileStart(std::string_view dos_path, size_t limit);

// A small state file that holds one signed little-endian integer of `width`
// bytes (2 or 4) and nothing else: HIGHMARK.DAT, FIDODATE.DAT. An absent file
// gives nothing; a file that is there but cannot be read, or does not hold
// exactly `width` bytes, is an error naming it: taking it as absent would
// import or export everything again.
Result<std::optional<int32_t>> ReadSmallIntegerFile(std::string_view dos_path, size_t width);
// Installs the file whole (InstallWholeFile) holding `value` in `width` bytes:
// its name is replaced after every change to the folder made before it, on
// the disk too.
Result<void> WriteSmallIntegerFile(std::string_view dos_path, size_t width, int32_t value);

// A small integer state file written many times in one run (HIGHMARK.DAT
// after every message). The first write installs the file whole
// (InstallWholeFile) unless it is there already holding exactly `width`
// bytes; every write after that overwrites those bytes in place, with one
// write on a descriptor kept open. An overwrite of bytes a file holds
// allocates nothing and stays within one page, so a kill or a full disk
// leaves the old value or the new one, never a short or empty file. The
// writes are not flushed: Sync does that, where the run has flushed the data
// the value stands for.
class SmallIntegerFile {
 public:
  SmallIntegerFile(std::string dos_path, size_t width);
  Result<void> Write(int32_t value);
  // Flushes what the writes in place left in the cache (nothing to do when
  // none was made).
  Result<void> Sync();
  void Close();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  size_t width_;
  File file_;
  bool unsynced_ = false;
};

// Appends `bytes` to the end of `dos_path` (any letter case; created when
// absent) in one write of a file opened for appending and closed again, so
// that lines from several processes never mix and a log rotated between two
// calls is simply started anew.
Result<void> AppendToFile(std::string_view dos_path, std::string_view bytes);

// This process's id, for log lines.
long ProcessId();

}  // namespace dos
