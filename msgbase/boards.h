// The board directories and the message header files.
//
// Each conference has one board directory of BoardRecord entries
// (common/boardrecord.h).
//
// Each board has one header file, a plain sequence of MessageHeader records
// in posting order (no file header; headers = size / 340; a partial record
// at the end is not a header):
//   OFFSET SIZE DESCRIPTION
//        0   31 From, string of up to 30
//       31   31 To, string of up to 30
//       62   31 Subject, string of up to 30
//       93   31 UserNote, string of up to 30 (the "USERNOTE:" control line)
//      124    4 Written, signed 32-bit packed DOS date and time
//      128   81 OriginBoard, string of up to 80
//      209   81 OriginDetail, string of up to 80
//      290    3 board-program bytes
//      293    2 TextStart, signed 16-bit: first block of the text; negative: no text
//      295    2 board-program word
//      297    2 Number, unsigned 16-bit: message number shown by the board
//      299    1 board-program byte
//      300    1 FromNetwork: nonzero when the message came in from FidoNet
//      301    6 board-program bytes
//      307   31 SenderName, string of up to 30: second copy of the sender
//      338    2 board-program word
//
// Conference 1 uses the plain names (BoardDir, NAME.BUL); conference n
// appends n (BoardDir.12, NAME.BU12). Names match without regard to case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/boardrecord.h"
#include "common/bytes.h"
#include "common/config.h"
#include "msgbase/textstore.h"
#include "platform/dosfile.h"
#include "platform/result.h"

namespace qvn {

inline constexpr size_t kMessageHeaderSize = 340;
// The most headers a board's file can hold: its count is 16 bits, and so is
// a header's message number.
inline constexpr int64_t kMaxHeaderRecords = 65535;

namespace header_fields {
inline constexpr PStringField<30> kFrom{0};
inline constexpr PStringField<30> kTo{31};
inline constexpr PStringField<30> kSubject{62};
inline constexpr PStringField<30> kUserNote{93};
inline constexpr S32Field kWritten{124};
inline constexpr PStringField<80> kOriginBoard{128};
inline constexpr PStringField<80> kOriginDetail{209};
// The board program's own fields: it writes them, and nothing more is known
// of what they hold. Toss sets them in every header it imports.
inline constexpr ByteField kBoardProgramByte290{290};
inline constexpr ByteField kBoardProgramByte291{291};
inline constexpr ByteField kBoardProgramByte292{292};
inline constexpr S16Field kTextStart{293};
inline constexpr U16Field kBoardProgramWord295{295};
inline constexpr U16Field kNumber{297};
inline constexpr ByteField kBoardProgramByte299{299};
inline constexpr ByteField kFromNetwork{300};
inline constexpr PStringField<30> kSenderName{307};
}  // namespace header_fields
static_assert(header_fields::kTo.at == header_fields::kFrom.End());
static_assert(header_fields::kSubject.at == header_fields::kTo.End());
static_assert(header_fields::kUserNote.at == header_fields::kSubject.End());
static_assert(header_fields::kWritten.at == header_fields::kUserNote.End());
static_assert(header_fields::kOriginBoard.at == header_fields::kWritten.End());
static_assert(header_fields::kOriginDetail.at == header_fields::kOriginBoard.End());
static_assert(header_fields::kBoardProgramByte290.at == header_fields::kOriginDetail.End());
static_assert(header_fields::kTextStart.at == header_fields::kBoardProgramByte292.End());
static_assert(header_fields::kNumber.at == header_fields::kBoardProgramWord295.End());
static_assert(header_fields::kFromNetwork.at == header_fields::kBoardProgramByte299.End());
static_assert(header_fields::kSenderName.End() + 2 == kMessageHeaderSize);

// One header record. `Bytes` is the record as read (all zero for a new one);
// the board program's fields live there untouched, and encoding writes the
// named fields over it.
struct MessageHeader {
  std::array<uint8_t, kMessageHeaderSize> Bytes{};
  std::string From, To, Subject, UserNote;
  int32_t Written = 0;
  std::string OriginBoard, OriginDetail;
  int16_t TextStart = -1;
  uint16_t Number = 0;
  uint8_t FromNetwork = 0;
  std::string SenderName;
};

// A new header as the board's programs write one: all zero but for the board
// program's own fields, at the values every header Toss imports carries
// (byte 290 is 1 and the word at 295 is 10; bytes 291, 292 and 299 are 0).
// The caller sets the named fields.
MessageHeader NewMessageHeader();

// Decodes a record; a shorter span is taken as padded with zeros.
MessageHeader DecodeMessageHeader(std::span<const uint8_t> record);
// The named fields written over h.Bytes. A string field whose text is what
// the bytes already hold is left exactly as it is; a changed one is stored
// with the room behind its text zeroed.
std::array<uint8_t, kMessageHeaderSize> EncodeMessageHeader(const MessageHeader& h);

// board_path + "BoardDir" for conference 1, else + "BoardDir." + conference.
std::string BoardDirFileName(const std::string& board_path, int conference);
// board_path + name + ".BUL" for conference 1, else + ".BU" + conference.
std::string HeaderFileName(const std::string& board_path, const std::string& name, int conference);

// One open header file; records are numbered from 1. A failed call gives
// back the DOS error number and a reason that names the file.
class HeaderFile {
 public:
  // Opens an existing header file for reading and writing; never creates
  // one. An error when it cannot be opened (a read-only file counts as
  // missing); the failure is not left pending.
  [[nodiscard]] dos::Result<void> Open(std::string_view path);
  void Close();
  bool IsOpen() const;
  // Flushes the records written so far to the disk.
  [[nodiscard]] dos::Result<void> Sync();
  // Whole records in the file.
  int32_t Count() const;
  // Record k (1 to Count()); an error when there is no such record (100,
  // read past end) or the read fails.
  [[nodiscard]] dos::Result<MessageHeader> Read(int32_t k);
  // The number of a message that follows record k (0 to Count()): one above
  // record k's own; 1 after no record, or when record k cannot be read.
  uint16_t NumberAfter(int32_t k);
  // Overwrites record k; k = Count() + 1 appends. An error for any other k
  // (100) or when the write fails.
  [[nodiscard]] dos::Result<void> Write(int32_t k, const MessageHeader& h);
  // Appends whole records (a multiple of 340 bytes) in one write, after the
  // file has been lengthened to its new size: a power cut before the write
  // is on the disk leaves whole records of zeros or of part of the new
  // bytes, never a part of a record at the end. An error when it fails (the
  // file is cut back to its old records then).
  [[nodiscard]] dos::Result<void> AppendRecords(std::span<const uint8_t> records);
  // Cuts the file after record `count` (below Count(); Count() itself
  // leaves the file as it is, anything else is an error).
  [[nodiscard]] dos::Result<void> CutAfter(int32_t count);
  // Sequential reading from record 1: the next record; at the end an error
  // (100, read past end).
  [[nodiscard]] dos::Result<MessageHeader> ReadNext();
  // The number of the record just read by ReadNext (0 before the first).
  int32_t Position() const { return position_; }
  // True when no record follows the one just read.
  bool AtEnd() const;
  // Removes records first .. first + count - 1 (the range is cut at the last
  // record) and then frees their text chains in `store`. The later records
  // move down in their order; the file is replaced as a whole (a temporary
  // beside it takes its place), so a kill leaves the old headers or the new
  // ones, and at worst the removed texts' blocks unfreed. Nothing happens
  // when first is not a record or count is below 1. An error (the file cannot
  // be read or replaced, as on a full disk) leaves the file and the store as
  // they were.
  [[nodiscard]] dos::Result<void> DeleteHeaders(int32_t first, int32_t count, TextStore& store);
  // Removes records first .. first + count - 1 as DeleteHeaders does, the
  // file replaced as a whole, but frees no text: for records that are no
  // message (what an interrupted append left).
  [[nodiscard]] dos::Result<void> RemoveRecords(int32_t first, int32_t count);

