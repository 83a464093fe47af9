#include "platform/screen/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/screen/cursesio.h"
#include "platform/screen/render.h"
#include "platform/writeall.h"

namespace dos::screen {

namespace {

// What a signal handler needs to give the terminal back: only plain data and
// async-signal-safe calls.
struct termios g_saved_termios;
volatile sig_atomic_t g_terminal_taken = 0;
volatile sig_atomic_t g_resized = 0;
// SIGINT wakes the key wait through this pipe and is read as Ctrl-C.
int g_interrupt_pipe[2] = {-1, -1};
bool g_mouse_on = false;
bool g_shapes_on = false;
bool g_alt_escape_on = false;

// Presses and releases only (no motion tracking), in the SGR form.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// xterm's metaSendsEscape and altSendsEscape: Alt with a letter sends Esc and
// the letter, the form the key decoder reads as Alt-I, Alt-D and Alt-E. The
// user's own settings are saved first and put back at the end; terminals that
// always send Esc ignore these modes.
constexpr char kAltEscapeOn[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr char kAltEscapeRestore[] = "\x1b[?1036;1039r";
constexpr char kShapeReset[] = "\x1b[0 q";
// Attributes off, cursor shown, back from the alternate screen.
constexpr char kEmergencyReset[] = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";

// What a terminal that takes no more output was not given is dropped: there
// is no other way to tell it anything.
void WriteAll(const char* text, size_t length) {
  (void)detail::WriteAllSignalSafe(STDOUT_FILENO, text, length);
}

void ReleaseTerminalModes() {
  if (g_mouse_on) WriteAll(kMouseOff, sizeof kMouseOff - 1);
  if (g_shapes_on) WriteAll(kShapeReset, sizeof kShapeReset - 1);
  if (g_alt_escape_on) WriteAll(kAltEscapeRestore, sizeof kAltEscapeRestore - 1);
}

void EmergencyRestore() {
  if (!g_terminal_taken) return;
  g_terminal_taken = 0;
  ReleaseTerminalModes();
  WriteAll(kEmergencyReset, sizeof kEmergencyReset - 1);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

// SIGINT is not among them: the program asks before it ends (see OnInterrupt).
constexpr int kFatalSignals[] = {SIGHUP, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL,  SIGPIPE};

void OnFatalSignal(int sig) {
  EmergencyRestore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnResize(int) { g_resized = 1; }

// The terminal's interrupt (or a kill -INT) ends nothing by itself: it comes
// to the program as the Ctrl-C key, which asks before it leaves.
void OnInterrupt(int) {
  int saved = errno;
  char b = 3;
  if (g_interrupt_pipe[1] >= 0) {
    ssize_t written = ::write(g_interrupt_pipe[1], &b, 1);
    (void)written;  // a full pipe already holds an interrupt
  }
  errno = saved;
}

bool OpenInterruptPipe() {
  if (g_interrupt_pipe[0] >= 0) return true;
  if (::pipe(g_interrupt_pipe) != 0) return false;
  for (int fd : g_interrupt_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void InstallHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnResize;
  ::sigaction(SIGWINCH, &sa, nullptr);  // no SA_RESTART: poll wakes up for it
  if (OpenInterruptPipe()) {
    sa.sa_handler = OnInterrupt;
    ::sigaction(SIGINT, &sa, nullptr);
  }
}

void RemoveHandlers() {
  for (int sig : kFatalSignals) ::signal(sig, SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
}

bool TerminalSize(int& columns, int& rows) {
  struct winsize ws;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

}  // namespace

// Standard input, read with poll so that an Esc can wait briefly for the rest
// of its sequence and a resize wakes the wait.
class Terminal::Input : public ByteInput {
 public:
  explicit Input(Terminal& terminal) : terminal_(terminal) {}
  int ReadByte(int timeout_ms) override {
    for (;;) {
      if (g_resized) terminal_.HandleResize();
      struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {g_interrupt_pipe[0], POLLIN, 0}};
      int r = ::poll(p, 2, timeout_ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        return kEnd;
      }
      if (r == 0) return kTimeout;
      // Keys typed before the interrupt come first.
      if (p[0].revents == 0 && p[1].revents != 0) {
        char drained[16];
        while (::read(g_interrupt_pipe[0], drained, sizeof drained) > 0) {
        }
        return 3;  // Ctrl-C
      }
      unsigned char b;
      ssize_t n = ::read(STDIN_FILENO, &b, 1);
      if (n == 1) return b;
      if (n < 0 && errno == EINTR) continue;
      return kEnd;  // end of file or the terminal hung up
    }
  }

 private:
  Terminal& terminal_;
};

Terminal::Terminal(TextScreen& screen) : screen_(screen) {}

Terminal::~Terminal() { Stop(); }

std::string Terminal::TooSmallMessage(int columns, int rows, int needed_rows) {
  return "This program needs a terminal of at least " + std::to_string(kColumns) + " columns and " +
         std::to_string(needed_rows) + " rows; this one has " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".";
}

int Terminal::TerminalRowOf(int row, int rows, int spare_row) {
  if (spare_row == 0 || rows >= kRows) return row;
  if (row == spare_row) return 0;
  return row < spare_row ? row : row - 1;
}

bool Terminal::Check(std::string& error, int spare_row) {
  struct termios modes;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) ||
      ::tcgetattr(STDIN_FILENO, &modes) != 0) {
    error = "This program must be run in a terminal.";
    return false;
  }
  const int needed = spare_row != 0 ? kRows - 1 : kRows;
  int columns = 0, rows = 0;
  if (TerminalSize(columns, rows) && (columns < kColumns || rows < needed)) {
    error = TooSmallMessage(columns, rows, needed);
    return false;
  }
  return true;
}

bool Terminal::Start(std::string& error) {
  if (started_) return true;
  if (!Check(error, spare_row_) || ::tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return false;
  cursesio::Capabilities caps;
  if (!cursesio::Open(caps, error)) return false;
  g_terminal_taken = 1;
  InstallHandlers();
  static bool exit_hook = false;
  if (!exit_hook) std::atexit(EmergencyRestore);
  exit_hook = true;
  started_ = true;
  if (cursesio::Columns() < kColumns || cursesio::Rows() < NeededRows()) {
    int c = cursesio::Columns(), r = cursesio::Rows();
    Stop();
    error = TooSmallMessage(c, r, NeededRows());
    return false;
  }

  const char* term = std::getenv("TERM");
  std::string name = term ? term : "";
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  cursor_shapes_ = cursesio::HasCapability("Ss") || starts("xterm") || starts("tmux") ||
                   starts("screen") || starts("rxvt");
  g_shapes_on = cursor_shapes_;
  if (cursesio::HasCapability("kmous") || starts("xterm") || starts("tmux")) {
    g_mouse_on = true;
    WriteAll(kMouseOn, sizeof kMouseOn - 1);
  }
  g_alt_escape_on = true;
  WriteAll(kAltEscapeOn, sizeof kAltEscapeOn - 1);

  screen_.SetPauseHook([this](int ms) {
    Present();
    cursesio::Nap(ms);
  });
  screen_.SetBeepHook([](int, int) { cursesio::Bell(); });
  input_ = std::make_unique<Input>(*this);
  decoder_ = std::make_unique<KeyDecoder>(*input_);
  shown_shape_ = -1;
  return true;
}

void Terminal::Stop() {
  if (!started_) return;
  started_ = false;
  screen_.SetPauseHook({});
  screen_.SetBeepHook({});
  ReleaseTerminalModes();
  g_mouse_on = false;
  g_shapes_on = false;
  g_alt_escape_on = false;
  cursesio::Close();
  g_terminal_taken = 0;
  RemoveHandlers();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  std::fflush(stdout);
}

void Terminal::DrawTooSmall() {
  cursesio::Erase();
  cursesio::PutText(0, 0, TooSmallMessage(cursesio::Columns(), cursesio::Rows(), NeededRows()));
  cursesio::Refresh();
}

void Terminal::HandleResize() {
  g_resized = 0;
  int columns = 0, rows = 0;
  if (!TerminalSize(columns, rows)) return;
  cursesio::Resize(rows, columns);
  too_small_ = columns < kColumns || rows < NeededRows();
  cursesio::RedrawAll();
  Present();
}

void Terminal::Present() {
  if (!started_) return;
  if (too_small_) {
    DrawTooSmall();
    return;
  }
  const int rows = cursesio::Rows();
  for (int r = 1; r <= kRows; ++r) {
    const int shown_at = TerminalRowOf(r, rows, spare_row_);
    if (shown_at == 0) continue;
    for (int c = 1; c <= kColumns; ++c) {
      Cell cell = screen_.At(c, r);
      int background = AttrBackground(cell.attr);
      bool blink = false;
      if (!screen_.BrightBackgrounds()) {
        blink = (cell.attr & kBlinkBit) != 0;
        background &= 7;
      }
      cursesio::PutCell(shown_at - 1, c - 1, cell.ch, dos::Cp437Glyph(cell.ch),
                        AnsiColour(AttrForeground(cell.attr)), AnsiColour(background), blink);
    }
  }
  const CursorState& cursor = screen_.Cursor();
  const int cursor_row = TerminalRowOf(cursor.row, rows, spare_row_);
  cursesio::PlaceCursor(std::max(cursor_row, 1) - 1, cursor.column - 1,
                        cursor.visible && cursor_row != 0);
  cursesio::Refresh();
  int shape = cursor.shape == CursorShape::Block ? 1 : 3;  // blinking, as on the PC
  if (cursor_shapes_ && shape != shown_shape_) {
    std::string seq = "\x1b[" + std::to_string(shape) + " q";
    WriteAll(seq.data(), seq.size());
    shown_shape_ = shape;
  }
}

Key Terminal::ReadKey() {
  if (!started_ || closed_) {
    closed_ = true;
    return CharKey(27);
  }
  for (;;) {
    Present();
    Key key;
    if (!decoder_->Next(key)) {
      closed_ = true;
      return CharKey(27);
    }
    if (too_small_) continue;
    // A click names the terminal's cell; the program knows the grid's.
    if (key.IsMouseClick() && spare_row_ != 0 && cursesio::Rows() < kRows && key.row >= spare_row_)
      ++key.row;
    return key;
  }
}

}  // namespace dos::screen
