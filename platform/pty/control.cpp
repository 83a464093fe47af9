/*
 * Carries a one-word request and a one-word answer over a Unix socket. The session side calls
 * Open, then TakeResetRequest for a waiting connection, and hands the descriptor it gets to
 * Confirm, which answers and closes it. The asking side checks the path with IsPrivateControlPath
 * and then calls SendResetRequest, which waits for the answer. Both sides read through ReadWord,
 * so each wait has a deadline and a wrong byte ends it at once.
 */
#include "platform/pty/control.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string_view>

#include "platform/pty/monotonic.h"

namespace dos {
namespace {

constexpr std::string_view kResetRequest = "reset\n";
constexpr std::string_view kResetDone = "done\n";
constexpr char kSocketName[] = "control";
// How long the session listens for the request of a connection it accepted.
constexpr int kRequestWaitMs = 1000;

// Room for a socket path, with its NUL.
constexpr std::size_t kSocketPathRoom = sizeof(sockaddr_un{}.sun_path);

bool OwnedBySelf(const struct stat& st) { return st.st_uid == geteuid(); }

// lstat does not follow a symbolic link, so a link to a private directory is refused. Mode 0700
// passes; 0750 fails, since 0750 & 077 is 050.
bool IsPrivateDirectory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && OwnedBySelf(st) &&
         (st.st_mode & 077) == 0;
}

// Picks the first candidate that is absolute, usable and short enough for the full socket path.
// The suffix takes 19 + 8 = 27 bytes, NUL included, so with a room of 108 the base may have up to
// 81.
std::string BaseDirectory(std::size_t room) {
  // What mkdtemp and the socket name add to the base directory.
  const std::size_t suffix = std::string_view("/mouseclick.XXXXXX/").size() + sizeof kSocketName;
  auto fits = [&](const std::string& dir) { return dir.size() + suffix <= room; };
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime) && fits(runtime))
    return runtime;
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/' && fits(tmp)) {
    struct stat st {};
    // This directory may be shared with other users, because the one mkdtemp makes inside it is
    // private.
    if (stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
  }
  return "/tmp";
}

// Returns false rather than cutting a long path, since a shortened one would name another socket.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  if (path.size() + 1 > kSocketPathRoom) return false;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads until `expected` has come whole, something else came, or the time is up.
bool ReadWord(int fd, std::string_view expected, int timeout_ms) {
  std::string got;
  // The deadline is fixed once, so a peer sending one byte at a time cannot stretch the wait.
  long long deadline = MonotonicMs() + timeout_ms;
  while (got.size() < expected.size()) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[16];
    // Asks only for the bytes still missing, so nothing past the word is consumed. The expected
    // word must fit the 16-byte buffer.
    ssize_t n = recv(fd, buffer, expected.size() - got.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    // After "re" the first two bytes of "reset\n" are compared, so a wrong start fails without
    // waiting for the rest.
    if (expected.substr(0, got.size()) != got) return false;
  }
  return true;
}

}  // namespace

SessionControl::~SessionControl() { Close(); }

bool SessionControl::Open() {
  std::string templ = BaseDirectory(kSocketPathRoom) + "/mouseclick.XXXXXX";
  // mkdtemp overwrites the X's in place; the untouched template still supplies the base directory
  // for the error text.
  std::string buffer = templ;
  if (mkdtemp(buffer.data()) == nullptr) {
    error_ = "cannot make a directory for the control socket in " +
             templ.substr(0, templ.rfind('/')) + ": " + strerror(errno);
    return false;
  }
  directory_ = buffer;
  socket_path_ = directory_ + "/" + kSocketName;
  sockaddr_un address{};
  if (!FillAddress(socket_path_, address)) {
    // The message is built before Close, which clears the path it quotes.
    error_ = "the control socket's path is too long: " + socket_path_;
    Close();
    return false;
  }
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The mode is set before listen, so no connection can be made until the permissions are in
  // place.
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      chmod(socket_path_.c_str(), 0600) < 0 || listen(listen_fd_, 4) < 0) {
    error_ = "cannot make the control socket " + socket_path_ + ": " + strerror(errno);
    Close();
    return false;
  }
  return true;
}

int SessionControl::TakeResetRequest() {
  if (listen_fd_ < 0) return -1;
  // The listening socket does not block, so with nobody waiting this returns -1 at once.
  int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return -1;
  ucred peer{};
  socklen_t length = sizeof peer;
  // The peer's user is checked before any byte is read. A peer that stays silent holds the session
  // for at most kRequestWaitMs.
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) < 0 ||
      length != sizeof peer || peer.uid != geteuid() ||
      !ReadWord(connection, kResetRequest, kRequestWaitMs)) {
    close(connection);
    return -1;
  }
  return connection;
}

void SessionControl::Confirm(int connection) {
  if (connection < 0) return;
  // The asker may have gone already; the flags keep that from raising SIGPIPE or blocking the
  // session, and a lost answer is ignored.
  ssize_t ignored =
      send(connection, kResetDone.data(), kResetDone.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  close(connection);
}

void SessionControl::Close() {
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
  // The socket goes first, because rmdir removes only an empty directory. Cleared members make a
  // second call, such as the destructor's, harmless.
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
  if (!directory_.empty()) rmdir(directory_.c_str());
  socket_path_.clear();
  directory_.clear();
}

bool IsPrivateControlPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::size_t slash = path.rfind('/');
  // For "/control" the part before the slash is empty, so the root directory is named outright.
  std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return IsPrivateDirectory(directory) && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         OwnedBySelf(st);
}

bool SendResetRequest(const std::string& path, int timeout_ms) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool done = false;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc < 0 && errno == EINTR);
  // A partial send counts as failure. The timeout covers only the wait for the answer, which
  // begins here.
  if (rc == 0 && send(fd, kResetRequest.data(), kResetRequest.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(kResetRequest.size()))
    done = ReadWord(fd, kResetDone, timeout_ms);
  close(fd);
  return done;
}

}  // namespace dos
