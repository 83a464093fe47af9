// Purge and Reset: they look after the FidoNet message directories of every
// conference entry, never the board's own files.
#include <vector>

#include "common/fidoconf.h"
#include "common/util.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "qvnmail/mailrun.h"
#include "qvnmail/qvnmail.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

namespace {
// The marker's name: an existing 1.MSG in whatever case it has, else the
// case the directory writes its names in.
std::string MarkerName(const std::string& directory, const MessageDirectoryListing& listing) {
  return listing.NameFor(directory, 1);
}

void WriteMarkerOrReport(const std::string& path, std::string_view from, int16_t mark,
                         RunReport& report) {
  if (auto written = WriteMarker(path, from, mark); !written.ok())
    report.Failure(written.error().reason);
}
}  // namespace

// The whole table is read before any directory is touched; it grows with the
// file, so every entry ConfEdit wrote (up to 100) is handled, not only 30.
dos::Result<void> Purge(Board& board) {
  std::vector<FidoConfEntry> table;
  if (!LoadConferenceTable(table, board.Report)) return {};
  for (const FidoConfEntry& entry : table) {
    const std::string& directory = entry.MessageDirectory;
    MessageDirectoryListing listing = ListMessageDirectory(directory, true);
    NoteStrays("purge", entry, listing, board.Report);
    int deleted = 0, lowest = 0, highest = 0;  // for the run log
    auto remove = [&](const std::string& name, int number) {
      if (!dos::DeleteFile(directory + name)) {
        board.Report.Failure(directory + name + " cannot be deleted (" +
                             std::string(dos::DosErrorName(dos::LastDosError())) + "); it stays");
        return;
      }
      if (number > 0 && (lowest == 0 || number < lowest)) lowest = number;
      if (number > highest) highest = number;
      ++deleted;
    };
    for (const ListedMessageFile& file : listing.files)
      if (file.number != 1) remove(file.name, file.number);
    // Message files the board cannot count are messages all the same.
    for (const std::string& name : listing.too_high) remove(name, 0);
    for (const std::string& refused : listing.refused)
      board.Report.Failure(directory + refused + "; left alone");
    board.Report.Log("purge: " + entry.BaseName + ": deleted " + std::to_string(deleted) +
                     (lowest == 0 ? "" : " (" + NumberRange(lowest, highest, ".MSG") + ")"));
    listing.numbers.assign(listing.Has(1) ? 1 : 0, 1);
    if (auto written = WriteHighWaterMark(directory, 1); !written.ok())
      board.Report.Failure(written.error().reason);
    WriteMarkerOrReport(MarkerName(directory, listing), kPurgeMarkerFrom, 1, board.Report);
  }
  return {};
}

dos::Result<void> Reset(Board& board) {
  std::vector<FidoConfEntry> table;
  if (!LoadConferenceTable(table, board.Report)) return {};
  for (const FidoConfEntry& entry : table) {
    const std::string& directory = entry.MessageDirectory;
    MessageDirectoryListing listing = ListMessageDirectory(directory);
    NoteStrays("reset", entry, listing, board.Report);
    for (const std::string& refused : listing.refused)
      board.Report.Failure(directory + refused + "; left alone");
    int16_t mark = static_cast<int16_t>(listing.Highest());
    if (auto written = WriteHighWaterMark(directory, mark); !written.ok()) {
      board.Report.Failure(written.error().reason);
      continue;
    }
    board.Report.Log("reset: " + entry.BaseName + ": mark " + std::to_string(mark) +
                     " (the highest message present)");
    // A 1.msg of the mail software (the Husky library keeps its own mark in
    // it) holds number 1 already, which is all the board needs of it.
    std::string marker = MarkerName(directory, listing);
    if (listing.Has(1) && !IsOurMarker(marker)) continue;
    WriteMarkerOrReport(marker, kResetMarkerFrom, mark, board.Report);
  }
  return {};
}

}  // namespace qvn::qvnmail
