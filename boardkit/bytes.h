// The byte writers of the test kit. They are written here once, apart from
// the programs' own record codecs, so that the files a test builds with them
// check those codecs rather than repeat them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardkit {

using Bytes = std::vector<uint8_t>;

// A string of up to `max_len` characters: the length byte and the characters;
// the room behind them keeps what was there.
inline void PutString(Bytes& b, size_t at, size_t max_len, const std::string& s) {
  size_t len = s.size() < max_len ? s.size() : max_len;
  b[at] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
}
// The same without a maximum, so that a test can write a length byte above
// the field's maximum (a corrupt record).
inline void PutUncutString(Bytes& b, size_t at, const std::string& s) {
  b[at] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
}
// Little-endian 16- and 32-bit numbers.
inline void PutWord(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLong(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// A fixed-width text; the room behind it is left as it is.
inline void PutFixed(Bytes& b, size_t at, size_t width, const std::string& s) {
  for (size_t i = 0; i < width && i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

inline Bytes Int16Bytes(int16_t v) {
  Bytes b(2, 0);
  PutWord(b, 0, static_cast<uint16_t>(v));
  return b;
}
inline Bytes Int32Bytes(int32_t v) {
  Bytes b(4, 0);
  PutLong(b, 0, static_cast<uint32_t>(v));
  return b;
}

}  // namespace boardkit
