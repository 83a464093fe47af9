// Scan: the local messages the board holds that have not gone out yet are
// written as the next numbered stored messages of each linked directory.
//
// A kill or a power cut at any instant loses no message, sends none twice
// and leaves no export cut short under its final name. The exports of an
// entry are written whole without a name (or, where the file system has no
// such files, under a temporary name, "12.$$$"); SCANMARK.DAT counts their
// headers with the numbers in flight; one flush puts all that on the disk;
// the directory's HIGHMARK.DAT moves over them and is flushed (so Toss never
// takes one for incoming mail); then they take their final names, never
// replacing a file, and the directory is flushed once before the mark stops
// counting them in flight. The next Scan settles what an interrupted one
// left, from the one listing of the directory it makes: the numbers in
// flight that hold their export byte for byte went out (a temporary among
// them is named), the rest are given back and the high-water mark comes
// down to the last export named.
#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "platform/console.h"
#include "platform/exitcodes.h"
#include "platform/testhooks.h"
#include "platform/wholefile.h"
#include "qvnmail/controllines.h"
#include "qvnmail/mailrun.h"
#include "qvnmail/qvnmail.h"
#include "qvnmail/scanmark.h"
#include "qvnmail/storedmsg.h"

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
      int first_word = space == std::string::npos ? 0 : static_cast<int>(space) + 1;
      int next_line = k < count ? static_cast<int>(text.Lines[k + 1].size()) : 0;
      *out++ = next_line + 1 < 80 - first_word || line.find('>') != std::string::npos ? '\r' : ' ';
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

struct ScanRun {
  const SystemConfig& config;
  RunReport& report;
  TextStore& store;
  ScanMarks marks;
  int32_t last_run = 0;
  MessageText text;
};

// One entry's Scan: the board's headers, the mark, the directory and where
// its exports stand.
struct EntryScan {
  EntryScan(const FidoConfEntry& the_entry, std::string header_path)
      : entry(the_entry),
        header_name(std::move(header_path)),
        mark_file(HighWaterMarkFileName(the_entry.MessageDirectory), 2),
        exports(the_entry, ParseFidoNode(the_entry.FidoNode)) {}
  const FidoConfEntry& entry;
  std::string header_name;
  std::vector<MessageHeader> headers;
  // Numbers rise from record to record; where they drop (the board was
  // renumbered, or its numbers wrapped), only the run from `from` on, after
  // the last drop, is the board's current numbering. Numbers that repeat
  // cannot say what went out (a damaged or foreign header file): the
  // board's own rule, by date, is all there is then (`rising` false).
  size_t from = 0;
  bool rising = true;
  ScanMark* mark = nullptr;  // the entry's own in SCANMARK.DAT
  bool had_mark = false;     // it was there before this run
  int high = 1;              // HIGHMARK.DAT
  MessageDirectoryListing listing;
  dos::Directory dir;
  // The mark moves once per batch, by one write in place, flushed before
  // the batch's names are given.
  dos::SmallIntegerFile mark_file;
  ExportBuilder exports;
  std::vector<size_t> selected;  // the headers to export, in order
  size_t next = 0;               // selected[next] is the next to go out
  int last_file = 0;  // the number of the last export named, or what the exports are numbered above
  int named_mark = 0;      // the mark over the last export named (as it was, before any)
  bool in_flight = false;  // SCANMARK.DAT counts exports in flight
  std::string failure;     // what stopped the entry before selected[next]
  std::vector<dos::PendingFile> batch;
  // For the run log.
  int exported = 0, first_file = 0, first_message = 0, last_message = 0;
};

