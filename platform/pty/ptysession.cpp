#include "platform/pty/ptysession.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "platform/pty/control.h"
#include "platform/pty/monotonic.h"
#include "platform/pty/mouseproto.h"
#include "platform/pty/pty.h"
#include "platform/writeall.h"

extern char** environ;

namespace dos {
namespace {

// How long a cut-off mouse report is held before it counts as typed bytes.
constexpr int kEscapeWaitMs = 50;
// While this much input waits for the program, the terminal is not read.
constexpr std::size_t kMaxQueuedInput = 1 << 20;
// After the program ended: its last output is taken until it has been quiet
// this long, but no longer than the limit (a background job may go on).
constexpr int kDrainQuietMs = 100;
constexpr int kDrainLimitMs = 1000;
// How long a reset passed on to the outer session may take.
constexpr int kForwardWaitMs = 1000;

// What the signal handlers need to give the terminal back, in static storage.
struct TerminalGuard {
  volatile sig_atomic_t raw = 0;
  termios saved{};
  char mouse_off[160] = {};
  std::size_t mouse_off_size = 0;
  char socket_path[128] = {};
  char directory[128] = {};
};
TerminalGuard g_guard;
int g_wake_pipe[2] = {-1, -1};

constexpr std::array<int, 4> kWakeSignals = {SIGCHLD, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 19> kEndingSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS};

// Every mouse mode off and the user's own settings back. Safe in a signal handler.
void GiveBackTerminal() {
  if (!g_guard.raw) return;
  g_guard.raw = 0;
  (void)detail::WriteAllSignalSafe(STDOUT_FILENO, g_guard.mouse_off, g_guard.mouse_off_size);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_guard.saved);
}

bool TakeTerminal() {
  termios raw = g_guard.saved;
  cfmakeraw(&raw);
  g_guard.raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) return true;
  g_guard.raw = 0;
  return false;
}

