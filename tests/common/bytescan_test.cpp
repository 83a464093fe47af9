#include "common/bytescan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace qvn {
namespace {

ByteSet SetOf(std::initializer_list<uint8_t> members) {
  ByteSet set{};
  for (uint8_t b : members) set[b] = 1;
  return set;
}

size_t Find(TopBit top, std::span<const uint8_t> bytes, const ByteSet& set, uint8_t bound) {
  return top == TopBit::kCleared ? FindInSet<TopBit::kCleared>(bytes, set, bound)
                                 : FindInSet<TopBit::kCounts>(bytes, set, bound);
}

// Every length up to two words and one byte, the member at every position
// (or nowhere), among bytes on either side of the bound that are not
// members, at an odd address too: the first member is found, nothing else.
TEST(FindInSet, FindsTheFirstMemberAmongBytesOnEitherSideOfTheBound) {
  struct Case {
    const char* what;
    TopBit top;
    std::initializer_list<uint8_t> members;
    std::initializer_list<uint8_t> others;  // not members
  };
  const Case cases[] = {
      {"line controls",
       TopBit::kCounts,
       {0x00, 0x0A, 0x0D},
       {'a', 0x0E, 0x0C, 0x09, 0x8D, 0xFF, 0x80}},
      {"with the soft return",
       TopBit::kCleared,
       {0x00, 0x0A, 0x0D, 0x8D},
       {'a', 0x0E, 0x8E, 0x0C, 0x8C, 0x8A, 0x7F, 0xFF}},
  };
  constexpr uint8_t kBound = 0x0E;
  for (const Case& c : cases) {
    const ByteSet set = SetOf(c.members);
    ASSERT_TRUE(SetLiesBelow(set, kBound, c.top)) << c.what;
    for (uint8_t member : c.members) {
      // Two bytes that are not members, in turn (a borrow out of one byte
      // marks the next one falsely).
      for (uint8_t first : c.others) {
        for (uint8_t second : c.others) {
          for (size_t offset : {0, 1}) {
            for (size_t length = 0; length <= 17; ++length) {
              for (size_t at = 0; at <= length; ++at) {
                std::vector<uint8_t> buffer(offset + length);
                for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = k % 2 == 0 ? first : second;
                std::span<const uint8_t> bytes(buffer.data() + offset, length);
                // A second member at the end: the first one counts.
                if (at < length) buffer[offset + at] = buffer[offset + length - 1] = member;
                EXPECT_EQ(Find(c.top, bytes, set, kBound), at)
                    << c.what << ": member " << int{member} << " among " << int{first} << " and "
                    << int{second} << ", length " << length << ", offset " << offset;
              }
            }
          }
        }
      }
    }
  }
}

TEST(FindInSet, ASetKeepsToItsBoundAsTheTopBitIsRead) {
  struct Case {
    std::initializer_list<uint8_t> members;
    unsigned bound;
    TopBit top;
    bool lies_below;
  };
  const Case cases[] = {
      {{0x00, 0x0A, 0x0D}, 0x0E, TopBit::kCounts, true},
      {{0x00, 0x0A, 0x0D}, 0x0D, TopBit::kCounts, false},  // CR is the bound
      {{0x0D, 0x8D}, 0x0E, TopBit::kCounts, false},
      {{0x0D, 0x8D}, 0x0E, TopBit::kCleared, true},
      {{0x7E}, 127, TopBit::kCounts, true},
      {{0x00}, 0, TopBit::kCounts, false},    // no bound
      {{0x00}, 128, TopBit::kCounts, false},  // beyond what a word test can hold
      {{}, 1, TopBit::kCounts, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SetLiesBelow(SetOf(c.members), c.bound, c.top), c.lies_below)
        << "bound " << c.bound << ", top bit "
        << (c.top == TopBit::kCleared ? "cleared" : "counts");
}

}  // namespace
}  // namespace qvn
