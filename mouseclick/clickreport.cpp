/*
 * Turns a mouse position into the keys a click types. TypedClickReport chains the other functions:
 * position to cell, cell to report text, text to keystrokes, cut to the room left.
 */
#include "mouseclick/clickreport.h"

#include <algorithm>

namespace qvn::mouseclick {

ClickCell CellFromPosition(uint16_t x, uint16_t y) {
  // The handler adds in 16 bits, so a position within 8 of 65535 wraps.
  auto cell = [](uint16_t v) { return static_cast<uint16_t>(static_cast<uint16_t>(v + 8) / 8); };
  // Position x = 632, y = 192 gives column 80, row 25.
  return ClickCell{cell(x), cell(y)};
}

std::string ClickReport(uint16_t x, uint16_t y) {
  ClickCell cell = CellFromPosition(x, y);
  std::string report(1, kReportLead);
  report += std::to_string(cell.column);
  report += ';';
  report += std::to_string(cell.row);
  report += 'R';
  // Column 1000 and row 1000 would make 11 characters, so the cut drops the final R.
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report;
}

std::vector<Keystroke> ReportKeystrokes(const std::string& report) {
  std::vector<Keystroke> keys;
  keys.reserve(report.size());
  for (char ch : report) keys.push_back(Keystroke{kReportScanCode, static_cast<uint8_t>(ch)});
  return keys;
}

std::string TypedClickReport(uint16_t x, uint16_t y, std::size_t keyboard_room) {
  std::string typed;
  for (const Keystroke& key : ReportKeystrokes(ClickReport(x, y))) {
    // With no room at all the result is empty.
    if (typed.size() >= keyboard_room) break;  // the buffer is full: the key is lost
    typed += static_cast<char>(key.character);
  }
  return typed;
}

}  // namespace qvn::mouseclick
