#include "convert/layouts.h"

#include <string>

#include "common/bytes.h"

namespace qvn {
namespace {

// Copies the string of up to `max_len` characters at `at` by its length; the
// target's room behind the length stays 0.
void CopyString(std::span<const uint8_t> from, std::span<uint8_t> to, size_t at, size_t max_len) {
  PutPString(to, at, max_len, GetPString(from, at, max_len));
}

}  // namespace

AreaRecord ConvertAreaRecord(std::span<const uint8_t, kOldAreaRecordSize> old_record) {
  using namespace area_offsets;
  AreaRecord out{};
  CopyString(old_record, out, kPath1, 80);
  CopyString(old_record, out, kPath2, 80);
  CopyString(old_record, out, kName1, 35);
  CopyString(old_record, out, kName2, 35);
  // The byte at kDropped has no place in the new layout and stays 0.
  out[kByte1] = old_record[kByte1];
  out[kByte2] = old_record[kByte2];
  out[kWord] = old_record[kWord];
  out[kWord + 1] = old_record[kWord + 1];
  return out;
}

BoardRecord ConvertBoardRecord(std::span<const uint8_t, kOldBoardRecordSize> old_record) {
  using namespace board_offsets;
  BoardRecord out{};
  std::string name = GetPString(old_record, kName, 35);
  PutPString(out, kName, 35, name);
  PutPString(out, kNameCopy, 15, name);
  CopyString(old_record, out, kText, 34);
  out[kByte1] = old_record[kByte1];
  out[kByte2] = old_record[kByte2];
  Put16(out, kWord, Get16(old_record, kWord));
  Put16(out, kMessageLimit, Get16(old_record, kMessageLimit));
  CopyString(old_record, out, kFileName, 15);
  out[kByte3] = old_record[kByte3];
  out[kByte4] = old_record[kByte4];
  return out;
}

bool HasBoardNameCopy(std::span<const uint8_t, kBoardRecordSize> record) {
  using namespace board_offsets;
  size_t name_len = record[kName];
  if (name_len > 35) return false;
  size_t copy_len = name_len < 15 ? name_len : 15;
  if (record[kNameCopy] != copy_len) return false;
  for (size_t i = 1; i <= copy_len; ++i)
    if (record[kNameCopy + i] != record[kName + i]) return false;
  return true;
}

}  // namespace qvn
