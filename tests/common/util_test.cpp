// Conversions, date and time texts, case folding, file tests and closing.
#include "common/util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/textfile.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

using qvntest::TempDir;

struct IntCase {
  int16_t value;
  std::string text;
};

// -32768 is included because its positive counterpart does not fit an int16_t, so negating it
// first in that type would go wrong.
TEST(IntToText, DecimalWithoutPadding) {
  const IntCase cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {250, "250"}, {32767, "32767"}, {-32768, "-32768"},
  };
  for (const IntCase& c : cases) EXPECT_EQ(IntToText(c.value), c.text);
}

struct TextCase {
  std::string text;
  int16_t value;
};

// Text that is not wholly a number gives 0, as does one out of range. The limits are -32767 and
// 32767, so "-32768" is refused although int16_t could hold it. A leading minus does not count
// towards the five characters: "-32767" is read, "000007" is not. Exponents are worked out before
// rounding, so "5e-1" is 0.5 and becomes 1.
TEST(TextToInt, ReadsTheBoardsNumbers) {
  // clang-format off
  const TextCase cases[] = {
      {"12", 12}, {"-7", -7}, {"007", 7}, {"0", 0}, {"-0", 0},
      {"", 0}, {"-", 0},
      {" 12", 0}, {"12 ", 0},                       // leading or trailing blanks
      {"32767", 32767}, {"-32767", -32767},
      {"32768", 0}, {"-32768", 0}, {"99999", 0}, {"-99999", 0},  // out of range
      {"123456", 0}, {"-123456", 0}, {"000007", 0},  // more than five characters
      {"1.5", 2}, {"2.5", 3}, {"-2.5", -3}, {"-1.5", -2},  // halves away from zero
      {"0.4", 0}, {"9.49", 9}, {"-0.4", 0},
      {"1e3", 1000}, {"1E2", 100}, {"-1e2", -100}, {"2e+2", 200}, {"-3E+3", -3000},
      {"5e-1", 1}, {"1e-1", 0}, {"1.5e1", 15}, {"4e4", 0},  // 40000 is out of range
      {"0E502", 0}, {"0e9999", 0}, {"-0e999", 0}, {"9e999", 0},  // beyond a double's range
      {"1e", 0}, {".5", 0}, {"+5", 0}, {"e5", 0},          // not numbers as the board reads them
      {"12a", 0}, {"0x1F", 0}, {"--1", 0}, {"1-2", 0}, {"1.2.3", 0},
      {std::string(40, '1'), 0},                            // cut to 35 characters, still too long
  };
  // clang-format on
  for (const TextCase& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

struct RepeatCase {
  uint8_t count;
  size_t length;
};

// 80 is the last count taken as it is; 81 and 255 both fall back to a single character, not to 80
// and not to an empty text.
TEST(RepeatChar, CountsAboveEightyGiveOneCharacter) {
  const RepeatCase cases[] = {{0, 0}, {1, 1}, {57, 57}, {80, 80}, {81, 1}, {255, 1}};
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(int{c.count});
    std::string s = RepeatChar(c.count, '\xC4');
    EXPECT_EQ(s, std::string(c.length, '\xC4'));
  }
}

TEST(AsciiUpper, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(dos::AsciiUpper("Toss mode 2:250/17 z"), "TOSS MODE 2:250/17 Z");
  EXPECT_EQ(dos::AsciiUpper("caf\x82 \x84\x94"), "CAF\x82 \x84\x94");  // CP437 letters stay
  // These are the neighbours of the letter ranges: ` and { enclose a to z, @ and [ enclose A to Z.
  // A range that is off by one would change one of them.
  EXPECT_EQ(dos::AsciiUpper("`az{@AZ["), "`AZ{@AZ[");
}

struct SameCase {
  std::string a, b;
  bool same;
};

// Only letter case is forgiven. A trailing blank or a different length makes the texts unequal,
// and bytes above 0x7F must match exactly.
TEST(SameText, EqualAfterFoldingAsciiLetters) {
  const SameCase cases[] = {
      {"Toss", "TOSS", true},   {"purge", "PuRgE", true}, {"", "", true},
      {"Tos", "Toss", false},   {"Toss ", "Toss", false}, {"\x84", "\x8E", false},  // ä, Ä
      {"1.MSG", "1.msg", true}, {"[", "{", false},
  };
  for (const SameCase& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << "|" << c.b;
}

struct PackCase {
  int year, month, day, hour, minute, second;
  uint32_t packed;
};

// For 1991-12-27 the date half is 11 * 512 + 12 * 32 + 27 = 0x179B, with years counted from 1980.
// For 23:59:58 the time half is 23 * 2048 + 59 * 32 + 29 = 0xBF7D, with seconds halved.
TEST(PackDateTime, DosDateHighTimeLowSecondsHalved) {
  const PackCase cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},      {1991, 12, 27, 23, 59, 58, 0x179BBF7D},
      {1991, 12, 27, 23, 59, 59, 0x179BBF7D},  // odd seconds drop their last bit
      {2001, 1, 5, 0, 5, 0, 0x2A2500A0},      {2107, 12, 31, 23, 59, 58, 0xFF9FBF7D},
  };
  for (const PackCase& c : cases) {
    int32_t packed = PackDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // Compared unsigned because years from 2044 on set the top bit, which makes the packed int32_t
    // negative; the 2107 row is such a value.
    EXPECT_EQ(static_cast<uint32_t>(packed), c.packed) << c.year << "-" << c.month << "-" << c.day;
    UnpackedDateTime u = UnpackDateTime(packed);
    EXPECT_EQ(u.year, c.year);
    EXPECT_EQ(u.month, c.month);
    EXPECT_EQ(u.day, c.day);
    EXPECT_EQ(u.hour, c.hour);
    EXPECT_EQ(u.minute, c.minute);
    // Only even seconds survive packing: 59 comes back as 58.
    EXPECT_EQ(u.second, c.second / 2 * 2);
  }
}

