#include "qvnmail/storedmsg.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/util.h"
#include "qvnmail/mailrun.h"
#include "platform/wholefile.h"

namespace qvn::qvnmail {
namespace {
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

StoredMessageHeader DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize> b) {
  using namespace stored_fields;
  StoredMessageHeader h;
  h.FromUserName = kFromUserName.Get(b);
  h.ToUserName = kToUserName.Get(b);
  h.Subject = kSubject.Get(b);
  h.DateTime = kDateTime.Get(b);
  h.TimesRead = kTimesRead.Get(b);
  h.DestNode = kDestNode.Get(b);
  h.OrigNode = kOrigNode.Get(b);
  h.Cost = kCost.Get(b);
  h.OrigNet = kOrigNet.Get(b);
  h.DestNet = kDestNet.Get(b);
  h.Fill = kFill.Get(b);
  h.ReplyTo = kReplyTo.Get(b);
  h.Attribute = kAttribute.Get(b);
  h.NextReply = kNextReply.Get(b);
  return h;
}

StoredHeaderBytes EncodeStoredHeader(const StoredMessageHeader& h) {
  StoredHeaderBytes out;
  EncodeStoredHeader(h, out);
  return out;
}

// The fields cover every byte of the header.
void EncodeStoredHeader(const StoredMessageHeader& h, std::span<uint8_t, kStoredHeaderSize> b) {
  using namespace stored_fields;
  kFromUserName.Put(b, h.FromUserName);
  kToUserName.Put(b, h.ToUserName);
  kSubject.Put(b, h.Subject);
  kDateTime.Put(b, h.DateTime);
  kTimesRead.Put(b, h.TimesRead);
  kDestNode.Put(b, h.DestNode);
  kOrigNode.Put(b, h.OrigNode);
  kCost.Put(b, h.Cost);
  kOrigNet.Put(b, h.OrigNet);
  kDestNet.Put(b, h.DestNet);
  kFill.Put(b, h.Fill);
  kReplyTo.Put(b, h.ReplyTo);
  kAttribute.Put(b, h.Attribute);
  kNextReply.Put(b, h.NextReply);
}

std::string MessageFileName(std::string_view directory, int n) {
  return std::string(directory) + std::to_string(n) + ".MSG";
}

void StoredMessageIo::Reset() {
  Close();
  position_ = 0;
  fill_ = 0;
  write_count_ = 0;
  at_end_ = false;
  write_failed_ = false;
  write_error_ = 0;
}

void StoredMessageIo::Close() {
  if (file_.IsOpen()) {
    if (write_count_ > 0) FlushWrites();
    file_.Close();
  }
  write_count_ = 0;
}

bool StoredMessageIo::OpenForReading(std::string_view directory, int n) {
  Close();
  position_ = 0;
  fill_ = 0;
  at_end_ = false;
  bool ok = file_.Open(MessageFileName(directory, n), dos::OpenMode::ReadWrite);
  Fill();
  return ok;
}

void StoredMessageIo::Fill() {
  fill_ = file_.IsOpen() ? file_.Read(buffer_) : 0;
  if (fill_ == 0) at_end_ = true;
  position_ = 1;
}

uint8_t StoredMessageIo::ReadByte() {
  if (position_ == 0 || position_ > fill_) {
    if (at_end_) return 0;
    Fill();
    if (fill_ == 0) return 0;
  }
  return buffer_[position_++ - 1];
}

uint16_t StoredMessageIo::ReadWord() {
  uint8_t low = ReadByte();
  uint8_t high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

std::string StoredMessageIo::ReadFixedText(size_t n) {
  // The text ends at its first NUL; the rest of its room is read past.
  std::string text;
  text.reserve(n);
  bool ended = false;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(ReadByte());
    if (c == '\0') ended = true;
    if (!ended) text += c;
  }
  return text;
}

StoredMessageHeader StoredMessageIo::ReadHeader() {
  StoredHeaderBytes bytes;
  for (uint8_t& b : bytes) b = ReadByte();
  return DecodeStoredHeader(bytes);
}

std::vector<uint8_t> StoredMessageIo::ReadBody() {
  std::vector<uint8_t> body;
  // The unread rest of the buffer, then whole blocks, up to 16,384 bytes.
  for (;;) {
    if (position_ >= 1 && position_ <= fill_) {
      body.insert(body.end(), buffer_.begin() + static_cast<long>(position_ - 1),
                  buffer_.begin() + static_cast<long>(fill_));
      position_ = fill_ + 1;
    }
    if (body.size() >= kMaxBodyBytes - 1 || at_end_) break;
    Fill();
    if (fill_ == 0) break;
  }
  if (body.size() > kMaxBodyBytes) body.resize(kMaxBodyBytes);
  return body;
}

bool StoredMessageIo::CreateForWriting(std::string_view directory, int n) {
  Close();
  write_count_ = 0;
  write_failed_ = false;
  write_error_ = 0;
  bool ok = file_.Create(MessageFileName(directory, n));
  if (!ok) NoteWriteFailure();
  return ok;
}

void StoredMessageIo::NoteWriteFailure() {
  if (!write_failed_) write_error_ = dos::LastDosError();
  write_failed_ = true;
}

void StoredMessageIo::FlushWrites() {
  if (write_count_ == 0) return;
  if (!file_.IsOpen() || !file_.Write(std::span<const uint8_t>(buffer_.data(), write_count_)))
    NoteWriteFailure();
  write_count_ = 0;
}

void StoredMessageIo::PutByte(uint8_t b) {
  buffer_[write_count_++] = b;
  if (write_count_ == kMessageBufferSize) FlushWrites();
}

void StoredMessageIo::PutText(std::string_view s) {
  for (char c : s) PutByte(static_cast<uint8_t>(c));
}

void StoredMessageIo::PutFixedText(std::string_view s, size_t n) {
  std::string_view text = s.substr(0, std::min(s.size(), n));
  PutText(text);
  for (size_t i = text.size(); i < n; ++i) PutByte(0);
}

void StoredMessageIo::PutWord(uint16_t v) {
  PutByte(static_cast<uint8_t>(v & 0xFF));
  PutByte(static_cast<uint8_t>(v >> 8));
}

void StoredMessageIo::PutHeader(const StoredMessageHeader& header) {
  for (uint8_t b : EncodeStoredHeader(header)) PutByte(b);
}

bool StoredMessageIo::Finish() {
  PutByte(0);
  FlushWrites();
  bool ok = !write_failed_;
  if (file_.IsOpen()) file_.Close();
  return ok;
}

std::string HighWaterMarkFileName(std::string_view directory) {
  return std::string(directory) + std::string(kHighWaterMarkName);
}

dos::Result<std::optional<int16_t>> ReadHighWaterMark(std::string_view directory) {
  auto mark = QVN_TRY(dos::ReadSmallIntegerFile(HighWaterMarkFileName(directory), 2));
  if (!mark) return std::optional<int16_t>();
  return std::optional<int16_t>(static_cast<int16_t>(*mark));
}

dos::Result<void> WriteHighWaterMark(std::string_view directory, int16_t mark) {
  return dos::WriteSmallIntegerFile(HighWaterMarkFileName(directory), 2, mark);
}

dos::Result<int32_t> ReadLastRunTime() {
  auto stamp = QVN_TRY(dos::ReadSmallIntegerFile(kLastRunTimeName, 4));
  return stamp.value_or(0);
}

dos::Result<void> WriteLastRunTime(int32_t now) {
  return dos::WriteSmallIntegerFile(kLastRunTimeName, 4, now);
}

dos::Result<int32_t> ReadScanStart() {
  auto stamp = QVN_TRY(dos::ReadSmallIntegerFile(kScanDateName, 4));
  if (stamp) return *stamp;
  return ReadLastRunTime();
}

dos::Result<void> WriteScanDate(int32_t now) {
  return dos::WriteSmallIntegerFile(kScanDateName, 4, now);
}

dos::Result<void> KeepScanStart() {
  if (dos::RegularFileExists(kScanDateName)) return {};
  int32_t last_run = QVN_TRY(ReadLastRunTime());
  return WriteScanDate(last_run);
}

dos::Result<void> CheckStateFileWritable(std::string_view path) {
  if (dos::IsReadOnly(path))
    return dos::Error::FromCode(dos::kAccessDenied, std::string(path) + ": read-only");
  return {};
}

void NoteStrays(std::string_view mode, const FidoConfEntry& entry,
                const MessageDirectoryListing& listing) {
  if (listing.strays.empty()) return;
  LogRunLine(std::string(mode) + ": " + entry.BaseName + ": " + entry.MessageDirectory + ": " +
             listing.StrayNames() +
             (listing.strays.size() == 1 ? " is not a message file" : " are not message files") +
             "; left alone");
}

int16_t FindHighestNumber(std::string_view directory) {
  return static_cast<int16_t>(ListMessageDirectory(directory).Highest());
}

std::vector<uint8_t> MarkerBytes(std::string_view from_text, int16_t mark) {
  StoredMessageHeader h;
  h.FromUserName = from_text;
  h.ToUserName = "A Message Base";
  h.Subject = "This is a high water marker";
  h.DateTime = "27 Dec 91  01:06:30 ";
  h.TimesRead = 1;
  h.DestNode = 1;
  h.OrigNode = 1;
  h.Cost = 0;
  h.OrigNet = 1;
  h.DestNet = 1;
  h.Fill = kStoredFill;
  h.ReplyTo = static_cast<uint16_t>(mark);  // the high-water mark
  h.Attribute = 0;
  h.NextReply = 255;
  StoredHeaderBytes header = EncodeStoredHeader(h);
  constexpr std::string_view kText = "This is a high water marking message\r";
  // Header, text and the terminating NUL, sized at once (GCC 12 misreads an
  // insert after a copy of the header as an overrun).
  std::vector<uint8_t> b(header.size() + kText.size() + 1, 0);
  std::copy(header.begin(), header.end(), b.begin());
  std::copy(kText.begin(), kText.end(), b.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return b;
}

dos::Result<void> WriteMarker(std::string_view marker_path, std::string_view from_text,
                              int16_t mark) {
  return dos::InstallWholeFile(marker_path, MarkerBytes(from_text, mark));
}

bool IsOurMarker(std::string_view marker_path) {
  dos::File file;
  std::array<uint8_t, 36> from{};
  bool read = file.Open(marker_path, dos::OpenMode::ReadOnly) && file.ReadExact(from);
  if (file.IsOpen()) file.Close();
  if (!read) return false;
  std::string text(from.begin(), from.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text == kPurgeMarkerFrom || text == kResetMarkerFrom;
}

int32_t ParseDateText(std::string_view text) {
  auto part = [&](size_t from, size_t len) {
    if (from >= text.size()) return std::string_view();
    return text.substr(from, len);
  };
  int day = TextToInt(part(0, 2));
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (SameText(part(3, 3), kMonths[m])) month = m + 1;
  int yy = TextToInt(part(7, 2));
  int year = 1900 + yy;
  if (year < 1980 && yy >= 0 && yy < 80) year = 2000 + yy;
  year = std::clamp(year, 1980, 2107);  // what the packed form can hold
  int hour = TextToInt(part(11, 2));
  int minute = TextToInt(part(14, 2));
  int second = TextToInt(part(17, 2));
  return PackDateTime(year, month, day, hour, minute, second);
}

std::string FormatDateText(int32_t packed) {
  std::string text;
  FormatDateText(packed, text);
  return text;
}

void FormatDateText(int32_t packed, std::string& out) {
  UnpackedDateTime t = UnpackDateTime(packed);
  // A month outside 1 to 12 has no name; "???" keeps the text 19 characters.
  const char* month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
  // Every field of a packed date has at most two digits; the year gives its
  // last two.
  char text[] = "DD Mon YY  HH:MM:SS";
  auto two_digits = [&text](size_t at, int v) {
    text[at] = static_cast<char>('0' + v / 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
  };
  two_digits(0, t.day);
  std::copy_n(month, 3, text + 3);
  two_digits(7, t.year % 100);
  two_digits(11, t.hour);
  two_digits(14, t.minute);
  two_digits(17, t.second);
  out.assign(text, sizeof text - 1);
}

}  // namespace qvn::qvnmail
