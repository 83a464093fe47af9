#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>
#include <utility>

namespace dos {
namespace {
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
  now.hundredths = static_cast<int>(tv.tv_usec / 10000);
  return now;
}

void SetClockForTesting(std::function<DateTime()> clock) { TestClock() = std::move(clock); }

}  // namespace dos