struct TimeCase {
  int hour, minute;
  std::string text;
};

// Hours 0 and 12 both show as 12 and differ only in am and pm; from 13 on, 12 is taken off.
// Minutes keep two digits, the hour does not, and the 30 seconds packed in are not shown.
TEST(TimeText, TwelveHourClockWithAmAndPm) {
  const TimeCase cases[] = {
      {0, 0, "12:00 am"},  {0, 5, "12:05 am"},  {1, 9, "1:09 am"},    {11, 59, "11:59 am"},
      {12, 0, "12:00 pm"}, {13, 40, "1:40 pm"}, {23, 59, "11:59 pm"},
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(TimeText(PackDateTime(1991, 12, 27, c.hour, c.minute, 30)), c.text);
}

struct DateCase {
  int year, month, day;
  std::string text;
};

// The year is the difference from 1900 and not its last two digits, so 2001 gives 101. Month and
// day have no leading zero.
TEST(DateText, MonthDayAndYearMinus1900) {
  const DateCase cases[] = {
      {1991, 12, 27, "12/27/91"}, {2001, 1, 5, "1/5/101"},   {1980, 1, 1, "1/1/80"},
      {1999, 10, 31, "10/31/99"}, {2000, 2, 29, "2/29/100"},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(DateText(PackDateTime(c.year, c.month, c.day, 13, 40, 0)), c.text);
}

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { dos::SetClockForTesting({}); }
  static void SetClock(int hour, int minute, int second) {
    // The numbers are captured by value because the clock function is called after SetClock has
    // returned.
    dos::SetClockForTesting([=] { return dos::DateTime{1991, 12, 27, hour, minute, second, 42}; });
  }
};

TEST_F(ClockTest, NowPackedAndMinuteOfDayReadTheClock) {
  SetClock(23, 59, 59);
  // The clock says 59 seconds, but the packed form holds only even ones, so the expected value is
  // built with 58.
  EXPECT_EQ(NowPacked(), PackDateTime(1991, 12, 27, 23, 59, 58));
  EXPECT_EQ(MinuteOfDay(), 1439);
  SetClock(0, 0, 1);
  EXPECT_EQ(MinuteOfDay(), 0);
  SetClock(13, 40, 0);
  EXPECT_EQ(MinuteOfDay(), 820);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    // The I/O result is shared state; one left by an earlier test would otherwise be found by the
    // checks here.
    dos::DiscardIoResult();
  }
  TempDir dir_;
};

// The name is looked up in any letter case with backslashes between directories. A read-only file,
// a directory and an empty name all count as not existing. The name with "-cut" behind its 80
// characters is cut back to 80 and so finds the same file.
TEST_F(FileTest, WritableFileExistsOnlyForFilesOpenableForWriting) {
  dir_.Write("MENUS/MAIN.ANS", std::string("x"));
  dir_.Write("Locked.dat", std::string("x"));
  ASSERT_EQ(::chmod((dir_ / "Locked.dat").c_str(), 0444), 0);
  dir_.MakeDir("Dir.ans");
  std::string long_name(80, 'L');
  dir_.Write(long_name, std::string("x"));
  struct Case {
    std::string name;
    bool exists;
  } const cases[] = {
      {"MENUS\\MAIN.ANS", true}, {"menus\\main.ans", true},  {"MENUS\\MAIN.ASC", false},
      {"LOCKED.DAT", false},     {"DIR.ANS", false},         {"", false},
      {long_name, true},         {long_name + "-cut", true},  // only 80 characters count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::SetIoResult(2);  // outside a check nothing is pending, before or after
    EXPECT_EQ(WritableFileExists(c.name), c.exists);
    EXPECT_EQ(dos::TakeIoResult(), 0);
  }
}

TEST_F(FileTest, CloseAndClearIsSafeOnAnyFile) {
  dos::File never;
  // A pending error is set on purpose: closing a file that was never opened must also leave the
  // I/O result at 0.
  dos::SetIoResult(5);
  EXPECT_FALSE(never.IsOpen());
  CloseAndClear(never);
  EXPECT_FALSE(never.IsOpen());
  EXPECT_EQ(dos::TakeIoResult(), 0);

  dos::File file;
  ASSERT_TRUE(file.Create("Status"));
  EXPECT_TRUE(file.IsOpen());
  CloseAndClear(file);
  EXPECT_FALSE(file.IsOpen());
  CloseAndClear(file);  // a second time: nothing to close
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// CR followed by LF is one line end, not two. Ctrl-Z (0x1A) ends the text even with bytes behind
// it, and what stood before it on the line still counts as a line; with nothing before it no line
// is added.
TEST_F(FileTest, TextLinesEndInCrLfLfOrCrAndStopAtCtrlZ) {
  const LinesCase cases[] = {
      {"100\r\nDisk read error\r\n", {"100", "Disk read error"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},  // an empty line and a last line without an end
      {"a\r\nb\x1A"
       "c\r\n",
       {"a", "b"}},
      {"\x1A", {}},
      {"", {}},
  };
  for (const LinesCase& c : cases) {
    dir_.Write("IOERROR.LST", c.bytes);
    dos::File f;
    // Opened in another letter case than it was written in, so the lookup must match names without
    // regard to case.
    ASSERT_TRUE(f.Open("Ioerror.lst", dos::OpenMode::ReadOnly));
    EXPECT_EQ(ReadTextLines(f), c.lines);
  }
}

}  // namespace
}  // namespace qvn