 private:
  static int64_t Offset(int32_t k);
  // The error of the file step that just failed: "<path>: <what> (<DOS
  // error>; <Linux path>)".
  dos::Error Failure(const char* what) const;
  // Record k is not there: 100, read past end.
  dos::Error NoRecord(int32_t k) const;
  // Puts the file without records first .. last (both records) in place of
  // it; an error names the file and ends with `outcome`.
  dos::Result<void> ReplaceWithout(int32_t first, int32_t last, const char* outcome);
  dos::File file_;
  std::string path_;
  int32_t position_ = 0;
  int64_t size_ = 0;  // the file's size, kept in step with our writes
};

// Cuts one open header file back below `limit` the way TrimBoards cuts each
// board: c >= limit headers lose headers 2 .. c - limit + 2, with their
// texts (a limit of 1 or less keeps the first header alone). Gives the number
// of headers removed; an error leaves the file and the store as they were.
[[nodiscard]] dos::Result<int32_t> TrimBoard(HeaderFile& headers, int16_t limit, TextStore& store);

// Cuts every board of every conference back below its MessageLimit: a board
// holding c >= MessageLimit headers loses headers 2 .. c - MessageLimit + 2,
// with their texts. Uses BoardPath and ConferenceCount of `config`; `store`
// must be open. Every board that can be trimmed is; the error names
// those that could not be (their files and texts stay as they were).
[[nodiscard]] dos::Result<void> TrimBoards(const SystemConfig& config, TextStore& store);

}  // namespace qvn
