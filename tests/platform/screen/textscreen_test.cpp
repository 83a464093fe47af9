/*
 * Writes to a TextScreen of 80 by 25 cells and reads it back by cell, by row or as rendered text.
 * Columns and rows count from 1, column first. WriteAt, Put and the boxes address cells directly,
 * while Write acts as a console, moving the cursor and scrolling. Pauses and beeps reach the tests
 * through hooks. The render tests turn the same cells into UTF-8 or CP437 output, and the last two
 * check key codes and scripted input.
 */
#include "platform/screen/textscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen/keys.h"
#include "platform/screen/render.h"

namespace dos::screen {
namespace {

TEST(TextScreen, StartsBlankLightGreyOnBlackWithUnderlineCursorAtHome) {
  TextScreen s;
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x07}));
  EXPECT_EQ(s.Cursor(), (CursorState{1, 1, true, CursorShape::Underline}));
}

TEST(TextScreen, AttributeIsBackgroundTimesSixteenPlusForeground) {
  EXPECT_EQ(MakeAttr(kWhite, kBlue), 0x1F);
  EXPECT_EQ(MakeAttr(kBlue, kLightGrey), 0x71);
  EXPECT_EQ(MakeAttr(kYellow, kBlack), 0x0E);
  EXPECT_EQ(AttrForeground(0x9E), 14);
  // The background is the whole upper half, top bit included: 0x9E is 9 times 16 plus 14.
  EXPECT_EQ(AttrBackground(0x9E), 9);
}

TEST(TextScreen, DirectWriteLeavesCursorAndRunsIntoNextRowLikeVideoMemory) {
  TextScreen s;
  s.SetCursor(5, 6);
  // Columns 79 and 80 take "ab"; "cd" goes on at columns 1 and 2 of row 4.
  s.WriteAt(79, 3, "abcd", 0x1F);
  EXPECT_EQ(s.At(79, 3), (Cell{'a', 0x1F}));
  EXPECT_EQ(s.At(80, 3), (Cell{'b', 0x1F}));
  EXPECT_EQ(s.At(1, 4), (Cell{'c', 0x1F}));
  EXPECT_EQ(s.At(2, 4), (Cell{'d', 0x1F}));
  EXPECT_EQ(s.CursorColumn(), 5);
  EXPECT_EQ(s.CursorRow(), 6);
}

TEST(TextScreen, WritesOutsideTheGridAreDropped) {
  TextScreen s;
  s.WriteAt(79, 25, "xyz", 0x1F);  // runs off the end of the screen
  // The letters fall on columns -1, 0 and 1, so only 'c' lands. The start is not moved to column
  // 1, which would have shown 'a'.
  s.WriteAt(-1, 2, "abc", 0x1F);   // two places left of column 1
  s.WriteAt(1, 26, "q", 0x1F);
  s.Put(0, 1, {'!', 0x1F});
  EXPECT_EQ(s.At(79, 25).ch, 'x');
  EXPECT_EQ(s.At(80, 25).ch, 'y');
  // Still blank: the 'z' past the last cell did not come round to the top, and the Put at column 0
  // was not moved to column 1.
  EXPECT_EQ(s.At(1, 1).ch, ' ');
  EXPECT_EQ(s.At(1, 2).ch, 'c');
  EXPECT_EQ(s.At(2, 2).ch, ' ');
  // Reading outside the grid gives a default cell.
  EXPECT_EQ(s.At(0, 0), Cell{});
}

TEST(TextScreen, BoxHasSingleLineFrameAndClearedInside) {
  TextScreen s;
  s.WriteAt(3, 3, "zzz", 0x07);
  s.DrawBox(2, 2, 5, 4, 0x01);
  // The box is given as left, top, right, bottom. substr counts from 0, so this takes columns 2 to
  // 5.
  EXPECT_EQ(s.RowText(2).substr(1, 4), "\xDA\xC4\xC4\xBF");
  EXPECT_EQ(s.RowText(3).substr(1, 4), "\xB3  \xB3");
  EXPECT_EQ(s.RowText(4).substr(1, 4), "\xC0\xC4\xC4\xD9");
  EXPECT_EQ(s.At(3, 3).attr, 0x01);
  EXPECT_EQ(s.At(6, 3), Cell{});
}

