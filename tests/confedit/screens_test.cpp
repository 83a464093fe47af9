/*
 * Draws the editor's screens into a TextScreen in memory and checks their characters and
 * attributes cell by cell. Columns and rows count from 1, and an attribute holds the foreground in
 * its low four bits and the background above them. What is visible only for a while is caught by
 * hooks: one counts the pauses while the frame grows, another copies the help box just before its
 * closing key is read.
 */
#include "confedit/screens.h"

#include <gtest/gtest.h>

#include <string>

namespace qvn::confedit {
namespace {

using dos::screen::MakeAttr;
using dos::screen::TextScreen;

// RowText is indexed from 0, hence column - 1. Frame characters are single bytes here, not UTF-8,
// so one byte is one column.
std::string TextAt(const TextScreen& s, int column, int row, int length) {
  return s.RowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}

TEST(WriteColoured, CodesSetTheForegroundAndTakeNoPlace) {
  // A code is a backslash and two decimal digits, while the expected colours are hex digits, one
  // for each visible character: \15 shows up as F. Text before the first code is expected in
  // colour 7.
  struct TestCase {
    const char* coded;
    int column;
    std::string text;     // expected characters from the column on
    std::string colours;  // expected foreground of each, as hex digits
  } cases[] = {
      {"\\03Tear Line\\09:", 3, "Tear Line:", "3333333339"},
      {"plain", 1, "plain", "77777"},
      {"ab\\15", 1, "ab ", "777"},    // a code at the end changes nothing
      {"a\\1b", 1, "a\\1b", "7777"},  // no two digits: an ordinary backslash
      {"\\08[\\15F1\\08]", 5, "[F1]", "8FF8"},
  };
  for (const auto& c : cases) {
    TextScreen s;
    // Parked away from the text, so that the checks at the end show that writing leaves the cursor
    // where it was.
    s.SetCursor(40, 20);
    WriteColoured(s, c.column, 2, c.coded, 0);
    EXPECT_EQ(TextAt(s, c.column, 2, static_cast<int>(c.text.size())), c.text) << c.coded;
    for (size_t i = 0; i < c.colours.size(); ++i) {
      int expected = std::stoi(std::string(1, c.colours[i]), nullptr, 16);
      // The colour of a blank is not compared; its digit in the table only keeps the two strings
      // in step.
      if (c.text[i] == ' ') continue;
      EXPECT_EQ(s.At(c.column + static_cast<int>(i), 2).attr, MakeAttr(expected, 0))
          << c.coded << " at " << i;
    }
    EXPECT_EQ(s.CursorColumn(), 40);
    EXPECT_EQ(s.CursorRow(), 20);
  }
}

TEST(WriteCentred, StartsAtFortyMinusHalfTheVisibleLength) {
  // Half the length is rounded up, and codes do not count: 18 characters start at 40 - 9 = 31, the
  // three visible ones of the coded text at 40 - 2 = 38, a single one at 39.
  struct TestCase {
    std::string coded;
    int first_column;
  } cases[] = {
      {std::string(18, 'x'), 31}, {std::string(40, 'x'), 20}, {"\\03ab\\09c", 38}, {"a", 39}};
  for (const auto& c : cases) {
    TextScreen s;
    WriteCentred(s, 3, c.coded, 1);
    // A blank just before the column and a character in it fix the start from both sides.
    EXPECT_EQ(s.At(c.first_column - 1, 3).ch, ' ') << c.coded;
    EXPECT_NE(s.At(c.first_column, 3).ch, ' ') << c.coded;
    EXPECT_EQ(s.At(c.first_column, 3).attr >> 4, 1) << c.coded;
  }
  TextScreen s;
  WriteCentred(s, 3, "", 0);
  EXPECT_EQ(s.RowText(3), std::string(80, ' '));
}

TEST(MainScreen, FrameTitleReminderAndLabelsStandWhereTheBoardPutsThem) {
  TextScreen s;
  int pauses = 0;
  s.SetPauseHook([&](int) { ++pauses; });
  DrawMainScreen(s);
  EXPECT_GT(pauses, 0);  // the frame grows
  // 0xDA and 0xD9 are the upper left and lower right corners of code page 437, and 0xB3 is its
  // upright line; attribute 0x01 is blue on black.
  EXPECT_EQ(s.At(1, 1), (dos::screen::Cell{0xDA, 0x01}));
  EXPECT_EQ(s.At(80, 25), (dos::screen::Cell{0xD9, 0x01}));
  EXPECT_EQ(s.At(1, 12), (dos::screen::Cell{0xB3, 0x01}));
  // Title in columns 31 to 48, between the frame tees.
  EXPECT_EQ(TextAt(s, 30, 1, 20), "\xC4\xB4  Base Editing  \xC3\xC4");
  EXPECT_EQ(s.At(31, 1).attr, 0x01);
  EXPECT_EQ(s.At(34, 1).attr, 0x03);  // B
  EXPECT_EQ(s.At(35, 1).attr, 0x09);  // ase
  EXPECT_EQ(s.At(48, 1).attr, 0x01);
  // Key reminder in columns 20 to 59.
  EXPECT_EQ(TextAt(s, 20, 25, 40), "\xB4  Press [F1] for Help, [F10] to Save  \xC3");
  EXPECT_EQ(s.At(29, 25).attr, 0x08);  // [
  EXPECT_EQ(s.At(30, 25).attr, 0x0F);  // F
  EXPECT_EQ(s.At(60, 25).ch, 0xC4);
  struct Label {
    int row;
    std::string text;
  } labels[] = {{8, "Base Name:"},          {9, "Conference:"}, {10, "Short Name:"},
                {11, "Message Directory:"}, {12, "Tear Line:"}, {13, "Origin:"},
                {14, "FidoNet Node:"}};
  // The colon is the last character of each label and has its own colour. Base Name: has ten
  // characters, so its colon stands in column 3 + 10 - 1 = 12.
  for (const auto& l : labels) {
    EXPECT_EQ(TextAt(s, 3, l.row, static_cast<int>(l.text.size())), l.text);
    EXPECT_EQ(s.At(3, l.row).attr, 0x03) << l.text;
    EXPECT_EQ(s.At(3 + static_cast<int>(l.text.size()) - 1, l.row).attr, 0x09) << l.text;
  }
  // The separators of zone:net/node.
  EXPECT_EQ(s.At(15, 14), (dos::screen::Cell{':', 0x09}));
  EXPECT_EQ(s.At(25, 14), (dos::screen::Cell{':', 0x09}));
  EXPECT_EQ(s.At(31, 14), (dos::screen::Cell{'/', 0x09}));
}

TEST(MainScreen, DrawnAtOnceItIsTheSameScreenWithoutPauses) {
  TextScreen grown, at_once;
  int pauses = 0;
  // Only the screen drawn at once gets the hook, so a single pause in that drawing would be
  // counted.
  at_once.SetPauseHook([&](int) { ++pauses; });
  DrawMainScreen(grown);
  DrawMainScreen(at_once, /*growing=*/false);
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(at_once.Cells(), grown.Cells());
}

TEST(CounterLine, ReadsConferenceNumberSlashCount) {
  TextScreen s;
  // Three digits on both sides: the text takes 20 places, columns 5 to 24, with the colon in 16
  // and the last digit in 23.
  DrawCounterLine(s, 100, 100);
  EXPECT_EQ(TextAt(s, 5, 16, 20), " Conference:100/100 ");
  EXPECT_EQ(s.At(6, 16).attr, 0x03);
  EXPECT_EQ(s.At(16, 16).attr, 0x09);  // the colon
  EXPECT_EQ(s.At(23, 16).attr, 0x09);
}

TEST(HelpScreen, ShowsTheBoxUntilAKeyAndPutsEverythingBack) {
  TextScreen s;
  DrawMainScreen(s);
  // A text and a cursor position that are set after the main screen is drawn, so that drawing that
  // screen anew in place of putting the old cells back would be noticed.
  s.WriteAt(22, 8, "Some base", 0x1F);
  s.SetCursor(31, 8);
  // Block is not the shape expected at the end: the help screen has to set Underline itself and
  // not hand back what it found.
  s.ShowCursor(dos::screen::CursorShape::Block);
  const dos::screen::Grid before = s.Cells();
  TextScreen during;
  dos::screen::ScriptedKeys keys{dos::screen::ExtendedKey(dos::screen::scan::kPgDn)};
  // The old screen is back by the time ShowHelpScreen returns, so the box can be copied only while
  // it waits for its key.
  keys.SetBeforeEachKey([&](size_t) { during = s; });
  ShowHelpScreen(s, keys);
  // The key that closes the box is used up, so this PgDn does not stay behind for the form to
  // read.
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_FALSE(keys.Closed());
  // While shown: the box over rows 5 to 20, the cursor hidden.
  EXPECT_FALSE(during.CursorVisible());
  EXPECT_EQ(during.At(1, 5).ch, 0xDA);
  EXPECT_EQ(during.At(80, 20).ch, 0xD9);
  // Every key of the editor is listed, the board's four first.
  const char* keys_listed[] = {"Pg-Up", "Pg-Dn", "Alt-I",     "Alt-D", "Alt-E", "F10",  "Ctrl-C",
                               "Tab",   "Enter", "Shift-Tab", "Up",    "Down",  "Left", "Right",
                               "Home",  "End",   "Backspace", "Del",   "Ins"};
  // The newline after each row keeps a name from being found across the end of one row and the
  // start of the next.
  std::string box;
  for (int row = 6; row <= 19; ++row) box += during.RowText(row) + "\n";
  for (const char* key : keys_listed) EXPECT_NE(box.find(key), std::string::npos) << key;
  // Position 0 and the last one hold the frame's sides; the 78 places between them are 28 blanks,
  // 20 characters of text and 30 blanks.
  EXPECT_EQ(during.RowText(8).substr(1, 78),
            std::string(28, ' ') + "Pg-Up Previous Entry" + std::string(30, ' '));
  EXPECT_EQ(TextAt(during, 21, 6, 37), "FidoNet Conference Editor Help Screen");
  EXPECT_EQ(during.At(21, 6).attr, 0x07);
  EXPECT_NE(during.RowText(19).find("Press Any Key to Continue..."), std::string::npos);
  EXPECT_EQ(during.At(27, 19).attr, 0x08);
  // After: as before, the cursor in its place in its normal shape.
  EXPECT_TRUE(s.Cells() == before);
  EXPECT_EQ(s.Cursor(),
            (dos::screen::CursorState{31, 8, true, dos::screen::CursorShape::Underline}));
}

TEST(InsertPrompt, StandsOnRowTwentyTwoAndIsErasedWithItsField) {
  TextScreen s;
  DrawInsertPrompt(s);
  EXPECT_EQ(TextAt(s, 7, 22, 21), "How many Conferences:");
  EXPECT_EQ(s.At(26, 22).attr, 0x03);
  EXPECT_EQ(s.At(27, 22).attr, 0x09);
  EXPECT_EQ(s.CursorColumn(), 29);
  EXPECT_EQ(s.CursorRow(), 22);
  // Fills the field and sets a mark just behind the stretch to be erased, which is 31 columns
  // long, from 7 to 37.
  s.WriteAt(29, 22, "12", 0x1F);
  s.WriteAt(38, 22, "x", 0x1F);
  EraseInsertPrompt(s);
  EXPECT_EQ(TextAt(s, 7, 22, 31), std::string(31, ' '));
  EXPECT_EQ(s.At(30, 22).attr, 0x07);
  EXPECT_EQ(s.At(38, 22).ch, 'x');  // column 38 is not the prompt's
}

}  // namespace
}  // namespace qvn::confedit
