// The click report: the keystrokes that one left-button press types.
//
// A report is the control byte 0x0F, the column, ";", the row and "R", the
// column and row in decimal without leading zeros and counted from 1 (the
// top-left cell is "\x0F1;1R"). It is cut to 10 characters. Each character is
// stored as a keystroke with scan code 0x01 in the keyboard buffer, which
// holds 15 keystrokes; keys that do not fit are lost, the handler never waits.
//
// This is the whole of what the resident handler computes. It uses no
// platform service, so it is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvn::mouseclick {

// The mouse driver's event mask that the handler is registered for.
inline constexpr uint16_t kLeftButtonPressed = 0x0002;
// First character of every report.
inline constexpr char kReportLead = '\x0F';
// Scan code of every report keystroke.
inline constexpr uint8_t kReportScanCode = 0x01;
// A longer report is cut to this many characters.
inline constexpr std::size_t kMaxReportLength = 10;
// Keystrokes the BIOS keyboard buffer holds.
inline constexpr std::size_t kKeyboardBufferKeys = 15;

// A text cell counted from 1.
struct ClickCell {
  uint16_t column = 0;
  uint16_t row = 0;
};

// The cell for the driver's position: (x + 8) / 8 and (y + 8) / 8 in unsigned
// 16-bit arithmetic, as the handler computes it. In text modes the driver
// reports cell c, r (from 0) as x = 8c, y = 8r.
ClickCell CellFromPosition(uint16_t x, uint16_t y);

// The report for a press at the driver's position, at most 10 characters.
std::string ClickReport(uint16_t x, uint16_t y);

// One keystroke as the BIOS keyboard service stores it.
struct Keystroke {
  uint8_t scan_code = 0;
  uint8_t character = 0;
};
std::vector<Keystroke> ReportKeystrokes(const std::string& report);

// The characters that a left press at (x, y) puts into a keyboard buffer with
// room for `keyboard_room` more keystrokes: the report, or as much of its head
// as fits.
std::string TypedClickReport(uint16_t x, uint16_t y, std::size_t keyboard_room);

}  // namespace qvn::mouseclick
