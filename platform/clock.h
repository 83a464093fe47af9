// The DOS clock: date and time of day. Unit tests replace it with a fixed or
// stepping clock of their own.
#pragma once

#include <functional>

namespace dos {

struct DateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The local date and time, or the test clock's when one is set.
DateTime Now();

// Replaces the clock; an empty function restores the system clock.
void SetClockForTesting(std::function<DateTime()> clock);

}  // namespace dos
