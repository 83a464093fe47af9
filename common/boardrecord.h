// The board directory record: each conference has one board directory file
// (BoardDir, BoardDir.n in BoardPath), a plain sequence of BoardRecord entries
// (no file header; boards = size / 265). QvnMail reads MessageLimit and
// FileName; BoardConv writes the whole record from the previous layout, whose
// 95 bytes are the first 95 of this one.
//
//   OFFSET SIZE DESCRIPTION
//        0   36 Name, string of up to 35 (the board's name)
//       36   35 board-program field, string of up to 34
//       71    1 board-program field, byte
//       72    1 board-program field, byte
//       73    2 board-program field, 16-bit integer
//       75    2 MessageLimit, signed 16-bit: size limit of the board, in headers
//       77   16 FileName, string of up to 15: header file name without extension
//       93    1 board-program field, byte
//       94    1 board-program field, byte
//       95   72 board-program fields (zeros in a converted record)
//      167   16 NameCopy, string of up to 15: the first 15 characters of Name
//      183   82 board-program fields (zeros in a converted record)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"

namespace qvn {

inline constexpr size_t kBoardRecordSize = 265;
// The previous layout's record: the first 95 bytes of today's.
inline constexpr size_t kOldBoardRecordSize = 95;

namespace board_fields {
inline constexpr PStringField<35> kName{0};
// The board program's fields in the first 95 bytes, named by their offsets:
// only BoardConv touches them, carrying each from the previous layout.
inline constexpr PStringField<34> kBoardProgramText36{36};
inline constexpr ByteField kBoardProgramByte71{71};
inline constexpr ByteField kBoardProgramByte72{72};
inline constexpr U16Field kBoardProgramWord73{73};
inline constexpr S16Field kMessageLimit{75};
inline constexpr PStringField<15> kFileName{77};
inline constexpr ByteField kBoardProgramByte93{93};
inline constexpr ByteField kBoardProgramByte94{94};
inline constexpr PStringField<15> kNameCopy{167};
inline constexpr size_t kAfterNameCopy = 183;
}  // namespace board_fields
static_assert(board_fields::kBoardProgramText36.at == board_fields::kName.End());
static_assert(board_fields::kBoardProgramByte71.at == board_fields::kBoardProgramText36.End());
static_assert(board_fields::kMessageLimit.at == board_fields::kBoardProgramWord73.End());
static_assert(board_fields::kFileName.at == board_fields::kMessageLimit.End());
static_assert(board_fields::kBoardProgramByte93.at == board_fields::kFileName.End());
static_assert(board_fields::kBoardProgramByte94.End() == kOldBoardRecordSize);
static_assert(board_fields::kAfterNameCopy == board_fields::kNameCopy.End());
static_assert(board_fields::kAfterNameCopy + 82 == kBoardRecordSize);

using BoardRecordBytes = std::array<uint8_t, kBoardRecordSize>;

// One board record. `Bytes` is the record as read (all zero for a new one);
// the board program's fields live there untouched, and encoding writes the
// named fields over it.
struct BoardRecord {
  BoardRecordBytes Bytes{};
  int16_t MessageLimit = 0;
  std::string FileName;
};

// Decodes a record; a shorter span is taken as padded with zeros.
BoardRecord DecodeBoardRecord(std::span<const uint8_t> record);
// The named fields written over r.Bytes. A string field whose text is what
// the bytes already hold is left exactly as it is; a changed one is stored
// with the room behind its text zeroed.
BoardRecordBytes EncodeBoardRecord(const BoardRecord& r);

}  // namespace qvn
