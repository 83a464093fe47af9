#include "platform/readonce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

namespace dos {

namespace {
Error ReadFailure(const std::string& host_path, int err, const char* what) {
  int16_t code = err == ENOENT ? int16_t{kFileNotFound} : int16_t{kAccessDenied};
  SetIoResult(code);
  DiscardIoResult();
  return Error::FromCode(code,
                         host_path + ": " + what + " (" + std::string(DosErrorName(code)) + ")");
}

// The file at the name was refused (a link, not an ordinary file): the
// refusal stays recorded for the caller's words.
Error Refused(const std::string& host_path) {
  Refusal refusal = LastRefusal();
  DiscardIoResult();
  return Error::FromCode(kAccessDenied,
                         host_path + " " + std::string(RefusalWords(refusal)) + "; not opened");
}
}  // namespace

namespace {
Result<FileRead> ReadOpened(int fd, const std::string& host_path, std::span<uint8_t> buffer) {
  FileRead result;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return ReadFailure(host_path, err, "cannot be opened");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    detail::Refuse(Refusal::kNotRegular);
    return Refused(host_path);
  }
  result.file_size = static_cast<int64_t>(st.st_size);
  result.read_only = (st.st_mode & S_IWUSR) == 0;
  // A regular file gives all it holds in one read: reading stops once the
  // size its status gave is in (a file that grew since gives what fits), and
  // goes on only after a short read.
  detail::ReadOutcome read =
      detail::ReadFully(fd, -1, buffer, static_cast<size_t>(result.file_size));
  ::close(fd);
  if (read.err != 0) return ReadFailure(host_path, read.err, "cannot be read");
  result.size = read.done;
  return result;
}

// Opens without following a link (a FIFO without blocking: ReadOpened then
// refuses what is not an ordinary file); a listed name costs one open and
// one status call.
Result<FileRead> OpenAndRead(int dir_fd, const std::string& name, const std::string& host_path,
                             std::span<uint8_t> buffer) {
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ELOOP) return ReadFailure(host_path, errno, "cannot be opened");
    detail::Refuse(Refusal::kSymbolicLink);
    return Refused(host_path);
  }
  return ReadOpened(fd, host_path, buffer);
}
}  // namespace

Result<FileRead> ReadFileOnce(const std::string& host_path, std::span<uint8_t> buffer) {
  return OpenAndRead(AT_FDCWD, host_path, host_path, buffer);
}

Result<FileRead> ReadFileOnce(const Directory& dir, const std::string& name,
                              std::span<uint8_t> buffer) {
  return OpenAndRead(dir.NativeHandle(), name, dir.HostPath() + name, buffer);
}

}  // namespace dos
