// The DOS clock: date and time of day. Unit tests replace it with a fixed or
// stepping clock of their own.
#pragma once

#include <functional>
#include <string>

namespace dos {

struct DateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  // Local time minus UTC, in minutes (+60 for CET, -300 for EST).
  int utc_offset_minutes = 0;
};

// "2026-12-21T01:37:47+01:00": ISO 8601 with the zone offset, so that a
// log read in another zone, or across a change to summer time, is not
// misread.
std::string IsoTime(const DateTime& t);

// The local date and time, or the test clock's when one is set.
DateTime Now();

// Replaces the clock; an empty function restores the system clock.
void SetClockForTesting(std::function<DateTime()> clock);

}  // namespace dos
