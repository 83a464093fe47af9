/*
 * Rebuilds one directory record at a time in its new layout. Each conversion starts from a zeroed
 * array and puts fields back at their old offsets, so whatever is not copied reads as 0. Nothing
 * here opens a file or keeps state between calls. HasBoardNameCopy looks for the second copy of
 * the name that ConvertBoardRecord writes, which is how the two board layouts can be told apart.
 */
#include "convert/layouts.h"

#include <string>

#include "common/bytes.h"

namespace qvn {
namespace {

// Copies a string field by its length; the target's room behind the length
// stays 0.
template <size_t N>
void CopyString(std::span<const uint8_t> from, std::span<uint8_t> to, PStringField<N> field) {
  field.Put(to, field.Get(from));
}

}  // namespace

AreaRecord ConvertAreaRecord(std::span<const uint8_t, kOldAreaRecordSize> old_record) {
  using namespace area_fields;
  AreaRecord out{};
  CopyString(old_record, out, kPath1);
  CopyString(old_record, out, kPath2);
  CopyString(old_record, out, kName1);
  CopyString(old_record, out, kName2);
  // The byte at kDropped has no place in the new layout and stays 0.
  kBoardProgramByte235.Put(out, kBoardProgramByte235.Get(old_record));
  kBoardProgramByte236.Put(out, kBoardProgramByte236.Get(old_record));
  kBoardProgramWord237.Put(out, kBoardProgramWord237.Get(old_record));
  return out;
}

BoardRecordBytes ConvertBoardRecord(std::span<const uint8_t, kOldBoardRecordSize> old_record) {
  using namespace board_fields;
  BoardRecordBytes out{};
  std::string name = kName.Get(old_record);
  kName.Put(out, name);
  kNameCopy.Put(out, name);
  CopyString(old_record, out, kBoardProgramText36);
  kBoardProgramByte71.Put(out, kBoardProgramByte71.Get(old_record));
  kBoardProgramByte72.Put(out, kBoardProgramByte72.Get(old_record));
  kBoardProgramWord73.Put(out, kBoardProgramWord73.Get(old_record));
  kMessageLimit.Put(out, kMessageLimit.Get(old_record));
  CopyString(old_record, out, kFileName);
  kBoardProgramByte93.Put(out, kBoardProgramByte93.Get(old_record));
  kBoardProgramByte94.Put(out, kBoardProgramByte94.Get(old_record));
  return out;
}

bool HasBoardNameCopy(std::span<const uint8_t, kBoardRecordSize> record) {
  using namespace board_fields;
  size_t name_len = record[kName.at];
  if (name_len > kName.kMaxLength) return false;
  // A 20-character name needs a copy of length 15, a 9-character name one of length 9. An all-zero
  // record gives 0 and passes without comparing a character.
  size_t copy_len = std::min(name_len, kNameCopy.kMaxLength);
  if (record[kNameCopy.at] != copy_len) return false;
  // Starts at 1 because offset 0 of both strings is the length byte.
  for (size_t i = 1; i <= copy_len; ++i)
    if (record[kNameCopy.at + i] != record[kName.at + i]) return false;
  return true;
}

}  // namespace qvn
