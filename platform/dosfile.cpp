// The File object: one open DOS file handle over a host file descriptor, with
// DOS's read-only rule, its error numbers and, in a test build, the full-disk
// and bad-sector test hooks.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ascii.h"
#include "platform/dosfile_internal.h"

namespace dos {

// What the parts of the file layer share (dosfile_internal.h).
using namespace detail;

namespace {

#if QVN_TEST_HOOKS
int64_t g_disk_limit = -1;
int64_t g_disk_written = 0;
#endif

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

namespace detail {

ReadOutcome ReadFully(int fd, int64_t position, std::span<uint8_t> out, size_t enough) {
  ReadOutcome outcome;
  while (outcome.done < out.size()) {
    uint8_t* at = out.data() + outcome.done;
    size_t want = out.size() - outcome.done;
    ssize_t n = position < 0
                    ? ::read(fd, at, want)
                    : ::pread(fd, at, want,
                              static_cast<off_t>(position + static_cast<int64_t>(outcome.done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome.err = errno;
      break;
    }
    if (n == 0) break;
    outcome.done += static_cast<size_t>(n);
    if (outcome.done >= enough) break;
  }
  return outcome;
}

void TakeDirectoryGroup(int fd, const std::string& host_path) {
  struct stat dir;
  if (!StatPath(DirKey(SplitDir(host_path).first), dir)) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_gid == dir.st_gid) return;
  // Refused where the user is no member of that group: the file keeps the
  // process's group, as it would have anyway.
  if (::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) return;
}

int OpenInTree(int dir_fd, const std::string& path, int flags, struct stat& st, bool& created) {
  created = false;
  const char* name = path.empty() ? "." : path.c_str();
  const std::string shown = dir_fd == AT_FDCWD ? path : std::string();
  // What stands at the name decides before anything is opened: a device is
  // never opened (opening some of them acts), a link never followed.
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (Refusal r = RefusalOfStatus(st); r != Refusal::kNone) {
      Refuse(r);
      return -1;
    }
    flags &= ~O_CREAT;
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    Fail(ErrnoToDos(errno, shown));
    return -1;
  } else {
    // Made here, or by someone else in between: O_EXCL tells which.
    flags |= O_EXCL;
  }
  const int base = flags & ~(O_TRUNC);
  int fd = ::openat(dir_fd, name, base | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) {
      Refuse(Refusal::kSymbolicLink);
    } else if (err == EISDIR || err == ENXIO || err == ENODEV) {
      Refuse(Refusal::kNotRegular);
    } else if (err == EEXIST && (flags & O_EXCL) != 0 && (base & O_CREAT) != 0) {
      // Something took the name since: look again, once.
      return OpenInTree(dir_fd, path, flags & ~O_EXCL & ~O_CREAT, st, created);
    } else {
      Fail(ErrnoToDos(err, shown));
    }
    return -1;
  }
  // The file opened is the one that was looked at, and still an ordinary one.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    Refuse(Refusal::kNotRegular);
    return -1;
  }
  created = (base & O_CREAT) != 0;
  st = opened;
  // Regular files ignore O_NONBLOCK; it is taken off all the same so that
  // nothing later depends on it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (created && dir_fd == AT_FDCWD) TakeDirectoryGroup(fd, path);
  return fd;
}

}  // namespace detail

Refusal RefusalOf(std::string_view dos_path) {
  std::string host = ResolvePath(dos_path);
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0) return Refusal::kNone;
  return detail::RefusalOfStatus(st);
}

bool File::Open(std::string_view dos_path, OpenMode mode) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kFileNotFound);
  struct stat st;
  bool created = false;
  int fd = detail::OpenInTree(AT_FDCWD, host, mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY, st,
                              created);
  if (fd < 0) return false;
  // DOS refuses to open a read-only file for writing, whoever asks.
  if (mode == OpenMode::ReadWrite && (st.st_mode & S_IWUSR) == 0) {
    ::close(fd);
    return Fail(kAccessDenied);
  }
  fd_ = fd;
  host_path_ = std::move(host);
  return Ok();
}

bool File::Create(std::string_view dos_path) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kPathNotFound);
  struct stat st;
  bool created = false;
  int fd = detail::OpenInTree(AT_FDCWD, host, O_RDWR | O_CREAT, st, created);
  if (fd < 0) return false;
  if (!created && (st.st_mode & S_IWUSR) == 0) {
    ::close(fd);
    return Fail(kAccessDenied);
  }
  // Emptied only now that it is known to be an ordinary file of the board.
  if (!created && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(ErrnoToDos(err, host));
  }
  fd_ = fd;
  host_path_ = std::move(host);
  if (created) NoteChange(host_path_, true);
  return Ok();
}

bool File::CreateWorkFile(std::string_view dos_path) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kPathNotFound);
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0) {
    if (Refusal r = detail::RefusalOfStatus(st); r != Refusal::kNone) return detail::Refuse(r);
    if (::unlink(host.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoToDos(errno, host));
    NoteChange(host, false);
  }
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  detail::kNewFileMode);
  if (fd < 0) {
    // Taken again since it was removed: not ours to empty.
    if (errno == EEXIST) return detail::Refuse(Refusal::kNotRegular);
    return Fail(ErrnoToDos(errno, host));
  }
  detail::TakeDirectoryGroup(fd, host);
  fd_ = fd;
  host_path_ = std::move(host);
  NoteChange(host_path_, true);
  return Ok();
}