TEST(TextScreen, GrowingBoxPausesBetweenStepsAndEndsAtFullSize) {
  TextScreen s;
  std::vector<std::string> centre_rows;
  int pauses = 0;
  s.SetPauseHook([&](int ms) {
    EXPECT_GT(ms, 0);
    ++pauses;
    // Despite its name, the list holds the top row as it stood at each pause.
    centre_rows.push_back(s.RowText(1));
  });
  s.GrowBox(1, 1, 80, 25, 0x01);
  // One pause between two steps and none after the last.
  EXPECT_EQ(pauses, TextScreen::kGrowSteps - 1);
  // The first steps do not reach the top row yet.
  EXPECT_EQ(centre_rows.front(), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 1).ch, 0xDA);
  EXPECT_EQ(s.At(80, 25).ch, 0xD9);
  EXPECT_EQ(s.At(40, 13), (Cell{' ', 0x01}));
}

TEST(TextScreen, SaveAndRestoreKeepCellsAndCursor) {
  TextScreen s;
  s.WriteAt(1, 1, "keep", 0x1E);
  s.SetCursor(29, 22);
  s.ShowCursor(CursorShape::Block);
  ASSERT_TRUE(s.SaveScreen(1));
  // Changes the cells and hides the cursor, so that the restore has both to bring back.
  s.Clear(0x70);
  s.HideCursor();
  ASSERT_TRUE(s.RestoreScreen(1));
  EXPECT_EQ(s.RowText(1).substr(0, 4), "keep");
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  EXPECT_EQ(s.Cursor(), (CursorState{29, 22, true, CursorShape::Block}));
  EXPECT_FALSE(s.RestoreScreen(2));  // never saved
  // Slots are numbered 1 to kSaveSlots.
  EXPECT_FALSE(s.SaveScreen(0));
  EXPECT_FALSE(s.SaveScreen(kSaveSlots + 1));
}

TEST(TextScreen, ConsoleWriteMovesCursorBackspacesWithoutErasingWrapsAndScrolls) {
  TextScreen s;
  s.SetTextAttr(MakeAttr(kWhite, kBlue));
  s.SetCursor(29, 22);
  // The cursor goes from 29 to 31 and back to 30, and the '2' it stands on remains.
  s.Write("12\b");
  EXPECT_EQ(s.At(29, 22), (Cell{'1', 0x1F}));
  EXPECT_EQ(s.At(30, 22), (Cell{'2', 0x1F}));
  EXPECT_EQ(s.CursorColumn(), 30);
  s.SetCursor(1, 5);
  // At column 1 a backspace stays where it is.
  s.Write("\b");
  EXPECT_EQ(s.CursorColumn(), 1);
  s.SetCursor(80, 25);
  // A direct write, so the cursor stays in the corner for the 'Z'.
  s.WriteAt(1, 2, "second", 0x07);
  s.Write("Z");  // the last cell: the screen scrolls
  // The 'Z' went to row 25 and the scroll lifted it to 24, as it lifted "second" from row 2 to 1.
  EXPECT_EQ(s.At(80, 24).ch, 'Z');
  EXPECT_EQ(s.RowText(1).substr(0, 6), "second");
  EXPECT_EQ(s.Cursor().column, 1);
  EXPECT_EQ(s.Cursor().row, 25);
  s.Write("\a");
  EXPECT_EQ(s.BeepCount(), 1);
}

