/*
 * Replaces files whole: new content goes to a temporary in the target's directory, is flushed and
 * closed, and is then renamed over the target. WholeFileWriter does this in the order Begin, Write
 * as often as needed, Commit; InstallWholeFile runs all three in one call, and MoveFileInPlace
 * falls back to the same pattern between file systems. SmallIntegerFile and AppendToFile can
 * instead write to the target itself. Failure texts are built from the latest DOS error, so they
 * are made before any clean-up that could change it.
 */
#include "platform/wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/access.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

namespace dos {

namespace {

// The directory part of a configured path, with its separator ("" for the
// current directory).
std::string_view DirectoryPart(std::string_view dos_path) {
  // The separator stays on, so that a name can be appended directly: "DATA/USERS.DAT" gives
  // "DATA/", and "USERS.DAT" gives "".
  size_t cut = dos_path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string_view() : dos_path.substr(0, cut + 1);
}

}  // namespace

Error FailureOf(std::string_view what, std::string_view dos_path) {
  int16_t code = LastDosError();
  // A failure that left no DOS error behind is reported as access denied, so that the Error never
  // carries the code for success.
  if (code == kNoError) code = kAccessDenied;
  return Error::FromCode(code, std::string(dos_path) + ": " + std::string(what) + " (" +
                                   LastErrorWords(code) + "; " + HostPathOf(dos_path) + ")");
}

std::string TemporaryNameFor(std::string_view dos_path) {
  std::string_view dir = DirectoryPart(dos_path);
  std::string_view name = dos_path.substr(dir.size());
  // Looking in the name alone keeps a dot in a directory out of it. "DATA/USERS.DAT" gives
  // "DATA/USERS.$$$"; a name whose only dot comes first keeps it, so ".cfg" gives ".cfg.$$$".
  size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(dir) + std::string(name) + ".$$$";
}

Result<void> WholeFileWriter::Begin(std::string_view dos_path) {
  // A writer can be used again: a replacement begun earlier and not committed is dropped here,
  // with its temporary.
  Abandon();
  if (IsReadOnly(dos_path)) {
    SetIoResult(kAccessDenied);
    // With the command that gives the write bit back.
    const std::string host = HostPathOf(dos_path);
    return Error::FromCode(kAccessDenied, std::string(dos_path) + ": read-only (" + host +
                                              "; chmod u+w " + ShellQuoted(host) + ")");
  }
  // A link or anything else where the file is expected is refused before
  // anything is written (ReplaceFile would refuse it only at the end).
  if (Refusal r = RefusalOf(dos_path); r != Refusal::kNone) {
    SetIoResult(kAccessDenied);
    return Error::FromCode(kAccessDenied, std::string(dos_path) + " " +
                                              std::string(RefusalWords(r)) + "; not written");
  }
  std::string temporary = TemporaryNameFor(dos_path);
  // What stands at the temporary name and is refused is not ours to delete.
  if (!file_.CreateWorkFile(temporary))
    return FailureOf("cannot be written",
                     LastRefusal() != Refusal::kNone ? std::string_view(temporary) : dos_path);
  // Set only once the temporary has been created, because Abandon deletes whatever temporary_
  // names.
  path_ = dos_path;
  temporary_ = std::move(temporary);
  return {};
}

Result<void> WholeFileWriter::Write(std::span<const uint8_t> bytes) {
  if (file_.Write(bytes)) return {};
  Error error = FailureOf("cannot be written", path_);
  Abandon();
  return error;
}

Result<void> WholeFileWriter::Commit() {
  const char* step = "cannot be written";
  // The content must be on disk before the rename; otherwise a power cut could leave the target's
  // name on a file without its data. A failed flush skips both the close and the rename, and
  // Abandon then closes the file.
  bool ok = file_.Sync() && file_.Close();
  if (ok) {
    ok = ReplaceFile(temporary_, path_);
    if (!ok) step = "cannot be replaced";
  }
  if (!ok) {
    Error error = FailureOf(step, path_);
    Abandon();
    return error;
  }
  // The rename is done; flushing the directory makes it last through a power
  // cut. A directory that cannot be flushed leaves the new file in place.
  SyncDirectory(DirectoryPart(path_));
  // With no temporary name left, a later Abandon has nothing to delete.
  temporary_.clear();
  path_.clear();
  return {};
}

void WholeFileWriter::Abandon() {
  // Closes before deleting, and both tests make a repeated call, or one after Commit, do nothing.
  if (file_.IsOpen()) file_.Close();
  if (!temporary_.empty()) DeleteFile(temporary_);
  temporary_.clear();
  path_.clear();
}

Result<void> InstallWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes) {
  WholeFileWriter writer;
  // An early return leaves nothing to undo here: a failed Begin has recorded no temporary, and
  // Write and Commit abandon their own.
  QVN_TRY(writer.Begin(dos_path));
  QVN_TRY(writer.Write(bytes));
  return writer.Commit();
}

