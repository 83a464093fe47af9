/*
 * Lets the environment end or stop a run at a named point, or choose how temporary files behave.
 * Each variable is read once, at the first question that needs it, and the answer is kept for the
 * rest of the run.
 */
#include "platform/testhooks.h"

#if QVN_TEST_HOOKS

#include <signal.h>

#include <cstdlib>
#include <string>

namespace dos {
namespace {

struct KillSetting {
  std::string name;
  long at = 0;  // 0: no point set
  long passed = 0;
};

// "name:k" from the variable `variable`.
KillSetting ReadSetting(const char* variable) {
  KillSetting s;
  const char* text = std::getenv(variable);
  if (text == nullptr) return s;
  std::string value = text;
  // The last colon splits, so "a:b:3" means the third pass of "a:b".
  size_t colon = value.rfind(':');
  if (colon == std::string::npos) return s;
  s.name = value.substr(0, colon);
  s.at = std::strtol(value.c_str() + colon + 1, nullptr, 10);
  return s;
}

bool Reached(KillSetting& s, std::string_view name) {
  // Passes of other names are not counted, and the equality fires once, at the k-th pass alone.
  return s.at > 0 && name == s.name && ++s.passed == s.at;
}

}  // namespace

void KillPoint(std::string_view name) {
  static KillSetting kill = ReadSetting("QVN_TEST_KILL_AT");
  static KillSetting stop = ReadSetting("QVN_TEST_STOP_AT");
  // Stop comes first, so a run continued after SIGSTOP can still be killed at the same pass.
  if (Reached(stop, name)) ::raise(SIGSTOP);
  if (Reached(kill, name)) ::raise(SIGKILL);
}

namespace {
// QVN_TEST_NAMED_TEMPORARIES: 0 when unset.
int UnnamedSetting() {
  static const int setting = [] {
    const char* text = std::getenv("QVN_TEST_NAMED_TEMPORARIES");
    if (text == nullptr) return 0;
    std::string_view value = text;
    return value == "1" ? 1 : value == "2" ? 2 : 0;
  }();
  return setting;
}
}  // namespace

bool NamedTemporariesOnly() { return UnnamedSetting() == 1; }

bool UnnamedLinksRefused() { return UnnamedSetting() == 2; }

}  // namespace dos

#endif
