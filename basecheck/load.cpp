// Loading the files the check reads, each once, through the board's own
// readers: the board directories, the header files, the conference table.
#include <algorithm>
#include <set>

#include "basecheck/basecheck.h"
#include "common/fidoconf.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "msgbase/messagefiles.h"
#include "msgbase/textstore.h"
#include "platform/ascii.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace qvn::basecheck {

namespace {

// Keeps the reason and code of a failed read but sets the exit code for a needed file, so an
// unreadable file ends the run just as an absent one does.
dos::Error Needed(const dos::Error& e) {
  return dos::Error::Stop(dos::kExitMissingFile, e.reason, e.code);
}

// Reads a needed file up to `limit` bytes; where it is longer, `on_disk`
// gets its size and `base` a line saying so.
dos::Result<std::vector<uint8_t>> ReadNeeded(const std::string& path, size_t limit,
                                             LoadedBase& base, int64_t* on_disk = nullptr) {
  auto start = dos::ReadFileStart(path, limit);
  if (!start.ok()) return Needed(start.error());
  // An overlong file is no error: the shortened bytes go on to the check. on_disk is written only
  // here, so it stays -1 for a file read whole, which CheckSizes tests before choosing the size to
  // print.
  if (start->size > static_cast<int64_t>(start->bytes.size())) {
    if (on_disk != nullptr) *on_disk = start->size;
    base.ReadInPart.push_back(path + ": " + std::to_string(start->size) +
                              " bytes, more than its format allows; only the first " +
                              std::to_string(start->bytes.size()) + " were read");
  }
  return std::move(start->bytes);
}

// How far each file is read: one entry, block or header past what the
// format holds, so that the check still sees that there is more.
constexpr size_t kMapLimit = (kMaxBlocks + 1) * 2;
constexpr size_t kTextLimit = (kMaxBlocks + 1) * kBlockSize;
constexpr size_t kHeaderFileLimit =
    (static_cast<size_t>(kMaxHeaderRecords) + 1) * kMessageHeaderSize;
// CheckEcho accepts a mark of exactly two bytes, so a short read is enough to tell a wrong file
// from a right one.
constexpr size_t kMarkLimit = 64;

// The conferences whose board directories exist: 1 always (it is needed),
// 2 up to ConferenceCount (and 2 even below that, as the trim looks for it),
// and any further "BoardDir.n" present, since its headers own blocks too.
std::vector<int> Conferences(const std::string& board_path, int conference_count) {
  // The set merges numbers found by both searches and sorts them. With conference_count 3, and
  // only BoardDir.7 present besides the first directory, the result is 1, 7.
  std::set<int> found;
  for (int n = 2; n <= std::max(2, conference_count); ++n)
    if (dos::RegularFileExists(BoardDirFileName(board_path, n))) found.insert(n);
  for (const std::string& name : dos::FindFiles(board_path + "BoardDir.*")) {
    size_t dot = name.find('.');
    // Without a dot, npos + 1 wraps to 0 and suffix is the whole name, which the digit test below
    // turns away.
    std::string suffix = name.substr(dot + 1);
    // Five digits at most keep the value within 99999, so stoi cannot throw for range; the digit
    // test drops names such as BoardDir.BAK.
    if (suffix.empty() || suffix.size() > 5 ||
        !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int n = std::stoi(suffix);
    if (n >= 2) found.insert(n);
  }
  // Conference 1 goes in without looking for its file, so a missing first directory fails in
  // ReadNeeded instead of being passed over.
  std::vector<int> out{1};
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Appends boards in conference order, then record order. CheckBase walks them in that order, and
// HeaderEdit::Board is an index into this list. The first needed file that cannot be read ends the
// load.
dos::Result<void> LoadBoards(LoadedBase& base, const std::string& board_path,
                             int conference_count) {
  std::set<std::string> seen;
  for (int conference : Conferences(board_path, conference_count)) {
    std::string dir_path = BoardDirFileName(board_path, conference);
    auto dir = ReadNeeded(dir_path, SIZE_MAX, base);
    if (!dir.ok()) return dir.release_error();
    // The division rounds down, so trailing bytes short of a whole record are not decoded.
    size_t boards = dir->size() / kBoardRecordSize;
    for (size_t i = 0; i < boards; ++i) {
      BoardRecord record = DecodeBoardRecord(
          std::span<const uint8_t>(*dir).subspan(i * kBoardRecordSize, kBoardRecordSize));
      HeaderFileData f;
      f.Conference = conference;
      f.Path = HeaderFileName(board_path, record.FileName, conference);
      f.Name = BaseName(f.Path);
      // Two boards naming one header file would look cross-linked with
      // themselves; the file is read for the first.
      std::string resolved = dos::ResolvePath(f.Path);
      // The set spans all conferences, and the upper-cased resolved path makes spellings that
      // differ only in case count as one file. Absent files are entered too.
      if (!seen.insert(dos::AsciiUpper(resolved)).second) {
        base.Notes.push_back(dir_path + " board " + std::to_string(i + 1) + ": " + f.Name +
                             " is named by an earlier board too; checked once");
        continue;
      }
      if (!dos::RegularFileExists(f.Path)) {
        // The entry is still added below, so CheckBoard counts the board before it returns for
        // want of a file.
        f.Present = false;
        base.Notes.push_back(f.Name + " not found: the board holds no messages");
      } else {
        auto bytes = ReadNeeded(f.Path, kHeaderFileLimit, base);
        // Going on without these headers would make their blocks look reached by no header, and
        // CheckLeaks would plan to free them. The whole load fails instead.
        if (!bytes.ok()) return bytes.release_error();
        f.Bytes = bytes.release_value();
      }
      base.Boards.push_back(std::move(f));
    }
  }
  return {};
}

// Returns no error: trouble here becomes a note or a DirectoryProblem, since echo-mail data plays
// no part in checking the text store.
void LoadEcho(LoadedBase& base) {
  if (!dos::RegularFileExists(kFidoConfFileName)) {
    base.Notes.push_back(std::string(kFidoConfFileName) + " not found: no echo-mail directories");
    return;
  }
  auto table = dos::ReadWholeFile(kFidoConfFileName);
  if (!table.ok()) {
    base.Notes.push_back(table.error().reason + ": echo-mail directories not checked");
    return;
  }
  size_t entries = table->size() / kFidoConfEntrySize;
  for (size_t i = 0; i < entries; ++i) {
    FidoConfEntry entry = DecodeFidoConfEntry(
        std::span<const uint8_t>(*table).subspan(i * kFidoConfEntrySize, kFidoConfEntrySize));
    EchoDirectory e;
    // Counts skipped entries as well, so the number in a report is the entry's place in the table.
    e.Entry = static_cast<int>(i + 1);
    e.ShortName = entry.ShortName;
    e.Directory = entry.MessageDirectory;
    if (e.Directory.empty()) {
      base.Notes.push_back("FIDOCONFS.DAT entry " + std::to_string(e.Entry) + " (" + e.ShortName +
                           "): no MessageDirectory, skipped");
      continue;
    }
    // The drive comes first so that its own reason is reported, not just a directory that does not
    // exist.
    auto drive = dos::CheckDrive(e.Directory);
    if (!drive.ok()) {
      e.DirectoryFound = false;
      e.DirectoryProblem = drive.error().reason;
    } else if (!dos::DirectoryExists(e.Directory)) {
      e.DirectoryFound = false;
      e.DirectoryProblem = "the message directory does not exist";
    } else {
      // The name is appended directly, so MessageDirectory has to end in a separator.
      std::string mark_path = e.Directory + "HIGHMARK.DAT";
      if (dos::RegularFileExists(mark_path)) {
        auto mark = dos::ReadFileStart(mark_path, kMarkLimit);
        if (!mark.ok()) {
          // An unreadable mark must not pass for an absent one, which CheckEcho takes as 1.
          // Marking the directory unusable makes it report the reason and stop there.
          e.DirectoryFound = false;
          e.DirectoryProblem = mark.error().reason;
          // The continue skips the push at the end of the loop, so the entry is added here or it
          // would vanish from the report.
          base.Echo.push_back(std::move(e));
          continue;
        }
        if (mark->size > static_cast<int64_t>(mark->bytes.size()))
          base.ReadInPart.push_back(mark_path + ": " + std::to_string(mark->size) +
                                    " bytes, more than its format allows; only the first " +
                                    std::to_string(mark->bytes.size()) + " were read");
        // Kept whatever its length, even empty, so that CheckEcho can report a wrong size; only a
        // missing file leaves Mark unset.
        e.Mark = std::move(mark->bytes);
      }
      // The message files as every mode of QvnMail lists them.
      MessageDirectoryListing listing = ListMessageDirectory(e.Directory);
      for (const std::string& refused : listing.refused)
        base.Notes.push_back(e.Directory + refused + "; left alone");
      // Order and duplicates do not matter here, as CheckEcho sorts its own copy and removes
      // repeats.
      e.Numbers = std::move(listing.numbers);
    }
    base.Echo.push_back(std::move(e));
  }
}

}  // namespace

// Checks both drives before reading, then loads the store, the boards and the echo-mail data. The
// first error drops everything loaded so far, so a caller gets either a complete base or none.
dos::Result<LoadedBase> LoadBase(std::string_view message_text_path, std::string_view board_path,
                                 int conference_count) {
  LoadedBase base;
  std::string store(message_text_path), boards(board_path);
  auto drive = dos::CheckDrive(store);
  if (!drive.ok()) return drive.release_error();
  drive = dos::CheckDrive(boards);
  if (!drive.ok()) return drive.release_error();
  auto map = ReadNeeded(store + kBlockMapFileName, kMapLimit, base, &base.MapSizeOnDisk);
  if (!map.ok()) return map.release_error();
  base.Map = map.release_value();
  auto text = ReadNeeded(store + kTextFileName, kTextLimit, base, &base.TextSizeOnDisk);
  if (!text.ok()) return text.release_error();
  base.Text = text.release_value();
  auto loaded = LoadBoards(base, boards, conference_count);
  if (!loaded.ok()) return loaded.release_error();
  // Comes last and cannot fail the load, so its notes follow those about the boards.
  LoadEcho(base);
  return base;
}

}  // namespace qvn::basecheck
