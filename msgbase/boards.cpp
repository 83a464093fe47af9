#include "msgbase/boards.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/config.h"
#include "common/errlog.h"
#include "common/util.h"
#include "platform/testhooks.h"
#include "platform/wholefile.h"

namespace qvn {

namespace {

constexpr int64_t kHeaderSize = static_cast<int64_t>(kMessageHeaderSize);
// Records read and written at a time when a board is trimmed (64 KB).
constexpr int32_t kTrimChunkRecords = 192;

// Trims every board of one conference; false when the conference has no
// board directory (or it cannot be opened, which on DOS is the same).
bool TrimBoardDirectory(const std::string& board_path, int conference, TextStore& store,
                        std::vector<dos::Error>& failures) {
  dos::File dir;
  if (!dir.Open(BoardDirFileName(board_path, conference), dos::OpenMode::ReadWrite)) {
    return false;
  }
  std::array<uint8_t, kBoardRecordSize> raw;
  // Only whole records count; a partial one at the end is not a board.
  int64_t boards = dir.Size() / static_cast<int64_t>(kBoardRecordSize);
  for (int64_t i = 0; i < boards && dir.ReadExact(raw); ++i) {
    BoardRecord board = DecodeBoardRecord(raw);
    HeaderFile headers;
    // A header file that is missing or cannot be opened holds no headers.
    if (!headers.Open(HeaderFileName(board_path, board.FileName, conference)).ok()) continue;
    int64_t c = headers.Count();
    // More headers than a board can count is no board the trim may cut
    // down: it was damaged or planted, and the sysop is told.
    if (c > kMaxHeaderRecords) {
      failures.push_back(dos::Error::FromCode(
          dos::kAccessDenied, HeaderFileName(board_path, board.FileName, conference) + " holds " +
                                  std::to_string(c) + " headers, more than the " +
                                  std::to_string(kMaxHeaderRecords) +
                                  " a board can hold; not trimmed"));
      headers.Close();
      continue;
    }
    auto trimmed = TrimBoard(headers, board.MessageLimit, store);
    if (!trimmed.ok()) failures.push_back(trimmed.release_error());
    headers.Close();
  }
  CloseAndClear(dir);
  return true;
}

}  // namespace

MessageHeader NewMessageHeader() {
  using namespace header_fields;
  MessageHeader h;
  kBoardProgramByte290.Put(h.Bytes, 1);
  kBoardProgramByte291.Put(h.Bytes, 0);
  kBoardProgramByte292.Put(h.Bytes, 0);
  kBoardProgramWord295.Put(h.Bytes, 10);
  kBoardProgramByte299.Put(h.Bytes, 0);
  return h;
}

MessageHeader DecodeMessageHeader(std::span<const uint8_t> record) {
  using namespace header_fields;
  MessageHeader h;
  std::copy_n(record.begin(), std::min(record.size(), kMessageHeaderSize), h.Bytes.begin());
  std::span<const uint8_t> b = h.Bytes;
  h.From = kFrom.Get(b);
  h.To = kTo.Get(b);
  h.Subject = kSubject.Get(b);
  h.UserNote = kUserNote.Get(b);
  h.Written = kWritten.Get(b);
  h.OriginBoard = kOriginBoard.Get(b);
  h.OriginDetail = kOriginDetail.Get(b);
  h.TextStart = kTextStart.Get(b);
  h.Number = kNumber.Get(b);
  h.FromNetwork = kFromNetwork.Get(b);
  h.SenderName = kSenderName.Get(b);
  return h;
}

std::array<uint8_t, kMessageHeaderSize> EncodeMessageHeader(const MessageHeader& h) {
  using namespace header_fields;
  std::array<uint8_t, kMessageHeaderSize> out = h.Bytes;
  std::span<uint8_t> b = out;
  kFrom.PutIfChanged(b, h.From);
  kTo.PutIfChanged(b, h.To);
  kSubject.PutIfChanged(b, h.Subject);
  kUserNote.PutIfChanged(b, h.UserNote);
  kWritten.Put(b, h.Written);
  kOriginBoard.PutIfChanged(b, h.OriginBoard);
  kOriginDetail.PutIfChanged(b, h.OriginDetail);
  kTextStart.Put(b, h.TextStart);
  kNumber.Put(b, h.Number);
  kFromNetwork.Put(b, h.FromNetwork);
  kSenderName.PutIfChanged(b, h.SenderName);
  return out;
}

std::string BoardDirFileName(const std::string& board_path, int conference) {
  return board_path + (conference == 1 ? "BoardDir" : "BoardDir." + std::to_string(conference));
}

std::string HeaderFileName(const std::string& board_path, const std::string& name, int conference) {
  return board_path + name + (conference == 1 ? ".BUL" : ".BU" + std::to_string(conference));
}

dos::Result<void> HeaderFile::Open(std::string_view path) {
  Close();
  if (!file_.Open(path, dos::OpenMode::ReadWrite)) return dos::FailureOf("cannot be opened", path);
  path_ = path;
  size_ = file_.Size();
  return {};
}

void HeaderFile::Close() {
  CloseAndClear(file_);
  path_.clear();
  position_ = 0;
  size_ = 0;
}

dos::Result<void> HeaderFile::Sync() {
  if (!file_.Sync()) return Failure("cannot be flushed");
  return {};
}

bool HeaderFile::IsOpen() const { return file_.IsOpen(); }

int32_t HeaderFile::Count() const {
  return static_cast<int32_t>(std::min<int64_t>(size_ / kHeaderSize, INT32_MAX));
}

int64_t HeaderFile::Offset(int32_t k) { return (int64_t{k} - 1) * kHeaderSize; }

dos::Error HeaderFile::Failure(const char* what) const { return dos::FailureOf(what, path_); }

dos::Error HeaderFile::NoRecord(int32_t k) const {
  return dos::Error::FromCode(dos::kReadPastEnd, path_ + ": no header " + std::to_string(k) +
                                                     " (it holds " + std::to_string(Count()) + ")");
}

dos::Result<MessageHeader> HeaderFile::Read(int32_t k) {
  if (k < 1 || k > Count()) return NoRecord(k);
  std::array<uint8_t, kMessageHeaderSize> raw;
  if (!file_.ReadAt(Offset(k), raw)) return Failure("cannot be read");
  return DecodeMessageHeader(raw);
}

uint16_t HeaderFile::NumberAfter(int32_t k) {
  if (k < 1) return 1;
  auto before = Read(k);
  return before.ok() ? static_cast<uint16_t>(before->Number + 1) : uint16_t{1};
}

dos::Result<void> HeaderFile::Write(int32_t k, const MessageHeader& h) {
  if (k < 1 || k > int64_t{Count()} + 1) return NoRecord(k);
  std::array<uint8_t, kMessageHeaderSize> raw = EncodeMessageHeader(h);
  if (file_.WriteAt(Offset(k), raw)) {
    size_ = std::max(size_, Offset(k) + kHeaderSize);
    return {};
  }
  // A record that could not be appended whole (a full disk) is cut off
  // again, so that no part of it stays behind the last header.
  dos::Error error = Failure("cannot be written");
  if (k == Count() + 1 && file_.Size() > size_ && file_.Seek(size_)) file_.Truncate();
  size_ = file_.Size();
  dos::SetIoResult(error.code);
  return error;
}

dos::Result<void> HeaderFile::AppendRecords(std::span<const uint8_t> records) {
  if (records.empty()) return {};
  const int64_t old_size = int64_t{Count()} * kHeaderSize;
  const int64_t new_size = old_size + static_cast<int64_t>(records.size());
  if (file_.Seek(new_size) && file_.Truncate() && file_.WriteAt(old_size, records)) {
    size_ = new_size;
    return {};
  }
  dos::Error error = Failure("cannot be written");
  if (file_.Seek(old_size)) file_.Truncate();
  size_ = file_.Size();
  dos::SetIoResult(error.code);
  return error;
}

dos::Result<void> HeaderFile::CutAfter(int32_t count) {
  if (count == Count()) return {};
  if (count < 0 || count > Count()) return NoRecord(count);
  if (!file_.Seek(int64_t{count} * kHeaderSize) || !file_.Truncate())
    return Failure("cannot be cut");
  size_ = int64_t{count} * kHeaderSize;
  return {};
}

dos::Result<MessageHeader> HeaderFile::ReadNext() {
  if (AtEnd()) return NoRecord(position_ + 1);
  auto h = Read(position_ + 1);
  if (h.ok()) ++position_;
  return h;
}

bool HeaderFile::AtEnd() const { return position_ >= Count(); }

dos::Result<void> HeaderFile::DeleteHeaders(int32_t first, int32_t count, TextStore& store) {
  int32_t total = Count();
  if (first < 1 || first > total || count < 1) return {};
  int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + count - 1, total));
  int32_t n = last - first + 1;

  // The chains of the removed headers stay until no header points to them.
  // A board holds at most 65,535 headers, so this stays small; the records
  // themselves are never all in memory at once.
  std::vector<int16_t> chains;
  chains.reserve(static_cast<size_t>(n));
  std::vector<uint8_t> chunk(kTrimChunkRecords * kMessageHeaderSize);
  for (int32_t k = first; k <= last;) {
    int32_t in_chunk = std::min<int32_t>(last - k + 1, kTrimChunkRecords);
    std::span<uint8_t> part(chunk.data(), static_cast<size_t>(in_chunk) * kMessageHeaderSize);
    if (!file_.ReadAt(Offset(k), part))
      return dos::Error::FromCode(dos::LastDosError(), path_ + ": cannot be read; not trimmed");
    for (int32_t r = 0; r < in_chunk; ++r)
      chains.push_back(header_fields::kTextStart.Get(
          std::span<const uint8_t>(part).subspan(static_cast<size_t>(r) * kMessageHeaderSize)));
    k += in_chunk;
  }
  QVN_TRY(ReplaceWithout(first, last, "not trimmed"));
  dos::KillPoint("trim");
  // Only now the texts go: a kill before this leaks their blocks, nothing
  // worse.
  store.FreeMessageTexts(chains);
  dos::KillPoint("trim");
  return {};
}

