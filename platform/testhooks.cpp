#include "platform/testhooks.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace dos {

void CrashPoint() {
  static long remaining = [] {
    const char* text = std::getenv("QVN_TEST_KILL_AT");
    return text == nullptr ? 0L : std::strtol(text, nullptr, 10);
  }();
  if (remaining <= 0) return;
  if (--remaining == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace dos
