/*
 * Turns stored messages, the marker message and their date text into structs and packed values and
 * back, and keeps the small state files that Toss and Scan resume from. Decoding and encoding both
 * go through the offsets in stored_fields, so a layout change there moves both sides together.
 * Nothing is held in memory between calls; the shared state is the files themselves. Their order
 * matters: KeepScanStart has to run before WriteLastRunTime, or SCANDATE.DAT would take over the
 * new stamp and Scan would start too late.
 */
#include "qvnmail/storedmsg.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/util.h"
#include "platform/wholefile.h"
#include "qvnmail/mailrun.h"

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
  // The array starts uninitialised, which works only while the fields leave no gap; a gap would
  // carry stray bytes into the file.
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

// The body is a view into the buffer, so it lasts only until the next message is read there. With
// size 200 it has 10 bytes; with size 100, bytes 100 to 189 are zeroed and the body is empty. The
// zeroing matters because Toss reuses one buffer, whose old bytes would otherwise pass for this
// message's header.
StoredMessageParts DecodeStoredMessage(std::span<uint8_t> buffer, size_t size) {
  size = std::min(size, buffer.size());
  if (size < kStoredHeaderSize)
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(size),
              buffer.begin() + kStoredHeaderSize, 0);
  const size_t body_size = size > kStoredHeaderSize ? size - kStoredHeaderSize : 0;
  return {DecodeStoredHeader(buffer.first<kStoredHeaderSize>()),
          buffer.subspan(kStoredHeaderSize, body_size)};
}

std::string HighWaterMarkFileName(std::string_view directory) {
  return std::string(directory) + std::string(kHighWaterMarkName);
}

dos::Result<std::optional<int16_t>> ReadHighWaterMark(std::string_view directory) {
  auto mark = QVN_TRY(dos::ReadSmallIntegerFile(HighWaterMarkFileName(directory), 2));
  // An absent file stays distinct from a stored 0, so the caller can choose its own start; Toss
  // takes 1 and writes the file.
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
  // Only an absent file leads to FIDODATE.DAT. A read error is returned at once, and a stored 0
  // counts as a value.
  auto stamp = QVN_TRY(dos::ReadSmallIntegerFile(kScanDateName, 4));
  if (stamp) return *stamp;
  return ReadLastRunTime();
}

dos::Result<void> WriteScanDate(int32_t now) {
  return dos::WriteSmallIntegerFile(kScanDateName, 4, now);
}

// The first value kept stays through repeated Tosses. With neither file there, 0 is written, and
// from then on that file counts as present.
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
  // The cast keeps the bits: 300 stays 300, while -1 would be stored as 65535.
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
  // Only NULs at the end are dropped, so bytes left behind an earlier NUL make the text differ and
  // the marker counts as foreign. A file shorter than 36 bytes has already given false.
  std::string text(from.begin(), from.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text == kPurgeMarkerFrom || text == kResetMarkerFrom;
}

int32_t ParseDateText(std::string_view text) {
  // Short text gives empty parts, since substr throws when its start lies past the end.
  auto part = [&](size_t from, size_t len) {
    if (from >= text.size()) return std::string_view();
    return text.substr(from, len);
  };
  int day = TextToInt(part(0, 2));
  // Stays 0 when no month name matches.
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (SameText(part(3, 3), kMonths[m])) month = m + 1;
  int yy = TextToInt(part(7, 2));
  // 91 gives 1991 and 24 gives 1924, which becomes 2024; the turn lies between 79 (2079) and 80
  // (1980).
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
  // Takes values from 0 to 99 and keeps the leading zero: 7 becomes "07". A larger value would put
  // a character other than a digit in the first place.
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
  // sizeof counts the closing NUL, so one less gives the 19 characters.
  out.assign(text, sizeof text - 1);
}

}  // namespace qvn::qvnmail
