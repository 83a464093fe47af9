/*
 * Turns rows of a text screen into one string, cell by cell. The coloured form writes a colour
 * sequence only where the attribute changes within a row; the plain form first finds where each
 * row's text ends.
 */
#include "platform/screen/render.h"

#include <algorithm>

#include "platform/cp437.h"

namespace dos::screen {

int AnsiColour(int pc_colour) {
  // Swaps the blue and red bits and keeps the bright bit: PC colour 9 becomes 4 + 8 = 12.
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPcToAnsi[pc_colour & 7] + (pc_colour & 8);
}

namespace {

std::string SgrFor(uint8_t attr, bool bright_backgrounds) {
  int fg = AnsiColour(AttrForeground(attr));
  int bg_pc = AttrBackground(attr);
  bool blink = false;
  // The top attribute bit means either blink or a bright background, so when it blinks only 8
  // backgrounds remain.
  if (!bright_backgrounds) {
    blink = (attr & kBlinkBit) != 0;
    bg_pc &= 7;
  }
  int bg = AnsiColour(bg_pc);
  std::string sgr = "\x1b[0;";
  // Foreground 14 on background 1 becomes 11 and 4, written as 93 and 44.
  sgr += std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8);
  sgr += ';';
  sgr += std::to_string(bg < 8 ? 40 + bg : 100 + bg - 8);
  if (blink) sgr += ";5";
  sgr += 'm';
  return sgr;
}

void AppendGlyph(std::string& out, uint8_t ch, Glyphs glyphs) {
  if (glyphs == Glyphs::kUtf8) {
    dos::AppendUtf8(out, dos::Cp437Glyph(ch));
  } else if (ch == 0) {
    out += ' ';
  } else if (dos::IsControlByte(ch)) {
    // As every board text on a terminal without UTF-8 (dos::TerminalSafe).
    out += '?';
  } else {
    out += static_cast<char>(ch);
  }
}

}  // namespace

std::string RenderGridAnsi(const TextScreen& screen, int first_row, int last_row, Glyphs glyphs) {
  std::string out;
  // Rows outside the screen are cut off; a range with nothing left gives an empty string.
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, kRows);
  for (int r = first_row; r <= last_row; ++r) {
    // No attribute equals -1, so each row sets its colours anew after the reset that ended the row
    // before.
    int current = -1;
    for (int c = 1; c <= kColumns; ++c) {
      Cell cell = screen.At(c, r);
      if (cell.attr != current) {
        out += SgrFor(cell.attr, screen.BrightBackgrounds());
        current = cell.attr;
      }
      AppendGlyph(out, cell.ch, glyphs);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string RenderGridText(const TextScreen& screen, int first_row, int last_row, Glyphs glyphs) {
  std::string out;
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, kRows);
  for (int r = first_row; r <= last_row; ++r) {
    int last = kColumns;
    while (last >= 1 && dos::Cp437Glyph(screen.At(last, r).ch) == U' ') --last;
    // A blank row has last at 0 and adds only its line end.
    for (int c = 1; c <= last; ++c) AppendGlyph(out, screen.At(c, r).ch, glyphs);
    out += '\n';
  }
  return out;
}

}  // namespace dos::screen
