#include "menulib/screencode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/dosfile.h"

namespace qvn {
namespace {

constexpr uint8_t kEsc = 0x1B;

bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// ANSI colour index (black, red, green, yellow, blue, magenta, cyan, white) to
// PC colour number.
constexpr std::array<uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The rendition of an ANSI terminal, carried from one sequence to the next
// within one screen file.
struct Rendition {
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool bold = false;
  bool blink = false;

  void Apply(int32_t value) {
    if (value == 0) {
      *this = Rendition{};
    } else if (value == 1) {
      bold = true;
    } else if (value == 5) {
      blink = true;
    } else if (value >= 30 && value <= 37) {
      foreground = kPcColour[static_cast<size_t>(value - 30)];
    } else if (value >= 40 && value <= 47) {
      background = kPcColour[static_cast<size_t>(value - 40)];
    }
    // Every other value (underline, reverse video, 256-colour lead-ins and so
    // on) leaves the state as it is.
  }

  uint8_t Attribute() const {
    return static_cast<uint8_t>(foreground + (bold ? 8 : 0) + (blink ? 0x80 : 0) + 16 * background);
  }
};

// Splits the (already cut) parameter text at ";" into at most 15 parameters of
// at most 8 characters each; there is always at least one, maybe empty.
std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> parameters(1);
  for (char c : text) {
    if (c == ';') {
      // Only 15 slots exist: whatever follows the fifteenth parameter is ignored.
      if (parameters.size() == kMaxParameters) break;
      parameters.emplace_back();
    } else if (parameters.back().size() < kMaxParameterLength) {
      parameters.back() += c;
    }
  }
  return parameters;
}

// A cursor operand: 0 becomes 1, then the low 8 bits.
char Operand(int32_t value) {
  if (value == 0) value = 1;
  return static_cast<char>(static_cast<uint8_t>(value & 0xFF));
}

void EmitCommand(std::string& code, char final_letter, const std::vector<std::string>& parameters,
                 Rendition& rendition) {
  auto value = [&](size_t i) { return i < parameters.size() ? ParameterValue(parameters[i]) : 0; };
  auto command = [&](uint8_t letter) {
    code += static_cast<char>(kScreenCommand);
    code += static_cast<char>(letter);
  };
  switch (final_letter) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      command(static_cast<uint8_t>(final_letter));
      code += Operand(value(0));
      break;
    case 'H':
    case 'f':
      command(kCodeCursorTo);
      code += Operand(value(0));
      code += Operand(value(1));
      break;
    case 'J':
      command(kCodeEraseDisplay);
      break;
    case 'K':
      command(kCodeEraseLine);
      break;
    case 's':
      command(kCodeSaveCursor);
      break;
    case 'u':
    case 'U':
      command(kCodeRestoreCursor);
      break;
    case 'm':
      for (size_t i = 0; i < parameters.size(); ++i) rendition.Apply(value(i));
      command(kCodeAttribute);
      code += static_cast<char>(rendition.Attribute());
      break;
    default:
      break;  // any other final letter: the sequence is dropped
  }
}

}  // namespace

int32_t ParameterValue(std::string_view parameter) {
  size_t i = 0;
  while (i < parameter.size() && parameter[i] == ' ') ++i;
  bool negative = false;
  if (i < parameter.size() && (parameter[i] == '+' || parameter[i] == '-')) {
    negative = parameter[i] == '-';
    ++i;
  }
  if (i == parameter.size()) return 0;
  // The compiler cuts parameters to 8 characters, so it never meets a value
  // out of range; for a longer text the value saturates at the limits of a
  // 32-bit integer rather than wrapping.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  for (; i < parameter.size(); ++i) {
    char c = parameter[i];
    if (c < '0' || c > '9') return 0;
    value = std::min(value * 10 + (c - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min(value, int64_t{INT32_MAX}));
}

CompiledScreen CompileScreen(std::string_view source) {
  CompiledScreen result;
  Rendition rendition;
  size_t pos = 0;
  auto at_end = [&] { return pos >= source.size(); };
  auto next = [&] { return static_cast<uint8_t>(source[pos++]); };

  while (!at_end()) {
    uint8_t b = next();
    if (b != kEsc) {
      result.code += static_cast<char>(b);
      continue;
    }
    if (at_end()) {
      result.error = dos::kReadPastEnd;
      return result;
    }
    uint8_t c = next();
    if (c != '[') {
      // A lone ESC is dropped; the byte after it is copied as it stands, even
      // when it is another ESC.
      result.code += static_cast<char>(c);
      continue;
    }
    std::string parameter_text;
    uint8_t final_letter = 0;
    for (;;) {
      if (at_end()) {
        result.error = dos::kReadPastEnd;
        return result;
      }
      uint8_t p = next();
      if (IsLetter(p)) {
        final_letter = p;
        break;
      }
      if (parameter_text.size() < kMaxParameterText) parameter_text += static_cast<char>(p);
    }
    EmitCommand(result.code, static_cast<char>(final_letter), SplitParameters(parameter_text),
                rendition);
  }
  return result;
}

}  // namespace qvn
