// The search for the first byte of a set in a span of text, eight bytes at a
// time: the line builders' scans for line ends and other special bytes.
//
// A set is a table of the 256 byte values (nonzero for a member) and a bound
// that every member lies below: a word of eight bytes none of which is below
// the bound holds no member and is passed over with a few instructions, and
// only a word that holds such a byte is looked at byte by byte in the table.
// Text rarely holds a byte below 0x0E, so most words are passed over at once.
// A set with members of 0x80 and above (0x8D, the soft return) is bounded by
// the members' low seven bits instead (TopBit::kCleared); SetLiesBelow
// states at compile time that a table keeps to its bound.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qvn {

using ByteSet = std::array<uint8_t, 256>;  // nonzero: a member

// How a byte is held against the bound.
enum class TopBit : uint8_t {
  kCounts,   // the byte itself lies below the bound
  kCleared,  // the byte with its top bit cleared does (0x8D and 0x0D alike)
};

// Whether every member of `set` lies below `bound` (1 .. 127), as `top`
// reads the bytes: what FindInSet relies on.
constexpr bool SetLiesBelow(const ByteSet& set, unsigned bound, TopBit top) {
  if (bound < 1 || bound > 127) return false;
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned held = top == TopBit::kCleared ? (b & 0x7F) : b;
    if (set[b] != 0 && held >= bound) return false;
  }
  return true;
}

// The index in `bytes` of the first member of `set`, or bytes.size() when
// there is none. Every member must lie below `bound` (1 .. 127) as `top`
// reads the bytes (SetLiesBelow).
//
// In (x - n * 0x0101..) & ~x & 0x8080.., n <= 127, every byte of x below n
// has its top bit set: it is below zero after the subtraction, with or
// without a borrow from the byte before it. A byte of n or more is marked
// only where such a borrow reached it, and a borrow starts at a byte below
// n. So the marks are zero exactly when no byte is below n; on a
// little-endian machine they are taken lowest first, which is the bytes'
// order in memory, and elsewhere the word is looked at byte by byte. With
// the top bits of x cleared first, ~x keeps every top bit and drops out.
template <TopBit top>
inline size_t FindInSet(std::span<const uint8_t> bytes, const ByteSet& set, uint8_t bound) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  const uint64_t bounds = kOnes * bound;
  auto below = [bounds](const uint8_t* at) -> uint64_t {
    uint64_t x;
    std::memcpy(&x, at, sizeof x);
    if constexpr (top == TopBit::kCleared)
      return ((x & ~kTops) - bounds) & kTops;
    else
      return (x - bounds) & ~x & kTops;
  };
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const uint8_t* p = begin;
  // Two words at a time while neither holds a byte below the bound ...
  for (; end - p >= 16; p += 16)
    if ((below(p) | below(p + 8)) != 0) break;
  // ... then one at a time, each byte below the bound looked up.
  for (; end - p >= 8; p += 8) {
    uint64_t marks = below(p);
    if constexpr (std::endian::native == std::endian::little) {
      for (; marks != 0; marks &= marks - 1) {
        const uint8_t* const at = p + std::countr_zero(marks) / 8;
        if (set[*at] != 0) return static_cast<size_t>(at - begin);
      }
    } else if (marks != 0) {
      for (const uint8_t* at = p; at != p + 8; ++at)
        if (set[*at] != 0) return static_cast<size_t>(at - begin);
    }
  }
  for (; p != end; ++p)
    if (set[*p] != 0) return static_cast<size_t>(p - begin);
  return bytes.size();
}

}  // namespace qvn
