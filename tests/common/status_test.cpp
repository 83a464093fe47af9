// The status record "Status", its activity timers and the 6-byte real.
#include "common/status.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

using qvntest::Bytes;
using qvntest::TempDir;
using Real = std::array<uint8_t, 6>;

struct RealCase {
  double value;
  Real bytes;
};

// Worked out from the format: byte 0 the exponent e, bytes 1 to 5 the 39-bit
// fraction f least significant first with the sign on top of byte 5, the value
// (-1)^s * 2^(e - 129) * (1 + f / 2^39).
const RealCase kReals[] = {
    {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.5, {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {-2.0, {0x82, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {-0.75, {0x80, 0x00, 0x00, 0x00, 0x00, 0xC0}},
    {100.0, {0x87, 0x00, 0x00, 0x00, 0x00, 0x48}},
    {1440.0, {0x8B, 0x00, 0x00, 0x00, 0x00, 0x34}},
    {32767.0, {0x8F, 0x00, 0x00, 0x00, 0xFE, 0x7F}},
    {525600.0, {0x94, 0x00, 0x00, 0x00, 0x52, 0x00}},
};

TEST(Real48, EncodesAndDecodesExactly) {
  for (const RealCase& c : kReals) {
    SCOPED_TRACE(c.value);
    Real bytes;
    bytes.fill(0xAA);
    EncodeReal48(c.value, bytes.data());
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(DecodeReal48(c.bytes.data()), c.value);
  }
}

TEST(Real48, FractionsRoundToTheNearest39BitFraction) {
  Real bytes;
  EncodeReal48(0.1, bytes.data());
  EXPECT_EQ(bytes, (Real{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
  EXPECT_NEAR(DecodeReal48(bytes.data()), 0.1, 1e-12);
  // A zero exponent is 0 whatever the other bytes hold.
  Real zero = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(DecodeReal48(zero.data()), 0.0);
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    SetMinute(10 * 60 + 30);
  }
  void TearDown() override { dos::SetClockForTesting({}); }
  static void SetMinute(int minute_of_day) {
    dos::SetClockForTesting(
        [=] { return dos::DateTime{1991, 12, 27, minute_of_day / 60, minute_of_day % 60, 0, 0}; });
  }
  TempDir dir_;
  StatusRecord record_;
};

struct ElapsedCase {
  uint8_t running;
  int16_t minutes;
  int now;
  int16_t elapsed;
  int16_t minutes_after;
};

TEST_F(StatusTest, TimerElapsedCountsAcrossMidnight) {
  const ElapsedCase cases[] = {
      {1, 1430, 5, 15, 1430},  // started at 23:50, read at 0:05
      {1, 600, 630, 30, 600}, {1, 0, 1439, 1439, 0},
      {1, 700, 700, 0, 700},  {0, 77, 605, 0, 605},  // a stopped timer takes the minute of day
  };
  for (const ElapsedCase& c : cases) {
    SCOPED_TRACE(c.now);
    SetMinute(c.now);
    ActivityTimer t{c.running, c.minutes, 12.0};
    EXPECT_EQ(TimerElapsed(t), c.elapsed);
    EXPECT_EQ(t.Minutes, c.minutes_after);
    EXPECT_EQ(t.Running, c.running);
    EXPECT_EQ(t.Total, 12.0);
  }
}

TEST_F(StatusTest, StopTimerAddsTheRunToTheTotal) {
  SetMinute(5);
  ActivityTimer running{1, 1430, 100.0};
  StopTimer(running);
  EXPECT_EQ(running.Running, 0);
  EXPECT_EQ(running.Minutes, 15);
  EXPECT_EQ(running.Total, 115.0);
  ActivityTimer stopped{0, 45, 100.0};
  StopTimer(stopped);
  EXPECT_EQ(stopped.Minutes, 0);
  EXPECT_EQ(stopped.Total, 100.0);
}

TEST_F(StatusTest, LoadStatusWithoutAFileCreatesIt) {
  ASSERT_TRUE(LoadStatus(record_).ok());
  Bytes expected(kStatusRecordSize, 0);
  expected[6] = 0xFF;
  expected[7] = 0xFF;
  expected[8] = 1;
  EXPECT_EQ(dir_.Read("Status"), expected);
  EXPECT_EQ(Bytes(record_.Bytes.begin(), record_.Bytes.end()), expected);
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

// A record as the board program leaves it: every reserved byte set, timer 1
// running since 10:00 with 1440 minutes done, timer 2 stopped after a run of
// 45 minutes, timer 3 stopped.
Bytes BoardStatus() {
  Bytes b(kStatusRecordSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x5A ^ i);
  const struct {
    uint8_t running;
    int16_t minutes;
    Real total;
  } timers[3] = {
      {1, 600, {0x8B, 0, 0, 0, 0, 0x34}},
      {0, 45, {0x87, 0, 0, 0, 0, 0x48}},
      {0, 0, {0x00, 0, 0, 0, 0, 0}},
  };
  for (int i = 0; i < 3; ++i) {
    size_t at = kTimerOffsets[i];
    b[at] = timers[i].running;
    PutS16(b, at + 1, timers[i].minutes);
    std::copy(timers[i].total.begin(), timers[i].total.end(),
              b.begin() + static_cast<long>(at) + 3);
  }
  Put16(b, kPostedCountOffset, 41);
  return b;
}

TEST_F(StatusTest, SaveStatusStopsRunningTimersInTheFileOnly) {
  Bytes original = BoardStatus();
  dir_.Write("STATUS", original);
  ASSERT_TRUE(LoadStatus(record_).ok());  // at 10:30
  EXPECT_EQ(Bytes(record_.Bytes.begin(), record_.Bytes.end()), original);
  EXPECT_EQ(record_.PostedCount(), 41);
  record_.SetPostedCount(42);
  ASSERT_TRUE(SaveStatus(record_).ok());

  Bytes expected = original;
  Put16(expected, kPostedCountOffset, 42);
  expected[30] = 0;                                         // timer 1 stopped
  PutS16(expected, 31, 30);                                 // after a run of 30 minutes
  const Real total = {0x8B, 0x00, 0x00, 0x00, 0xC0, 0x37};  // 1470.0
  std::copy(total.begin(), total.end(), expected.begin() + 33);
  EXPECT_EQ(dir_.Read("STATUS"), expected);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"STATUS"}));

  // In memory timer 1 runs on from 10:00; the rest is as saved.
  Bytes in_memory = original;
  Put16(in_memory, kPostedCountOffset, 42);
  EXPECT_EQ(Bytes(record_.Bytes.begin(), record_.Bytes.end()), in_memory);
  ActivityTimer t = record_.Timer(0);
  EXPECT_EQ(t.Running, 1);
  EXPECT_EQ(t.Minutes, 600);
  EXPECT_EQ(t.Total, 1440.0);
}

// A read-only record is read but never overwritten; saving it is an error
// naming it. A full disk leaves the old record whole.
TEST_F(StatusTest, AStatusThatCannotBeWrittenStaysAsItWas) {
  Bytes original = BoardStatus();
  dir_.Write("Status", original);
  ASSERT_TRUE(dos::SetReadOnly("Status", true));
  ASSERT_TRUE(LoadStatus(record_).ok());
  EXPECT_EQ(Bytes(record_.Bytes.begin(), record_.Bytes.end()), original);
  auto saved = SaveStatus(record_);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().reason.find("Status"), std::string::npos);
  EXPECT_EQ(dir_.Read("Status"), original);
  ASSERT_TRUE(dos::SetReadOnly("Status", false));
  record_.SetPostedCount(7);
  dos::SimulateDiskFullAfter(100);
  EXPECT_FALSE(SaveStatus(record_).ok());
  dos::SimulateDiskFullAfter(-1);
  EXPECT_EQ(dir_.Read("Status"), original);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"Status"}));
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

}  // namespace
}  // namespace qvn
