/*
 * Keeps a list of scan marks in one text file, each line holding five fixed-width numbers and two
 * names. Load reads the file and compares it with what Encode would write; only an exact match
 * lets later saves overwrite numbers at their recorded offsets. Save compares the marks with the
 * copy last known to be on disk, and either patches the changed numbers or replaces the whole file
 * when entries or layout differ. Sync then flushes the patches, so it belongs after Save.
 */
#include "qvnmail/scanmark.h"

#include <array>
#include <charconv>
#include <cstring>

#include "common/bytes.h"
#include "common/util.h"
#include "platform/dosfile.h"
#include "platform/wholefile.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

namespace {
// Succeeds only if the whole field is one int32_t: an empty field, trailing characters or an
// out-of-range value fails. Leading zeros are accepted, so the padded 00000000042 reads back as
// 42.
bool ParseNumber(std::string_view text, int32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

namespace {
constexpr size_t kNumberWidth = 11;                    // "-2147483648"
constexpr size_t kNumbersSize = 5 * kNumberWidth + 4;  // five numbers, four TABs
constexpr size_t kPage = 4096;

// `v` in the kNumberWidth zeros at `to`: a '-' for a negative value, then
// its digits with zeros in front. Returns the end.
char* PutNumber(char* to, int32_t v) {
  // Negating in unsigned arithmetic keeps the lowest int32_t defined: -2147483648 gives
  // 2147483648, which a signed negation could not hold.
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  std::array<char, kNumberWidth - 1> digits;  // the ten of 4294967295 at most
  const char* const end =
      std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const size_t count = static_cast<size_t>(end - digits.data());
  // Right-aligns the digits over zeros the caller must already have filled in. For -42 the two
  // digits land at to + 9, and the sign at to[0] makes it -0000000042.
  std::memcpy(to + kNumberWidth - count, digits.data(), count);
  if (v < 0) to[0] = '-';
  return to + kNumberWidth;
}

// The five numbers of a mark, as they stand in its line.
using NumbersText = std::array<char, kNumbersSize>;
NumbersText NumbersOf(const ScanMark& m) {
  NumbersText text;
  text.fill('0');
  const int32_t values[] = {m.Number, m.Written, m.PreviousNumber, m.PreviousWritten, m.InFlight};
  char* at = text.data();
  for (size_t i = 0; i < 5; ++i) {
    if (i > 0) *at++ = '\t';
    at = PutNumber(at, values[i]);
  }
  return text;
}

bool SameNumbers(const ScanMark& a, const ScanMark& b) {
  return a.Number == b.Number && a.Written == b.Written && a.PreviousNumber == b.PreviousNumber &&
         a.PreviousWritten == b.PreviousWritten && a.InFlight == b.InFlight;
}

// The names have no fixed width, so any change to one can shift the lines after it; Save patches
// in place only while every pair passes this exact comparison.
bool SameEntry(const ScanMark& a, const ScanMark& b) {
  return a.HeaderFile == b.HeaderFile && a.Directory == b.Directory;
}

// Falls back to kAccessDenied when no DOS error is recorded, so that a failure is not reported
// with code zero.
dos::Error FileError(const char* what) {
  int16_t code = dos::LastDosError() != 0 ? dos::LastDosError() : int16_t{dos::kAccessDenied};
  return dos::Error::FromCode(code, std::string(kScanMarkName) + ": " + what + " (" +
                                        std::string(dos::DosErrorName(code)) + ")");
}
}  // namespace

std::string ScanMarks::Encode(std::vector<int64_t>* offsets) const {
  std::string text =
      "# QvnMail scan marks: Number Written PreviousNumber PreviousWritten InFlight HeaderFile "
      "Directory\n";
  if (offsets != nullptr) offsets->clear();
  for (const ScanMark& m : marks_) {
    // The numbers never cross a page, so that their write in place is one
    // that a kill cannot cut short.
    if (text.size() % kPage + kNumbersSize > kPage) text.append(kPage - text.size() % kPage, '\n');
    // Taken after the padding, so the offset points at the first number. A mark due at 4037 still
    // fits, as 4037 + 59 = 4096; one due at 4038 gets 58 newlines and starts at 4096.
    if (offsets != nullptr) offsets->push_back(static_cast<int64_t>(text.size()));
    NumbersText numbers = NumbersOf(m);
    text.append(numbers.data(), numbers.size());
    text += '\t' + m.HeaderFile + '\t' + m.Directory + '\n';
  }
  return text;
}

dos::Result<void> ScanMarks::Decode(std::string_view text) {
  marks_.clear();
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Also skips the blank lines that Encode inserts as page padding.
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (;;) {
      size_t tab = line.find('\t');
      fields.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line = line.substr(tab + 1);
    }
    ScanMark m;
    bool ok = fields.size() == 7;
    int32_t* numbers[] = {&m.Number, &m.Written, &m.PreviousNumber, &m.PreviousWritten,
                          &m.InFlight};
    for (size_t i = 0; ok && i < 5; ++i) ok = ParseNumber(fields[i], *numbers[i]);
    if (!ok) {
      // One bad line drops the marks already read, so a failed decode leaves the list empty, not
      // partial.
      marks_.clear();
      return dos::Error::FromCode(dos::kReadPastEnd, std::string(kScanMarkName) + ": line " +
                                                         std::to_string(line_number) +
                                                         " is not a scan mark");
    }
    m.HeaderFile = std::string(fields[5]);
    m.Directory = std::string(fields[6]);
    marks_.push_back(std::move(m));
  }
  return {};
}

// A missing file is not an error: the list stays empty and laid_out_ stays false, so the first
// Save creates the file.
dos::Result<void> ScanMarks::Load() {
  marks_.clear();
  saved_.clear();
  laid_out_ = false;
  unsynced_ = false;
  if (file_.IsOpen()) file_.Close();
  if (!dos::RegularFileExists(kScanMarkName)) return {};
  QVN_TRY(CheckStateFileWritable(kScanMarkName));
  auto bytes = QVN_TRY(dos::ReadWholeFile(kScanMarkName));
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  QVN_TRY(Decode(text));
  // A file laid out as this program writes it is changed in place from now
  // on; any other (an older layout, edited by hand) is written whole first.
  laid_out_ = Encode(&offsets_) == text;
  if (laid_out_) saved_ = marks_;
  return {};
}

dos::Result<void> ScanMarks::SaveWhole() {
  // The descriptor would stay on the file being replaced.
  if (file_.IsOpen()) file_.Close();
  unsynced_ = false;
  laid_out_ = false;
  // Collected in a local and adopted only after the install succeeds. If it fails, laid_out_ is
  // still false and the next Save writes the whole file again.
  std::vector<int64_t> offsets;
  QVN_TRY(dos::InstallWholeFile(kScanMarkName, Encode(&offsets)));
  offsets_ = std::move(offsets);
  saved_ = marks_;
  laid_out_ = true;
  return {};
}

dos::Result<void> ScanMarks::Save() {
  bool in_place = laid_out_ && saved_.size() == marks_.size();
  for (size_t i = 0; in_place && i < marks_.size(); ++i) in_place = SameEntry(saved_[i], marks_[i]);
  if (!in_place) return SaveWhole();
  for (size_t i = 0; i < marks_.size(); ++i) {
    if (SameNumbers(saved_[i], marks_[i])) continue;
    if (!file_.IsOpen() && !file_.Open(kScanMarkName, dos::OpenMode::ReadWrite))
      return FileError("cannot be opened");
    NumbersText numbers = NumbersOf(marks_[i]);
    if (!file_.WriteAt(offsets_[i], AsBytes(std::string_view(numbers.data(), numbers.size()))))
      return FileError("cannot be written");
    // Updated mark by mark, so if a later write fails, the next Save retries only the marks not
    // yet written.
    saved_[i] = marks_[i];
    unsynced_ = true;
  }
  return {};
}

// Does nothing unless Save has patched numbers since the last flush. On failure unsynced_ stays
// set, so another call tries again.
dos::Result<void> ScanMarks::Sync() {
  if (!unsynced_ || !file_.IsOpen()) return {};
  if (!file_.Sync()) return FileError("cannot be flushed to the disk");
  unsynced_ = false;
  return {};
}

ScanMark* ScanMarks::Find(std::string_view header_file, std::string_view directory) {
  for (ScanMark& m : marks_)
    if (SameText(m.HeaderFile, header_file) && SameText(m.Directory, directory)) return &m;
  return nullptr;
}

// Does not look for an existing pair; call Find first, since it returns only the first match. Use
// the returned reference before the next Add or Load changes the list.
ScanMark& ScanMarks::Add(std::string_view header_file, std::string_view directory) {
  ScanMark m;
  m.HeaderFile = std::string(header_file);
  m.Directory = std::string(directory);
  marks_.push_back(std::move(m));
  return marks_.back();
}

// Leaves out self by address, so it must point into this list, as Find's result does; a copy would
// count itself. With n = 5, an InFlight of 3 counts, while 0 and 6 do not.
bool ScanMarks::OtherInFlight(const ScanMark* self, std::string_view directory, int n) const {
  for (const ScanMark& m : marks_)
    if (&m != self && m.InFlight > 0 && m.InFlight <= n && SameText(m.Directory, directory))
      return true;
  return false;
}

}  // namespace qvn::qvnmail
