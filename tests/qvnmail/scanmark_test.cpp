// SCANMARK.DAT: written whole when an entry is added, then changed in place,
// one line's numbers at a time, never across a page; the older layout of
// numbers without leading zeros is still read.
#include "qvnmail/scanmark.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn::qvnmail {
namespace {

using qvntest::TempDir;

struct ScanMarkFile : ::testing::Test {
  void SetUp() override {
    dir.Enter();
    dos::ForgetDirectoryCache();
  }
  void TearDown() override { dos::SimulateDiskFullAfter(-1); }
  TempDir dir;
};

TEST_F(ScanMarkFile, ChangesGoInPlaceAndEveryLineReadsBack) {
  ScanMarks marks;
  ASSERT_TRUE(marks.Load().ok());
  // Enough entries that lines reach past the first page.
  for (int i = 0; i < 120; ++i) {
    ScanMark& m = marks.Add("MSGS\\BOARD" + std::to_string(i) + ".BUL",
                            "FIDO\\AREA" + std::to_string(i) + "\\");
    m.Number = i;
    m.Written = i % 2 == 0 ? -1 - i : 0x7fffffff - i;
  }
  ASSERT_TRUE(marks.Save().ok());
  std::vector<int64_t> offsets;
  std::string text = marks.Encode(&offsets);
  EXPECT_EQ(dir.ReadText("SCANMARK.DAT"), text);
  ASSERT_EQ(offsets.size(), 120u);
  EXPECT_GT(text.size(), 8192u);
  for (int64_t at : offsets) EXPECT_LE(at % 4096 + 59, 4096) << at;

  struct stat before {};
  ASSERT_EQ(::stat((dir / "SCANMARK.DAT").c_str(), &before), 0);
  ScanMarks again;
  ASSERT_TRUE(again.Load().ok());
  ScanMark* late = again.Find("msgs\\board77.bul", "fido\\area77\\");
  ASSERT_NE(late, nullptr);
  late->PreviousNumber = late->Number;
  late->Number = 31000;
  late->InFlight = 32767;
  dos::SimulateDiskFullAfter(0);  // a write in place needs no room
  ASSERT_TRUE(again.Save().ok());
  ASSERT_TRUE(again.Sync().ok());
  dos::SimulateDiskFullAfter(-1);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "SCANMARK.DAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.ReadText("SCANMARK.DAT"), again.Encode());

  ScanMarks third;
  ASSERT_TRUE(third.Load().ok());
  ASSERT_EQ(third.All().size(), 120u);
  for (size_t i = 0; i < 120; ++i) {
    const ScanMark& m = third.All()[i];
    EXPECT_EQ(m.Number, i == 77 ? 31000 : static_cast<int32_t>(i));
    EXPECT_EQ(m.Written,
              i % 2 == 0 ? -1 - static_cast<int32_t>(i) : 0x7fffffff - static_cast<int32_t>(i));
    EXPECT_EQ(m.InFlight, i == 77 ? 32767 : 0);
  }
}

// Each number fills 11 characters whatever its count of digits.
TEST(ScanMarkText, NumbersAreElevenCharactersWide) {
  struct TestCase {
    int32_t value;
    const char* text;
  };
  const TestCase cases[] = {
      {0, "00000000000"},    {7, "00000000007"},          {10, "00000000010"},
      {99, "00000000099"},   {100, "00000000100"},        {-1, "-0000000001"},
      {-100, "-0000000100"}, {2147483647, "02147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.value);
    ScanMarks marks;
    ScanMark& m = marks.Add("B", "D\\");
    m.Number = c.value;
    m.InFlight = c.value;
    const std::string numbers =
        std::string(c.text) + "\t00000000000\t00000000000\t00000000000\t" + c.text;
    EXPECT_EQ(marks.Encode().substr(marks.Encode().find('\n') + 1), numbers + "\tB\tD\\\n");
    ASSERT_TRUE(marks.Decode(marks.Encode()).ok());
    EXPECT_EQ(marks.All()[0].Number, c.value);
  }
}

TEST_F(ScanMarkFile, TheOlderLayoutIsReadAndWrittenWholeOnItsFirstChange) {
  dir.Write("SCANMARK.DAT", std::string("# marks\n12\t-5\t11\t0\t0\tMSGS\\GEN.BUL\tFIDO\\\n"));
  struct stat before {};
  ASSERT_EQ(::stat((dir / "SCANMARK.DAT").c_str(), &before), 0);
  ScanMarks marks;
  ASSERT_TRUE(marks.Load().ok());
  ScanMark* m = marks.Find("MSGS\\GEN.BUL", "FIDO\\");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Number, 12);
  EXPECT_EQ(m->Written, -5);
  m->Number = 13;
  ASSERT_TRUE(marks.Save().ok());
  EXPECT_EQ(dir.ReadText("SCANMARK.DAT"),
            "# QvnMail scan marks: Number Written PreviousNumber PreviousWritten InFlight "
            "HeaderFile Directory\n"
            "00000000013\t-0000000005\t00000000011\t00000000000\t00000000000\tMSGS\\GEN.BUL\t"
            "FIDO\\\n");
}

// An entry's exports in flight are numbered from its InFlight on: another
// entry into the same directory (names in any case) leaves every number from
// there alone, an entry's own never counts, nor one of another directory.
TEST(ScanMarkInFlight, AnotherEntrysExportsRunFromItsInFlightOn) {
  ScanMarks marks;
  marks.Add("MSGS\\A.BUL", "FIDO\\GEN\\");
  marks.Add("MSGS\\B.BUL", "fido\\gen\\");
  marks.Add("MSGS\\C.BUL", "FIDO\\TECH\\");
  marks.Find("MSGS\\A.BUL", "FIDO\\GEN\\")->InFlight = 5;
  marks.Find("MSGS\\C.BUL", "FIDO\\TECH\\")->InFlight = 2;
  const ScanMark& idle = *marks.Find("MSGS\\B.BUL", "FIDO\\GEN\\");
  struct Case {
    const ScanMark* self;
    const char* directory;
    int number;
    bool in_flight;
  } cases[] = {
      {&idle, "FIDO\\GEN\\", 4, false},     {&idle, "FIDO\\GEN\\", 5, true},
      {&idle, "FIDO\\GEN\\", 300, true},    {&marks.All()[0], "FIDO\\GEN\\", 300, false},
      {&idle, "FIDO\\OTHER\\", 300, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(marks.OtherInFlight(c.self, c.directory, c.number), c.in_flight)
        << c.directory << " " << c.number;
}

}  // namespace
}  // namespace qvn::qvnmail
