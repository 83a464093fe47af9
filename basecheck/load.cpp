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

dos::Error Needed(const dos::Error& e) {
  return dos::Error::Stop(kExitMissingFile, e.reason, e.code);
}

dos::Result<std::vector<uint8_t>> ReadNeeded(const std::string& path) {
  auto bytes = dos::ReadWholeFile(path);
  if (!bytes.ok()) return Needed(bytes.error());
  return bytes.release_value();
}

// The conferences whose board directories exist: 1 always (it is needed),
// 2 up to ConferenceCount (and 2 even below that, as the trim looks for it),
// and any further "BoardDir.n" present, since its headers own blocks too.
std::vector<int> Conferences(const std::string& board_path, int conference_count) {
  std::set<int> found;
  for (int n = 2; n <= std::max(2, conference_count); ++n)
    if (dos::RegularFileExists(BoardDirFileName(board_path, n))) found.insert(n);
  for (const std::string& name : dos::FindFiles(board_path + "BoardDir.*")) {
    size_t dot = name.find('.');
    std::string suffix = name.substr(dot + 1);
    if (suffix.empty() || suffix.size() > 5 ||
        !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int n = std::stoi(suffix);
    if (n >= 2) found.insert(n);
  }
  std::vector<int> out{1};
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

dos::Result<void> LoadBoards(LoadedBase& base, const std::string& board_path,
                             int conference_count) {
  std::set<std::string> seen;
  for (int conference : Conferences(board_path, conference_count)) {
    std::string dir_path = BoardDirFileName(board_path, conference);
    auto dir = ReadNeeded(dir_path);
    if (!dir.ok()) return dir.release_error();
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
      if (!seen.insert(dos::AsciiUpper(resolved)).second) {
        base.Notes.push_back(dir_path + " board " + std::to_string(i + 1) + ": " + f.Name +
                             " is named by an earlier board too; checked once");
        continue;
      }
      if (!dos::RegularFileExists(f.Path)) {
        f.Present = false;
        base.Notes.push_back(f.Name + " not found: the board holds no messages");
      } else {
        auto bytes = ReadNeeded(f.Path);
        if (!bytes.ok()) return bytes.release_error();
        f.Bytes = bytes.release_value();
      }
      base.Boards.push_back(std::move(f));
    }
  }
  return {};
}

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
    e.Entry = static_cast<int>(i + 1);
    e.ShortName = entry.ShortName;
    e.Directory = entry.MessageDirectory;
    if (e.Directory.empty()) {
      base.Notes.push_back("FIDOCONFS.DAT entry " + std::to_string(e.Entry) + " (" + e.ShortName +
                           "): no MessageDirectory, skipped");
      continue;
    }
    auto drive = dos::CheckDrive(e.Directory);
    if (!drive.ok()) {
      e.DirectoryFound = false;
      e.DirectoryProblem = drive.error().reason;
    } else if (!dos::DirectoryExists(e.Directory)) {
      e.DirectoryFound = false;
      e.DirectoryProblem = "the message directory does not exist";
    } else {
      std::string mark_path = e.Directory + "HIGHMARK.DAT";
      if (dos::RegularFileExists(mark_path)) {
        auto mark = dos::ReadWholeFile(mark_path);
        if (!mark.ok()) {
          e.DirectoryFound = false;
          e.DirectoryProblem = mark.error().reason;
          base.Echo.push_back(std::move(e));
          continue;
        }
        e.Mark = mark.release_value();
      }
      // The message files as every mode of QvnMail lists them.
      e.Numbers = ListMessageDirectory(e.Directory).numbers;
    }
    base.Echo.push_back(std::move(e));
  }
}

}  // namespace

dos::Result<LoadedBase> LoadBase(std::string_view message_text_path, std::string_view board_path,
                                 int conference_count) {
  LoadedBase base;
  std::string store(message_text_path), boards(board_path);
  auto drive = dos::CheckDrive(store);
  if (!drive.ok()) return drive.release_error();
  drive = dos::CheckDrive(boards);
  if (!drive.ok()) return drive.release_error();
  auto map = ReadNeeded(store + kBlockMapFileName);
  if (!map.ok()) return map.release_error();
  base.Map = map.release_value();
  auto text = ReadNeeded(store + kTextFileName);
  if (!text.ok()) return text.release_error();
  base.Text = text.release_value();
  auto loaded = LoadBoards(base, boards, conference_count);
  if (!loaded.ok()) return loaded.release_error();
  LoadEcho(base);
  return base;
}

}  // namespace qvn::basecheck
