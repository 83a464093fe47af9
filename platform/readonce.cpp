#include "platform/readonce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfile.h"

namespace dos {

namespace {
Error ReadFailure(const std::string& host_path, int err, const char* what) {
  int16_t code = err == ENOENT ? int16_t{kFileNotFound} : int16_t{kAccessDenied};
  SetIoResult(code);
  DiscardIoResult();
  return Error::FromCode(code,
                         host_path + ": " + what + " (" + std::string(DosErrorName(code)) + ")");
}
}  // namespace

namespace {
Result<FileRead> ReadOpened(int fd, const std::string& host_path, std::span<uint8_t> buffer) {
  FileRead result;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    ::close(fd);
    return ReadFailure(host_path, err, "cannot be opened");
  }
  result.file_size = static_cast<int64_t>(st.st_size);
  result.read_only = (st.st_mode & S_IWUSR) == 0;
  // A regular file gives all it holds in one read; the loop is for the rare
  // short read (a signal) and for a file that grew since its status.
  while (result.size < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + result.size, buffer.size() - result.size);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return ReadFailure(host_path, err, "cannot be read");
    }
    if (n == 0) break;
    result.size += static_cast<size_t>(n);
    if (static_cast<int64_t>(result.size) >= result.file_size) break;
  }
  ::close(fd);
  return result;
}
}  // namespace

Result<FileRead> ReadFileOnce(const std::string& host_path, std::span<uint8_t> buffer) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFailure(host_path, errno, "cannot be opened");
  return ReadOpened(fd, host_path, buffer);
}

Result<FileRead> ReadFileOnce(const Directory& dir, const std::string& name,
                              std::span<uint8_t> buffer) {
  int fd = ::openat(dir.NativeHandle(), name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFailure(dir.HostPath() + name, errno, "cannot be opened");
  return ReadOpened(fd, dir.HostPath() + name, buffer);
}

}  // namespace dos
