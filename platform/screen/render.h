// A text screen once as text, for printing it without taking over the
// terminal: code page 437 glyphs as UTF-8 (or as the CP437 bytes themselves,
// for a terminal that is not UTF-8), with or without colours.
#pragma once

#include <string>

#include "platform/screen/textscreen.h"

namespace dos::screen {

// How the characters of the cells are written: as the UTF-8 of their glyphs,
// or as their CP437 bytes, where a cell holding a control byte (which a
// terminal would carry out) shows "?" and 0 a blank.
enum class Glyphs { kUtf8, kCp437 };

// Rows `first_row` to `last_row`, each ended by "\n". Colours as ANSI SGR
// sequences (the 16 PC colours as the terminal's 8 normal and 8 bright ones,
// blink as SGR 5, or bright backgrounds when the screen has them on); every
// row starts from a reset and ends with one, so the text can be printed
// anywhere.
std::string RenderGridAnsi(const TextScreen& screen, int first_row = 1, int last_row = kRows,
                           Glyphs glyphs = Glyphs::kUtf8);
// The same rows as plain glyphs, trailing blanks of each row removed.
std::string RenderGridText(const TextScreen& screen, int first_row = 1, int last_row = kRows,
                           Glyphs glyphs = Glyphs::kUtf8);

// The ANSI colour number (0 to 7, plus 8 for the bright ones) of a PC colour:
// the PC counts blue as 1 and red as 4, ANSI the other way round.
int AnsiColour(int pc_colour);

}  // namespace dos::screen
