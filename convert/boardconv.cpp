// BoardConv: every conference's board directory (BOARDDIR, BOARDDIR.n in
// BoardPath) from 95-byte to 265-byte records, built in the work file
// "OUTF.!!!" in DataPath which then takes the old file's place.
#include <string>
#include <vector>

#include "common/config.h"
#include "common/util.h"
#include "convert/convert.h"
#include "convert/layouts.h"
#include "convert/workfile.h"
#include "platform/console.h"

namespace qvn {
namespace {

constexpr std::string_view kWorkName = "OUTF.!!!";
// Where a work file that cannot be renamed across file systems is copied
// before it is renamed over the board directory.
constexpr std::string_view kCopyName = "BOARDDIR.!!!";

std::string BoardDirName(int conference) {
  return conference == 1 ? std::string("BOARDDIR") : "BOARDDIR." + std::to_string(conference);
}

void ConvertBoard(std::span<const uint8_t> old_record, std::span<uint8_t> record) {
  BoardRecord converted = ConvertBoardRecord(
      std::span<const uint8_t, kOldBoardRecordSize>(old_record.data(), kOldBoardRecordSize));
  std::copy(converted.begin(), converted.end(), record.begin());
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
  BoardRecord record;
  for (int64_t at = 0; at < size; at += kBoardRecordSize) {
    if (!file.ReadExact(record)) {
      dos::DiscardIoResult();
      return false;
    }
    if (!HasBoardNameCopy(record)) return false;
  }
  return true;
}

// Converts the board directory of one conference. False when it had to be
// left unconverted or a step after the conversion failed.
bool ConvertConference(int conference) {
  const SystemConfig& config = TheSystemConfig();
  const std::string board_dir = config.BoardPath();
  const std::string name = BoardDirName(conference);
  const std::string board = board_dir + name;
  const std::string work = config.DataPath() + std::string(kWorkName);

  if (!dos::PathExists(board)) {
    // The board program expects a board directory for every conference.
    dos::File empty;
    bool created = empty.Create(board) && empty.Close();
    std::string problem = LastErrorText();
    CloseAndClear(empty);
    if (!created) {
      Report(board, "not found, and an empty one cannot be created (" + problem + ")");
      return false;
    }
    dos::SyncDirectory(board_dir);
    dos::DiscardIoResult();
    Report(board, "not found; created an empty one");
    return true;
  }

  // Opened for reading and writing like every board file: a read-only board
  // directory counts as one that cannot be opened and stays as it is.
  dos::File old_file;
  if (!old_file.Open(board, dos::OpenMode::ReadWrite)) {
    Report(board, "cannot be opened (" + LastErrorText() + "); left unconverted");
    CloseAndClear(old_file);
    return false;
  }
  if (HoldsNewLayout(old_file)) {
    CloseAndClear(old_file);
    Report(board, "already holds 265-byte board records; left as it is");
    return true;
  }
  ConvertedFile converted =
      ConvertIntoWorkFile(old_file, kOldBoardRecordSize, kBoardRecordSize, ConvertBoard, work);
  CloseAndClear(old_file);
  if (!converted.result.ok) {
    Report(board, converted.result.problem + "; left unconverted");
    return false;
  }

  Placement placement = PutInPlace(work, board_dir, name, kCopyName);
  if (!placement.placed) {
    // The old board directory is untouched, so the work file is no longer needed.
    dos::DeleteFile(work);
    dos::DiscardIoResult();
    Report(board, placement.result.problem + "; left unconverted");
    return false;
  }
  if (!placement.result.ok) {
    Report(board, "converted, but " + placement.result.problem);
    return false;
  }
  if (placement.copied && !dos::DeleteFile(work))
    Report(work,
           "copied into place as " + board + ", but cannot be deleted (" + LastErrorText() + ")");
  dos::DiscardIoResult();
  if (converted.missing_bytes > 0)
    Report(board, "the last board record was " + std::to_string(converted.missing_bytes) +
                      " bytes short; converted with zeros in their place");
  return true;
}

}  // namespace

int RunBoardConv() {
  int code = LoadSystemConfig(kReleaseText24);
  if (code != 0) {
    dos::ConsoleFinish();
    return code;
  }
  bool complete = true;
  const int count = TheSystemConfig().ConferenceCount();
  for (int conference = 1; conference <= count; ++conference)
    if (!ConvertConference(conference)) complete = false;
  dos::ConsoleFinish();
  return complete ? 0 : kConversionIncomplete;
}

}  // namespace qvn
