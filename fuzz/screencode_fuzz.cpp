// The ANSI screen compiler on one screen file's bytes, and the parameter
// reader on the same bytes taken as one parameter.
#include <charconv>
#include <cstdint>
#include <string>

#include "fuzz/fuzzboard.h"
#include "menulib/screencode.h"

namespace {

// What a parameter text must give: blanks, a sign, digits only, the value
// held to the limits of a 32-bit integer.
int32_t ExpectedValue(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  std::string_view digits = text.substr(i);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range || value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source = qvnfuzz::AsText(data, size);
  qvn::CompiledScreen screen = qvn::CompileScreen(source);
  FUZZ_CHECK(screen.error == 0 || screen.error == 100, "error " + std::to_string(screen.error));
  // Each command is at least as long in the source as in the code, except
  // the cursor position (ESC [ H, three bytes, gives four).
  FUZZ_CHECK(screen.code.size() * 3 <= source.size() * 4 + 3,
             "code of " + std::to_string(screen.code.size()) + " bytes");
  if (source.find('\x1b') == std::string_view::npos)
    FUZZ_CHECK(screen.code == source && screen.error == 0, "a screen without ESC is its own code");

  // The state starts afresh with every screen.
  qvn::CompiledScreen again = qvn::CompileScreen(source);
  FUZZ_CHECK(again.code == screen.code && again.error == screen.error, "a second compile differs");

  std::string_view parameter = source.substr(0, 64);
  FUZZ_CHECK(qvn::ParameterValue(parameter) == ExpectedValue(parameter),
             "ParameterValue(\"" + std::string(parameter) + "\")");
  return 0;
}
