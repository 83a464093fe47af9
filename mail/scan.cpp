// Scan: the local messages the board holds that have not gone out yet are
// written as the next numbered stored messages of each linked directory.
//
// A kill at any instant loses no message and sends none twice. Each message
// is written whole as a file without a name (or, where the file system has
// no such files, under a temporary name, "12.$$$"); then SCANMARK.DAT
// records the header as dealt with and the number as in flight; then the
// directory's HIGHMARK.DAT moves to its number (so Toss never takes it for
// incoming mail); then the file takes its final name, never replacing a
// file. The next Scan finishes or undoes what a kill left between these
// steps, from the one listing of the directory it makes: a temporary counted
// in flight is named, a number in flight that holds no copy of the export is
// given back. The marks change in place; the exports and then the marks are
// flushed at the end of each entry, for a power cut.
#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "common/util.h"
#include "mail/controllines.h"
#include "mail/mailrun.h"
#include "mail/qvnmail.h"
#include "mail/scanmark.h"
#include "mail/storedmsg.h"
#include "msgbase/boards.h"
#include "platform/console.h"
#include "platform/exitcodes.h"
#include "platform/testhooks.h"
#include "platform/wholefile.h"

namespace qvn::qvnmail {
namespace {

// The Attribute of every exported message: local.
constexpr uint16_t kLocalAttribute = 0x0100;

size_t WithoutTrailingSpaces(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

uint8_t* Append(uint8_t* to, std::string_view s) {
  if (!s.empty()) std::memcpy(to, s.data(), s.size());
  return to + s.size();
}

// Builds the exported stored messages of one entry. What every export of
// the entry shares is made once, and each export is built in the same
// buffer (as are the header's texts), so that an export allocates nothing
// once the first ones have given them their room.
class ExportBuilder {
 public:
  ExportBuilder(const FidoConfEntry& entry, const FidoNodeNumbers& node)
      : closing_(TearAndOriginLines(entry)) {
    header_.TimesRead = 1;
    header_.DestNode = 1;
    header_.OrigNode = static_cast<uint16_t>(node.Node);
    header_.Cost = 0;
    header_.OrigNet = static_cast<uint16_t>(node.Net);
    header_.DestNet = 1;
    header_.Fill = kStoredFill;
    header_.ReplyTo = 1;
    header_.Attribute = kLocalAttribute;
    header_.NextReply = 255;
  }

  // The bytes of one exported stored message, valid until the next call.
  std::span<const uint8_t> Build(const MessageHeader& h, const MessageText& text) {
    header_.FromUserName = h.From;
    header_.ToUserName = h.To;
    header_.Subject = h.Subject;
    FormatDateText(h.Written, header_.DateTime);
    const std::string note = UserNoteLine(h);
    const int count = std::min<int>(text.LineCount, 100);
    size_t size = kStoredHeaderSize + note.size() + closing_.size() + 1;
    for (int k = 1; k <= count; ++k) size += text.Lines[k].size() + 1;
    if (bytes_.size() < size) bytes_.resize(size);

    uint8_t* out = bytes_.data();
    EncodeStoredHeader(header_, std::span<uint8_t, kStoredHeaderSize>(out, kStoredHeaderSize));
    out = Append(out + kStoredHeaderSize, note);
    for (int k = 1; k <= count; ++k) {
      const std::string& line = text.Lines[k];
      out = Append(out, std::string_view(line).substr(0, WithoutTrailingSpaces(line)));
      // A line that would have fitted the next line's words on the sender's
      // screen was wrapped softly: it is joined to the next with a space.
      size_t space = line.find(' ');
      int p = space == std::string::npos ? 0 : static_cast<int>(space) + 1;
      int q = k < count ? static_cast<int>(text.Lines[k + 1].size()) : 0;
      *out++ = q + 1 < 80 - p || line.find('>') != std::string::npos ? '\r' : ' ';
    }
    out = Append(out, closing_);
    *out++ = 0;
    return {bytes_.data(), static_cast<size_t>(out - bytes_.data())};
  }

 private:
  const std::string closing_;  // the tear and origin lines
  StoredMessageHeader header_;
  std::vector<uint8_t> bytes_;
};

// One export on its way into the directory: written whole, not yet under
// its final name. Nothing of it shows under a final name before Finish.
class PendingExport {
 public:
  // Writes `bytes` as a file without a name where `unnamed` (cleared when the
  // directory's file system has no such files), else as the new file
  // `temporary`. On failure nothing is left behind. The file is not flushed
  // here: the entry's end flushes every export at once.
  dos::Result<void> Write(dos::Directory& dir, bool& unnamed, const std::string& temporary,
                          std::span<const uint8_t> bytes) {
    dir_ = &dir;
    temporary_ = temporary;
    unnamed_ = unnamed && dir.CreateUnnamed(file_);
    if (unnamed && !unnamed_) {
      if (dos::LastDosError() != dos::kAccessDenied) return Failed(dos::LastDosError());
      unnamed = false;  // this file system has none: temporary names from here on
    }
    bool created = unnamed_ || dir.CreateNew(temporary_, file_);
    bool ok = created && file_.Write(bytes);
    int16_t error = dos::LastDosError();
    if (!unnamed_ && file_.IsOpen()) ok = file_.Close() && ok;
    if (!ok) {
      if (unnamed_)
        file_.Close();
      else if (created)
        dir.Delete(temporary_);
      return Failed(error);
    }
    return {};
  }
  // Gives the export its final name; false (the error set) when it cannot
  // have it, the number taken meanwhile among others.
  bool Finish(std::string_view final_leaf) {
    bool named = unnamed_ ? dir_->LinkUnnamed(file_, final_leaf)
                          : dir_->RenameNoReplace(temporary_, final_leaf);
    if (unnamed_) file_.Close();
    return named;
  }
  bool WasUnnamed() const { return unnamed_; }
  // Leaves nothing of the export behind.
  void Abandon() {
    if (unnamed_) {
      if (file_.IsOpen()) file_.Close();
    } else {
      dir_->Delete(temporary_);
    }
  }

 private:
  dos::Error Failed(int16_t error) const {
    return dos::Error::FromCode(error, dir_->HostPath() + temporary_ + ": cannot be written (" +
                                           std::string(dos::DosErrorName(error)) + ")");
  }
  dos::Directory* dir_ = nullptr;
  dos::File file_;
  std::string temporary_;
  bool unnamed_ = false;
};

struct ScanRun {
  const SystemConfig& config;
  TextStore& store;
  ScanMarks marks;
  int32_t last_run = 0;
  int32_t now = 0;
  MessageText text;
};

// The headers of a board, read whole (Scan only reads them); a file of more
// headers than a board can hold is refused, not read into memory.
dos::Result<std::vector<MessageHeader>> ReadHeaders(const std::string& path) {
  constexpr size_t kLimit = static_cast<size_t>(kMaxHeaderRecords) * kMessageHeaderSize;
  auto start = QVN_TRY(dos::ReadFileStart(path, kLimit));
  if (start.size > static_cast<int64_t>(kLimit))
    return dos::Error::FromCode(
        dos::kAccessDenied,
        path + " holds " + std::to_string(start.size / static_cast<int64_t>(kMessageHeaderSize)) +
            " headers, more than the " + std::to_string(kMaxHeaderRecords) +
            " a board can hold; not exported");
  const std::vector<uint8_t>& bytes = start.bytes;
  std::vector<MessageHeader> headers;
  const size_t count = bytes.size() / kMessageHeaderSize;
  headers.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    headers.push_back(DecodeMessageHeader(
        std::span<const uint8_t>(bytes.data() + i * kMessageHeaderSize, kMessageHeaderSize)));
  }
  return headers;
}

// Whether the message file at `path` is the export of the header the mark
// counts, byte for byte (the export is made afresh from the board).
bool HoldsTheCountedExport(ScanRun& run, const FidoConfEntry& entry,
                           const std::vector<MessageHeader>& headers, const ScanMark& mark,
                           const std::string& path) {
  auto held = dos::ReadWholeFile(path);
  if (!held.ok()) return false;
  for (const MessageHeader& h : headers) {
    if (static_cast<int32_t>(h.Number) != mark.Number || h.Written != mark.Written) continue;
    run.store.ReadMessageText(h.TextStart, run.text);
    ExportBuilder exports(entry, ParseFidoNode(entry.FidoNode));
    return std::ranges::equal(*held, exports.Build(h, run.text));
  }
  return false;
}

// What a killed Scan left in the directory. A temporary "t.$$$" is finished
// (renamed) when SCANMARK.DAT already counts it, otherwise removed, and a
// HIGHMARK.DAT raised for it moves back. A number in flight without a
// temporary (the export had no name yet, or has its final one) stands only
// where the file of that number is the export: otherwise the export never
// got its name, and the mark gives the header back for this run. False when
// a state file could not be put right (reported).
bool RecoverKilledExport(ScanRun& run, ScanMark& mark, const FidoConfEntry& entry,
                         const std::vector<MessageHeader>& headers,
                         MessageDirectoryListing& listing, dos::SmallIntegerFile& mark_file,
                         int& high) {
  const std::string& directory = entry.MessageDirectory;
  auto lower_mark = [&](int t) {
    if (t != high) return true;
    // The mark went up for a message that never got its name (or whose
    // number the mail software has taken since): it comes down again, so
    // that Toss imports whatever lies there now.
    if (auto written = mark_file.Write(static_cast<int16_t>(t - 1)); !written.ok()) {
      ReportFailure(written.error().reason);
      return false;
    }
    high = t - 1;
    return true;
  };
  auto give_back = [&] {
    mark.Number = mark.PreviousNumber;
    mark.Written = mark.PreviousWritten;
    mark.InFlight = 0;
    if (auto saved = run.marks.Save(); !saved.ok()) {
      ReportFailure(saved.error().reason);
      return false;
    }
    return true;
  };
  const bool temporary_in_flight =
      std::binary_search(listing.temporaries.begin(), listing.temporaries.end(), mark.InFlight);
  for (int t : listing.temporaries) {
    std::string temporary = std::string(directory) + std::to_string(t) + ".$$$";
    if (mark.InFlight == t && t <= high && !listing.Has(t)) {
      // Complete and counted: it only lacks its name.
      if (dos::RenameFile(temporary, listing.NameFor(directory, t))) {
        listing.numbers.insert(std::upper_bound(listing.numbers.begin(), listing.numbers.end(), t),
                               t);
        mark.InFlight = 0;
        if (auto saved = run.marks.Save(); !saved.ok()) {
          ReportFailure(saved.error().reason);
          return false;
        }
        continue;
      }
    }
    if (mark.InFlight != t && run.marks.OtherInFlight(&mark, directory, t)) continue;
    if (!lower_mark(t)) return false;
    if (mark.InFlight == t && !give_back()) return false;
    dos::DeleteFile(temporary);
  }
  listing.temporaries.clear();
  if (mark.InFlight > 0 && !temporary_in_flight) {
    const int t = mark.InFlight;
    if (!listing.Has(t) ||
        !HoldsTheCountedExport(run, entry, headers, mark, listing.NameFor(directory, t))) {
      if (!lower_mark(t) || !give_back()) return false;
    }
  }
  return true;
}

// Where a board without a mark of its own starts: at the first local
// message written after the last run (and not dated in the future, which the
// old rule sent on every run), as the board's Scan always chose.
void StartMarkByDate(const ScanRun& run, const std::vector<MessageHeader>& headers, size_t from,
                     ScanMark& mark) {
  mark.Number = 0;
  mark.Written = 0;
  for (size_t i = from; i < headers.size(); ++i) {
    const MessageHeader& h = headers[i];
    if (h.FromNetwork == 0 && h.Written > run.last_run && h.Written <= run.now) {
      mark.Number = static_cast<int32_t>(h.Number) - 1;
      if (i > from && headers[i - 1].Number == mark.Number) mark.Written = headers[i - 1].Written;
      return;
    }
  }
  if (headers.size() > from) {
    mark.Number = headers.back().Number;
    mark.Written = headers.back().Written;
  }
}

// The mark must still describe the board: the numbers did not go down below
// it, and the header it names carries the date it had.
bool MarkFits(const ScanMark& mark, const std::vector<MessageHeader>& headers, size_t from) {
  if (headers.size() <= from) return true;
  if (static_cast<int32_t>(headers.back().Number) < mark.Number) return false;
  for (size_t i = from; i < headers.size(); ++i) {
    if (headers[i].Number == mark.Number && mark.Written != 0 && headers[i].Written != mark.Written)
      return false;
  }
  return true;
}

// Where a board's new messages start when it has no mark of its own, or its
// mark no longer fits; the mark is kept at once, before anything can stop
// the entry, so that the messages stay selected whatever FIDODATE.DAT says
// by the next run. False when it cannot be kept (reported).
bool EstablishMark(ScanRun& run, const std::vector<MessageHeader>& headers, size_t from,
                   ScanMark& mark, const FidoConfEntry& entry) {
  StartMarkByDate(run, headers, from, mark);
  mark.PreviousNumber = mark.Number;
  mark.PreviousWritten = mark.Written;
  mark.InFlight = 0;
  if (auto saved = run.marks.Save(); !saved.ok()) {
    ReportFailure(saved.error().reason + "; " + entry.BaseName + " skipped");
    return false;
  }
  return true;
}

void ScanEntry(ScanRun& run, const FidoConfEntry& entry) {
  const std::string& directory = entry.MessageDirectory;
  const std::string header_name = LinkedHeaderFileName(run.config, entry);
  FidoNodeNumbers node = ParseFidoNode(entry.FidoNode);
  dos::ConsoleStartLine();
  dos::ConsoleWrite(entry.BaseName + " ");
  dos::ConsoleRememberPosition();

  auto read_headers = ReadHeaders(header_name);
  if (!read_headers.ok()) {
    int16_t code = read_headers.error().code;
    if (code != dos::kFileNotFound && code != dos::kPathNotFound)
      ReportFailure(read_headers.error().reason + "; " + entry.BaseName + " skipped");
    else
      LogRunLine("scan: " + entry.BaseName + ": no header file " + header_name +
                 ", nothing to export");
    return;  // a board without a header file has nothing to export
  }
  const std::vector<MessageHeader> headers = read_headers.release_value();
  // Numbers rise from record to record; where they drop (the board was
  // renumbered, or its numbers wrapped), only the run after the last drop
  // is the board's current numbering. Numbers that repeat cannot say what
  // went out (a damaged or foreign header file): the board's own rule, by
  // date, is all there is then.
  size_t from = 0;
  for (size_t i = 1; i < headers.size(); ++i)
    if (headers[i].Number < headers[i - 1].Number) from = i;
  bool rising = true;
  for (size_t i = from + 1; i < headers.size(); ++i)
    if (headers[i].Number == headers[i - 1].Number) rising = false;
  ScanMark* found = run.marks.Find(header_name, directory);
  ScanMark& mark = found != nullptr ? *found : run.marks.Add(header_name, directory);
  const bool had_mark = found != nullptr;
  if (rising && !had_mark && !EstablishMark(run, headers, from, mark, entry)) return;

  auto read_mark = ReadHighWaterMark(directory);
  if (!read_mark.ok()) {
    ReportFailure(read_mark.error().reason + "; " + entry.BaseName + " skipped");
    return;
  }
  if (auto writable = CheckStateFileWritable(HighWaterMarkFileName(directory)); !writable.ok()) {
    ReportFailure(writable.error().reason + "; " + entry.BaseName + " skipped");
    return;
  }
  int high = read_mark->value_or(1);
  MessageDirectoryListing listing = ListMessageDirectory(directory);
  NoteStrays("scan", entry, listing);
  dos::Directory dir;
  if (!listing.listed || !dir.Open(directory)) {
    ReportFailure("Message directory " + directory + " cannot be listed; " + entry.BaseName +
                  " skipped");
    return;
  }
  // The mark moves with every export by one write in place; it and the
  // exports are flushed at the end of the entry.
  dos::SmallIntegerFile mark_file(HighWaterMarkFileName(directory), 2);
  if (!RecoverKilledExport(run, mark, entry, headers, listing, mark_file, high)) return;
  if (!rising) {
    ReportNote(header_name +
               ": its header numbers do not rise; its new messages are taken by date");
  } else if (had_mark && !MarkFits(mark, headers, from)) {
    ReportNote(header_name + " was renumbered (its numbers no longer fit " +
               std::string(kScanMarkName) + "); its new messages are taken by date this once");
    if (!EstablishMark(run, headers, from, mark, entry)) return;
  }

  // Scan never writes over a message file: one above the mark is incoming
  // mail not tossed yet, and the entry waits for the next Toss.
  int m = std::max(high, 1);
  if (listing.Highest() > m) {
    ReportFailure(listing.NameFor(directory, listing.Highest()) +
                  " lies above the high-water mark " + std::to_string(high) +
                  " (not tossed yet); the new messages of " + entry.BaseName +
                  " wait for the next Scan after a Toss");
    return;
  }

  auto selected = [&](size_t i) {
    const MessageHeader& h = headers[i];
    if (h.FromNetwork != 0) return false;
    if (!rising) return h.Written > run.last_run;
    return i >= from && static_cast<int32_t>(h.Number) > mark.Number;
  };

  bool exported_any = false;
  bool unnamed = true;  // until the directory's file system turns out to have no unnamed files
  int exported = 0, first_file = 0, first_message = 0, last_message = 0;  // for the run log
  ExportBuilder exports(entry, node);
  for (size_t i = 0; i < headers.size(); ++i) {
    if (!selected(i)) continue;
    const MessageHeader& h = headers[i];
    const int32_t record = static_cast<int32_t>(i + 1);
    const int t = m + 1;
    auto wait = [&](const std::string& reason) {
      ReportFailure(reason + "; header " + std::to_string(record) +
                    " and the later new messages of " + entry.BaseName + " wait for the next Scan");
    };
    if (t > kHighestMessageNumber) {
      wait("No message number left above " + std::to_string(m) + " in " + directory);
      break;
    }
    run.store.ReadMessageText(h.TextStart, run.text);
    dos::ConsoleRewriteTail(std::to_string(record) + "->" + std::to_string(t) + ".MSG");
    // Names within the directory, as it writes them: "12.MSG" and "12.$$$".
    const std::string final_leaf = listing.NameFor("", t);
    const std::string temporary = dos::TemporaryNameFor(final_leaf);
    PendingExport pending;
    if (auto written = pending.Write(dir, unnamed, temporary, exports.Build(h, run.text));
        !written.ok()) {
      wait("Cannot write " + listing.NameFor(directory, t) + " (" +
           std::string(dos::DosErrorName(written.error().code)) + ")");
      break;
    }
    exported_any = true;
    dos::KillPoint("scan");
    // Counted first, with its number in flight: from here a kill leaves a
    // trace the next Scan finds whether or not the export got its name.
    const ScanMark before = mark;
    mark.PreviousNumber = mark.Number;
    mark.PreviousWritten = mark.Written;
    mark.Number = h.Number;
    mark.Written = h.Written;
    mark.InFlight = t;
    if (auto counted = run.marks.Save(); !counted.ok()) {
      pending.Abandon();
      mark = before;
      wait(counted.error().reason);
      break;
    }
    dos::KillPoint("scan");
    auto raised = mark_file.Write(static_cast<int16_t>(t));
    if (raised.ok()) dos::KillPoint("scan");
    if (!raised.ok() || !pending.Finish(final_leaf)) {
      // Not raised, or the number was taken meanwhile: everything back.
      std::string reason = raised.ok() ? listing.NameFor(directory, t) + ": the number is taken"
                                       : raised.error().reason;
      pending.Abandon();
      mark = before;
      (void)run.marks.Save();
      if (raised.ok()) {
        if (auto lowered = mark_file.Write(static_cast<int16_t>(m)); !lowered.ok())
          ReportFailure(lowered.error().reason);
      }
      // A file system that makes unnamed files but will not name them: the
      // same message again, under a temporary name this time.
      if (raised.ok() && pending.WasUnnamed() && dir.UnnamedRefused()) {
        --i;
        continue;
      }
      wait(reason);
      break;
    }
    dos::KillPoint("scan");
    m = t;
    if (exported++ == 0) {
      first_file = t;
      first_message = h.Number;
    }
    last_message = h.Number;
  }
  if (exported == 0)
    LogRunLine("scan: " + entry.BaseName + ": nothing exported (mark " + std::to_string(m) + ")");
  else
    LogRunLine("scan: " + entry.BaseName + ": exported " + std::to_string(exported) + " (message" +
               (exported == 1 ? " " : "s ") + NumberRange(first_message, last_message) + ") as " +
               NumberRange(first_file, m, ".MSG") + ", mark " + std::to_string(m));
  if (!rising && !headers.empty()) {
    mark.Number = headers.back().Number;
    mark.Written = headers.back().Written;
  }
  if (mark.InFlight != 0 || !rising) {
    mark.InFlight = 0;
    if (auto saved = run.marks.Save(); !saved.ok()) ReportFailure(saved.error().reason);
  }
  // A kill needs no flush (what was written stays in the cache); a power cut
  // does. The exports go to the disk first, then the marks that count them.
  if (exported_any && !dir.SyncFileSystem()) {
    int16_t code = dos::LastDosError();
    ReportFailure(directory + ": the exports cannot be flushed to the disk (" +
                  std::string(dos::DosErrorName(code)) + ")");
    return;
  }
  if (auto synced = mark_file.Sync(); !synced.ok()) ReportFailure(synced.error().reason);
  if (auto synced = run.marks.Sync(); !synced.ok()) ReportFailure(synced.error().reason);
}

}  // namespace

dos::Result<void> Scan(Board& board) {
  auto read_last_run = ReadScanStart();
  if (!read_last_run.ok()) {
    ReportFailure(read_last_run.error().reason + "; nothing exported");
    return dos::Error::Stop(1, "");
  }
  TextStore store;
  QVN_TRY(OpenTextStoreForMode(board.Config, store));
  ScanRun run{board.Config, store, {}, *read_last_run, NowPacked(), {}};
  if (auto loaded = run.marks.Load(); !loaded.ok()) {
    ReportFailure(loaded.error().reason + "; nothing exported");
    store.Close();
    return dos::Error::Stop(kExitIncomplete, "");
  }
  ConferenceFile conferences;
  if (!conferences.Open()) {
    store.Close();
    return {};
  }
  FidoConfEntry entry;
  while (conferences.Next(entry)) ScanEntry(run, entry);
  int32_t now = NowPacked();
  conferences.Close();
  if (auto stamped = WriteLastRunTime(now); !stamped.ok()) ReportFailure(stamped.error().reason);
  if (auto stamped = WriteScanDate(now); !stamped.ok()) ReportFailure(stamped.error().reason);
  store.Close();
  dos::ConsoleFinish();
  return {};
}

}  // namespace qvn::qvnmail
