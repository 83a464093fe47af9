#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/console_terminfo.h"
#include "platform/cp437.h"

namespace dos {
namespace {

constexpr char kLineMarker = 0x02;

struct ConsoleState {
  bool initialised = false;
  bool terminal = false;
  // On a terminal: how to rewrite a line in place. Not usable (TERM=dumb,
  // unset or unknown): progress goes out as into a file.
  LineControls controls;
  bool utf8 = false;
  std::string* sink = nullptr;
  int column = 0;       // characters on the current line
  int remembered = -1;  // remembered column, -1 when none
  std::string tail;     // not on a terminal: the latest tail, written at line end
  bool tail_pending = false;
};

ConsoleState& State() {
  static ConsoleState state;
  if (!state.initialised) {
    state.initialised = true;
    state.terminal = ::isatty(STDOUT_FILENO) == 1;
    if (state.terminal) state.controls = LookUpLineControls(nullptr, STDOUT_FILENO);
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    state.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  return state;
}

void Emit(std::string_view bytes) {
  ConsoleState& s = State();
  if (s.sink != nullptr) {
    s.sink->append(bytes);
  } else {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
}

// Every text goes out made safe (TerminalSafe): it may come from a board
// file. Only the board's own marker, the byte 0x02 that leads some console
// lines ("\x02Message blank!"), is written as it stands, at a line's start.
void EmitText(std::string_view cp437) {
  ConsoleState& s = State();
  if (s.column == 0 && !cp437.empty() && cp437.front() == kLineMarker) {
    Emit(cp437.substr(0, 1));
    cp437.remove_prefix(1);
  }
  Emit(TerminalSafe(cp437, s.utf8));
}

void FlushTail() {
  ConsoleState& s = State();
  if (s.tail_pending) {
    EmitText(s.tail);
    s.column += static_cast<int>(s.tail.size());
    s.tail.clear();
    s.tail_pending = false;
  }
}

void EndLine() {
  ConsoleState& s = State();
  FlushTail();
  Emit("\n");
  s.column = 0;
  s.remembered = -1;
}

}  // namespace

void ConsoleWrite(std::string_view cp437) {
  ConsoleState& s = State();
  FlushTail();
  // A line end inside the text ends the console line.
  size_t start = 0;
  while (start <= cp437.size()) {
    size_t nl = cp437.find('\n', start);
    std::string_view part = cp437.substr(start, nl == std::string_view::npos ? nl : nl - start);
    EmitText(part);
    s.column += static_cast<int>(part.size());
    if (nl == std::string_view::npos) break;
    EndLine();
    start = nl + 1;
  }
}

void ConsoleWriteLine(std::string_view cp437) {
  ConsoleWrite(cp437);
  EndLine();
  if (State().sink == nullptr && State().terminal) std::fflush(stdout);
}

void ConsoleStartLine() {
  ConsoleState& s = State();
  if (s.column > 0 || s.tail_pending) EndLine();
}

void ConsoleRememberPosition() {
  ConsoleState& s = State();
  FlushTail();
  s.remembered = s.column;
}

void ConsoleRewriteTail(std::string_view cp437) {
  ConsoleState& s = State();
  if (s.remembered < 0) ConsoleRememberPosition();
  if (!s.terminal || !s.controls.usable) {
    s.tail.assign(cp437);
    s.tail_pending = true;
    return;
  }
  // Back to the remembered column, the new tail, and clear what is left of
  // the old one.
  Emit("\r");
  if (s.remembered > 0) Emit(s.controls.MoveRight(s.remembered));
  EmitText(cp437);
  Emit(s.controls.clear_line_end);
  s.column = s.remembered + static_cast<int>(cp437.size());
  if (s.sink == nullptr) std::fflush(stdout);
}

void ConsoleClearScreen() {
  ConsoleState& s = State();
  FlushTail();
  if (s.terminal && s.controls.usable) Emit(s.controls.clear_all);
  s.column = 0;
  s.remembered = -1;
}

void ConsoleFinish() {
  ConsoleState& s = State();
  if (s.column > 0 || s.tail_pending) EndLine();
  if (s.sink == nullptr) std::fflush(stdout);
}

bool ConsoleIsTerminal() { return State().terminal; }
bool ConsoleUsesUtf8() { return State().utf8; }

void SetConsoleForTesting(std::string* sink, bool terminal, bool utf8, const char* term) {
  ConsoleState& s = State();
  s.sink = sink;
  s.terminal = terminal;
  s.controls = term == nullptr ? AnsiLineControls() : LookUpLineControls(term, -1);
  s.utf8 = utf8;
  s.column = 0;
  s.remembered = -1;
  s.tail.clear();
  s.tail_pending = false;
}

namespace {
std::string* g_error_sink = nullptr;
}  // namespace

void ConsoleErrorLine(std::string_view cp437) {
  ConsoleState& s = State();
  // A line end inside the text starts a new line, as on the console.
  std::string line;
  for (size_t start = 0; start <= cp437.size();) {
    size_t nl = cp437.find('\n', start);
    if (nl == std::string_view::npos) nl = cp437.size();
    line += TerminalSafe(cp437.substr(start, nl - start), s.utf8);
    line += '\n';
    start = nl + 1;
  }
  if (g_error_sink != nullptr) {
    g_error_sink->append(line);
    return;
  }
  if (s.sink == nullptr) std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void SetErrorSinkForTesting(std::string* sink) { g_error_sink = sink; }

}  // namespace dos
