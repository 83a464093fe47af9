// A text screen once as text, for printing it without taking over the
// terminal: code page 437 glyphs as UTF-8, with or without colours.
#pragma once

#include <string>

#include "platform/screen/textscreen.h"

namespace screen {

// Rows `first_row` to `last_row`, each ended by "\n". Colours as ANSI SGR
// sequences (the 16 PC colours as the terminal's 8 normal and 8 bright ones,
// blink as SGR 5, or bright backgrounds when the screen has them on); every
// row starts from a reset and ends with one, so the text can be printed
// anywhere.
std::string RenderGridAnsi(const TextScreen& screen, int first_row = 1, int last_row = kRows);
// The same rows as plain glyphs, trailing blanks of each row removed.
std::string RenderGridText(const TextScreen& screen, int first_row = 1, int last_row = kRows);

// The ANSI colour number (0 to 7, plus 8 for the bright ones) of a PC colour:
// the PC counts blue as 1 and red as 4, ANSI the other way round.
int AnsiColour(int pc_colour);

}  // namespace screen