dos::Result<void> HeaderFile::RemoveRecords(int32_t first, int32_t count) {
  int32_t total = Count();
  if (first < 1 || first > total || count < 1) return {};
  int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + count - 1, total));
  return ReplaceWithout(first, last, "left as it was");
}

dos::Result<void> HeaderFile::ReplaceWithout(int32_t first, int32_t last, const char* outcome) {
  const int32_t total = Count();
  std::vector<uint8_t> chunk(kTrimChunkRecords * kMessageHeaderSize);
  auto unreadable = [&] {
    return dos::Error::FromCode(dos::LastDosError(),
                                path_ + ": cannot be read; " + std::string(outcome));
  };
  // The kept records, copied as they are (board-program fields and all), in
  // their order, go in place of the file as a whole: a kill leaves the old
  // file or the new one, never a header twice or one cut short.
  dos::WholeFileWriter writer;
  auto copy = [&](int32_t from, int32_t to) -> dos::Result<void> {  // records from .. to
    for (int32_t k = from; k <= to;) {
      int32_t in_chunk = std::min<int32_t>(to - k + 1, kTrimChunkRecords);
      std::span<uint8_t> part(chunk.data(), static_cast<size_t>(in_chunk) * kMessageHeaderSize);
      if (!file_.ReadAt(Offset(k), part)) return unreadable();
      QVN_TRY(writer.Write(part));
      k += in_chunk;
    }
    return {};
  };
  auto written = writer.Begin(path_);
  if (written.ok()) written = copy(1, first - 1);
  if (written.ok()) written = copy(last + 1, total);
  if (!written.ok()) {
    writer.Abandon();
    dos::Error error = written.release_error();
    if (!error.reason.ends_with(outcome)) error.reason += "; " + std::string(outcome);
    return error;
  }
  dos::KillPoint("trim");
  std::string path = path_;
  file_.Close();
  auto installed = writer.Commit();
  bool reopened = file_.Open(path, dos::OpenMode::ReadWrite);
  path_ = path;
  size_ = reopened ? file_.Size() : 0;
  if (!installed.ok()) {
    dos::Error error = installed.release_error();
    error.reason += "; " + std::string(outcome);
    return error;
  }
  return {};
}

