// The console of the board's line programs: text lines on standard output.
//
// Texts are CP437 bytes, made safe for the terminal (TerminalSafe): where
// the locale is UTF-8 every byte is shown as its PC glyph, elsewhere control
// bytes as "?"; only the board's marker byte 0x02 at a line's start is
// written as it stands. Progress is one line per item whose
// tail is rewritten in place: on a terminal that can move its cursor it is
// redrawn for every step; into a file or pipe, and on a terminal that cannot
// (TERM=dumb, unset or of a type not known), only the last tail of each line
// is written, once, and the screen is not cleared.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Writes text on the current line.
void ConsoleWrite(std::string_view cp437);
// Writes text and ends the line.
void ConsoleWriteLine(std::string_view cp437);
// Starts a new line unless the cursor is already at the start of one.
void ConsoleStartLine();
// Remembers the cursor position on the current line.
void ConsoleRememberPosition();
// Puts the cursor back to the remembered position and writes `tail` there,
// replacing what the previous tail showed.
void ConsoleRewriteTail(std::string_view cp437);
// Clears the screen (only on a terminal; nothing goes into a file or pipe).
void ConsoleClearScreen();
// Ends a pending line and flushes standard output. Programs call it before
// they exit.
void ConsoleFinish();

// Writes one line on standard error: what went wrong is said there too, once,
// so that a run whose standard output goes nowhere still shows it. Standard
// output is flushed first so the two keep their order on a terminal. The
// text is made safe as on the console; a line end in it starts a new line.
void ConsoleErrorLine(std::string_view cp437);
// Test hook: sends standard-error lines to `sink` (nullptr: stderr again).
void SetErrorSinkForTesting(std::string* sink);

// Whether standard output is a terminal, and whether the locale is UTF-8:
// the same choices for programs that write whole screens of text.
bool ConsoleIsTerminal();
bool ConsoleUsesUtf8();

// Test hook: sends console output to `sink` (nullptr: standard output again),
// as if to a terminal or not, with or without a UTF-8 locale; a terminal of
// type `term` as terminfo has it, or an ANSI terminal when `term` is nullptr.
void SetConsoleForTesting(std::string* sink, bool terminal, bool utf8, const char* term = nullptr);

}  // namespace dos
