#include "mouseclick/clickreport.h"

#include <gtest/gtest.h>

#include <string>

namespace qvn::mouseclick {
namespace {

// A click report: the control byte 0x0F and the rest.
std::string Lead(const std::string& rest) { return "\x0F" + rest; }

struct ReportCase {
  uint16_t x;
  uint16_t y;
  std::string report;
};

TEST(ClickReport, FromDriverPosition) {
  const ReportCase cases[] = {
      {0, 0, Lead("1;1R")},        // top-left cell of the text screen
      {632, 192, Lead("80;25R")},  // column 80, row 25: 7 characters
      {7, 0, Lead("1;1R")},        // the remainder is dropped ...
      {8, 0, Lead("2;1R")},        // ... after adding 8 and dividing
      {0, 15, Lead("1;2R")},
      {72, 96, Lead("10;13R")},
      {65527, 65527, Lead("8191;8191")},  // 11 characters cut to 10: the "R" is lost
      {65535, 0, Lead("0;1R")},           // the 16-bit sum wraps
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
    EXPECT_EQ(ClickReport(c.x, c.y), c.report);
    EXPECT_LE(ClickReport(c.x, c.y).size(), kMaxReportLength);
  }
}

TEST(ClickReport, EveryKeystrokeHasScanCodeOne) {
  const std::string report = ClickReport(632, 192);
  std::vector<Keystroke> keys = ReportKeystrokes(report);
  ASSERT_EQ(keys.size(), report.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].scan_code, 0x01);
    EXPECT_EQ(keys[i].character, static_cast<uint8_t>(report[i]));
  }
}

struct RoomCase {
  std::size_t room;
  std::string typed;
};

TEST(ClickReport, KeysThatDoNotFitTheBufferAreLost) {
  const RoomCase cases[] = {
      {kKeyboardBufferKeys, Lead("80;25R")},
      {7, Lead("80;25R")},
      {6, Lead("80;25")},
      {3, Lead("80")},
      {0, ""},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "room=" << c.room);
    EXPECT_EQ(TypedClickReport(632, 192, c.room), c.typed);
  }
}

}  // namespace
}  // namespace qvn::mouseclick
