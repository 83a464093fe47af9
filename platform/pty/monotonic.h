// Milliseconds of the monotonic clock, for the deadlines of the pseudo-terminal
// services (never for the time of day).
#pragma once

#include <time.h>

namespace dos {

inline long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace dos
