// The PC colour text screen as our programs draw on it: a grid of 80 x 25
// cells, each a code page 437 character and a PC attribute byte, with a
// cursor. It stands in for video memory and the text-mode kit's screen
// services (direct writes, framed boxes, whole-screen save and restore,
// cursor control). Nothing here touches a terminal: a backend shows the grid
// (platform/screen/terminal.h), and tests look at the cells directly.
//
// Columns and rows count from 1, as on the board's screens. Writes outside the
// grid are dropped.
//
// Attribute byte:
//   BITS DESCRIPTION
//    0-3 foreground colour, 0 to 15
//    4-6 background colour, 0 to 7
//      7 blink (or, with bright backgrounds on, the high bit of a background 8 to 15)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dos::screen {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
// Save slots 1 to kSaveSlots.
inline constexpr int kSaveSlots = 8;

// The 16 colours of the PC text palette.
enum Colour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

inline constexpr uint8_t kBlinkBit = 0x80;

// background x 16 + foreground; a background of 8 to 15 sets the blink bit.
constexpr uint8_t MakeAttr(int foreground, int background) {
  return static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}
constexpr int AttrForeground(uint8_t attr) { return attr & 0x0F; }
// The four high bits, blink bit included.
constexpr int AttrBackground(uint8_t attr) { return (attr >> 4) & 0x0F; }

inline constexpr uint8_t kNormalAttr = MakeAttr(kLightGrey, kBlack);

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kNormalAttr;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { Underline, Block };

struct CursorState {
  int column = 1;
  int row = 1;
  bool visible = true;
  CursorShape shape = CursorShape::Underline;
  bool operator==(const CursorState&) const = default;
};

using Grid = std::array<Cell, kColumns * kRows>;

class TextScreen {
 public:
  TextScreen();

  // --- cells
  // The cell at a place; outside the grid a blank normal cell.
  Cell At(int column, int row) const;
  void Put(int column, int row, Cell cell);
  const Grid& Cells() const { return cells_; }
  // The 80 character bytes of a row (without attributes); "" outside the grid.
  std::string RowText(int row) const;

  // Direct write: the characters from the place on, in `attr`, straight into
  // the cells. Like video memory a text runs on into the next row; it stops at
  // the end of the screen. The cursor does not move.
  void WriteAt(int column, int row, std::string_view cp437, uint8_t attr);
  // Fills the rectangle (corners included) with one cell.
  void Fill(int left, int top, int right, int bottom, Cell cell);
  // Every cell a blank in `attr`; the cursor goes to 1, 1.
  void Clear(uint8_t attr = kNormalAttr);

  // --- framed boxes
  // A single-line frame (218 191 192 217, 196, 179) in `attr` with its inside
  // cleared to blanks in the same attribute. A box narrower or lower than 2
  // cells is filled with the frame's line characters as far as it goes.
  void DrawBox(int left, int top, int right, int bottom, uint8_t attr);
  // The same box drawn growing: boxes from the rectangle's centre outwards to
  // its full size, with a short pause between the steps.
  void GrowBox(int left, int top, int right, int bottom, uint8_t attr);
  // Steps and pause of GrowBox.
  static constexpr int kGrowSteps = 8;
  static constexpr int kGrowPauseMs = 12;
  // Called for every pause (milliseconds). The default does nothing: with no
  // display attached there is nothing to wait for. A terminal backend shows
  // the grid and sleeps; tests count the calls.
  void SetPauseHook(std::function<void(int)> hook);
  void Pause(int milliseconds);

  // --- cursor
  int CursorColumn() const { return cursor_.column; }
  int CursorRow() const { return cursor_.row; }
  // Clamped into the grid.
  void SetCursor(int column, int row);
  bool CursorVisible() const { return cursor_.visible; }
  void HideCursor() { cursor_.visible = false; }
  void ShowCursor(CursorShape shape = CursorShape::Underline);
  void SetCursorShape(CursorShape shape) { cursor_.shape = shape; }
  const CursorState& Cursor() const { return cursor_; }

  // --- console-style output at the cursor (the board's Write to the screen)
  void SetTextAttr(uint8_t attr) { text_attr_ = attr; }
  uint8_t TextAttr() const { return text_attr_; }
  void SetTextForeground(int colour);
  // 0 to 7 (8 to 15 set the blink bit).
  void SetTextBackground(int colour);
  // One character in the text attribute at the cursor, which moves one place
  // right, on to the next row after column 80, the screen scrolling up one row
  // past the last. Control bytes: 8 moves the cursor one place left without
  // erasing (not past column 1), 13 to column 1, 10 one row down (scrolling),
  // 7 beeps. Every other byte is put as a glyph.
  void WriteChar(uint8_t ch);
  void Write(std::string_view cp437);
  // Moves rows 2 to 25 up by one and blanks row 25 in `attr`.
  void ScrollUp(uint8_t attr);

  // --- whole-screen save and restore: cells, cursor place, shape and
  // visibility. Slots 1 to kSaveSlots; false for another slot, or restoring a
  // slot never saved.
  bool SaveScreen(int slot);
  bool RestoreScreen(int slot);

  // --- beep
  void Beep(int hz = 750, int milliseconds = 150);
  int BeepCount() const { return beeps_; }
  void SetBeepHook(std::function<void(int, int)> hook);

  // Attribute bit 7: blink (the PC's default) or the high bit of a bright
  // background. Only the backend reads this.
  void SetBrightBackgrounds(bool on) { bright_backgrounds_ = on; }
  bool BrightBackgrounds() const { return bright_backgrounds_; }

 private:
  static bool Inside(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }
  static size_t Index(int column, int row) {
    return static_cast<size_t>((row - 1) * kColumns + (column - 1));
  }

  struct Saved {
    bool used = false;
    Grid cells;
    CursorState cursor;
  };

  Grid cells_;
  CursorState cursor_;
  uint8_t text_attr_ = kNormalAttr;
  bool bright_backgrounds_ = false;
  int beeps_ = 0;
  std::function<void(int)> pause_hook_;
  std::function<void(int, int)> beep_hook_;
  std::array<Saved, kSaveSlots> saved_{};
};

}  // namespace dos::screen
