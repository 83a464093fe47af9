// Little-endian fields and length-prefixed strings of the board's records.
//
// A string of up to N characters occupies N + 1 bytes: a length byte, then a
// room of N CP437 characters of which only the first (length) count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace qvn {

inline uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline int16_t GetS16(std::span<const uint8_t> b, size_t at) {
  return static_cast<int16_t>(Get16(b, at));
}
inline uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline int32_t GetS32(std::span<const uint8_t> b, size_t at) {
  return static_cast<int32_t>(Get32(b, at));
}
inline void Put16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutS16(std::span<uint8_t> b, size_t at, int16_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
}
inline void Put32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutS32(std::span<uint8_t> b, size_t at, int32_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
}

// Reads the string of up to `max_len` characters at `at`; a length byte above
// `max_len` (a corrupt record) is taken as `max_len`.
inline std::string GetPString(std::span<const uint8_t> b, size_t at, size_t max_len) {
  size_t len = b[at];
  if (len > max_len) len = max_len;
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), len);
}

// Stores `s` (cut to `max_len` characters) as a string of up to `max_len`
// characters. With `clear_room` the room behind the text is zeroed; without it
// the earlier characters there are left as they were.
inline void PutPString(std::span<uint8_t> b, size_t at, size_t max_len, std::string_view s,
                       bool clear_room = true) {
  size_t len = s.size() < max_len ? s.size() : max_len;
  b[at] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
  if (clear_room)
    for (size_t i = len; i < max_len; ++i) b[at + 1 + i] = 0;
}

// Fields of a record, each declared once as its offset with its width in the
// type, so that a call site cannot read a field with another width than the
// layout gives it:
//   inline constexpr PStringField<80> kBaseName{18};
//   entry.BaseName = kBaseName.Get(record);

// A string of up to MaxLength characters: MaxLength + 1 bytes.
template <size_t MaxLength>
struct PStringField {
  static constexpr size_t kMaxLength = MaxLength;
  static constexpr size_t kWidth = MaxLength + 1;
  size_t at;
  constexpr size_t End() const { return at + kWidth; }
  std::string Get(std::span<const uint8_t> b) const { return GetPString(b, at, MaxLength); }
  void Put(std::span<uint8_t> b, std::string_view s, bool clear_room = true) const {
    PutPString(b, at, MaxLength, s, clear_room);
  }
  // Rewrites the field only when its text changed, so that a record read and
  // written back keeps every byte, the room behind the text included.
  void PutIfChanged(std::span<uint8_t> b, std::string_view s) const {
    // The text as Get reads it, looked at in place.
    size_t len = b[at] < MaxLength ? b[at] : MaxLength;
    std::string_view stored(reinterpret_cast<const char*>(b.data() + at + 1), len);
    if (stored != s.substr(0, s.size() < MaxLength ? s.size() : MaxLength)) Put(b, s);
  }
};

// A text of exactly Width bytes, NUL-filled behind the text (the stored
// message's names and date). The text ends at its first NUL: what a writer
// left in the room behind it is not part of it.
template <size_t Width>
struct FixedTextField {
  static constexpr size_t kWidth = Width;
  size_t at;
  constexpr size_t End() const { return at + kWidth; }
  std::string Get(std::span<const uint8_t> b) const {
    size_t n = 0;
    while (n < Width && b[at + n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
  }
  void Put(std::span<uint8_t> b, std::string_view s) const {
    const size_t n = s.size() < Width ? s.size() : Width;
    std::span<uint8_t, Width> room = b.subspan(at).template first<Width>();
    if (n > 0) std::memcpy(room.data(), s.data(), n);
    std::memset(room.data() + n, 0, Width - n);
  }
};

// A little-endian integer field of the width of T (1, 2 or 4 bytes).
template <typename T>
struct IntField {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
  static constexpr size_t kWidth = sizeof(T);
  size_t at;
  constexpr size_t End() const { return at + kWidth; }
  T Get(std::span<const uint8_t> b) const {
    if constexpr (kWidth == 1)
      return static_cast<T>(b[at]);
    else if constexpr (kWidth == 2)
      return static_cast<T>(Get16(b, at));
    else
      return static_cast<T>(Get32(b, at));
  }
  void Put(std::span<uint8_t> b, T v) const {
    if constexpr (kWidth == 1)
      b[at] = static_cast<uint8_t>(v);
    else if constexpr (kWidth == 2)
      Put16(b, at, static_cast<uint16_t>(v));
    else
      Put32(b, at, static_cast<uint32_t>(v));
  }
};
// The widths the records use, named as the layout tables name them.
using ByteField = IntField<uint8_t>;
using U16Field = IntField<uint16_t>;
using S16Field = IntField<int16_t>;
using S32Field = IntField<int32_t>;

inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace qvn
