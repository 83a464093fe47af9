/*
 * Turns a directory record's bytes into named fields and back over those bytes.
 */
#include "common/boardrecord.h"

#include <algorithm>

namespace qvn {

BoardRecord DecodeBoardRecord(std::span<const uint8_t> record) {
  BoardRecord r;
  // A 95-byte span fills bytes 0 to 94 and leaves the other 170 zero.
  std::copy_n(record.begin(), std::min(record.size(), kBoardRecordSize), r.Bytes.begin());
  r.MessageLimit = board_fields::kMessageLimit.Get(r.Bytes);
  r.FileName = board_fields::kFileName.Get(r.Bytes);
  return r;
}

BoardRecordBytes EncodeBoardRecord(const BoardRecord& r) {
  BoardRecordBytes out = r.Bytes;
  board_fields::kMessageLimit.Put(out, r.MessageLimit);
  board_fields::kFileName.PutIfChanged(out, r.FileName);
  return out;
}

}  // namespace qvn
