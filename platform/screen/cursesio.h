// The few ncursesw calls the terminal backend makes, behind plain functions.
// ncurses declares a global `struct screen` and macros such as `clear` and
// `move`, so its header stays inside cursesio.cpp and meets no other code.
#pragma once

#include <cstdint>
#include <string>

namespace dos::cursesio {

struct Capabilities {
  bool utf8 = false;
  bool colour = false;
  bool sixteen_colours = false;  // 16 colours and the 256 pairs of them
};

// newterm on standard output and input, raw keys without echo. False with a
// message when the terminal type is unknown.
bool Open(Capabilities& caps, std::string& error);
void Close();
int Columns();
int Rows();
// True when the terminal's description has the string capability.
bool HasCapability(const char* name);

// One cell, 0-based. Colours are ANSI numbers 0 to 15.
void PutCell(int row, int column, uint8_t cp437, char32_t glyph, int foreground, int background,
             bool blink);
void PutText(int row, int column, const std::string& text);
void Erase();
void PlaceCursor(int row, int column, bool visible);
void Refresh();
void RedrawAll();
void Resize(int rows, int columns);
void Bell();
void Nap(int milliseconds);

}  // namespace dos::cursesio
