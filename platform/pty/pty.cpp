/*
 * Starts a program on a new pseudo-terminal and carries bytes, window size and exit status between
 * it and the caller. Start opens the master, forks, and waits on a close-on-exec pipe that tells
 * whether the exec worked, so success means the program is really running. Reads and writes then
 * use the non-blocking master, with poll supplying the waits. TryWait reaps the child and
 * remembers its exit code, and WaitExit repeats it until a deadline. Closing sets master_ to -1
 * but leaves pid_ and the exit code, so the child can still be waited for afterwards.
 */
#include "platform/pty/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/pty/monotonic.h"

namespace dos {
namespace {

// Milliseconds left until `deadline` (-1 stays "no limit").
int Remaining(long long deadline) {
  if (deadline < 0) return -1;
  long long left = deadline - MonotonicMs();
  // A deadline already past gives 0, because poll would take a negative number as no limit.
  return left <= 0 ? 0 : static_cast<int>(left);
}

long long Deadline(int timeout_ms) { return timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms; }

// Exit status 3 stays 3, while death by SIGTERM (15) gives 128 + 15 = 143.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The pointers borrow from `strings`, which must outlive the result unchanged; the closing null is
// the end mark that exec expects.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void RunChild(const char* slave_name, char* const* argv, char* const* envp,
                           bool search_path, int error_fd, const sigset_t& mask) {
  // Handlers of ours must not run in the child; exec would reset them anyway.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
        current.sa_handler != SIG_DFL)
      signal(sig, SIG_DFL);
  }
  // The signal mask survives exec, so the program must get the caller's old mask back, not the
  // full block set around fork. This comes after the handlers are reset, since a pending signal
  // may arrive at once.
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  int err = 0;
  // Only a session leader can take a controlling terminal, so this has to precede TIOCSCTTY.
  if (setsid() < 0) err = errno;
  int slave = err == 0 ? open(slave_name, O_RDWR) : -1;
  if (err == 0 && slave < 0) err = errno;
  if (err == 0 && ioctl(slave, TIOCSCTTY, 0) < 0) err = errno;
  if (err == 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (dup2(slave, fd) < 0) err = errno;
    // If the slave itself landed on 0, 1 or 2, it is one of the standard descriptors and must stay
    // open.
    if (slave > 2) close(slave);
  }
  if (err == 0) {
    if (search_path)
      execvpe(argv[0], argv, envp);
    else
      execve(argv[0], argv, envp);
    // Exec returns only when it failed.
    err = errno;
  }
  ssize_t ignored = write(error_fd, &err, sizeof err);
  (void)ignored;
  // Unlike exit, this runs no exit handlers and flushes no stdio buffers copied from the parent.
  _exit(127);
}

}  // namespace

