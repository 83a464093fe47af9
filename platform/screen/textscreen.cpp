/*
 * Holds the screen as one flat array of cells, row after row, and changes it in memory alone; a
 * backend reads the result through At and Cursor. Put, WriteAt, Fill and the boxes take their
 * attribute from the caller and leave the cursor alone, while WriteChar and Write work at the
 * cursor in the text attribute and scroll past the last row. Pause and Beep reach the outside
 * through hooks that may be unset. The cursor is kept inside the grid by every method that moves
 * it, so WriteChar can index the cells without a check.
 */
#include "platform/screen/textscreen.h"

#include <algorithm>
#include <utility>

namespace dos::screen {

namespace {
constexpr uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr uint8_t kHorizontal = 196, kVertical = 179;
}  // namespace

TextScreen::TextScreen() { cells_.fill(Cell{}); }

Cell TextScreen::At(int column, int row) const {
  if (!Inside(column, row)) return Cell{};
  return cells_[Index(column, row)];
}

void TextScreen::Put(int column, int row, Cell cell) {
  if (!Inside(column, row)) return;
  cells_[Index(column, row)] = cell;
}

std::string TextScreen::RowText(int row) const {
  if (row < 1 || row > kRows) return {};
  std::string text(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(cells_[Index(c, row)].ch);
  return text;
}

void TextScreen::WriteAt(int column, int row, std::string_view cp437, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  if (column < 1) {
    // The places left of column 1 do not exist; their characters are lost.
    size_t lost = static_cast<size_t>(1 - column);
    // Column -1 loses 1 - (-1) = 2 characters. The min matters for a text shorter than that, as
    // remove_prefix must not go past the end.
    cp437.remove_prefix(std::min(lost, cp437.size()));
    column = 1;
  }
  // Video memory is one run of cells, so a text goes on in the next row.
  size_t at = Index(column, row);
  // Five characters from column 78 of row 1 start at offset 77 and fill 77 to 81: the last two
  // land in columns 1 and 2 of row 2.
  for (char ch : cp437) {
    if (at >= cells_.size()) break;
    cells_[at++] = {static_cast<uint8_t>(ch), attr};
  }
}

void TextScreen::Fill(int left, int top, int right, int bottom, Cell cell) {
  // Clipping first lets the loops index without a check. Crossed corners, or a rectangle wholly
  // outside, leave an empty range and fill nothing.
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kColumns);
  bottom = std::min(bottom, kRows);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells_[Index(c, r)] = cell;
}

void TextScreen::Clear(uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  cursor_.column = 1;
  cursor_.row = 1;
}

void TextScreen::DrawBox(int left, int top, int right, int bottom, uint8_t attr) {
  if (right < left || bottom < top) return;
  Fill(left, top, right, bottom, {' ', attr});
  for (int c = left; c <= right; ++c) {
    Put(c, top, {kHorizontal, attr});
    Put(c, bottom, {kHorizontal, attr});
  }
  // Drawn after the horizontal lines, so the sides win where they meet: a box one column wide
  // becomes a plain vertical line.
  for (int r = top; r <= bottom; ++r) {
    Put(left, r, {kVertical, attr});
    Put(right, r, {kVertical, attr});
  }
  if (right > left && bottom > top) {
    Put(left, top, {kTopLeft, attr});
    Put(right, top, {kTopRight, attr});
    Put(left, bottom, {kBottomLeft, attr});
    Put(right, bottom, {kBottomRight, attr});
  }
}

void TextScreen::GrowBox(int left, int top, int right, int bottom, uint8_t attr) {
  if (right < left || bottom < top) return;
  int centre_column = (left + right) / 2;
  int centre_row = (top + bottom) / 2;
  for (int step = 1; step <= kGrowSteps; ++step) {
    // Each edge covers step eighths of its way from the centre, rounded towards it. For columns 1
    // to 80 the centre is 40: step 1 gives 40 - 39 / 8 = 36 and 40 + 40 / 8 = 45, step 8 exactly 1
    // and 80. Multiplying before dividing is what makes the last step exact.
    int l = centre_column - (centre_column - left) * step / kGrowSteps;
    int r = centre_column + (right - centre_column) * step / kGrowSteps;
    int t = centre_row - (centre_row - top) * step / kGrowSteps;
    int b = centre_row + (bottom - centre_row) * step / kGrowSteps;
    DrawBox(l, t, r, b, attr);
    if (step < kGrowSteps) Pause(kGrowPauseMs);
  }
}

void TextScreen::SetPauseHook(std::function<void(int)> hook) { pause_hook_ = std::move(hook); }

void TextScreen::Pause(int milliseconds) {
  if (pause_hook_) pause_hook_(milliseconds);
}

void TextScreen::SetCursor(int column, int row) {
  cursor_.column = std::clamp(column, 1, kColumns);
  cursor_.row = std::clamp(row, 1, kRows);
}

void TextScreen::ShowCursor(CursorShape shape) {
  cursor_.visible = true;
  cursor_.shape = shape;
}

void TextScreen::SetTextForeground(int colour) {
  text_attr_ = static_cast<uint8_t>((text_attr_ & 0xF0) | (colour & 0x0F));
}

void TextScreen::SetTextBackground(int colour) {
  text_attr_ = static_cast<uint8_t>((text_attr_ & 0x0F) | ((colour & 0x0F) << 4));
}

void TextScreen::ScrollUp(uint8_t attr) {
  // The ranges overlap; a forward copy is right because the destination starts before the source.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attr});
}

void TextScreen::WriteChar(uint8_t ch) {
  switch (ch) {
    case 7:
      Beep();
      return;
    case 8:
      if (cursor_.column > 1) --cursor_.column;
      return;
    case 13:
      cursor_.column = 1;
      return;
    case 10:
      if (cursor_.row < kRows)
        ++cursor_.row;
      else
        ScrollUp(text_attr_);
      return;
    default:
      break;
  }
  // The glyph is stored before the cursor wraps, so one written at column 80 of row 25 scrolls at
  // once and is then found in row 24.
  cells_[Index(cursor_.column, cursor_.row)] = {ch, text_attr_};
  if (cursor_.column < kColumns) {
    ++cursor_.column;
  } else {
    cursor_.column = 1;
    if (cursor_.row < kRows)
      ++cursor_.row;
    else
      ScrollUp(text_attr_);
  }
}

void TextScreen::Write(std::string_view cp437) {
  for (char ch : cp437) WriteChar(static_cast<uint8_t>(ch));
}

bool TextScreen::SaveScreen(int slot) {
  if (slot < 1 || slot > kSaveSlots) return false;
  Saved& s = saved_[static_cast<size_t>(slot - 1)];
  s.used = true;
  // The text attribute is not part of a slot, so a restore leaves the current one in force.
  s.cells = cells_;
  s.cursor = cursor_;
  return true;
}

bool TextScreen::RestoreScreen(int slot) {
  if (slot < 1 || slot > kSaveSlots) return false;
  const Saved& s = saved_[static_cast<size_t>(slot - 1)];
  if (!s.used) return false;
  cells_ = s.cells;
  cursor_ = s.cursor;
  return true;
}

void TextScreen::Beep(int hz, int milliseconds) {
  ++beeps_;
  if (beep_hook_) beep_hook_(hz, milliseconds);
}

void TextScreen::SetBeepHook(std::function<void(int, int)> hook) { beep_hook_ = std::move(hook); }

}  // namespace dos::screen