dos::Result<int32_t> TrimBoard(HeaderFile& headers, int16_t limit, TextStore& store) {
  int64_t c = headers.Count();
  if (c < limit) return 0;
  int32_t count = static_cast<int32_t>(std::min<int64_t>(c - limit + 1, INT32_MAX));
  int32_t removed = static_cast<int32_t>(std::min<int64_t>(count, c - 1));
  QVN_TRY(headers.DeleteHeaders(2, count, store));
  return std::max(removed, 0);
}

dos::Result<void> TrimBoards(const SystemConfig& config, TextStore& store) {
  std::string board_path = config.BoardPath();
  std::vector<dos::Error> failures;
  // Without the first conference's board directory nothing is trimmed.
  if (TrimBoardDirectory(board_path, 1, store, failures)) {
    // Conference 2 is looked for even when ConferenceCount is below 2.
    int last = std::max<int>(2, config.ConferenceCount());
    for (int n = 2; n <= last; ++n) TrimBoardDirectory(board_path, n, store, failures);
  }
  if (failures.empty()) return {};
  // Every board that could be trimmed was; the others are named together.
  dos::Error all = failures.front();
  for (size_t i = 1; i < failures.size(); ++i) all.reason += "; " + failures[i].reason;
  return all;
}

}  // namespace qvn
