// The boards of the configuration, how a command line names one, and the
// dates as QvnMsg writes them.
#include <algorithm>
#include <cstdio>

#include "common/boardrecord.h"
#include "common/util.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"
#include "qvnmsg/qvnmsg.h"

namespace qvn::qvnmsg {

namespace {

// The file's bytes, nothing when it is not there, an error (exit code 3)
// when it is there but cannot be read, or holds more than `limit` bytes of
// `what` (a damaged or planted file is not read into memory).
dos::Result<std::optional<std::vector<uint8_t>>> ReadIfThere(const std::string& path, size_t limit,
                                                             const char* what) {
  // A missing file gives an empty optional inside a successful result, while a file of zero bytes
  // gives an optional holding an empty vector. LoadBoards relies on that difference.
  if (!dos::RegularFileExists(path)) return std::optional<std::vector<uint8_t>>();
  auto start = dos::ReadFileStart(path, limit);
  // The error keeps its own text; just the exit code is replaced, so an unreadable file ends with
  // the same code as an oversized one.
  if (!start.ok()) {
    dos::Error error = start.release_error();
    error.exit_code = dos::kExitMissingFile;
    return error;
  }
  // A file of exactly `limit` bytes still passes.
  if (start->size > static_cast<int64_t>(limit))
    return dos::Error::Stop(dos::kExitMissingFile, path + " holds more than " + what);
  return std::optional<std::vector<uint8_t>>(std::move(start->bytes));
}

// A board directory or the conference table of more records than a board's
// 16-bit counts reach is no file of the board's.
constexpr size_t kMaxRecords = 65535;

// Builds the tail of FindBoard's error message, naming boards in the CONFERENCE:NAME form that
// FindBoard accepts.
std::string Listed(const std::vector<BoardInfo>& boards) {
  std::string names;
  for (const BoardInfo& b : boards) {
    if (!names.empty()) names += ", ";
    names += std::to_string(b.Conference) + ":" + b.FileName;
  }
  return names.empty() ? "the configuration has no board" : "the boards are " + names;
}

}  // namespace

// Gathers boards from two sources: first the board directory of each conference, then the
// conference table entries that matched none of those boards. A missing file merely adds nothing,
// but a file that fails to read ends the whole load.
dos::Result<std::vector<BoardInfo>> LoadBoards(const SystemConfig& config) {
  std::vector<BoardInfo> boards;
  const std::string board_path = config.BoardPath();
  // The linked entries, by conference (its low byte, as QvnMail takes it)
  // and short name.
  std::vector<FidoConfEntry> entries;
  auto table =
      QVN_TRY(ReadIfThere(kFidoConfFileName, kMaxRecords * kFidoConfEntrySize, "65,535 entries"));
  if (table.has_value()) {
    // The bound drops an incomplete entry at the end of the table.
    for (size_t at = 0; at + kFidoConfEntrySize <= table->size(); at += kFidoConfEntrySize)
      entries.push_back(DecodeFidoConfEntry(std::span<const uint8_t>(*table).subspan(at)));
  }
  // Runs parallel to `entries`: true once a board stands for that entry, so the last loop does not
  // list it again.
  std::vector<bool> used(entries.size(), false);
  // The first matching entry becomes the board's link, but the search goes on so that later
  // duplicates are marked as used too.
  auto link = [&](BoardInfo& board) {
    for (size_t i = 0; i < entries.size(); ++i) {
      // Just the low byte counts: an entry with conference 0x0102 matches conference 2.
      if ((entries[i].Conference & 0xFF) == board.Conference &&
          SameText(entries[i].ShortName, board.FileName)) {
        if (!board.Linked.has_value()) board.Linked = entries[i];
        used[i] = true;
      }
    }
  };

  // Conference 2 is looked for even when ConferenceCount is below 2, as the
  // trim does; without the first board directory Toss trims no board.
  const int last = std::max<int>(2, config.ConferenceCount());
  bool first_directory = false;
  for (int conference = 1; conference <= last; ++conference) {
    auto dir = QVN_TRY(ReadIfThere(BoardDirFileName(board_path, conference),
                                   kMaxRecords * kBoardRecordSize, "65,535 boards"));
    // A gap does not end the search; the directories of higher conferences are still read.
    if (!dir.has_value()) continue;
    // Conference 1 comes first in the loop, so this is settled before any board's TrimmedByToss is
    // set. An empty directory file counts as present.
    if (conference == 1) first_directory = true;
    for (size_t at = 0; at + kBoardRecordSize <= dir->size(); at += kBoardRecordSize) {
      std::span<const uint8_t> raw = std::span<const uint8_t>(*dir).subspan(at, kBoardRecordSize);
      BoardRecord record = DecodeBoardRecord(raw);
      BoardInfo board;
      board.Conference = conference;
      board.FileName = record.FileName;
      board.Name = board_fields::kName.Get(raw);
      board.InDirectory = true;
      board.MessageLimit = record.MessageLimit;
      board.TrimmedByToss = first_directory;
      board.HeaderPath = HeaderFileName(board_path, record.FileName, conference);
      link(board);
      boards.push_back(std::move(board));
    }
  }
  // What is left are boards known from the table alone. Their directory fields, such as
  // MessageLimit, keep the defaults of BoardInfo.
  for (size_t i = 0; i < entries.size(); ++i) {
    const FidoConfEntry& e = entries[i];
    int conference = e.Conference & 0xFF;
    // `used` is tested anew on each pass because link() below may have marked this entry as a
    // duplicate of an earlier one.
    if (used[i] || e.ShortName.empty() || conference < 1) continue;
    BoardInfo board;
    board.Conference = conference;
    board.FileName = e.ShortName;
    board.Name = e.BaseName;
    board.HeaderPath = HeaderFileName(board_path, e.ShortName, conference);
    board.Linked = e;
    // Linked is already set, so this call just marks the entry and its duplicates; two entries
    // with the same low byte and short name give one board.
    link(board);
    boards.push_back(std::move(board));
  }
  return boards;
}

// Tries CONFERENCE:NAME first, then the short name, then the linked entry's base name. The result
// is a copy, so it does not depend on `boards` afterwards.
dos::Result<BoardInfo> FindBoard(const std::vector<BoardInfo>& boards,
                                 std::string_view board_name) {
  std::vector<const BoardInfo*> found;
  // CONFERENCE:NAME
  size_t colon = board_name.find(':');
  // Text with a colon that finds no board here, or has no plain number before it, is still tried
  // whole as a name below.
  if (colon != std::string_view::npos && colon > 0) {
    std::string_view number = board_name.substr(0, colon), name = board_name.substr(colon + 1);
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      int conference = 0;
      // Digits are no longer added once the value passes 999, so a long number cannot overflow the
      // int: 99999 stays at 9999. Leading zeros do no harm, as 01 gives 1.
      for (char c : number)
        conference = conference > 999 ? conference : conference * 10 + (c - '0');
      for (const BoardInfo& b : boards)
        if (b.Conference == conference && SameText(b.FileName, name)) return b;
    }
  }
  for (const BoardInfo& b : boards)
    if (SameText(b.FileName, board_name)) found.push_back(&b);
  // Base names count only when no short name matches, so a short name wins over another board's
  // equal base name.
  if (found.empty()) {
    for (const BoardInfo& b : boards)
      if (b.Linked.has_value() && SameText(b.Linked->BaseName, board_name)) found.push_back(&b);
  }
  if (found.size() == 1) return *found.front();
  // The same name in several conferences is refused rather than guessed at, and the message offers
  // each full form to choose from.
  if (found.size() > 1) {
    std::string names;
    for (const BoardInfo* b : found)
      names += (names.empty() ? "" : ", ") + std::to_string(b->Conference) + ":" + b->FileName;
    return dos::Error::Stop(dos::kExitIncomplete,
                            "board " + std::string(board_name) +
                                " is in more than one conference; name it as " + names);
  }
  return dos::Error::Stop(dos::kExitIncomplete, "no board " + std::string(board_name) + " here; " +
                                                    Listed(boards) + " (QvnMsg boards lists them)");
}

// Formats whatever the unpacked fields hold, without a range check; IsoDateTime does the checking.
std::string DateTimeText(int32_t packed) {
  UnpackedDateTime t = UnpackDateTime(packed);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// Gives nothing when the fields fail the calendar checks, such as month 0 or 30 February, so a
// caller must handle the empty case.
std::optional<std::string> IsoDateTime(int32_t packed) {
  UnpackedDateTime t = UnpackDateTime(packed);
  // February has 29 here; the leap year test below rejects that day in other years. 2000 is a leap
  // year, 1900 is not.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  // The month must have passed the range check above before it serves as an index here.
  if (t.day > kDays[t.month - 1] || (t.month == 2 && t.day == 29 && !leap)) return std::nullopt;
  std::string text = DateTimeText(packed);
  // With a four-digit year the date takes ten characters, as in 2024-02-29, so index 10 is the
  // space before the time.
  text[10] = 'T';
  return text;
}

}  // namespace qvn::qvnmsg
