/*
 * Draws the editor's frame, labels, counter line, prompt and help box, and asks the question
 * before leaving. Coded text goes through one walker, WalkCoded, which separates colour codes from
 * visible characters, so that measuring a text for centring and drawing it agree. The help box and
 * the leave question put back what they covered, while the insert prompt stays until
 * EraseInsertPrompt is called.
 */
#include "confedit/screens.h"

#include <array>

#include "common/util.h"

namespace qvn::confedit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Calls `put(character, colour)` for every visible character of a coded text.
template <typename Put>
void WalkCoded(std::string_view coded, Put put) {
  int colour = dos::screen::kLightGrey;
  size_t i = 0;
  while (i < coded.size()) {
    // The bound still accepts a code that ends the text, with exactly three characters left; a
    // shorter tail is written as ordinary characters.
    if (coded[i] == '\\' && i + 2 < coded.size() && IsDigit(coded[i + 1]) &&
        IsDigit(coded[i + 2])) {
      // The mask keeps the colour within 0 to 15: code 19 gives 3.
      colour = ((coded[i + 1] - '0') * 10 + (coded[i + 2] - '0')) & 0x0F;
      i += 3;
      continue;
    }
    put(coded[i], colour);
    ++i;
  }
}

}  // namespace

std::string VisibleText(std::string_view coded) {
  std::string out;
  WalkCoded(coded, [&](char c, int) { out += c; });
  return out;
}

void WriteColoured(dos::screen::TextScreen& s, int column, int row, std::string_view coded,
                   int background) {
  int place = 0;
  WalkCoded(coded, [&](char c, int colour) {
    s.Put(column + place, row,
          {static_cast<uint8_t>(c), dos::screen::MakeAttr(colour, background)});
    ++place;
  });
}

void WriteCentred(dos::screen::TextScreen& s, int row, std::string_view coded, int background) {
  // Counting the codes as well would shift the text left. Ten visible characters start at 40 - 11
  // / 2 = 35 and end at 44.
  int length = static_cast<int>(VisibleText(coded).size());
  WriteColoured(s, 40 - (length + 1) / 2, row, coded, background);
}

// The frame has to be drawn first, because the title and the key reminder overwrite parts of its
// rows 1 and 25.
void DrawMainScreen(dos::screen::TextScreen& s, bool growing) {
  const uint8_t frame = dos::screen::MakeAttr(dos::screen::kBlue, dos::screen::kBlack);
  if (growing)
    s.GrowBox(1, 1, 80, 25, frame);
  else
    s.DrawBox(1, 1, 80, 25, frame);
  // The tees 0xB4 and 0xC3 set the texts into the frame lines.
  WriteCentred(s, 1, "\\01\xB4  \\03B\\09ase \\03E\\09diting  \\01\xC3", 0);
  WriteCentred(s, 25,
               "\\01\xB4  \\03P\\09ress \\08[\\15F1\\08] \\09for \\03H\\09elp, \\08[\\15F10\\08] "
               "\\09to \\03S\\09ave  \\01\xC3",
               0);
  WriteColoured(s, 3, 8, "\\03Base Name\\09:", 0);
  WriteColoured(s, 3, 9, "\\03Conference\\09:", 0);
  WriteColoured(s, 3, 10, "\\03Short Name\\09:", 0);
  WriteColoured(s, 3, 11, "\\03Message Directory\\09:", 0);
  WriteColoured(s, 3, 12, "\\03Tear Line\\09:", 0);
  WriteColoured(s, 3, 13, "\\03Origin\\09:", 0);
  // Colons in columns 15 and 25 and a slash in 31 stand between the zone, net
  // and node fields, so that the address reads zone:net/node.
  WriteColoured(s, 3, 14, "\\03FidoNet Node\\09:         :     /", 0);
}

void DrawCounterLine(dos::screen::TextScreen& s, int number, int count) {
  std::string line = "\\03Conference\\09:" + IntToText(static_cast<int16_t>(number)) + "/" +
                     IntToText(static_cast<int16_t>(count));
  WriteColoured(s, 6, 16, line, 0);
}

