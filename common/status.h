// "Status", the board's status record (526 bytes, one record). These programs
// own only PostedCount; everything else is written back exactly as read.
//
//   OFFSET SIZE DESCRIPTION
//        6    2 signed 16-bit, -1 when the file is created
//        8    1 byte, 1 when the file is created
//       30    9 ActivityTimer 1
//       39    9 ActivityTimer 2
//       48    9 ActivityTimer 3
//       88    2 PostedCount: Toss adds 1 for every message it tosses
//
// ActivityTimer (9 bytes): running flag (byte); minutes (signed 16-bit: the
// start minute of day while running, the minutes of the last run once
// stopped); total minutes of all finished runs (6-byte real).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "platform/result.h"

namespace qvn {

inline constexpr size_t kStatusRecordSize = 526;
inline constexpr size_t kTimerOffsets[3] = {30, 39, 48};
inline constexpr size_t kPostedCountOffset = 88;

namespace status_fields {
// The values a new "Status" gets besides its zeros.
inline constexpr S16Field kNewFileWord{6};
inline constexpr ByteField kNewFileByte{8};
inline constexpr U16Field kPostedCount{kPostedCountOffset};
// Within an ActivityTimer, counted from the timer's offset.
inline constexpr ByteField kTimerRunning{0};
inline constexpr S16Field kTimerMinutes{1};
inline constexpr size_t kTimerTotal = 3, kTimerSize = 9;
}  // namespace status_fields
static_assert(kTimerOffsets[1] == kTimerOffsets[0] + status_fields::kTimerSize);
static_assert(kTimerOffsets[2] == kTimerOffsets[1] + status_fields::kTimerSize);
static_assert(status_fields::kTimerTotal + 6 == status_fields::kTimerSize);

// The 6-byte real: byte 0 the exponent e (0 means 0), bytes 1 to 5 a 39-bit
// fraction f (least significant byte first) with the sign in the top bit of
// byte 5; value (-1)^s * 2^(e - 129) * (1 + f / 2^39).
double DecodeReal48(const uint8_t* bytes);
void EncodeReal48(double value, uint8_t* bytes);

struct ActivityTimer {
  uint8_t Running = 0;
  int16_t Minutes = 0;
  double Total = 0;
};

struct StatusRecord {
  std::array<uint8_t, kStatusRecordSize> Bytes{};

  ActivityTimer Timer(int index) const;  // index 0 to 2
  void SetTimer(int index, const ActivityTimer& timer);
  uint16_t PostedCount() const;
  void SetPostedCount(uint16_t count);
};

// Minutes the timer has run; a stopped timer gets MinuteOfDay as its minutes
// and 0 is returned.
int16_t TimerElapsed(ActivityTimer& timer);
void StopTimer(ActivityTimer& timer);

// Loads "Status" into `record`, creating it (zeros, -1 at 6, 1 at 8) when it
// is not there. One that is there but cannot be read is an error naming it;
// `record` is left as it was then.
dos::Result<void> LoadStatus(StatusRecord& record);
// Replaces the file whole with `record`, every running timer stopped; in
// memory they run on. A read-only or unwritable record is an error naming it.
dos::Result<void> SaveStatus(const StatusRecord& record);

}  // namespace qvn