TEST(TextScreen, BeepCountsAndCallsItsHook) {
  TextScreen s;
  int hz = 0, ms = 0;
  s.SetBeepHook([&](int h, int m) { hz = h, ms = m; });
  s.Beep();
  EXPECT_EQ(s.BeepCount(), 1);
  EXPECT_EQ(hz, 750);
  EXPECT_EQ(ms, 150);
}

TEST(RenderGrid, AnsiGivesPcColoursAsSgrAndGlyphsAsUtf8) {
  TextScreen s;
  s.WriteAt(1, 1,
            "\xB4"
            "A",
            MakeAttr(kBlue, kBlack));
  s.WriteAt(3, 1, "B", MakeAttr(kYellow, kRed) | kBlinkBit);
  std::string row = RenderGridAnsi(s, 1, 1);
  // blue on black: 34/40; yellow is bright brown (93) on red (41) blinking.
  EXPECT_EQ(row.substr(0, 14),
            "\x1b[0;34;40m\u2524"
            "A");
  EXPECT_NE(row.find("\x1b[0;93;41;5mB\x1b[0;37;40m "), std::string::npos) << row;
  EXPECT_EQ(row.substr(row.size() - 5), "\x1b[0m\n");
  s.SetBrightBackgrounds(true);
  // The attribute is unchanged, but its top bit now brightens the red, 41 becoming 101, and the 5
  // for blinking is gone.
  EXPECT_NE(RenderGridAnsi(s, 1, 1).find("\x1b[0;93;101mB"), std::string::npos);
}

TEST(RenderGrid, PlainTextTrimsEachRow) {
  TextScreen s;
  s.WriteAt(2, 1, "\xDA\xC4 x", 0x01);
  s.WriteAt(1, 2, "\x01", 0x07);
  // Spaces before the text stay and those after it go; the blank third row is a bare newline.
  EXPECT_EQ(RenderGridText(s, 1, 3), " \u250C\u2500 x\n\u263A\n\n");
  std::string all = RenderGridText(s);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
}

TEST(RenderGrid, Cp437BytesForATerminalThatIsNotUtf8) {
  TextScreen s;
  // The length is given because the text holds a zero byte. That byte becomes a space; ESC, BEL
  // and DEL become question marks.
  s.WriteAt(1, 1, std::string("\xDA\xC4\x1B\x07\x7F\0x", 7), 0x01);
  EXPECT_EQ(RenderGridText(s, 1, 1, Glyphs::kCp437), "\xDA\xC4??? x\n");
  std::string row = RenderGridAnsi(s, 1, 1, Glyphs::kCp437);
  EXPECT_EQ(row.substr(0, 15), "\x1b[0;34;40m\xDA\xC4???");
  // One for the text's colour, one for the blanks after it, one for the final reset.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\x1b'), 3) << "no control byte of the cells";
}

TEST(Keys, AltLettersGiveTheirPcScanCodes) {
  struct TestCase {
    uint8_t letter;
    // Either case of a letter works; anything else gives 0.
    uint8_t scan;
  } cases[] = {{'i', 23}, {'D', 32}, {'e', 18}, {'q', 16}, {'m', 50}, {'1', 0}, {'[', 0}};
  for (const auto& c : cases) EXPECT_EQ(AltLetterScan(c.letter), c.scan) << c.letter;
}

TEST(Keys, ScriptedKeysCloseWithEscWhenTheyRunOut) {
  ScriptedKeys keys{ExtendedKey(scan::kF1)};
  keys.AddText("a");
  EXPECT_EQ(keys.ReadKey(), ExtendedKey(59));
  EXPECT_EQ(keys.ReadKey(), CharKey('a'));
  // Running out is not yet closed: only a read beyond the last key closes it, and that read
  // returns Esc.
  EXPECT_FALSE(keys.Closed());
  EXPECT_EQ(keys.ReadKey(), CharKey(27));
  EXPECT_TRUE(keys.Closed());
}

}  // namespace
}  // namespace dos::screen
