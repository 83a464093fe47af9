// SCANMARK.DAT, in the board's home: which local messages Scan has already
// exported, per linked board and message directory. The board's header
// numbers rise with every message posted (the trim removes old headers, so
// record positions move, but Numbers do not), so the highest Number dealt
// with says exactly what is left to export, whatever Toss stamps in
// FIDODATE.DAT in between and whatever date a message carries.
//
// A text file, one line per entry, fields separated by a TAB:
//   Number  Written  PreviousNumber  PreviousWritten  InFlight  HeaderFile  Directory
// Number is the highest header Number dealt with, Written that header's
// packed date (0: not known), Previous* the values before the exports still
// in flight, InFlight the message number the first of them is written to
// (the others follow it in header order; 0 when none is in flight).
// Lines starting with '#' are comments; empty lines are skipped.
//
// The five numbers are written 11 characters wide ("00000001234",
// "-0000000012"), so that an export changes a line in place: its numbers,
// 59 bytes, in one write over the bytes they replace, which allocates
// nothing. A line whose numbers would cross a 4096-byte page is put after
// empty lines up to the page, because a write within one page is never cut
// short by a kill. The file is installed whole (a kill leaves the old file or
// the new one) when an entry is added, or when it was not laid out this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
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
  // Writes what changed since the last Load or Save: each changed mark's
  // numbers in place, or the whole file when an entry was added.
  dos::Result<void> Save();
  // Flushes the writes in place to the disk.
  dos::Result<void> Sync();

  // The mark of one linked board and directory (names match in any case), or
  // nullptr when there is none yet.
  ScanMark* Find(std::string_view header_file, std::string_view directory);
  ScanMark& Add(std::string_view header_file, std::string_view directory);
  // True when an entry other than `self` with this directory may have an
  // export in flight to message number n (its exports in flight are
  // numbered from its InFlight on).
  bool OtherInFlight(const ScanMark* self, std::string_view directory, int n) const;

  const std::vector<ScanMark>& All() const { return marks_; }

  // The text of the file, and its parser (tests). Encode gives the offset of
  // each mark's numbers in `offsets` when asked.
  std::string Encode(std::vector<int64_t>* offsets = nullptr) const;
  dos::Result<void> Decode(std::string_view text);

 private:
  dos::Result<void> SaveWhole();
  std::vector<ScanMark> marks_;
  // The marks as the file holds them, and where each one's numbers lie;
  // valid while `laid_out_`.
  std::vector<ScanMark> saved_;
  std::vector<int64_t> offsets_;
  bool laid_out_ = false;
  bool unsynced_ = false;
  dos::File file_;  // open for the writes in place
};

}  // namespace qvn::qvnmail
