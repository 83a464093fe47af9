// SCANMARK.DAT, in the board's home: which local messages Scan has already
// exported, per linked board and message directory. The board's header
// numbers rise with every message posted (the trim removes old headers, so
// record positions move, but Numbers do not), so the highest Number dealt
// with says exactly what is left to export, whatever Toss stamps in
// FIDODATE.DAT in between and whatever date a message carries.
//
// A text file, one line per entry, fields separated by a TAB, written whole
// (a kill leaves the old file or the new one):
//   Number  Written  PreviousNumber  PreviousWritten  InFlight  HeaderFile  Directory
// Number is the highest header Number dealt with, Written that header's
// packed date (0: not known), Previous* the values before the last export,
// InFlight the message number an export is being written to (0 when none).
// Lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qvn::qvnmail {

inline constexpr std::string_view kScanMarkName = "SCANMARK.DAT";

struct ScanMark {
  std::string HeaderFile;
  std::string Directory;
  int32_t Number = 0;
  int32_t Written = 0;
  int32_t PreviousNumber = 0;
  int32_t PreviousWritten = 0;
  int32_t InFlight = 0;
};

class ScanMarks {
 public:
  // Reads SCANMARK.DAT; absent is empty. A file that is there but cannot be
  // read, cannot be replaced (read-only), or holds a line that is not a mark
  // is an error naming it.
  dos::Result<void> Load();
  dos::Result<void> Save() const;

  // The mark of one linked board and directory (names match in any case), or
  // nullptr when there is none yet.
  ScanMark* Find(std::string_view header_file, std::string_view directory);
  ScanMark& Add(std::string_view header_file, std::string_view directory);
  // True when an entry other than `self` with this directory has an export
  // in flight to message number n.
  bool OtherInFlight(const ScanMark* self, std::string_view directory, int n) const;

  const std::vector<ScanMark>& All() const { return marks_; }

  // The text of the file, and its parser (tests).
  std::string Encode() const;
  dos::Result<void> Decode(std::string_view text);

 private:
  std::vector<ScanMark> marks_;
};

}  // namespace qvn::qvnmail
