/*
 * Converts between a screen's name and code and its fixed-size menu record, with the field
 * positions taken from menu_fields in both directions.
 */
#include "menulib/menulibrary.h"

#include "common/bytes.h"

namespace qvn {

MenuRecordBytes EncodeMenuRecord(std::string_view screen_name, std::string_view code) {
  // Starts zeroed, so the bytes after a short screen's code stay 0.
  MenuRecordBytes record{};
  menu_fields::kScreenName.Put(record, screen_name);
  size_t length = code.size() < kMaxCodeLength ? code.size() : kMaxCodeLength;
  menu_fields::kCodeLength.Put(record, static_cast<uint16_t>(length));
  for (size_t i = 0; i < length; ++i)
    record[menu_fields::kCode + i] = static_cast<uint8_t>(code[i]);
  return record;
}

// Bytes must cover a whole record. An oversized stored length is reported through length_ok, if
// given, and then clamped to kMaxCodeLength.
MenuRecord DecodeMenuRecord(std::span<const uint8_t> bytes, bool* length_ok) {
  MenuRecord record;
  record.screen_name = menu_fields::kScreenName.Get(bytes);
  size_t length = menu_fields::kCodeLength.Get(bytes);
  if (length_ok != nullptr) *length_ok = length <= kMaxCodeLength;
  if (length > kMaxCodeLength) length = kMaxCodeLength;
  record.code.assign(reinterpret_cast<const char*>(bytes.data() + menu_fields::kCode), length);
  return record;
}

}  // namespace qvn
