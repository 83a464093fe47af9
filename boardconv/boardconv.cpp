// BoardConv: every conference's board directory (BOARDDIR, BOARDDIR.n in
// BoardPath) from 95-byte to 265-byte records, built in the work file
// "OUTF.!!!" in DataPath which then takes the old file's place.
#include "boardconv/boardconv.h"

#include <algorithm>
#include <string>

#include "common/config.h"
#include "convert/converter.h"
#include "convert/layouts.h"
#include "convert/workfile.h"
#include "platform/console.h"

namespace qvn::boardconv {

namespace {

constexpr std::string_view kWorkName = "OUTF.!!!";
// Where a work file that cannot be renamed across file systems is copied
// before it is renamed over the board directory.
constexpr std::string_view kCopyName = "BOARDDIR.!!!";

std::string BoardDirName(int conference) {
  return conference == 1 ? std::string("BOARDDIR") : "BOARDDIR." + std::to_string(conference);
}

// A converted board directory cannot be told from an old one by its content
// alone, but by its size: a size that fits 265-byte records and not 95-byte
// ones is already converted. A size that fits both (a multiple of 5035 bytes)
// counts as converted only when every record carries the copy of its name at
// 167 that the conversion writes.
bool HoldsNewLayout(dos::File& file) {
  const int64_t size = file.Size();
  if (size == 0 || size % kBoardRecordSize != 0) return false;
  if (size % kOldBoardRecordSize != 0) return true;
  if (!file.Seek(0)) return false;
  BoardRecordBytes record;
  for (int64_t at = 0; at < size; at += kBoardRecordSize) {
    if (!file.ReadExact(record)) {
      return false;
    }
    if (!HasBoardNameCopy(record)) return false;
  }
  return true;
}

// Converts the board directory of one conference. False when it had to be
// left unconverted or a step after the conversion failed.
bool ConvertConference(const SystemConfig& config, int conference, RunReport& report) {
  Conversion c;
  c.target_dir = config.BoardPath();
  c.target_name = BoardDirName(conference);
  c.old_path = c.target_dir + c.target_name;

  if (!dos::RegularFileExists(c.old_path)) {
    // The board program expects a board directory for every conference; a
    // conference without one gets an empty one, silently, as in any run.
    if (auto created = CreateEmptyFile(c.old_path, c.target_dir); !created.ok()) {
      report.Failure(FileLine(c.old_path, "not found, and an empty one cannot be created (" +
                                              created.error().reason + ")"));
      return false;
    }
    return true;
  }

  c.old_record_size = kOldBoardRecordSize;
  c.record_size = kBoardRecordSize;
  c.convert = ConvertRecord<kOldBoardRecordSize, ConvertBoardRecord>;
  c.holds_new_layout = HoldsNewLayout;
  c.record_kind = "board";
  c.report = &report;
  c.work_path = config.DataPath() + std::string(kWorkName);
  c.copy_name = kCopyName;
  // The work file replaces the old board directory in one rename.
  auto outcome = ConvertFile(c);
  return outcome.ok() && (outcome->status == ConversionStatus::Converted ||
                          outcome->status == ConversionStatus::AlreadyConverted);
}

constexpr std::string_view kAbout =
    "Usage: BoardConv\n"
    "Converts, once, every conference's board directory (BOARDDIR, BOARDDIR.n in\n"
    "BoardPath, CONFIG.BBS) from the old 95-byte records to the current 265-byte\n"
    "records. The new file is written in full before it takes the old one's\n"
    "place. BoardConv takes no argument.\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  return RunConverter({"BoardConv", kAbout, kReleaseText24, nullptr, ConvertConference}, args);
}

}  // namespace qvn::boardconv
