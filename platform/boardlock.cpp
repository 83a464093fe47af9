#include "platform/boardlock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/access.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/exitcodes.h"

namespace dos {

BoardLock::~BoardLock() { Release(); }

BoardLock::BoardLock(BoardLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void BoardLock::Release() {
  if (fd_ < 0) return;
  // Closing the descriptor ends the flock.
  ::close(fd_);
  fd_ = -1;
}

namespace {

// QVN_LOCK_WAIT as a number of seconds, or -1 when it is not a whole number
// of seconds, 0 or more; unset or empty is the default.
long LockWaitSetting() {
  const char* text = std::getenv("QVN_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return 600;
  long seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return -1;
    if (seconds < 86400L * 365) seconds = seconds * 10 + (*c - '0');
  }
  return seconds > 86400L * 365 ? 86400L * 365 : seconds;
}

}  // namespace

Result<void> CheckLockWait() {
  if (LockWaitSetting() >= 0) return {};
  return Error::Stop(dos::kExitUsage, std::string("QVN_LOCK_WAIT=") + std::getenv("QVN_LOCK_WAIT") +
                                          " is not a whole number of seconds (0 or more)");
}

int LockWaitSeconds() {
  long seconds = LockWaitSetting();
  return seconds < 0 ? 600 : static_cast<int>(seconds);
}

namespace {

// The process that holds the lock writes its id into the lock file, so that a
// waiting run can say for whom it waits.
std::string HolderOf(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return "another process";
  std::string pid;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid.push_back(text[i]);
  if (pid.empty() || pid.size() > 9) return "another process";
  // The id is what the last holder wrote; a process that is gone (the lock
  // is held now by something that writes no id, such as flock(1)) is not
  // named.
  pid_t id = static_cast<pid_t>(std::stol(pid));
  if (id <= 0 || (::kill(id, 0) != 0 && errno != EPERM)) return "another process";
  return "process " + pid;
}

void WriteHolder(int fd) {
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)written;  // only a courtesy for the waiting run
  }
}

// Takes the lock without waiting; the holder then writes its id.
bool Grab(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  WriteHolder(fd);
  return true;
}

double Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Result<int> OpenLockFile() {
  QVN_TRY(CheckLockWait());
  std::string path = ResolvePath(kBoardLockName);
  // The lock is written (its holder's id), so it is opened as every board
  // file is: never through a link, only as an ordinary file.
  struct stat st;
  bool created = false;
  int fd = detail::OpenInTree(AT_FDCWD, path, O_RDWR | O_CREAT, st, created);
  // The reason is the first call's: a lock file that is not there cannot be
  // opened for reading either, which would only say "no such file".
  int err = errno;
  if (fd < 0 && LastRefusal() == Refusal::kNone)
    fd = detail::OpenInTree(AT_FDCWD, path, O_RDONLY, st, created);
  if (fd < 0 && LastRefusal() != Refusal::kNone) {
    return Error::Stop(dos::kExitMissingFile,
                       "the board's lock file " + std::string(kBoardLockName) + " " +
                           std::string(RefusalWords(LastRefusal())) +
                           "; not followed, and nothing was touched",
                       kAccessDenied);
  }
  if (fd < 0) {
    return Error::Stop(dos::kExitMissingFile,
                       std::string("the board's lock file ") + std::string(kBoardLockName) +
                           " cannot be made in " + HostPathOf("") + ": " + std::strerror(err),
                       kAccessDenied);
  }
  return fd;
}

}  // namespace

Result<BoardLock> TryBoardLock() {
  int fd = QVN_TRY(OpenLockFile());
  if (Grab(fd)) return BoardLock(fd);
  std::string holder = HolderOf(fd);
  ::close(fd);
  return Error::Stop(dos::kExitLocked,
                     "the board is in use by " + holder + " (" + std::string(kBoardLockName) + ")",
                     kAccessDenied);
}

Result<BoardLock> WaitForBoardLock(
    const std::function<void(const std::string& holder, int seconds_left)>& waiting) {
  int fd = QVN_TRY(OpenLockFile());
  if (Grab(fd)) return BoardLock(fd);
  const int wait = LockWaitSeconds();
  waiting(HolderOf(fd), wait);
  const double deadline = Now() + wait;
  int shown = wait;
  while (Now() < deadline) {
    ::usleep(50 * 1000);
    if (Grab(fd)) return BoardLock(fd);
    int left = static_cast<int>(deadline - Now() + 0.999);
    if (left < shown && left > 0) {
      shown = left;
      waiting(HolderOf(fd), left);
    }
  }
  std::string holder = HolderOf(fd);
  ::close(fd);
  return Error::Stop(dos::kExitLocked,
                     "the board is still in use by " + holder + " after " + std::to_string(wait) +
                         " s; nothing was touched",
                     kAccessDenied);
}

Result<BoardLock> TakeBoardLock(std::string_view program) {
  // Said once on stderr, when the wait begins.
  bool said = false;
  return WaitForBoardLock([&](const std::string& holder, int seconds_left) {
    if (said) return;
    said = true;
    std::fprintf(stderr, "%.*s: the board is in use by %s (lock %.*s); waiting up to %d s\n",
                 static_cast<int>(program.size()), program.data(), holder.c_str(),
                 static_cast<int>(kBoardLockName.size()), kBoardLockName.data(), seconds_left);
    std::fflush(stderr);
  });
}

}  // namespace dos
