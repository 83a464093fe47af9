// The record conversions, byte by byte.
#include "convert/layouts.h"

#include <gtest/gtest.h>

#include "tests/convert/records.h"

namespace {

using qvntest::convert::AreaFields;
using qvntest::convert::BoardFields;
using qvntest::convert::Bytes;

// old_record must hold at least 95 bytes: the span is built from the bare pointer and never looks
// at the vector's length. The result is copied into Bytes so that a whole record can be compared
// with NewBoard.
Bytes ConvertBoard(const Bytes& old_record) {
  qvn::BoardRecordBytes r = qvn::ConvertBoardRecord(
      std::span<const uint8_t, qvn::kOldBoardRecordSize>(old_record.data(), 95));
  return Bytes(r.begin(), r.end());
}

// The same precondition as in ConvertBoard, here for 239 bytes.
Bytes ConvertArea(const Bytes& old_record) {
  qvn::AreaRecord r = qvn::ConvertAreaRecord(
      std::span<const uint8_t, qvn::kOldAreaRecordSize>(old_record.data(), 239));
  return Bytes(r.begin(), r.end());
}

// junk fills the unused room behind the old record's strings. NewBoard fills that room with zeros,
// so a match shows that the conversion cleared it.
struct BoardCase {
  const char* label;
  BoardFields fields;
  uint8_t junk;
};

TEST(ConvertBoardRecord, CarriesEveryFieldAndZeroesTheRest) {
  // In the first case the name copy is length 15 and "General discuss". The limit of -1 must come
  // through as the bytes FF FF at 75. The full-length strings leave no unused room, so junk has no
  // effect there.
  const BoardCase cases[] = {
      {"name of 23 characters: 15 of them at 167",
       {"General discussion area", "All topics", 1, 2, 0xABCD, 250, "GENERAL", 3, 4},
       0xFF},
      {"name of 10 characters: all of it at 167",
       {"Ten chars!", "", 0xFF, 0, 0, -1, "X", 0, 0xFF},
       0x20},
      {"name of exactly 15 characters",
       {"Fifteen chars!!", "t", 0, 0, 1, 1, "FIFTEENCHARS123", 0, 0},
       1},
      {"full-length strings",
       {std::string(35, 'N'), std::string(34, 'T'), 9, 9, 9, 9, std::string(15, 'F'), 9, 9},
       0x00},
      {"empty strings, no junk", {"", "", 0, 0, 0, 0, "", 0, 0}, 0x00},
      {"empty strings over junk", {"", "", 0, 0, 0, 0, "", 0, 0}, 0xEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ConvertBoard(qvntest::convert::OldBoard(c.fields, c.junk)),
              qvntest::convert::NewBoard(c.fields));
  }
}

// One string whose length byte is damaged; the board and the area test share it.
struct OverlongCase {
  const char* label;
  size_t at;           // offset of the string in both layouts
  size_t length_byte;  // above the field's maximum
  size_t max_len;
};

TEST(ConvertBoardRecord, CutsALengthAboveTheMaximum) {
  const OverlongCase cases[] = {
      {"name", 0, 60, 35}, {"second string", 36, 50, 34}, {"FileName", 77, 255, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes old_record(95);
    // Neighbouring filler letters differ, so text copied one byte off would not match. The other
    // length bytes are letters too and also above their maximums, but each case checks only its
    // own string.
    for (size_t i = 0; i < 95; ++i) old_record[i] = static_cast<uint8_t>('a' + i % 26);
    old_record[c.at] = static_cast<uint8_t>(c.length_byte);
    Bytes r = ConvertBoard(old_record);
    EXPECT_EQ(r[c.at], c.max_len);
    EXPECT_TRUE(std::equal(r.begin() + c.at + 1, r.begin() + c.at + 1 + c.max_len,
                           old_record.begin() + c.at + 1));
    // Only the name has a second copy. Its length must be 15 even though the byte at 0 said 60.
    if (c.at == 0) {
      EXPECT_EQ(r[167], 15);
      EXPECT_TRUE(std::equal(r.begin() + 168, r.begin() + 183, old_record.begin() + 1));
    }
  }
}

TEST(ConvertAreaRecord, CarriesEveryFieldDropsByte234AndZeroesTheRest) {
  const struct {
    const char* label;
    AreaFields fields;
    uint8_t junk;
  } cases[] = {
      {"typical area", {"C:\\FILES\\", "C:\\UP\\", "Utilities", "Files", 0x01, 2, 3, 0x1234}, 0xFF},
      {"byte 234 set to 255", {"", "", "", "", 0xFF, 0xFF, 0xFF, 0xFFFF}, 0x00},
      {"full-length strings",
       {std::string(80, 'p'), std::string(80, 'q'), std::string(35, 'r'), std::string(35, 's'), 7,
        8, 9, 10},
       0x33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes r = ConvertArea(qvntest::convert::OldArea(c.fields, c.junk));
    EXPECT_EQ(r, qvntest::convert::NewArea(c.fields));
    // Checked apart from NewArea, so that an error in that builder could not hide a byte carried
    // over.
    EXPECT_EQ(r[234], 0);
  }
}

TEST(ConvertAreaRecord, CutsALengthAboveTheMaximum) {
  // 36 in 35 is the closest case, one above the maximum; 255 is the largest value a length byte
  // can hold.
  const OverlongCase cases[] = {{"first path, 90 in 80", 0, 90, 80},
                                {"second path", 81, 200, 80},
                                {"first name", 162, 36, 35},
                                {"second name", 198, 255, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes old_record(239);
    for (size_t i = 0; i < 239; ++i) old_record[i] = static_cast<uint8_t>('A' + i % 26);
    old_record[c.at] = static_cast<uint8_t>(c.length_byte);
    Bytes r = ConvertArea(old_record);
    EXPECT_EQ(r[c.at], c.max_len);
    EXPECT_TRUE(std::equal(r.begin() + c.at + 1, r.begin() + c.at + 1 + c.max_len,
                           old_record.begin() + c.at + 1));
  }
}

TEST(HasBoardNameCopy, TellsAConvertedRecordFromOldBytes) {
  BoardFields board{"Sysop's corner for everyone", "x", 0, 0, 0, 50, "SYSOP", 0, 0};
  Bytes converted = qvntest::convert::NewBoard(board);
  // Old records read in 265-byte steps: offset 167 falls on the byte at 72 of
  // the second old record.
  Bytes old_bytes =
      qvntest::convert::Join({qvntest::convert::OldBoard(board), qvntest::convert::OldBoard(board),
                              qvntest::convert::OldBoard(board)});
  // Three old records make 285 bytes; the cut leaves one new-size record. The byte at 167 is b72
  // of the second board, 0 here, while a copy of this 27-character name would start with 15.
  old_bytes.resize(265);
  Bytes wrong_copy = converted;
  // The third character of the copy, as its length is at 167 and its text starts at 168. The name
  // itself stays whole.
  wrong_copy[170] ^= 1;
  Bytes overlong_name = converted;
  // One above the maximum of 35. The copy still holds the right 15 characters, so only the length
  // can make the answer false.
  overlong_name[0] = 36;
  // A record of zeros counts as converted: an empty name agrees with an empty copy.
  const struct {
    const char* label;
    Bytes record;
    bool expected;
  } cases[] = {
      {"converted record", converted, true},
      {"old-layout bytes", old_bytes, false},
      {"all zeros", Bytes(265, 0), true},
      {"copy differs", wrong_copy, false},
      {"name length above 35", overlong_name, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(qvn::HasBoardNameCopy(std::span<const uint8_t, 265>(c.record.data(), 265)),
              c.expected);
  }
}

}  // namespace
