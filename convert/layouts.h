// The record layouts that AreaConv and BoardConv convert between. Both kinds
// of file are plain sequences of fixed-size records without a header; the
// converters give no meaning to any field, they only move them.
//
// File-area directory record, old layout (AREADIR, AREADIR.n in AreaListPath):
//   OFFSET SIZE DESCRIPTION
//        0   81 string of up to 80 characters
//       81   81 string of up to 80 characters
//      162   36 string of up to 35 characters
//      198   36 string of up to 35 characters
//      234    1 byte, dropped by the conversion
//      235    1 byte
//      236    1 byte
//      237    2 16-bit integer
//
// File-area directory record, new layout (AREADIR, AREADIR.n in DataPath):
//   OFFSET SIZE DESCRIPTION
//        0  234 the four strings, at their old offsets
//      234    1 0
//      235    4 the two bytes and the integer, at their old offsets
//      239  160 fields new in this layout, 0 in a converted record
//
// Board directory record, old layout (BOARDDIR, BOARDDIR.n in BoardPath):
//   OFFSET SIZE DESCRIPTION
//        0   36 string of up to 35 characters (the board's name)
//       36   35 string of up to 34 characters
//       71    1 byte
//       72    1 byte
//       73    2 16-bit integer
//       75    2 MessageLimit, signed 16-bit
//       77   16 FileName, string of up to 15 characters
//       93    1 byte
//       94    1 byte
//
// Board directory record, new layout (BoardRecord, the same files):
//   OFFSET SIZE DESCRIPTION
//        0   95 the old record's fields, at their old offsets
//       95   72 0 in a converted record
//      167   16 string of up to 15 characters: the first 15 characters of
//               the string at 0
//      183   82 0 in a converted record
//
// Strings are copied by their length: the length byte (a length above the
// field's maximum is cut to it) and that many characters; the room behind the
// length is 0 in the new record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvn {

inline constexpr size_t kOldAreaRecordSize = 239;
inline constexpr size_t kAreaRecordSize = 399;
inline constexpr size_t kOldBoardRecordSize = 95;
inline constexpr size_t kBoardRecordSize = 265;

namespace area_offsets {
inline constexpr size_t kPath1 = 0, kPath2 = 81, kName1 = 162, kName2 = 198, kDropped = 234,
                        kByte1 = 235, kByte2 = 236, kWord = 237, kNewFields = 239;
}  // namespace area_offsets
static_assert(area_offsets::kPath2 == area_offsets::kPath1 + 81);
static_assert(area_offsets::kName1 == area_offsets::kPath2 + 81);
static_assert(area_offsets::kName2 == area_offsets::kName1 + 36);
static_assert(area_offsets::kDropped == area_offsets::kName2 + 36);
static_assert(area_offsets::kWord + 2 == kOldAreaRecordSize);
static_assert(area_offsets::kNewFields + 160 == kAreaRecordSize);

namespace board_offsets {
inline constexpr size_t kName = 0, kText = 36, kByte1 = 71, kByte2 = 72, kWord = 73,
                        kMessageLimit = 75, kFileName = 77, kByte3 = 93, kByte4 = 94,
                        kNameCopy = 167, kAfterNameCopy = 183;
}  // namespace board_offsets
static_assert(board_offsets::kText == board_offsets::kName + 36);
static_assert(board_offsets::kByte1 == board_offsets::kText + 35);
static_assert(board_offsets::kFileName == board_offsets::kMessageLimit + 2);
static_assert(board_offsets::kByte3 == board_offsets::kFileName + 16);
static_assert(board_offsets::kByte4 + 1 == kOldBoardRecordSize);
static_assert(board_offsets::kAfterNameCopy == board_offsets::kNameCopy + 16);
static_assert(board_offsets::kAfterNameCopy + 82 == kBoardRecordSize);

using OldAreaRecord = std::array<uint8_t, kOldAreaRecordSize>;
using AreaRecord = std::array<uint8_t, kAreaRecordSize>;
using OldBoardRecord = std::array<uint8_t, kOldBoardRecordSize>;
using BoardRecord = std::array<uint8_t, kBoardRecordSize>;

AreaRecord ConvertAreaRecord(std::span<const uint8_t, kOldAreaRecordSize> old_record);
BoardRecord ConvertBoardRecord(std::span<const uint8_t, kOldBoardRecordSize> old_record);

// True when `record` has the mark every converted board record carries: the
// string at 167 is the first 15 characters of the string at 0. An old-layout
// file read in 265-byte steps does not show it (except where it is all zeros).
bool HasBoardNameCopy(std::span<const uint8_t, kBoardRecordSize> record);

}  // namespace qvn