Result<void> InstallWholeFile(std::string_view dos_path, std::string_view bytes) {
  return InstallWholeFile(
      dos_path,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// "<what> (<the latest failure's words>)", with its DOS error number.
Error StepFailure(const std::string& what) {
  int16_t code = LastDosError();
  return Error::FromCode(code, what + " (" + LastErrorWords(code) + ")");
}

// Copies the whole of `from` into a new file `to` and flushes it. On a
// failure the partial copy is deleted.
Result<void> CopyWholeFile(std::string_view from, std::string_view to) {
  File source;
  if (!source.Open(from, OpenMode::ReadOnly))
    return StepFailure("cannot open " + std::string(from));
  File copy;
  // Returns directly instead of going through the clean-up below, so a file this call did not
  // create at `to` is not deleted.
  if (!copy.CreateWorkFile(to)) return StepFailure("cannot create " + std::string(to));
  std::vector<uint8_t> buffer(64 * 1024);
  std::optional<Error> failure;
  for (;;) {
    size_t got = source.Read(buffer);
    // Checked before the count, since a read of 0 bytes can mean a failure as well as the end of
    // the file.
    if (LastDosError() != 0) {
      failure = StepFailure("reading " + std::string(from) + " failed");
      break;
    }
    if (got == 0) break;
    if (!copy.Write(std::span<const uint8_t>(buffer.data(), got))) {
      failure = StepFailure("writing " + std::string(to) + " failed");
      break;
    }
  }
  // The copy counts as finished only when both flush and close succeed; the caller renames it over
  // the target straight afterwards.
  if (!failure && !copy.Sync()) failure = StepFailure("flushing " + std::string(to) + " failed");
  if (!failure && !copy.Close()) failure = StepFailure("closing " + std::string(to) + " failed");
  if (source.IsOpen()) source.Close();
  if (copy.IsOpen()) copy.Close();
  if (!failure) return {};
  DeleteFile(to);
  return *failure;
}

}  // namespace

// Tries a plain rename, and copies only when that fails with kNotSameDevice. After a copy `from`
// still exists, and `copied` tells the caller so. The names are joined to target_dir as they
// stand, so it must end in its separator.
Result<FileMove> MoveFileInPlace(std::string_view from, std::string_view target_dir,
                                 std::string_view target_name, std::string_view copy_name,
                                 DirectoryFlush flush) {
  FileMove move;
  const std::string target = std::string(target_dir) + std::string(target_name);
  if (!ReplaceFile(from, target)) {
    if (LastDosError() != kNotSameDevice)
      return StepFailure("cannot rename " + std::string(from) + " to " + target);
    // Across file systems: a full copy beside the target first, so that the
    // target is replaced by a finished file in one rename.
    const std::string copy = std::string(target_dir) + std::string(copy_name);
    QVN_TRY(CopyWholeFile(from, copy));
    if (!ReplaceFile(copy, target)) {
      Error error = StepFailure("cannot rename " + copy + " to " + target);
      DeleteFile(copy);
      return error;
    }
    move.copied = true;
  }
  // A copied file has its directory flushed whatever `flush` says. By now the target is already
  // replaced, so a failed flush is handed back in `unflushed` with a successful result, not as an
  // error.
  if ((move.copied || flush == DirectoryFlush::Now) && !SyncDirectory(target_dir))
    move.unflushed = StepFailure("flushing the directory of " + target + " failed");
  return move;
}

// Gives the size of the whole file but at most `limit` of its bytes: for a file of 10000 bytes and
// a limit of 4, size is 10000 and bytes holds 4. The size serves only to reserve memory; the reads
// decide what is returned.
Result<FileStart> ReadFileStart(std::string_view dos_path, size_t limit) {
  File file;
  if (!file.Open(dos_path, OpenMode::ReadOnly)) {
    Error error = FailureOf("cannot be opened", dos_path);
    return error;
  }
  FileStart start;
  start.size = file.Size();
  if (start.size > 0)
    start.bytes.reserve(static_cast<size_t>(
        std::min<int64_t>(start.size, static_cast<int64_t>(std::min<size_t>(limit, INT64_MAX)))));
  std::array<uint8_t, 16384> buffer;
  while (start.bytes.size() < limit) {
    // Never asks for more than is still wanted: with a limit of 20000, full reads bring 16384 and
    // then 3616 bytes.
    size_t want = std::min(buffer.size(), limit - start.bytes.size());
    size_t n = file.Read(std::span<uint8_t>(buffer.data(), want));
    if (n == 0) {
      if (LastDosError() != kNoError) {
        Error error = FailureOf("cannot be read", dos_path);
        file.Close();
        return error;
      }
      break;
    }
    start.bytes.insert(start.bytes.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  file.Close();
  return start;
}

Result<std::vector<uint8_t>> ReadWholeFile(std::string_view dos_path) {
  // SIZE_MAX stands for no limit, so the reading ends at the end of the file.
  auto start = QVN_TRY(ReadFileStart(dos_path, SIZE_MAX));
  return std::move(start.bytes);
}

Result<std::optional<int32_t>> ReadSmallIntegerFile(std::string_view dos_path, size_t width) {
  // A link there is no absent file: reading it as absent would deal with
  // everything again.
  if (Refusal r = RefusalOf(dos_path); r != Refusal::kNone) {
    return Error::FromCode(
        kAccessDenied, std::string(dos_path) + " " + std::string(RefusalWords(r)) + "; not read");
  }
  // An absent file is a success without a value, which callers can tell from a failure.
  if (!RegularFileExists(dos_path)) return std::optional<int32_t>();
  auto start = ReadFileStart(dos_path, width);
  if (!start.ok()) return start.release_error();
  const std::vector<uint8_t>* bytes = &start->bytes;
  // Compares the whole file's size, so a file that is too long is refused too, although only
  // `width` bytes were asked for.
  if (start->size != static_cast<int64_t>(width)) {
    return Error::FromCode(kReadPastEnd, std::string(dos_path) + ": holds " +
                                             std::to_string(start->size) + " bytes, not the " +
                                             std::to_string(width) + " of its value");
  }
  uint32_t value = 0;
  // The lowest byte comes first in the file, so the loop runs from the last byte down. With width
  // 2, the bytes FE FF give 0xFFFE; bit 15 is set, so the step below makes it 0xFFFFFFFE, which is
  // -2. Width 4 needs no extension, and a shift by 32 would be undefined.
  for (size_t i = width; i-- > 0;) value = (value << 8) | (*bytes)[i];
  // Sign-extend from `width` bytes.
  if (width < 4 && (value >> (8 * width - 1)) != 0) value |= ~uint32_t{0} << (8 * width);
  return std::optional<int32_t>(static_cast<int32_t>(value));
}

Result<void> WriteSmallIntegerFile(std::string_view dos_path, size_t width, int32_t value) {
  std::array<uint8_t, 4> bytes{};
  // The reverse of ReadSmallIntegerFile: -2 in width 2 is written as FE FF.
  for (size_t i = 0; i < width && i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return InstallWholeFile(dos_path, std::span<const uint8_t>(bytes.data(), width));
}

// The width is capped at 4, the size of the buffer in Write. Nothing is opened until the first
// Write.
SmallIntegerFile::SmallIntegerFile(std::string dos_path, size_t width)
    : path_(std::move(dos_path)), width_(std::min<size_t>(width, 4)) {}

Result<void> SmallIntegerFile::Write(int32_t value) {
  std::array<uint8_t, 4> bytes{};
  for (size_t i = 0; i < width_; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  std::span<const uint8_t> data(bytes.data(), width_);
  if (!file_.IsOpen()) {
    // A file of the right size is overwritten in place from the start;
    // anything else (absent, or not its value's size) is installed whole.
    if (file_.Open(path_, OpenMode::ReadWrite) && file_.Size() != static_cast<int64_t>(width_))
      file_.Close();
    if (!file_.IsOpen()) {
      // The install has flushed its data already, so unsynced_ is not set on this path. The file
      // is then kept open for later calls to overwrite in place.
      QVN_TRY(InstallWholeFile(path_, data));
      if (!file_.Open(path_, OpenMode::ReadWrite)) return FailureOf("cannot be opened", path_);
      return {};
    }
  }
  if (!file_.WriteAt(0, data)) return FailureOf("cannot be written", path_);
  // An overwrite in place is not flushed here; Sync does that when the caller asks.
  unsynced_ = true;
  return {};
}

Result<void> SmallIntegerFile::Sync() {
  if (!unsynced_ || !file_.IsOpen()) return {};
  if (!file_.Sync()) return FailureOf("cannot be flushed", path_);
  // Cleared only after a successful flush, so a failed Sync can be tried again.
  unsynced_ = false;
  return {};
}

// Forgets an outstanding flush without doing it: call Sync first where the value must last.
void SmallIntegerFile::Close() {
  if (file_.IsOpen()) file_.Close();
  unsynced_ = false;
}

Result<void> AppendToFile(std::string_view dos_path, std::string_view bytes) {
  std::string host = ResolvePath(dos_path);
  if (IsReadOnly(dos_path))
    return Error::FromCode(kAccessDenied, std::string(dos_path) + ": read-only");
  struct stat st;
  bool created = false;
  // O_APPEND puts the bytes at the file's end as it is at the moment of the write, and O_CREAT
  // makes an absent file.
  int fd = detail::OpenInTree(AT_FDCWD, host, O_WRONLY | O_APPEND | O_CREAT, st, created);
  if (fd < 0) {
    int16_t code = LastDosError();
    return Error::FromCode(
        code, std::string(dos_path) + ": cannot be opened (" + LastErrorWords(code) + ")");
  }
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  // Kept because close may change errno before it is examined below.
  int saved = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) {
    // A short write, say 10 of 30 bytes, counts as a full disk just as ENOSPC does; other errors
    // become access denied.
    return Error::FromCode(n < 0 && saved != ENOSPC ? kAccessDenied : kDiskFull,
                           std::string(dos_path) + ": cannot be written");
  }
  return {};
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace dos
