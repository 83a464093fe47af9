// The session's control channel: how `MouseClick reset` reaches the session
// that stands in for the mouse driver.
//
// The session listens on a Unix socket named "control" in a directory that it
// makes for itself with mkdtemp (mode 0700, owned by the user) under
// XDG_RUNTIME_DIR when that is the user's private directory, else under
// TMPDIR or /tmp. Its path goes to the programs of the session, and only to
// them, in the environment variable MOUSECLICK_SESSION. So:
// - another user cannot reach the socket: the directory lets nobody else in,
//   and the session also checks the peer's user id (SO_PEERCRED) of every
//   connection and drops it unheard unless it is its own;
// - the asking side trusts the variable only when it names a socket of its own
//   user in a directory of its own user that nobody else may enter, so a
//   variable planted by someone else makes the reset a no-op;
// - the one request is a fixed word; nothing read from the socket is ever
//   used as a path, a command or a size.
// The socket and its directory are removed when the session ends, also after
// a signal.
#pragma once

#include <string>

namespace dos {

inline constexpr char kMouseSessionVariable[] = "MOUSECLICK_SESSION";

class SessionControl {
 public:
  SessionControl() = default;
  ~SessionControl();
  SessionControl(const SessionControl&) = delete;
  SessionControl& operator=(const SessionControl&) = delete;

  // Makes the directory and the listening socket; false with `Error()` set
  // when that is not possible.
  bool Open();
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return socket_path_; }
  const std::string& Directory() const { return directory_; }
  int ListenFd() const { return listen_fd_; }

  // Takes one waiting connection. When it is a reset request from a process
  // of our own user, returns the connection to answer with `Confirm`; -1 for
  // anything else (the connection is then closed unanswered).
  int TakeResetRequest();
  // Tells the asking side that the reset is done, and closes the connection.
  static void Confirm(int connection);

  // Removes the socket and the directory.
  void Close();

 private:
  int listen_fd_ = -1;
  std::string directory_;
  std::string socket_path_;
  std::string error_;
};

// True when `path` names a socket of our own user in a directory of our own
// user that no one else may enter: the only kind of control path we talk to.
bool IsPrivateControlPath(const std::string& path);

// Sends a reset request to the session listening at `path` (which must pass
// IsPrivateControlPath) and waits up to `timeout_ms` for its answer. True
// when the session confirmed.
bool SendResetRequest(const std::string& path, int timeout_ms);

}  // namespace dos
