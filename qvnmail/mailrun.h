// Pieces that the modes share: the conference file read entry by entry, the
// text store opened for the mode, the header file of a linked board and the
// run log's lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/fidoconf.h"
#include "common/report.h"
#include "msgbase/messagefiles.h"
#include "msgbase/textstore.h"
#include "platform/dosfile.h"
#include "platform/result.h"

namespace qvn::qvnmail {

// True when the entry can be worked on: it names a message directory, on a
// drive that is mapped here. Otherwise `report` has the failure that says why
// the entry (number `index` of the conference file) is skipped. An empty
// MessageDirectory would mean the board's home: no mode works there.
bool UsableEntry(const FidoConfEntry& entry, int index, RunReport& report);

// The conference file, read one 378-byte entry at a time in file order.
class ConferenceFile {
 public:
  explicit ConferenceFile(RunReport& report) : report_(&report) {}
  // Writes "Conference File Not Found" when the file cannot be opened (and
  // the real reason when it is there); the report's outcome becomes 3.
  bool Open();
  // The next usable entry; entries that UsableEntry refuses are skipped.
  bool Next(FidoConfEntry& entry);
  void Close();

 private:
  RunReport* report_;
  dos::File file_;
  int index_ = 0;
};

// Reads the whole conference table (Purge and Reset read it before any
// directory is touched), without the entries UsableEntry refuses. False, with
// the line and exit code of ConferenceFile::Open, when it cannot be opened.
bool LoadConferenceTable(std::vector<FidoConfEntry>& table, RunReport& report);

// Opens the configuration's MessageTextPath + "Text" and "BlockMap". When
// either cannot be opened nothing can be stored or read: `report` has the
// failure that names the store (and the real reason), and the error is the
// stop with exit code 3.
[[nodiscard]] dos::Result<void> OpenTextStoreForMode(const SystemConfig& config, TextStore& store,
                                                     RunReport& report);

// BoardPath + ShortName + ".BUL" for conference 1, ".BU" + n otherwise; the
// conference number is the low byte of the entry's Conference.
std::string LinkedHeaderFileName(const SystemConfig& config, const FidoConfEntry& entry);

// The steps that start an entry of Toss and of Scan, each mode taking them
// in its own order.
enum class EntryMode { kToss, kScan };
// Starts the console line of the entry with its name; what becomes of the
// entry follows on that line.
void ShowEntryName(const FidoConfEntry& entry);
// HIGHMARK.DAT of the entry's directory, read and found writable before
// anything of the entry is done (a mark the run cannot move would have every
// run take the same messages again): its value in `mark`, none where the
// file is not there yet. False, said so with the entry skipped, when it
// cannot be read or is read-only.
bool CheckEntryMark(const FidoConfEntry& entry, RunReport& report, std::optional<int16_t>& mark);
// The one listing of the entry's message directory for the mode (Toss keeps
// the names of the message files), with what it found besides them said:
// the strays in the run log, and the names it refused (a link, a FIFO, a
// directory planted where a message file or a temporary would be). Toss
// leaves those, and the message files numbered above what the board
// counts, as failures; Scan logs them and numbers its exports above them.
MessageDirectoryListing ListEntryDirectory(EntryMode mode, const FidoConfEntry& entry,
                                           RunReport& report);

// The names under ".MSG" in the entry's directory that are not message
// files (msgbase/messagefiles.h), in the run log, one line per listing:
// "toss: General: FIDO/GEN/: 07.MSG, README.MSG are not message files; left
// alone".
void NoteStrays(std::string_view mode, const FidoConfEntry& entry,
                const MessageDirectoryListing& listing, const RunReport& report);
// "12.MSG" or "12.MSG to 14.MSG" (with `suffix` ".MSG"), for those lines.
std::string NumberRange(int first, int last, std::string_view suffix = "");

// The largest message number a directory can hold.
inline constexpr int kHighestMessageNumber = 32767;

}  // namespace qvn::qvnmail
