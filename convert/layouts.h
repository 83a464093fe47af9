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
// Board directory record, old layout (BOARDDIR, BOARDDIR.n in BoardPath): the
// first 95 bytes of the current BoardRecord (common/boardrecord.h), whose
// fields it shares. The current record keeps every old field at its offset,
// zeros the rest, and copies the first 15 characters of the name to
// NameCopy.
//
// Strings are copied by their length: the length byte (a length above the
// field's maximum is cut to it) and that many characters; the room behind the
// length is 0 in the new record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/boardrecord.h"
#include "common/bytes.h"

namespace qvn {

inline constexpr size_t kOldAreaRecordSize = 239;
inline constexpr size_t kAreaRecordSize = 399;

namespace area_fields {
inline constexpr PStringField<80> kPath1{0};
inline constexpr PStringField<80> kPath2{81};
inline constexpr PStringField<35> kName1{162};
inline constexpr PStringField<35> kName2{198};
inline constexpr ByteField kDropped{234};
// The board program's fields behind the strings, named by their offsets.
inline constexpr ByteField kBoardProgramByte235{235};
inline constexpr ByteField kBoardProgramByte236{236};
inline constexpr U16Field kBoardProgramWord237{237};
inline constexpr size_t kNewFields = 239;
}  // namespace area_fields
static_assert(area_fields::kPath2.at == area_fields::kPath1.End());
static_assert(area_fields::kName1.at == area_fields::kPath2.End());
static_assert(area_fields::kName2.at == area_fields::kName1.End());
static_assert(area_fields::kDropped.at == area_fields::kName2.End());
static_assert(area_fields::kBoardProgramWord237.End() == kOldAreaRecordSize);
static_assert(area_fields::kNewFields + 160 == kAreaRecordSize);

using OldAreaRecord = std::array<uint8_t, kOldAreaRecordSize>;
using AreaRecord = std::array<uint8_t, kAreaRecordSize>;
using OldBoardRecord = std::array<uint8_t, kOldBoardRecordSize>;

AreaRecord ConvertAreaRecord(std::span<const uint8_t, kOldAreaRecordSize> old_record);
BoardRecordBytes ConvertBoardRecord(std::span<const uint8_t, kOldBoardRecordSize> old_record);

// True when `record` has the mark every converted board record carries: the
// string at 167 is the first 15 characters of the string at 0. An old-layout
// file read in 265-byte steps does not show it (except where it is all zeros).
bool HasBoardNameCopy(std::span<const uint8_t, kBoardRecordSize> record);

}  // namespace qvn
