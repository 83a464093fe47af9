// The File object: one open DOS file handle over a host file descriptor, with
// DOS's read-only rule, its error numbers and the full-disk test hook.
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
namespace {

using detail::ErrnoToDos;
using detail::Fail;
using detail::NoteChange;
using detail::Ok;

int64_t g_disk_limit = -1;
int64_t g_disk_written = 0;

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

bool File::Open(std::string_view dos_path, OpenMode mode) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kFileNotFound);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return Fail(ErrnoToDos(errno, host));
  if (!S_ISREG(st.st_mode)) return Fail(kAccessDenied);
  // DOS refuses to open a read-only file for writing, whoever asks.
  if (mode == OpenMode::ReadWrite && (st.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  int fd = ::open(host.c_str(), (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoToDos(errno, host));
  fd_ = fd;
  host_path_ = std::move(host);
  return Ok();
}

bool File::Create(std::string_view dos_path) {
  if (fd_ >= 0) Close();
  std::string host = ResolvePath(dos_path);
  if (host.empty()) return Fail(kPathNotFound);
  struct stat st;
  bool existed = ::stat(host.c_str(), &st) == 0;
  if (existed && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return Fail(kAccessDenied);
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(ErrnoToDos(errno, host));
  fd_ = fd;
  host_path_ = std::move(host);
  if (!existed) NoteChange(host_path_, true);
  return Ok();
}

bool File::Close() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

namespace {
std::string g_unreadable_name;  // SimulateReadFailure's name, upper case
}  // namespace

void SimulateReadFailure(std::string_view name) { g_unreadable_name = AsciiUpper(name); }

size_t File::Read(std::span<uint8_t> out) {
  if (fd_ < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
  if (!g_unreadable_name.empty() &&
      AsciiUpper(std::string_view(host_path_).substr(host_path_.find_last_of('/') + 1)) ==
          g_unreadable_name) {
    Fail(ErrnoToDos(EIO, host_path_));
    return 0;
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ErrnoToDos(errno, host_path_));
      return done;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  Ok();
  return done;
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
  size_t done = 0;
  while (done < want) {
    ssize_t n = position < 0 ? ::write(fd_, data.data() + done, want - done)
                             : ::pwrite(fd_, data.data() + done, want - done,
                                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
      // A handle opened for reading only: DOS answers "access denied".
      return Fail(errno == EBADF ? int16_t{kAccessDenied} : ErrnoToDos(errno, host_path_));
    }
    done += static_cast<size_t>(n);
  }
  if (done > in_place) g_disk_written += static_cast<int64_t>(done - in_place);
  if (simulated_full) return Fail(kDiskFull);
  return Ok();
}

bool File::ReadAt(int64_t position, std::span<uint8_t> out) {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (position < 0) return Fail(kReadPastEnd);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoToDos(errno, host_path_));
    }
    if (n == 0) return Fail(kReadPastEnd);
    done += static_cast<size_t>(n);
  }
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
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ErrnoToDos(errno, host_path_));
      return done;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  Ok();
  return done;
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
  // The simulated full disk takes a lengthening as the room it will need:
  // the bytes written into it later are in place.
  if (g_disk_limit >= 0 && p > Size()) {
    int64_t grow = static_cast<int64_t>(p) - Size();
    if (grow > std::max<int64_t>(0, g_disk_limit - g_disk_written)) return Fail(kDiskFull);
    g_disk_written += grow;
  }
  if (p < 0 || ::ftruncate(fd_, p) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

bool File::Sync() {
  if (fd_ < 0) return Fail(kFileNotOpen);
  if (::fsync(fd_) != 0) return Fail(ErrnoToDos(errno, host_path_));
  return Ok();
}

void SimulateDiskFullAfter(int64_t limit_bytes) {
  g_disk_limit = limit_bytes;
  g_disk_written = 0;
}

}  // namespace dos
