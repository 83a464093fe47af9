#include "platform/testhooks.h"

#include <signal.h>

#include <cstdlib>
#include <string>

namespace dos {
namespace {

struct KillSetting {
  std::string name;
  long at = 0;  // 0: no kill point set
  long passed = 0;
};

KillSetting& Setting() {
  static KillSetting setting = [] {
    KillSetting s;
    const char* text = std::getenv("QVN_TEST_KILL_AT");
    if (text == nullptr) return s;
    std::string value = text;
    size_t colon = value.rfind(':');
    if (colon == std::string::npos) return s;
    s.name = value.substr(0, colon);
    s.at = std::strtol(value.c_str() + colon + 1, nullptr, 10);
    return s;
  }();
  return setting;
}

}  // namespace

void KillPoint(std::string_view name) {
  KillSetting& s = Setting();
  if (s.at <= 0 || name != s.name) return;
  if (++s.passed == s.at) ::raise(SIGKILL);
}

bool NamedTemporariesOnly() {
  static const bool only = [] {
    const char* text = std::getenv("QVN_TEST_NAMED_TEMPORARIES");
    return text != nullptr && std::string_view(text) == "1";
  }();
  return only;
}

}  // namespace dos
