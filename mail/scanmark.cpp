/*
 * Keeps the scan marks as a vector in memory and moves them to and from a TAB-separated text file.
 * Load reads the file and hands it to Decode, which replaces the list; Encode turns the list back
 * into text for Save to install. Find and Add touch only the list, so a change reaches the disk
 * with the next Save.
 */
#include "mail/scanmark.h"

#include <charconv>

#include "common/util.h"
#include "mail/storedmsg.h"
#include "platform/dosfile.h"
#include "platform/wholefile.h"

namespace qvn::qvnmail {

namespace {
bool ParseNumber(std::string_view text, int32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole field: "12x", an empty field and a value beyond int32_t all
  // fail.
  return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

std::string ScanMarks::Encode() const {
  std::string text =
      "# QvnMail scan marks: Number Written PreviousNumber PreviousWritten InFlight HeaderFile "
      "Directory\n";
  for (const ScanMark& m : marks_) {
    for (int32_t v : {m.Number, m.Written, m.PreviousNumber, m.PreviousWritten, m.InFlight})
      text += std::to_string(v) + '\t';
    text += m.HeaderFile + '\t' + m.Directory + '\n';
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
    // A last line without a newline is still parsed; the emptied text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (;;) {
      size_t tab = line.find('\t');
      fields.push_back(line.substr(0, tab));
      // The last field has no TAB after it, so a line ending in a TAB yields an empty final field.
      if (tab == std::string_view::npos) break;
      line = line.substr(tab + 1);
    }
    ScanMark m;
    bool ok = fields.size() == 7;
    int32_t* numbers[] = {&m.Number, &m.Written, &m.PreviousNumber, &m.PreviousWritten,
                          &m.InFlight};
    // Testing ok first keeps fields[i] in range when the line has too few fields.
    for (size_t i = 0; ok && i < 5; ++i) ok = ParseNumber(fields[i], *numbers[i]);
    if (!ok) {
      // Marks from earlier good lines go too, so a failed Decode never leaves a partial list.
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

dos::Result<void> ScanMarks::Load() {
  marks_.clear();
  if (!dos::RegularFileExists(kScanMarkName)) return {};
  QVN_TRY(CheckStateFileWritable(kScanMarkName));
  auto bytes = QVN_TRY(dos::ReadWholeFile(kScanMarkName));
  return Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

dos::Result<void> ScanMarks::Save() const { return dos::InstallWholeFile(kScanMarkName, Encode()); }

ScanMark* ScanMarks::Find(std::string_view header_file, std::string_view directory) {
  for (ScanMark& m : marks_)
    if (SameText(m.HeaderFile, header_file) && SameText(m.Directory, directory)) return &m;
  return nullptr;
}

// Does not look for an existing entry, so call Find first. The reference points into the vector: a
// later Add or Decode can invalidate it, as it can a pointer from Find.
ScanMark& ScanMarks::Add(std::string_view header_file, std::string_view directory) {
  ScanMark m;
  m.HeaderFile = std::string(header_file);
  m.Directory = std::string(directory);
  marks_.push_back(std::move(m));
  return marks_.back();
}

// Compares self by address, so it must come from Find or Add; a copy or nullptr excludes no entry.
bool ScanMarks::OtherInFlight(const ScanMark* self, std::string_view directory, int n) const {
  for (const ScanMark& m : marks_)
    if (&m != self && m.InFlight == n && SameText(m.Directory, directory)) return true;
  return false;
}

}  // namespace qvn::qvnmail
