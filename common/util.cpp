#include "common/util.h"

#include <cmath>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace qvn {

std::string IntToText(int16_t value) { return std::to_string(value); }

namespace {
// Reads a decimal real as the board's compiler does: digits, an optional
// fraction, an optional exponent; nothing else may follow.
bool ParseReal(std::string_view s, double& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  if (!digit(i)) return false;
  double value = 0;
  while (digit(i)) value = value * 10 + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    double scale = 0.1;
    while (digit(i)) {
      value += (s[i++] - '0') * scale;
      scale /= 10;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (!digit(i)) return false;
    int exponent = 0;
    while (digit(i)) exponent = exponent * 10 + (s[i++] - '0');
    // Zero stays zero whatever the exponent: 0 times an overflowing power of
    // ten would be no number at all.
    if (value != 0) value *= std::pow(10.0, exp_negative ? -exponent : exponent);
  }
  if (i != s.size()) return false;
  out = negative ? -value : value;
  return true;
}
}  // namespace

int16_t TextToInt(std::string_view text) {
  if (text.size() > 35) text = text.substr(0, 35);
  if (text.empty()) return 0;
  if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) return 0;
  // Five characters besides a leading "-": -32767 is read, -32768 is out of
  // range rather than too long.
  if (text.size() > (text[0] == '-' ? 6u : 5u)) return 0;
  // Digits alone (as in every date and time field) read the same without
  // the real-number parse.
  int digits = 0;
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9')
    digits = digits * 10 + (text[n++] - '0');
  if (n == text.size()) return digits <= 32767 ? static_cast<int16_t>(digits) : int16_t{0};
  double value = 0;
  if (!ParseReal(text, value)) return 0;
  // Written so that a value that is no number fails it too.
  if (!(value <= 32767.0 && value >= -32767.0)) return 0;
  double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
  if (rounded > 32767.0 || rounded < -32767.0) return 0;
  return static_cast<int16_t>(rounded);
}

std::string RepeatChar(uint8_t count, char ch) {
  if (count == 0) return {};
  if (count > 80) return std::string(1, ch);
  return std::string(count, ch);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Byte by byte: no upper-case copies (Toss asks this of every file name).
  for (size_t n = 0; n < a.size(); ++n)
    if (dos::AsciiUpper(a[n]) != dos::AsciiUpper(b[n])) return false;
  return true;
}

int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) + (month << 5) + day) & 0xFFFF;
  uint32_t time = static_cast<uint32_t>((hour << 11) + (minute << 5) + second / 2) & 0xFFFF;
  return static_cast<int32_t>((date << 16) | time);
}

UnpackedDateTime UnpackDateTime(int32_t packed) {
  uint32_t p = static_cast<uint32_t>(packed);
  uint32_t date = p >> 16, time = p & 0xFFFF;
  return {static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
          static_cast<int>(date & 31),        static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 63), static_cast<int>((time & 31) * 2)};
}

int32_t NowPacked() {
  dos::DateTime now = dos::Now();
  return PackDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

std::string TimeText(int32_t packed) {
  UnpackedDateTime t = UnpackDateTime(packed);
  int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::string minute = (t.minute < 10 ? "0" : "") + std::to_string(t.minute);
  return std::to_string(hour12) + ":" + minute + (t.hour < 12 ? " am" : " pm");
}

std::string DateText(int32_t packed) {
  UnpackedDateTime t = UnpackDateTime(packed);
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
         std::to_string(t.year - 1900);
}

int16_t MinuteOfDay() {
  dos::DateTime now = dos::Now();
  return static_cast<int16_t>(now.hour * 60 + now.minute);
}

bool WritableFileExists(std::string_view path) {
  dos::File f;
  bool ok = f.Open(path.substr(0, 80), dos::OpenMode::ReadWrite);
  if (ok) f.Close();
  return ok;
}

void CloseAndClear(dos::File& file) {
  if (file.IsOpen()) file.Close();
}

}  // namespace qvn