bool File::Close() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

#if QVN_TEST_HOOKS
namespace {
std::string g_unreadable_name;  // SimulateReadFailure's name, upper case
}  // namespace

void SimulateReadFailure(std::string_view name) { g_unreadable_name = AsciiUpper(name); }
#endif

size_t File::Read(std::span<uint8_t> out) {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
#if QVN_TEST_HOOKS
  if (!g_unreadable_name.empty() &&
      AsciiUpper(std::string_view(host_path_).substr(host_path_.find_last_of('/') + 1)) ==
          g_unreadable_name) {
    Fail(ErrnoToDos(EIO, host_path_));
    return 0;
  }
#endif
  detail::ReadOutcome read = detail::ReadFully(fd_, -1, out);
  if (read.err != 0)
    Fail(ErrnoToDos(read.err, host_path_));
  else
    Ok();
  return read.done;
}

bool File::ReadExact(std::span<uint8_t> out) {
  size_t n = Read(out);
  if (detail::LatestError() != 0) return false;
  if (n < out.size()) return Fail(kReadPastEnd);
  return true;
}

bool File::Write(std::span<const uint8_t> data) { return WriteFrom(-1, data); }

bool File::WriteAt(int64_t position, std::span<const uint8_t> data) {
  if (position < 0) return Fail(kReadPastEnd);
  return WriteFrom(position, data);
}

// Writes at `position`, or at the current position when it is -1.
bool File::WriteFrom(int64_t position, std::span<const uint8_t> data) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  size_t want = data.size();
#if QVN_TEST_HOOKS
  bool simulated_full = false;
  size_t in_place = want;  // bytes that overwrite the file without growing it
  if (g_disk_limit >= 0) {
    // As on a real full disk, only bytes that grow a file need room.
    int64_t end = Size() - (position < 0 ? Position() : position);
    in_place = end <= 0 ? 0 : std::min(want, static_cast<size_t>(end));
    int64_t room = std::max<int64_t>(0, g_disk_limit - g_disk_written);
    if (static_cast<int64_t>(want - in_place) > room) {
      want = in_place + static_cast<size_t>(room);
      simulated_full = true;
    }
  }
#endif
  size_t done = 0;
  while (done < want) {
    ssize_t n = position < 0 ? ::write(fd_, data.data() + done, want - done)
                             : ::pwrite(fd_, data.data() + done, want - done,
                                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
#if QVN_TEST_HOOKS
      if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
#endif
      // A handle opened for reading only: DOS answers "access denied".
      return Fail(errno == EBADF ? int16_t{kAccessDenied} : ErrnoToDos(errno, host_path_));
    }
    done += static_cast<size_t>(n);
  }
#if QVN_TEST_HOOKS
  if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
  if (simulated_full) return Fail(kDiskFull);
#endif
  return Ok();
}

bool File::ReadAt(int64_t position, std::span<uint8_t> out) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (position < 0) return Fail(kReadPastEnd);
  detail::ReadOutcome read = detail::ReadFully(fd_, position, out);
  if (read.err != 0) return Fail(ErrnoToDos(read.err, host_path_));
  if (read.done < out.size()) return Fail(kReadPastEnd);
  return Ok();
}

size_t File::ReadSomeAt(int64_t position, std::span<uint8_t> out) {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
  if (position < 0) {
    Fail(kReadPastEnd);
    return 0;
  }
  detail::ReadOutcome read = detail::ReadFully(fd_, position, out);
  if (read.err != 0)
    Fail(ErrnoToDos(read.err, host_path_));
  else
    Ok();
  return read.done;
}

bool File::Write(std::string_view data) {
  return Write(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool File::Seek(int64_t position) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (position < 0) return Fail(kReadPastEnd);
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
    return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool File::SeekToEnd() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (::lseek(fd_, 0, SEEK_END) < 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

int64_t File::Position() const {
  if (fd_ < 0) return 0;
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<int64_t>(p);
}

int64_t File::Size() const {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool File::Truncate() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
#if QVN_TEST_HOOKS
  // The simulated full disk takes a lengthening as the room it will need:
  // the bytes written into it later are in place.
  if (g_disk_limit >= 0 && p > Size()) {
    int64_t grow = static_cast<int64_t>(p) - Size();
    if (grow > std::max<int64_t>(0, g_disk_limit - g_disk_written)) return Fail(kDiskFull);
    g_disk_written += grow;
  }
#endif
  if (p < 0 || ::ftruncate(fd_, p) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool File::Sync() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  // The data and what reading it back needs (its size, its blocks): the
  // file's times are not worth a journal commit of their own.
  if (::fdatasync(fd_) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

#if QVN_TEST_HOOKS
void SimulateDiskFullAfter(int64_t limit_bytes) {
  g_disk_limit = limit_bytes;
  g_disk_written = 0;
}
#endif

}  // namespace dos
