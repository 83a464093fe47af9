// The editor's fixed screens and its coloured-text writer.
//
// Fixed texts carry their colours inline: a backslash and two decimal digits
// set the foreground colour of the characters after them, and take no place
// on the screen. A text starts in light grey. Everything is drawn on the
// 80 x 25 text screen; columns and rows count from 1.
//
// Screen layout:
//   ROW    COLUMN   CONTENT
//   1      centred  frame top line with the title
//   8-14   3        field labels
//   8-14   22-78    the form's nine fields
//   16     6        counter line
//   22     7-37     insert prompt and its input field, while asked
//   22     7-33     the question before leaving without saving, while asked
//   24     centred  help line of the field with the cursor, the form's messages
//   25     centred  frame bottom line with the key reminder
//   5-20   1-80     help box, over everything, while shown
//
// Row 2 holds nothing but the frame's two sides: on a terminal of 24 rows,
// the size most terminals open at, the editor is shown without it (rows 3
// to 25 move up one). Every other row carries something the user reads.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen/keys.h"
#include "platform/screen/textscreen.h"

namespace qvn::confedit {

// The row the editor spares on a terminal of 24 rows.
inline constexpr int kSpareRow = 2;

// The visible characters of a coded text (the codes removed).
std::string VisibleText(std::string_view coded);

// Writes the visible characters from the column on, each in the colour then
// in force, on `background`; the cursor does not move. A backslash that is
// not followed by two digits is an ordinary character; a code above 15 takes
// its low four bits.
void WriteColoured(dos::screen::TextScreen& s, int column, int row, std::string_view coded,
                   int background);
// WriteColoured at the column that centres the visible characters:
// 40 - (length + 1) / 2.
void WriteCentred(dos::screen::TextScreen& s, int row, std::string_view coded, int background);

// Frame over the whole screen (growing, or drawn at once), title, key
// reminder and field labels.
void DrawMainScreen(dos::screen::TextScreen& s, bool growing = true);
// "Conference:n/c" at column 6, row 16, drawn over what is there.
void DrawCounterLine(dos::screen::TextScreen& s, int number, int count);
// Saves the screen, shows the help box (every key of the editor), waits for
// a key, restores the screen and shows the cursor in its normal shape.
void ShowHelpScreen(dos::screen::TextScreen& s, dos::screen::KeySource& keys);
// The insert prompt on row 22, the cursor placed at column 29 for its field.
void DrawInsertPrompt(dos::screen::TextScreen& s);
// Blanks columns 7 to 37 of row 22: the prompt and its input field.
void EraseInsertPrompt(dos::screen::TextScreen& s);

inline constexpr const char* kLeaveQuestion = "Leave without saving? (Y/N)";
// Asks kLeaveQuestion on row 22 until Y or N (Esc counts as N; other keys
// beep) and puts the row and the cursor back; true for Y.
bool AskLeaveWithoutSaving(dos::screen::TextScreen& s, dos::screen::KeySource& keys);

}  // namespace qvn::confedit
