/*
 * Packs one screen's name and code into a fixed-size record and unpacks it again, both ways using
 * the same offsets.
 */
#include "menukiln/menulibrary.h"

#include "common/bytes.h"

namespace qvn {

MenuRecordBytes EncodeMenuRecord(std::string_view screen_name, std::string_view code) {
  MenuRecordBytes record{};
  PutPString(record, kScreenNameOffset, kScreenNameMax, screen_name);
  // Longer code is cut without an error, so callers must check the size beforehand.
  size_t length = code.size() < kMaxCodeLength ? code.size() : kMaxCodeLength;
  Put16(record, kCodeLengthOffset, static_cast<uint16_t>(length));
  for (size_t i = 0; i < length; ++i) record[kCodeOffset + i] = static_cast<uint8_t>(code[i]);
  return record;
}

MenuRecord DecodeMenuRecord(std::span<const uint8_t> bytes, bool* length_ok) {
  MenuRecord record;
  record.screen_name = GetPString(bytes, kScreenNameOffset, kScreenNameMax);
  size_t length = Get16(bytes, kCodeLengthOffset);
  if (length_ok != nullptr) *length_ok = length <= kMaxCodeLength;
  // length_ok is set before this clamp, so the caller learns of an oversized length while the copy
  // stays within the code area.
  if (length > kMaxCodeLength) length = kMaxCodeLength;
  record.code.assign(reinterpret_cast<const char*>(bytes.data() + kCodeOffset), length);
  return record;
}

}  // namespace qvn
