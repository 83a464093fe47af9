/*
 * Takes the preparatory steps that the mail modes share: walking the conference file, opening the
 * text store, and reading an entry's mark and directory listing. What goes wrong is put into the
 * caller's RunReport, while the return value only says whether to go on. ConferenceFile must be
 * opened before Next hands out entries, and each entry it returns has already passed UsableEntry,
 * so the modes need not test the directory name or its drive again.
 */
#include "qvnmail/mailrun.h"

#include <array>

#include "common/config.h"
#include "common/runlog.h"
#include "common/util.h"
#include "platform/access.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

namespace {
void ConferenceFileMissing(RunReport& report) {
  dos::ConsoleStartLine();
  dos::ConsoleWriteLine("Conference File Not Found");
  // A reason found here is shown under the fixed line and also reported. When it comes back empty
  // the screen already says enough, and only the report needs a text built from the file name.
  std::string why = dos::AccessProblem(kFidoConfFileName, false);
  if (!why.empty()) dos::ConsoleWriteLine(why);
  if (why.empty()) why = std::string(kFidoConfFileName) + ": Conference File Not Found";
  report.ErrorLine(why);
  report.Log("nothing done: " + why);
  report.Raise(dos::kExitMissingFile);
}
}  // namespace

bool UsableEntry(const FidoConfEntry& entry, int index, RunReport& report) {
  // An entry without a BaseName can still be told apart in the failures: the third one is called
  // "entry 3".
  std::string name = entry.BaseName.empty() ? "entry " + std::to_string(index) : entry.BaseName;
  if (entry.MessageDirectory.empty()) {
    report.Failure(name + " (entry " + std::to_string(index) + " of " +
                   std::string(kFidoConfFileName) +
                   ") names no message directory; skipped (set it with ConfEdit)");
    return false;
  }
  if (auto drive = dos::CheckDrive(entry.MessageDirectory); !drive.ok()) {
    report.Failure(drive.error().reason + "; " + name + " skipped");
    return false;
  }
  return true;
}

bool ConferenceFile::Open() {
  // Next raises the number before using it, so starting from 0 makes the first entry number 1,
  // also when the file is opened again.
  index_ = 0;
  if (!file_.Open(kFidoConfFileName, dos::OpenMode::ReadOnly)) {
    ConferenceFileMissing(*report_);
    return false;
  }
  return true;
}

bool ConferenceFile::Next(FidoConfEntry& entry) {
  std::array<uint8_t, kFidoConfEntrySize> record;
  for (;;) {
    if (!file_.IsOpen() || !file_.ReadExact(record)) {
      return false;  // a trailing part shorter than an entry is no entry
    }
    entry = DecodeFidoConfEntry(record);
    // Refused entries are counted too: when entry 1 is refused, the next one is judged as number
    // 2, so a failure gives the place in the file and not the place among the usable entries.
    if (UsableEntry(entry, ++index_, *report_)) return true;
  }
}

void ConferenceFile::Close() { CloseAndClear(file_); }

// Appends to `table` without clearing it. A file without a usable entry still gives true and adds
// nothing.
bool LoadConferenceTable(std::vector<FidoConfEntry>& table, RunReport& report) {
  ConferenceFile file(report);
  if (!file.Open()) return false;
  FidoConfEntry entry;
  while (file.Next(entry)) table.push_back(entry);
  file.Close();
  return true;
}

dos::Result<void> OpenTextStoreForMode(const SystemConfig& config, TextStore& store,
                                       RunReport& report) {
  std::string path = config.MessageTextPath();
  if (store.Open(path)) return {};
  // The file that is missing or cannot be opened, named with its Linux path.
  std::string why = dos::FileProblem(path + "Text", true);
  // BlockMap is asked about only when nothing was found wrong with Text, so the failure gives one
  // reason at most.
  if (why.empty()) why = dos::FileProblem(path + "BlockMap", true);
  report.Failure("Message text store " + path + "Text / " + path +
                 "BlockMap cannot be opened; nothing done." + (why.empty() ? "" : " " + why));
  // The report has the words already; the stop carries only the exit code.
  return dos::Error::Stop(dos::kExitMissingFile, "");
}

void ShowEntryName(const FidoConfEntry& entry) {
  dos::ConsoleStartLine();
  dos::ConsoleWrite(entry.BaseName + " ");
  dos::ConsoleRememberPosition();
}

bool CheckEntryMark(const FidoConfEntry& entry, RunReport& report, std::optional<int16_t>& mark) {
  const std::string& directory = entry.MessageDirectory;
  auto read_mark = ReadHighWaterMark(directory);
  if (!read_mark.ok()) {
    report.Failure(read_mark.error().reason + "; " + entry.BaseName + " skipped");
    return false;
  }
  if (auto writable = CheckStateFileWritable(HighWaterMarkFileName(directory)); !writable.ok()) {
    report.Failure(writable.error().reason + "; " + entry.BaseName + " skipped");
    return false;
  }
  // Set only after both checks have passed, so a false return leaves the caller's value alone. An
  // empty mark is no failure: Scan then takes 1.
  mark = *read_mark;
  return true;
}

MessageDirectoryListing ListEntryDirectory(EntryMode mode, const FidoConfEntry& entry,
                                           RunReport& report) {
  const std::string& directory = entry.MessageDirectory;
  const bool toss = mode == EntryMode::kToss;
  // Whether the directory could be listed at all is not tested here; Scan looks at `listed` itself
  // once it has the result.
  MessageDirectoryListing listing = ListMessageDirectory(directory, toss);
  NoteStrays(toss ? "toss" : "scan", entry, listing, report);
  if (toss) {
    for (const std::string& refused : listing.refused)
      report.Failure(directory + refused + "; not imported");
    for (const std::string& name : listing.too_high)
      report.Failure(directory + name + ": its number lies above " +
                     std::to_string(kHighestMessageNumber) +
                     ", more than the board counts; not imported");
  } else {
    for (const auto* names : {&listing.refused, &listing.refused_temporaries})
      for (const std::string& refused : *names)
        report.Log("scan: " + entry.BaseName + ": " + directory + refused +
                   "; left alone, the exports are numbered above it");
  }
  return listing;
}

void NoteStrays(std::string_view mode, const FidoConfEntry& entry,
                const MessageDirectoryListing& listing, const RunReport& report) {
  if (listing.strays.empty()) return;
  report.Log(std::string(mode) + ": " + entry.BaseName + ": " + entry.MessageDirectory + ": " +
             listing.StrayNames() +
             (listing.strays.size() == 1 ? " is not a message file" : " are not message files") +
             "; left alone");
}

std::string NumberRange(int first, int last, std::string_view suffix) {
  std::string text = std::to_string(first) + std::string(suffix);
  if (last != first) text += " to " + std::to_string(last) + std::string(suffix);
  return text;
}

std::string LinkedHeaderFileName(const SystemConfig& config, const FidoConfEntry& entry) {
  // Masking keeps the number within 0 to 255: a Conference of 258 (0x0102) gives 2 and so ".BU2",
  // while 257 gives 1 and so ".BUL".
  int conference = entry.Conference & 0xFF;
  std::string extension = conference == 1 ? ".BUL" : ".BU" + std::to_string(conference);
  return config.BoardPath() + entry.ShortName + extension;
}

}  // namespace qvn::qvnmail