extern "C" void OnWakeSignal(int sig) {
  int saved_errno = errno;
  unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t ignored = write(g_wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

extern "C" void OnEndingSignal(int sig) {
  GiveBackTerminal();
  if (g_guard.socket_path[0] != '\0') unlink(g_guard.socket_path);
  if (g_guard.directory[0] != '\0') rmdir(g_guard.directory);
  // Die of the signal as if we had not caught it.
  signal(sig, SIG_DFL);
  raise(sig);
}

void CopyInto(char* room, std::size_t room_size, const std::string& text) {
  std::size_t n = text.size() < room_size ? text.size() : room_size - 1;
  memcpy(room, text.data(), n);
  room[n] = '\0';
}

// Installs the handlers and the guard for the session, and takes them all
// away again when it goes, whichever way the session ends.
class SessionGuard {
 public:
  SessionGuard() {
    std::string off = MouseModeSequence(kAllMouseModes, 0);
    CopyInto(g_guard.mouse_off, sizeof g_guard.mouse_off, off);
    g_guard.mouse_off_size = strlen(g_guard.mouse_off);
    ok_ = pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!ok_) return;
    Install(kWakeSignals.data(), kWakeSignals.size(), OnWakeSignal);
    Install(kEndingSignals.data(), kEndingSignals.size(), OnEndingSignal);
  }
  ~SessionGuard() {
    GiveBackTerminal();
    for (const auto& [sig, action] : previous_) sigaction(sig, &action, nullptr);
    g_guard.socket_path[0] = '\0';
    g_guard.directory[0] = '\0';
    for (int& fd : g_wake_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

  bool Ok() const { return ok_; }
  void GuardControl(const SessionControl& control) {
    CopyInto(g_guard.socket_path, sizeof g_guard.socket_path, control.Path());
    CopyInto(g_guard.directory, sizeof g_guard.directory, control.Directory());
  }

 private:
  void Install(const int* signals, std::size_t count, void (*handler)(int)) {
    for (std::size_t i = 0; i < count; ++i) {
      struct sigaction action {};
      action.sa_handler = handler;
      sigemptyset(&action.sa_mask);
      // No SA_RESTART: a wake signal interrupts poll, which is what we want.
      struct sigaction old {};
      if (sigaction(signals[i], &action, &old) == 0) previous_.push_back({signals[i], old});
    }
  }

  bool ok_ = false;
  std::vector<std::pair<int, struct sigaction>> previous_;
};

std::vector<std::string> SessionEnvironment(const std::string& control_path) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kMouseSessionVariable) + "=";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (strncmp(*entry, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*entry);
  env.push_back(prefix + control_path);
  return env;
}

bool TerminalSize(WindowSize& size) {
  winsize ws{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) < 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  size.rows = ws.ws_row;
  size.columns = ws.ws_col;
  return true;
}

class SessionLoop final : public PtyIo {
 public:
  SessionLoop(PseudoTerminal& pty, SessionControl& control, std::string outer_session,
              PtyFilter& filter)
      : pty_(pty), control_(control), outer_session_(std::move(outer_session)), filter_(filter) {}

  void Run() {
    filter_.TerminalReady(*this);
    while (!terminal_gone_ && !program_ended_) {
      FlushProgramQueue();
      if (pty_.TryWait()) {
        program_ended_ = true;
        break;
      }
      std::array<pollfd, 4> fds{};
      fds[0] = {g_wake_pipe[0], POLLIN, 0};
      fds[1] = {to_program_.size() < kMaxQueuedInput ? STDIN_FILENO : -1, POLLIN, 0};
      short program_events = POLLIN;
      if (!to_program_.empty()) program_events |= POLLOUT;
      fds[2] = {program_closed_ ? -1 : pty_.MasterFd(), program_events, 0};
      fds[3] = {control_.ListenFd(), POLLIN, 0};
      int timeout = filter_.HoldingTerminalInput() ? kEscapeWaitMs : -1;
      int ready = poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (ready == 0) {
        filter_.FlushTerminalInput(*this);
        continue;
      }
      if (fds[0].revents != 0) HandleSignals();
      if (fds[1].revents != 0) ReadTerminal();
      if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadProgram();
      if (fds[3].revents != 0) ServeControl();
    }
    if (program_ended_ && !program_closed_) DrainProgram();
  }

  void ToTerminal(std::string_view bytes) override {
    if (!terminal_gone_ && !detail::WriteAllSignalSafe(STDOUT_FILENO, bytes.data(), bytes.size()))
      terminal_gone_ = true;
  }
  void ToProgram(std::string_view bytes) override { to_program_.append(bytes); }
  std::size_t ProgramInputPending() override { return to_program_.size() + pty_.PendingInput(); }

 private:
  void FlushProgramQueue() {
    if (to_program_.empty() || program_closed_) return;
    long put = pty_.WriteSome(to_program_);
    if (put < 0)
      to_program_.clear();  // the program's end is gone: nobody will read it
    else
      to_program_.erase(0, static_cast<std::size_t>(put));
  }

  void HandleSignals() {
    unsigned char signals[64];
    ssize_t count;
    while ((count = read(g_wake_pipe[0], signals, sizeof signals)) > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        switch (signals[i]) {
          case SIGCHLD:
            if (pty_.TryWait()) program_ended_ = true;
            break;
          case SIGWINCH:
            PassWindowSize();
            break;
          case SIGTSTP:
            // Stop with the terminal given back; SIGCONT takes it again.
            GiveBackTerminal();
            kill(getpid(), SIGSTOP);
            break;
          case SIGCONT:
            if (TakeTerminal()) filter_.TerminalReady(*this);
            PassWindowSize();
            break;
          default:
            break;
        }
      }
    }
  }

  void PassWindowSize() {
    WindowSize size;
    if (TerminalSize(size)) pty_.SetWindowSize(size);
  }

  void ReadTerminal() {
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      filter_.FromTerminal(std::string_view(buffer, static_cast<std::size_t>(got)), *this);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      terminal_gone_ = true;  // hung up
    }
  }

  void ReadProgram() {
    std::string output;
    if (pty_.Read(output, 0) == ReadStatus::kClosed) program_closed_ = true;
    if (!output.empty()) filter_.FromProgram(output, *this);
  }

  void DrainProgram() {
    long long deadline = MonotonicMs() + kDrainLimitMs;
    for (;;) {
      long long left = deadline - MonotonicMs();
      if (left <= 0) return;
      std::string output;
      ReadStatus status =
          pty_.Read(output, left < kDrainQuietMs ? static_cast<int>(left) : kDrainQuietMs);
      if (!output.empty()) filter_.FromProgram(output, *this);
      if (status != ReadStatus::kData) return;
    }
  }

  void ServeControl() {
    int connection = control_.TakeResetRequest();
    if (connection < 0) return;
    // One reset of the one mouse driver disconnects every copy: a session
    // started inside another passes the reset on to it. The outer copy hears
    // of it first; were this copy to let go of the mouse before, the outer one
    // would take the mouse back and type the clicks that come in between.
    if (!outer_session_.empty() && outer_session_ != control_.Path() &&
        IsPrivateControlPath(outer_session_))
      SendResetRequest(outer_session_, kForwardWaitMs);
    filter_.ResetRequested(*this);
    SessionControl::Confirm(connection);
  }

  PseudoTerminal& pty_;
  SessionControl& control_;
  std::string outer_session_;
  PtyFilter& filter_;
  std::string to_program_;
  bool terminal_gone_ = false;
  bool program_closed_ = false;
  bool program_ended_ = false;
};

}  // namespace

Result<void> RunPtySession(const std::string& program, PtyFilter& filter) {
  // Every failure to set the session up ends the program with exit code 1.
  auto failed = [](std::string why) { return Error::Stop(1, std::move(why)); };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return failed("standard input and output must be a terminal");
  }
  if (tcgetattr(STDIN_FILENO, &g_guard.saved) < 0) {
    return failed(std::string("cannot read the terminal's settings: ") + strerror(errno));
  }
  WindowSize size;
  bool have_size = TerminalSize(size);

  SessionGuard guard;
  if (!guard.Ok()) {
    return failed(std::string("cannot set up signal handling: ") + strerror(errno));
  }
  SessionControl control;
  if (!control.Open()) {
    return failed(control.Error());
  }
  guard.GuardControl(control);

  const char* outer = getenv(kMouseSessionVariable);
  std::string outer_session = outer != nullptr ? outer : "";
  TerminalSettings settings{g_guard.saved};
  PseudoTerminal pty;
  if (!pty.Start({program}, SessionEnvironment(control.Path()), &settings,
                 have_size ? &size : nullptr)) {
    return failed(pty.Error());
  }
  if (!TakeTerminal()) {
    return failed(std::string("cannot put the terminal into raw mode: ") + strerror(errno));
  }
  SessionLoop loop(pty, control, outer_session, filter);
  loop.Run();
  return {};
}

}  // namespace dos
