#include "common/status.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"
#include "common/util.h"
#include "platform/dosfile.h"
#include "platform/wholefile.h"

namespace qvn {

double DecodeReal48(const uint8_t* b) {
  if (b[0] == 0) return 0.0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  bool negative = (fraction >> 39) & 1;
  fraction &= (uint64_t{1} << 39) - 1;
  double mantissa = 1.0 + static_cast<double>(fraction) / static_cast<double>(uint64_t{1} << 39);
  double value = std::ldexp(mantissa, b[0] - 129);
  return negative ? -value : value;
}

void EncodeReal48(double value, uint8_t* b) {
  for (int i = 0; i < 6; ++i) b[i] = 0;
  if (value == 0.0 || !std::isfinite(value)) return;
  bool negative = value < 0;
  int exponent = 0;
  double m = std::frexp(std::fabs(value), &exponent);  // m in [0.5, 1)
  // value = 2 * m * 2^(exponent - 1), with 2m in [1, 2).
  double fraction = (2.0 * m - 1.0) * static_cast<double>(uint64_t{1} << 39);
  uint64_t f = static_cast<uint64_t>(std::llround(fraction));
  int e = exponent - 1 + 129;
  if (f >> 39) {  // rounding carried into the next power of two
    f = 0;
    ++e;
  }
  if (e <= 0) return;  // too small: zero
  if (e > 255) {       // too large: the largest value
    e = 255;
    f = (uint64_t{1} << 39) - 1;
  }
  b[0] = static_cast<uint8_t>(e);
  if (negative) f |= uint64_t{1} << 39;
  for (int i = 1; i <= 5; ++i) {
    b[i] = static_cast<uint8_t>(f & 0xFF);
    f >>= 8;
  }
}

ActivityTimer StatusRecord::Timer(int index) const {
  using namespace status_fields;
  std::span<const uint8_t> timer = std::span(Bytes).subspan(kTimerOffsets[index], kTimerSize);
  ActivityTimer t;
  t.Running = kTimerRunning.Get(timer);
  t.Minutes = kTimerMinutes.Get(timer);
  t.Total = DecodeReal48(timer.data() + kTimerTotal);
  return t;
}

void StatusRecord::SetTimer(int index, const ActivityTimer& t) {
  using namespace status_fields;
  std::span<uint8_t> timer = std::span(Bytes).subspan(kTimerOffsets[index], kTimerSize);
  kTimerRunning.Put(timer, t.Running);
  kTimerMinutes.Put(timer, t.Minutes);
  // Re-encode only a changed total, so a stored real survives unchanged.
  uint8_t* total = timer.data() + kTimerTotal;
  if (DecodeReal48(total) != t.Total) EncodeReal48(t.Total, total);
}

uint16_t StatusRecord::PostedCount() const { return status_fields::kPostedCount.Get(Bytes); }
void StatusRecord::SetPostedCount(uint16_t count) { status_fields::kPostedCount.Put(Bytes, count); }

int16_t TimerElapsed(ActivityTimer& t) {
  if (t.Running == 0) {
    t.Minutes = MinuteOfDay();
    return 0;
  }
  int elapsed = MinuteOfDay() - t.Minutes;
  if (elapsed < 0) elapsed += 1440;
  return static_cast<int16_t>(elapsed);
}

void StopTimer(ActivityTimer& t) {
  if (t.Running == 0) {
    t.Minutes = 0;
    return;
  }
  t.Minutes = TimerElapsed(t);
  t.Total += t.Minutes;
  t.Running = 0;
}

dos::Result<void> LoadStatus(StatusRecord& record) {
  if (!dos::RegularFileExists("Status")) {
    record.Bytes.fill(0);
    status_fields::kNewFileWord.Put(record.Bytes, -1);
    status_fields::kNewFileByte.Put(record.Bytes, 1);
    return SaveStatus(record);
  }
  // A record that is there but cannot be read is never replaced by a new
  // one: it belongs to the board program.
  // Only the record's bytes are read, however long the file.
  auto start = dos::ReadFileStart("Status", record.Bytes.size());
  if (!start.ok()) return start.release_error();
  const std::vector<uint8_t>& bytes = start->bytes;
  record.Bytes.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.Bytes.size()), record.Bytes.begin());
  return {};
}

dos::Result<void> SaveStatus(const StatusRecord& record) {
  StatusRecord saved = record;
  // Only running timers are stopped: StopTimer on a stopped one would zero
  // the minutes of its last run, which belong to the board program.
  for (int i = 0; i < 3; ++i) {
    ActivityTimer t = saved.Timer(i);
    if (t.Running == 0) continue;
    StopTimer(t);
    saved.SetTimer(i, t);
  }
  // Replaced whole: a kill or a full disk leaves the old record or the new.
  return dos::InstallWholeFile("Status", saved.Bytes);
}

}  // namespace qvn
