/*
 * Reads the system clock into local calendar fields unless a replacement function is installed,
 * whose result is then returned unchanged; formatting works only on the value passed in.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <utility>

namespace dos {
namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::function<DateTime()>& TestClock() {
  static std::function<DateTime()> clock;
  return clock;
}
}  // namespace

DateTime Now() {
  if (TestClock()) return TestClock()();
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  struct tm local;
  time_t seconds = tv.tv_sec;
  ::localtime_r(&seconds, &local);
  DateTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  // Cut, not rounded: 379999 microseconds give 37, so the result stays within 0 to 99.
  now.hundredths = static_cast<int>(tv.tv_usec / 10000);
  now.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return now;
}

std::string IsoTime(const DateTime& t) {
  int offset = t.utc_offset_minutes;
  char sign = offset < 0 ? '-' : '+';
  // With the sign kept apart, / and % work on a positive number: -210 prints as -03:30.
  if (offset < 0) offset = -offset;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
  return text;
}

void SetClockForTesting(std::function<DateTime()> clock) { TestClock() = std::move(clock); }

}  // namespace dos
