// MenuView's interpreter: screens compiled from ANSI source, drawn on the text
// screen, and the cells they leave.
#include "menuview/menuview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menulib/screencode.h"

namespace qvn::menuview {
namespace {

using namespace std::string_literals;

// Columns and rows count from 1, so the screen runs from 1,1 to 80,25.
struct CellCheck {
  int column, row;
  char ch;
  uint8_t attr;
};

struct TestCase {
  const char* name;
  std::string source;
  // Only the cells that matter; an empty list leaves the cursor as the sole check, as in the
  // clamping case.
  std::vector<CellCheck> cells;
  int cursor_column, cursor_row;
};

// Erasing uses the current colours: after 41 a blank has 4 * 16 + 7 = 0x47. In that case the
// cursor goes up to 1,1 and 3 right to column 4, so the c in column 3 survives and columns 4 to 80
// are blanked. In the "moves" case, 3 down and 4 right put X at 5,4; the cursor is then in column
// 6, and 2 up and 1 left put Y at 5,2.
const TestCase kCases[] = {
    {"text at the start", "AB", {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, ' ', 0x07}}, 3, 1},
    {"CR LF starts the next row", "A\r\nB", {{1, 2, 'B', 0x07}, {2, 1, ' ', 0x07}}, 2, 2},
    {"LF alone keeps the column", "A\nB", {{2, 2, 'B', 0x07}, {1, 2, ' ', 0x07}}, 3, 2},
    {"colour of the text", "\x1b[1;33;44mX\x1b[0mY", {{1, 1, 'X', 0x1e}, {2, 1, 'Y', 0x07}}, 3, 1},
    {"blink", "\x1b[5;31mX", {{1, 1, 'X', 0x84}}, 2, 1},
    {"position", "\x1b[5;10fX", {{10, 5, 'X', 0x07}}, 11, 5},
    {"position clamped", "\x1b[30;90H", {}, 80, 25},
    {"moves", "\x1b[3B\x1b[4CX\x1b[2A\x1b[1DY", {{5, 4, 'X', 0x07}, {5, 2, 'Y', 0x07}}, 6, 2},
    {"moves stop at the top left", "\x1b[5;5H\x1b[99A\x1b[99DX", {{1, 1, 'X', 0x07}}, 2, 1},
    {"moves stop at the bottom right", "\x1b[200B\x1b[200C", {}, 80, 25},
    {"move of 256 is none", "\x1b[256CX", {{1, 1, 'X', 0x07}}, 2, 1},
    {"erase display in the current colour",
     "abc\x1b[44m\x1b[2JX",
     {{1, 1, 'X', 0x17}, {2, 1, ' ', 0x17}, {80, 25, ' ', 0x17}},
     2,
     1},
    {"erase to end of line",
     "abcdef\r\n\x1b[A\x1b[3C\x1b[41m\x1b[K",
     {{3, 1, 'c', 0x07}, {4, 1, ' ', 0x47}, {80, 1, ' ', 0x47}, {1, 2, ' ', 0x07}},
     4,
     1},
    {"save and restore",
     "\x1b[3;4H\x1b[sXY\x1b[10;10H\x1b[uZ",
     {{4, 3, 'Z', 0x07}, {5, 3, 'Y', 0x07}},
     5,
     3},
    {"restore without save goes home", "\x1b[5;5H\x1b[uQ", {{1, 1, 'Q', 0x07}}, 2, 1},
    {"text runs on past column 80",
     std::string(81, 'x'),
     {{80, 1, 'x', 0x07}, {1, 2, 'x', 0x07}},
     2,
     2},
    {"screen scrolls past row 25",
     "top\x1b[25;1H\r\nend",
     {{1, 1, ' ', 0x07}, {1, 24, ' ', 0x07}, {1, 25, 'e', 0x07}},
     4,
     25},
    {"end-of-file mark ends the drawing",
     "AB\x1a\x1b[2JCD",
     {{1, 1, 'A', 0x07}, {3, 1, ' ', 0x07}},
     3,
     1},
    {"0x04 without a command is a character",
     "\x04Z\x04",
     {{1, 1, '\x04', 0x07}, {2, 1, 'Z', 0x07}, {3, 1, '\x04', 0x07}},
     4,
     1},
    {"command cut short at the end",
     "\x04H\x05",
     {{1, 1, '\x04', 0x07}, {2, 1, 'H', 0x07}, {3, 1, '\x05', 0x07}},
     4,
     1},
    {"high glyphs", "\xdb\xb0", {{1, 1, '\xdb', 0x07}, {2, 1, '\xb0', 0x07}}, 3, 1},
};

TEST(MenuView, DrawsCompiledScreens) {
  for (const TestCase& c : kCases) {
    CompiledScreen compiled = CompileScreen(c.source);
    // Stops the whole test, since code from a failed compile would make the cell checks below
    // meaningless.
    ASSERT_EQ(compiled.error, 0) << c.name;
    // A new screen for each case, so no cells or cursor position carry over from the one before.
    dos::screen::TextScreen screen;
    DrawScreenCode(compiled.code, screen);
    for (const CellCheck& want : c.cells) {
      dos::screen::Cell cell = screen.At(want.column, want.row);
      // The cast matters where char is signed: '\xdb' would be -37 there and not equal the cell's
      // 219.
      EXPECT_EQ(cell.ch, static_cast<uint8_t>(want.ch))
          << c.name << " at " << want.column << "," << want.row;
      EXPECT_EQ(cell.attr, want.attr) << c.name << " at " << want.column << "," << want.row;
    }
    // The cursor rests one column past the last character drawn, so this also catches a wrong move
    // after the final cell.
    EXPECT_EQ(screen.CursorColumn(), c.cursor_column) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.cursor_row) << c.name;
  }
}

}  // namespace
}  // namespace qvn::menuview