// The headers of a board, read whole (Scan only reads them); a file of more
// headers than a board can hold is refused, not read into memory.
dos::Result<std::vector<MessageHeader>> ReadHeaders(const std::string& path) {
  constexpr size_t kLimit = static_cast<size_t>(kMaxHeaderRecords) * kMessageHeaderSize;
  // The size first, so that a file too large is not read at all.
  auto start = QVN_TRY(dos::ReadFileStart(path, 0));
  if (start.size <= static_cast<int64_t>(kLimit)) start = QVN_TRY(dos::ReadFileStart(path, kLimit));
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

// The headers whose exports an interrupted Scan had in flight, in the order
// they were numbered from the mark's InFlight on: the selected ones after
// the mark's previous value, up to the header it counts (on a board whose
// numbers do not rise, every one selected by date).
std::vector<size_t> HeadersInFlight(const ScanRun& run, const std::vector<MessageHeader>& headers,
                                    size_t from, bool rising, const ScanMark& mark) {
  std::vector<size_t> in_flight;
  for (size_t i = rising ? from : 0; i < headers.size(); ++i) {
    const MessageHeader& h = headers[i];
    if (h.FromNetwork != 0) continue;
    if (rising) {
      const int32_t number = static_cast<int32_t>(h.Number);
      if (number <= mark.PreviousNumber) continue;
      if (number > mark.Number) break;
    } else if (h.Written <= run.last_run) {
      continue;
    }
    in_flight.push_back(i);
  }
  return in_flight;
}

// What a Scan cut short (killed, or by a power cut) left in the directory.
// Its exports were numbered on from the mark's InFlight, one per header in
// flight, all written and flushed before the first got its name, and named
// in number order: so the exports that went out are the run of numbers from
// InFlight whose file (or temporary "n.$$$", which is named now) holds the
// export of its header byte for byte. The headers after them are given back
// for this run. HIGHMARK.DAT, raised over the batch before its names were
// given, comes down to the last export named, so that whatever else lies
// there is tossed, or goes up to it where it had not moved yet. Every other
// temporary is a cut-short export and goes. `recovered` is the number of
// headers found out; false when a state file could not be put right
// (reported).
bool RecoverExportsInFlight(ScanRun& run, EntryScan& scan, size_t& recovered) {
  ScanMark& mark = *scan.mark;
  const FidoConfEntry& entry = scan.entry;
  const std::vector<MessageHeader>& headers = scan.headers;
  MessageDirectoryListing& listing = scan.listing;
  int& high = scan.high;
  const std::string& directory = entry.MessageDirectory;
  recovered = 0;
  bool renamed = false;
  int last = mark.InFlight - 1;  // the last export that went out
  int32_t number = mark.PreviousNumber, written = mark.PreviousWritten;
  std::vector<size_t> in_flight;
  if (mark.InFlight > 0) {
    in_flight = HeadersInFlight(run, headers, scan.from, scan.rising, mark);
    for (size_t i : in_flight) {
      const int file_number = last + 1;
      if (file_number > kHighestMessageNumber) break;
      const bool named = listing.Has(file_number);
      const bool temporary = !named && std::binary_search(listing.temporaries.begin(),
                                                          listing.temporaries.end(), file_number);
      if (!named && !temporary) break;
      const std::string final_name = listing.NameFor(directory, file_number);
      const std::string path = named ? final_name : dos::TemporaryNameFor(final_name);
      // An export is a header and at most 100 lines of text: a file of more
      // than 64 KB is none, and is not read whole to find that out.
      constexpr size_t kLargestExport = 64 * 1024;
      auto held = dos::ReadFileStart(path, kLargestExport);
      if (!held.ok() || held->size > static_cast<int64_t>(kLargestExport)) break;
      const MessageHeader& h = headers[i];
      run.store.ReadMessageText(h.TextStart, run.text);
      if (!std::ranges::equal(held->bytes, scan.exports.Build(h, run.text))) break;
      if (temporary) {
        if (!dos::RenameFile(path, final_name)) break;
        listing.numbers.insert(
            std::upper_bound(listing.numbers.begin(), listing.numbers.end(), file_number),
            file_number);
        std::erase(listing.temporaries, file_number);
        renamed = true;
      }
      last = file_number;
      number = static_cast<int32_t>(h.Number);
      written = h.Written;
      ++recovered;
    }
  }
  for (int file_number : listing.temporaries) {
    // Another board's export into the same directory is that board's to
    // settle.
    if (run.marks.OtherInFlight(&mark, directory, file_number)) continue;
    dos::DeleteFile(dos::TemporaryNameFor(listing.NameFor(directory, file_number)));
  }
  listing.temporaries.clear();
  if (mark.InFlight <= 0) return true;

  const int claimed_last = mark.InFlight + static_cast<int>(in_flight.size()) - 1;
  if ((high > last && high <= claimed_last) || high < last) {
    auto moved = scan.mark_file.Write(static_cast<int16_t>(last));
    if (moved.ok()) moved = scan.mark_file.Sync();
    if (!moved.ok()) {
      run.report.Failure(moved.error().reason);
      return false;
    }
    high = last;
  }
  if (renamed && !scan.dir.Sync()) {
    run.report.Failure(directory + ": the names of the exports cannot be flushed to the disk (" +
                       std::string(dos::DosErrorName(dos::LastDosError())) + ")");
    return false;
  }
  mark.Number = mark.PreviousNumber = number;
  mark.Written = mark.PreviousWritten = written;
  mark.InFlight = 0;
  if (auto saved = run.marks.Save(); !saved.ok()) {
    run.report.Failure(saved.error().reason);
    return false;
  }
  return true;
}

// Where a board without a mark of its own starts: at the first local
// message written after the last run, whatever its date (the board's own
// rule). A message dated later than now (a board whose clock runs
// ahead) goes out once: the mark counts it from then on.
void StartMarkByDate(const ScanRun& run, const std::vector<MessageHeader>& headers, size_t from,
                     ScanMark& mark) {
  mark.Number = 0;
  mark.Written = 0;
  for (size_t i = from; i < headers.size(); ++i) {
    const MessageHeader& h = headers[i];
    if (h.FromNetwork == 0 && h.Written > run.last_run) {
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
    run.report.Failure(saved.error().reason + "; " + entry.BaseName + " skipped");
    return false;
  }
  return true;
}

// Reads what the entry works on, before anything of it is done: the
// board's headers, its mark in SCANMARK.DAT (set now where it has none),
// HIGHMARK.DAT, the listing, the open directory. False when the entry is
// skipped (said so; a board without a header file has nothing to export).
bool OpenEntry(ScanRun& run, EntryScan& scan) {
  const FidoConfEntry& entry = scan.entry;
  const std::string& directory = entry.MessageDirectory;
  ShowEntryName(entry);
  auto read_headers = ReadHeaders(scan.header_name);
  if (!read_headers.ok()) {
    int16_t code = read_headers.error().code;
    if (code != dos::kFileNotFound && code != dos::kPathNotFound)
      run.report.Failure(read_headers.error().reason + "; " + entry.BaseName + " skipped");
    else
      run.report.Log("scan: " + entry.BaseName + ": no header file " + scan.header_name +
                     ", nothing to export");
    return false;
  }
  scan.headers = read_headers.release_value();
  const std::vector<MessageHeader>& headers = scan.headers;
  for (size_t i = 1; i < headers.size(); ++i)
    if (headers[i].Number < headers[i - 1].Number) scan.from = i;
  for (size_t i = scan.from + 1; i < headers.size(); ++i)
    if (headers[i].Number == headers[i - 1].Number) scan.rising = false;
  scan.mark = run.marks.Find(scan.header_name, directory);
  scan.had_mark = scan.mark != nullptr;
  if (!scan.had_mark) scan.mark = &run.marks.Add(scan.header_name, directory);
  if (scan.rising && !scan.had_mark && !EstablishMark(run, headers, scan.from, *scan.mark, entry))
    return false;

  std::optional<int16_t> high;
  if (!CheckEntryMark(entry, run.report, high)) return false;
  scan.high = high.value_or(1);
  scan.listing = ListEntryDirectory(EntryMode::kScan, entry, run.report);
  if (!scan.listing.listed || !scan.dir.Open(directory)) {
    run.report.Failure("Message directory " + directory + " cannot be listed; " + entry.BaseName +
                       " skipped");
    return false;
  }
  return true;
}

// Settles what an interrupted Scan left (RecoverExportsInFlight), takes the
// board by date where its numbers no longer say what went out, and selects
// the headers to export. False when the entry stops here (said so).
bool SelectHeaders(ScanRun& run, EntryScan& scan) {
  const std::vector<MessageHeader>& headers = scan.headers;
  ScanMark& mark = *scan.mark;
  size_t recovered = 0;
  if (!RecoverExportsInFlight(run, scan, recovered)) return false;
  if (!scan.rising) {
    run.report.Note(scan.header_name +
                    ": its header numbers do not rise; its new messages are taken by date");
  } else if (scan.had_mark && !MarkFits(mark, headers, scan.from)) {
    run.report.Note(scan.header_name + " was renumbered (its numbers no longer fit " +
                    std::string(kScanMarkName) + "); its new messages are taken by date this once");
    if (!EstablishMark(run, headers, scan.from, mark, scan.entry)) return false;
  }

  // Scan never writes over a message file: one above the mark is incoming
  // mail not tossed yet, and the entry waits for the next Toss.
  const MessageDirectoryListing& listing = scan.listing;
  scan.last_file = std::max(scan.high, 1);
  if (listing.Highest() > scan.last_file) {
    run.report.Failure(listing.NameFor(scan.entry.MessageDirectory, listing.Highest()) +
                       " lies above the high-water mark " + std::to_string(scan.high) +
                       " (not tossed yet); the new messages of " + scan.entry.BaseName +
                       " wait for the next Scan after a Toss");
    return false;
  }
  // A name the listing refused (a link, a FIFO, a directory planted there)
  // is never replaced, followed or reused: the exports are numbered above
  // every name listed, and the mark moves past them with the exports.
  scan.named_mark = scan.last_file;
  scan.last_file = std::max(scan.last_file, listing.HighestNamed());

  // On a board taken by date, those that a cut-short run had already sent
  // are not sent again.
  for (size_t i = 0; i < headers.size(); ++i) {
    const MessageHeader& h = headers[i];
    if (h.FromNetwork != 0) continue;
    if (!scan.rising) {
      if (h.Written <= run.last_run) continue;
      if (recovered > 0) {
        --recovered;
        continue;
      }
    } else if (i < scan.from || static_cast<int32_t>(h.Number) <= mark.Number) {
      continue;
    }
    scan.selected.push_back(i);
  }
  // The descriptors of a batch stay open until it is named, so a batch
  // takes at most half of those the process may open.
  static const size_t batch_limit = std::clamp<size_t>(dos::RaiseOpenFileLimit() / 2, 16, 4096);
  scan.batch.resize(std::min(scan.selected.size(), batch_limit));
  return true;
}

// Step (1) of a batch: the exports of the next headers written whole, not
// yet under their names. How many were; a failure before the batch was
// full is kept in scan.failure (the batch written so far still goes out).
size_t WriteBatch(ScanRun& run, EntryScan& scan) {
  const std::string& directory = scan.entry.MessageDirectory;
  size_t count = 0;
  for (; count < scan.batch.size() && scan.next + count < scan.selected.size(); ++count) {
    const size_t i = scan.selected[scan.next + count];
    const MessageHeader& h = scan.headers[i];
    const int number = scan.last_file + static_cast<int>(count) + 1;
    if (number > kHighestMessageNumber) {
      scan.failure =
          "No message number left above " + std::to_string(number - 1) + " in " + directory;
      break;
    }
    run.store.ReadMessageText(h.TextStart, run.text);
    dos::ConsoleRewriteTail(std::to_string(i + 1) + "->" + std::to_string(number) + ".MSG");
    const std::string temporary = dos::TemporaryNameFor(scan.listing.NameFor("", number));
    if (!scan.batch[count].Write(scan.dir, temporary, scan.exports.Build(h, run.text))) {
      scan.failure = "Cannot write " + scan.listing.NameFor(directory, number) + " (" +
                     std::string(dos::DosErrorName(dos::LastDosError())) + ")";
      break;
    }
    dos::KillPoint("scan");
  }
  return count;
}

// Steps (2) and (3) of a batch of `count` exports: SCANMARK.DAT counts them
// in flight, one flush of the file system puts them and that on the disk,
// and HIGHMARK.DAT goes up over them and is flushed. What stopped it, with
// nothing of the batch left and the marks as they were, else "".
std::string PutBatchInFlight(ScanRun& run, EntryScan& scan, size_t count) {
  ScanMark& mark = *scan.mark;
  const ScanMark before = mark;
  if (!scan.in_flight) {
    mark.PreviousNumber = mark.Number;
    mark.PreviousWritten = mark.Written;
    mark.InFlight = scan.last_file + 1;
  }
  const MessageHeader& last = scan.headers[scan.selected[scan.next + count - 1]];
  mark.Number = static_cast<int32_t>(last.Number);
  mark.Written = last.Written;
  std::string stopped;
  bool raised = false;
  if (auto counted = run.marks.Save(); !counted.ok()) {
    stopped = counted.error().reason;
  } else if (!scan.dir.SyncFileSystem()) {
    stopped = scan.entry.MessageDirectory + ": the exports cannot be flushed to the disk (" +
              std::string(dos::DosErrorName(dos::LastDosError())) + ")";
  } else {
    scan.in_flight = true;
    dos::KillPoint("scan");
    raised = true;
    auto moved =
        scan.mark_file.Write(static_cast<int16_t>(scan.last_file + static_cast<int>(count)));
    if (moved.ok()) moved = scan.mark_file.Sync();
    if (!moved.ok()) stopped = moved.error().reason;
  }
  if (stopped.empty()) return stopped;
  // Nothing of the batch got a name: everything back as it was.
  for (size_t k = 0; k < count; ++k) scan.batch[k].Abandon();
  if (raised) {
    if (auto lowered = scan.mark_file.Write(static_cast<int16_t>(scan.named_mark)); !lowered.ok())
      run.report.Failure(lowered.error().reason);
  }
  mark = before;
  if (auto saved = run.marks.Save(); !saved.ok()) run.report.Failure(saved.error().reason);
  return stopped;
}

enum class BatchStep { kDone, kRetry, kStop };

// One batch of exports, in four steps, so that a power cut at any instant
// leaves nothing the next run cannot put right: (1) every export of the
// batch is written whole as a file without a name (or under a temporary
// name, where the file system has no such files); (2) SCANMARK.DAT counts
// the batch's headers with the numbers in flight, and one flush of the file
// system puts the exports and that on the disk; (3) HIGHMARK.DAT goes up
// over the batch and is flushed, so that Toss never takes an export for
// incoming mail; (4) the exports take their final names, in number order,
// never replacing a file. The names are flushed once at the end of the
// entry (FinishEntry); only then does the mark say nothing is in flight.
// kRetry: the same headers again, under temporary names; kStop: the entry
// ends (scan.failure says why, where it is not the end of the headers).
BatchStep ExportBatch(ScanRun& run, EntryScan& scan) {
  const size_t count = WriteBatch(run, scan);
  if (count == 0) return BatchStep::kStop;
  const ScanMark before = *scan.mark;
  if (std::string stopped = PutBatchInFlight(run, scan, count); !stopped.empty()) {
    scan.failure = stopped;
    return BatchStep::kStop;
  }
  dos::KillPoint("scan");

  size_t named = 0;
  int16_t code = 0;  // why the export after the last one named has no name
  for (; named < count; ++named) {
    if (!scan.batch[named].Name(
            scan.listing.NameFor("", scan.last_file + static_cast<int>(named) + 1))) {
      code = dos::LastDosError();
      break;
    }
    dos::KillPoint("scan");
  }
  bool retry = false;
  if (named < count) {
    ScanMark& mark = *scan.mark;
    const int number = scan.last_file + static_cast<int>(named) + 1;
    const std::string name = scan.listing.NameFor(scan.entry.MessageDirectory, number);
    // A file system that makes unnamed files but will not name them: the
    // same messages again, under temporary names this time.
    retry = named == 0 && scan.batch[0].NameRefused();
    if (!retry) {
      scan.failure = code == dos::kAccessDenied ? name + ": the number is taken"
                                                : "Cannot name " + name + " (" +
                                                      std::string(dos::DosErrorName(code)) + ")";
    }
    for (size_t k = named; k < count; ++k) scan.batch[k].Abandon();
    // The mark comes down to the last export named; SCANMARK.DAT counts
    // up to it (the names in flight are settled at the end of the entry).
    auto lowered =
        scan.mark_file.Write(static_cast<int16_t>(named > 0 ? number - 1 : scan.named_mark));
    if (lowered.ok()) lowered = scan.mark_file.Sync();
    if (!lowered.ok()) run.report.Failure(lowered.error().reason);
    if (named > 0) {
      const MessageHeader& last_named = scan.headers[scan.selected[scan.next + named - 1]];
      mark.Number = static_cast<int32_t>(last_named.Number);
      mark.Written = last_named.Written;
    } else {
      mark.Number = before.Number;
      mark.Written = before.Written;
    }
    if (auto saved = run.marks.Save(); !saved.ok()) run.report.Failure(saved.error().reason);
  }
  if (named > 0) {
    if (scan.exported == 0) {
      scan.first_file = scan.last_file + 1;
      scan.first_message = scan.headers[scan.selected[scan.next]].Number;
    }
    scan.exported += static_cast<int>(named);
    scan.last_message = scan.headers[scan.selected[scan.next + named - 1]].Number;
    scan.last_file += static_cast<int>(named);
    scan.named_mark = scan.last_file;
    scan.next += named;
  }
  if (named == count) return BatchStep::kDone;
  return retry ? BatchStep::kRetry : BatchStep::kStop;
}

// The entry's end: what was left said, the run log's line, the names
// flushed and the mark saved with nothing in flight. A kill needs no flush
// (what was written stays in the cache); a power cut does: the names go to
// the disk before the mark stops counting them in flight. That last change
// is not flushed: until it reaches the disk, a run after a power cut checks
// the exports again and finds them all.
void FinishEntry(ScanRun& run, EntryScan& scan) {
  const FidoConfEntry& entry = scan.entry;
  if (!scan.failure.empty() && scan.next < scan.selected.size()) {
    run.report.Failure(scan.failure + "; header " + std::to_string(scan.selected[scan.next] + 1) +
                       " and the later new messages of " + entry.BaseName +
                       " wait for the next Scan");
  } else if (!scan.failure.empty()) {
    run.report.Failure(scan.failure);
  }
  if (scan.exported == 0)
    run.report.Log("scan: " + entry.BaseName + ": nothing exported (mark " +
                   std::to_string(scan.named_mark) + ")");
  else
    run.report.Log("scan: " + entry.BaseName + ": exported " + std::to_string(scan.exported) +
                   " (message" + (scan.exported == 1 ? " " : "s ") +
                   NumberRange(scan.first_message, scan.last_message) + ") as " +
                   NumberRange(scan.first_file, scan.last_file, ".MSG") + ", mark " +
                   std::to_string(scan.last_file));
  ScanMark& mark = *scan.mark;
  if (scan.in_flight) {
    if (!scan.dir.Sync()) {
      run.report.Failure(entry.MessageDirectory +
                         ": the names of the exports cannot be flushed to the disk (" +
                         std::string(dos::DosErrorName(dos::LastDosError())) + ")");
      return;
    }
    mark.InFlight = 0;
  }
  if (!scan.rising && !scan.headers.empty()) {
    mark.Number = scan.headers.back().Number;
    mark.Written = scan.headers.back().Written;
  }
  mark.PreviousNumber = mark.Number;
  mark.PreviousWritten = mark.Written;
  if (auto saved = run.marks.Save(); !saved.ok()) run.report.Failure(saved.error().reason);
}

void ScanEntry(ScanRun& run, const FidoConfEntry& entry) {
  EntryScan scan(entry, LinkedHeaderFileName(run.config, entry));
  if (!OpenEntry(run, scan) || !SelectHeaders(run, scan)) return;
  BatchStep step = BatchStep::kDone;
  while (step != BatchStep::kStop && scan.next < scan.selected.size() && scan.failure.empty())
    step = ExportBatch(run, scan);
  FinishEntry(run, scan);
}

}  // namespace

dos::Result<void> Scan(Board& board) {
  auto read_last_run = ReadScanStart();
  if (!read_last_run.ok()) {
    board.Report.Failure(read_last_run.error().reason + "; nothing exported");
    return dos::Error::Stop(dos::kExitIncomplete, "");
  }
  TextStore store;
  QVN_TRY(OpenTextStoreForMode(board.Config, store, board.Report));
  ScanRun run{board.Config, board.Report, store, {}, *read_last_run, {}};
  if (auto loaded = run.marks.Load(); !loaded.ok()) {
    run.report.Failure(loaded.error().reason + "; nothing exported");
    store.Close();
    return dos::Error::Stop(dos::kExitIncomplete, "");
  }
  ConferenceFile conferences(run.report);
  if (!conferences.Open()) {
    store.Close();
    return {};
  }
  FidoConfEntry entry;
  while (conferences.Next(entry)) ScanEntry(run, entry);
  int32_t now = NowPacked();
  conferences.Close();
  if (auto stamped = WriteLastRunTime(now); !stamped.ok())
    run.report.Failure(stamped.error().reason);
  if (auto stamped = WriteScanDate(now); !stamped.ok()) run.report.Failure(stamped.error().reason);
  store.Close();
  dos::ConsoleFinish();
  return {};
}

}  // namespace qvn::qvnmail