bool TerminalSettings::operator==(const TerminalSettings& other) const {
  return values.c_iflag == other.values.c_iflag && values.c_oflag == other.values.c_oflag &&
         values.c_cflag == other.values.c_cflag && values.c_lflag == other.values.c_lflag &&
         std::memcmp(values.c_cc, other.values.c_cc, sizeof values.c_cc) == 0;
}

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Start(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const TerminalSettings* settings, const WindowSize* size) {
  error_.clear();
  if (argv.empty() || argv[0].empty()) {
    error_ = "no program to start";
    return false;
  }
  // Close-on-exec keeps the master out of the program; a copy held there would keep the terminal
  // from hanging up when ours closes.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) < 0 || unlockpt(master_) < 0) {
    error_ = std::string("cannot open a pseudo-terminal: ") + strerror(errno);
    Close();
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    error_ = std::string("cannot name the pseudo-terminal: ") + strerror(errno);
    Close();
    return false;
  }
  slave_name_ = name;
  // On Linux the master's settings and size are those of the program's end.
  if (settings != nullptr) tcsetattr(master_, TCSANOW, &settings->values);
  if (size != nullptr) SetWindowSize(*size);
  // WriteSome relies on this: a full terminal must give EAGAIN, not block.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) < 0) {
    error_ = std::string("cannot start the program: ") + strerror(errno);
    Close();
    return false;
  }
  // Both arrays are built before the fork because allocating memory is not safe in the child.
  std::vector<char*> args = CStrings(argv);
  std::vector<char*> envp = CStrings(environment);
  bool search_path = argv[0].find('/') == std::string::npos;

  // No handler of ours may run in the child before it resets them.
  sigset_t all, old_mask;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old_mask);
  pid_t pid = fork();
  if (pid == 0) RunChild(name, args.data(), envp.data(), search_path, error_pipe[1], old_mask);
  // Kept at once, as the calls that follow may change errno.
  int fork_error = errno;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  // While our copy of the write end is open, the read below would never see the end of the pipe
  // after a successful exec.
  close(error_pipe[1]);
  if (pid < 0) {
    close(error_pipe[0]);
    error_ = std::string("cannot start the program: ") + strerror(fork_error);
    Close();
    return false;
  }
  pid_ = pid;

  // The pipe closes on a successful exec; otherwise it carries the error.
  int child_error = 0;
  ssize_t got;
  do {
    got = read(error_pipe[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(error_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    // The child exits right after reporting its error, so this wait is short and leaves no zombie.
    WaitExit(-1);
    error_ = "cannot start " + argv[0] + ": " + strerror(child_error);
    Close();
    return false;
  }
  return true;
}

ReadStatus PseudoTerminal::Read(std::string& out, int timeout_ms) {
  if (master_ < 0) return ReadStatus::kClosed;
  // Fixed once, so interrupted polls do not stretch the wait.
  long long deadline = Deadline(timeout_ms);
  for (;;) {
    pollfd pfd{master_, POLLIN, 0};
    int ready = poll(&pfd, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ReadStatus::kTimeout;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
      return ReadStatus::kData;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return ReadStatus::kClosed;  // EIO: nobody holds the program's end any more
  }
}

long PseudoTerminal::WriteSome(std::string_view bytes) {
  if (master_ < 0) return -1;
  for (;;) {
    ssize_t put = write(master_, bytes.data(), bytes.size());
    if (put >= 0) return put;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

bool PseudoTerminal::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    long put = WriteSome(bytes);
    if (put < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
    // Nothing was taken, so sleep until the master has room rather than spin.
    if (put == 0) {
      pollfd pfd{master_, POLLOUT, 0};
      if (poll(&pfd, 1, -1) < 0 && errno != EINTR) return false;
    }
  }
  return true;
}

bool PseudoTerminal::SetWindowSize(const WindowSize& size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.columns;
  return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) == 0;
}

TerminalSettings PseudoTerminal::Settings() const {
  TerminalSettings settings;
  if (master_ >= 0) tcgetattr(master_, &settings.values);
  return settings;
}

std::size_t PseudoTerminal::PendingInput() const {
  // The count of unread input belongs to the program's end; it is opened just
  // for the question (without becoming anybody's controlling terminal).
  if (slave_name_.empty()) return 0;
  // Opened anew for each question: a slave kept open here would stop Read from ever reporting
  // kClosed.
  int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) return 0;
  int count = 0;
  if (ioctl(slave, TIOCINQ, &count) < 0) count = 0;
  close(slave);
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

std::optional<int> PseudoTerminal::TryWait() {
  // A child can be reaped only once, so the stored code answers later calls; with no child started
  // the result is empty.
  if (exit_code_ || pid_ < 0) return exit_code_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) exit_code_ = ExitCodeOf(status);
  return exit_code_;
}

std::optional<int> PseudoTerminal::WaitExit(int timeout_ms) {
  long long deadline = Deadline(timeout_ms);
  for (;;) {
    // Without a child this returns empty at once, even with no time limit. A timeout of 0 still
    // checks once.
    if (TryWait() || pid_ < 0) return exit_code_;
    if (deadline >= 0 && Remaining(deadline) == 0) return std::nullopt;
    // Child exits are not signalled to us here; look again shortly.
    timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void PseudoTerminal::Close() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace dos