void ShowHelpScreen(dos::screen::TextScreen& s, dos::screen::KeySource& keys) {
  s.SaveScreen(1);
  s.HideCursor();
  // The box's sides are rows 5 and 20, so a line added to the table below has to stay within rows
  // 6 to 19.
  s.GrowBox(1, 5, 80, 20, dos::screen::MakeAttr(dos::screen::kBlue, dos::screen::kBlack));
  // The board's four lines come first, in rows 8 to 11; the keys they do not
  // list (how to save, how to leave, how to move) follow below them.
  struct HelpLine {
    int row;
    const char* text;
  };
  static constexpr HelpLine kHelpLines[] = {
      {6, "\\07FidoNet Conference Editor Help Screen"},
      {8, "\\03Pg-Up Previous Entry"},
      {9, "\\03Pg-Dn Next Entry"},
      {10, "\\03Alt-I Insert Entries"},
      {11, "\\03Alt-D Delete Entries"},
      {12, "\\03Alt-E Erase All Fields"},
      {13, "\\03F10 Save the Table and Leave"},
      {14, "\\03Ctrl-C Leave without Saving"},
      {15, "\\03Tab, Enter Next Field;  Shift-Tab Previous Field"},
      {16, "\\03Up, Down Field Above or Below;  Ins Insert or Overwrite"},
      {17, "\\03Left, Right, Home, End, Backspace, Del Edit the Field"},
      {19, "\\08Press Any Key to Continue..."},
  };
  for (const HelpLine& line : kHelpLines) WriteCentred(s, line.row, line.text, 0);
  // An extended key arrives whole, scan code included, so nothing of it is
  // left for later reading.
  keys.ReadKey();
  s.RestoreScreen(1);
  // The cursor comes back as a visible underline whatever it was before; AskLeaveWithoutSaving
  // restores the earlier state instead.
  s.ShowCursor(dos::screen::CursorShape::Underline);
}

void DrawInsertPrompt(dos::screen::TextScreen& s) {
  WriteColoured(s, 7, 22, "\\03How many Conferences\\09:", 0);
  // The prompt's 21 visible characters fill columns 7 to 27, so one blank column separates it from
  // the field.
  s.SetCursor(29, 22);
}

void EraseInsertPrompt(dos::screen::TextScreen& s) {
  // The 31 blanks reach column 37, which covers an input field of up to 9 places from column 29.
  WriteColoured(s, 7, 22, std::string(31, ' '), 0);
}

bool AskLeaveWithoutSaving(dos::screen::TextScreen& s, dos::screen::KeySource& keys) {
  constexpr int kRow = 22, kColumn = 7;
  std::array<dos::screen::Cell, dos::screen::kColumns> under;
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    under[static_cast<size_t>(c - 1)] = s.At(c, kRow);
  // Taken before the calls below change the cursor's place, shape and visibility.
  const dos::screen::CursorState cursor = s.Cursor();
  const std::string question = kLeaveQuestion;
  s.WriteAt(kColumn, kRow, question,
            dos::screen::MakeAttr(dos::screen::kYellow, dos::screen::kBlack));
  // The question's 27 characters end at column 33, which puts the cursor at 35 after a gap.
  s.SetCursor(kColumn + static_cast<int>(question.size()) + 1, kRow);
  s.ShowCursor(dos::screen::CursorShape::Underline);
  bool leave = false;
  for (;;) {
    dos::screen::Key key = keys.ReadKey();
    // Tested before the key is looked at: a closed source counts as No, and the loop cannot go on
    // beeping with nobody to answer.
    if (keys.Closed()) break;
    if (key == dos::screen::CharKey('Y') || key == dos::screen::CharKey('y')) {
      leave = true;
      break;
    }
    if (key == dos::screen::CharKey('N') || key == dos::screen::CharKey('n') ||
        key == dos::screen::CharKey(27))
      break;
    s.Beep();
  }
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    s.Put(c, kRow, under[static_cast<size_t>(c - 1)]);
  s.SetCursor(cursor.column, cursor.row);
  if (cursor.visible)
    s.ShowCursor(cursor.shape);
  else
    s.HideCursor();
  return leave;
}

}  // namespace qvn::confedit
