// Toss: the stored messages above each directory's high-water mark go into
// the linked board, in ascending number, each one's mark written as soon as
// its header is in.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "common/bytescan.h"
#include "common/config.h"
#include "common/status.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "platform/access.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/exitcodes.h"
#include "platform/readonce.h"
#include "platform/testhooks.h"
#include "platform/wholefile.h"
#include "qvnmail/controllines.h"
#include "qvnmail/importrecord.h"
#include "qvnmail/mailrun.h"
#include "qvnmail/qvnmail.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

namespace {

constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kSoftReturn = 0x8D, kKludge = 0x01;

// The code pages, as a ^ACHRS: (or the older ^ACHARSET:) kludge names them,
// in which byte 0x8D is a letter and so never a soft return: CP866 (the
// Russian "alternative" page, also written +7_FIDO or +7) and its variants
// CP808 (with the euro sign), CP848 (Ukrainian), CP849 (Belarusian), CP1125
// (Ukrainian RUSCII) and CP1131 (Belarusian), where 0x8D is Cyrillic capital
// EN; CP855 and CP872 (CP855 with the euro sign), where it is capital YI; the
// Bulgarian MIK page, where it is capital EN; and CP1251, the Windows
// Cyrillic page, where it is capital KJE.
constexpr std::string_view kPagesWhere8DIsALetter[] = {"CP866", "+7_FIDO", "+7",     "CP808",
                                                       "CP848", "CP849",   "CP1125", "CP1131",
                                                       "CP855", "CP872",   "MIK",    "CP1251"};

bool LineStart(std::span<const uint8_t> body, size_t i) {
  return i == 0 || body[i - 1] == kCr || body[i - 1] == kLf || body[i - 1] == kSoftReturn;
}

// Where `word` ends when the body holds it at `at`, else 0. The words are
// literals: each comparison is a few instructions.
template <size_t N>
size_t WordEnd(std::span<const uint8_t> body, size_t at, const char (&word)[N]) {
  constexpr size_t n = N - 1;
  return body.size() - at >= n && std::memcmp(body.data() + at, word, n) == 0 ? at + n : 0;
}

// The code page the body's first ^ACHRS: or ^ACHARSET: kludge line names, as
// written ("cp866" of "\x01CHRS: cp866 2"); empty when there is none.
std::string_view DeclaredCodePage(std::span<const uint8_t> body) {
  const uint8_t* const data = body.data();
  const size_t size = body.size();
  for (size_t i = 0; i < size; ++i) {
    const void* kludge = std::memchr(data + i, kKludge, size - i);
    if (kludge == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(kludge) - data);
    if (!LineStart(body, i)) continue;
    size_t name_at = WordEnd(body, i + 1, "CHRS:");
    if (name_at == 0) name_at = WordEnd(body, i + 1, "CHARSET:");
    if (name_at != 0) {
      while (name_at < size && data[name_at] == ' ') ++name_at;
      size_t end = name_at;
      while (end < size && data[end] > ' ' && data[end] != kSoftReturn) ++end;
      return std::string_view(reinterpret_cast<const char*>(data + name_at), end - name_at);
    }
  }
  return {};
}

// Whether the code page the body declares is one where 0x8D is a letter; the
// names are matched in any case.
bool SoftReturnIsALetter(std::span<const uint8_t> body) {
  std::string_view page = DeclaredCodePage(body);
  for (std::string_view letter_page : kPagesWhere8DIsALetter) {
    if (page.size() != letter_page.size()) continue;
    size_t n = 0;
    while (n < page.size() && dos::AsciiUpper(page[n]) == letter_page[n]) ++n;
    if (n == page.size()) return true;
  }
  return false;
}

// What the line builder does with each byte value; a run of ordinary bytes
// stops at any other. LF ends a line in a body without any CR and is a soft
// break in the others; 0x8D is a soft break unless the code page makes it a
// letter.
enum ByteClass : uint8_t { kOrdinary, kSkipped, kLineEnd, kSoftBreak };
using ByteClassTable = std::array<uint8_t, 256>;

constexpr ByteClassTable ByteClasses(bool lf_ends_lines, bool soft_return_is_letter) {
  ByteClassTable classes{};
  classes[0x00] = kSkipped;
  classes[kCr] = kLineEnd;
  classes[kLf] = lf_ends_lines ? kLineEnd : kSoftBreak;
  classes[kSoftReturn] = soft_return_is_letter ? kOrdinary : kSoftBreak;
  return classes;
}
// By [lf_ends_lines][soft_return_is_letter].
constexpr ByteClassTable kByteClasses[2][2] = {
    {ByteClasses(false, false), ByteClasses(false, true)},
    {ByteClasses(true, false), ByteClasses(true, true)}};

// A run of ordinary bytes is looked for a word at a time (FindInSet): every
// byte of another class (0x00, LF, CR, 0x8D) lies below 0x0E once its top
// bit is cleared.
constexpr uint8_t kSpecialBound = 0x0E;
static_assert(kOrdinary == 0, "a byte class table is the set of the bytes that stop a run");
static_assert(std::ranges::all_of(kByteClasses, [](const auto& by_soft_return) {
  return std::ranges::all_of(by_soft_return, [](const ByteClassTable& classes) {
    return SetLiesBelow(classes, kSpecialBound, TopBit::kCleared);
  });
}));

}  // namespace

size_t BuildMessageLines(std::span<const uint8_t> body, MessageText& text) {
  text.Clear();
  const uint8_t* const data = body.data();
  const size_t total = body.size();
  // A body without any CR was written with LF line ends (as Unix programs
  // write): there each LF ends a line, else the whole text would join onto
  // its first kludge line and go with it.
  const bool lf_ends_lines = total == 0 || std::memchr(data, kCr, total) == nullptr;
  // In the Cyrillic DOS code pages 0x8D is a letter, not a soft return.
  const bool soft_return_is_letter = SoftReturnIsALetter(body);
  const ByteClassTable& classes = kByteClasses[lf_ends_lines][soft_return_is_letter];
  // The byte at i, or -1 past the end.
  auto at = [&](size_t i) -> int { return i < total ? data[i] : -1; };
  int k = 1;
  size_t i = 0;  // the next byte to read
  while (i < total && k < 99) {
    std::string& line = text.Lines[k];
    if (line.size() >= kMaxLineLength) {
      size_t space = line.rfind(' ');
      if (space != std::string::npos) {
        text.Lines[k + 1].append(line, space + 1);  // an empty line so far
        line.resize(space);                         // the space itself is dropped
      }
      // A line of 80 characters without a space is split after its 80th
      // character: nothing is lost and no line is longer than 80.
      ++k;
    }
    switch (classes[data[i]]) {
      case kLineEnd:
        ++k;
        ++i;
        break;
      case kSoftBreak: {
        bool quote_follows = at(i + 1) == '>' || at(i + 1) == kKludge || at(i + 2) == '>' ||
                             at(i + 3) == '>' || at(i + 4) == '>' || at(i + 5) == '>';
        if (quote_follows)
          ++k;
        else
          text.Lines[k] += ' ';
        ++i;
        break;
      }
      case kSkipped:
        ++i;
        break;
      default: {
        // An ordinary byte, with the ordinary bytes after it up to the line's
        // 80th character, in one append: the same as one at a time, as the
        // check for a full line comes again right after.
        std::string& to = text.Lines[k];
        size_t room = to.size() < kMaxLineLength ? kMaxLineLength - to.size() : 1;
        // A wrap that reached line 99 ends the text with the one byte of its
        // own step: line 99 holds the wrapped tail and that byte.
        if (k >= 99) room = 1;
        const size_t limit = std::min(total, i + room);
        const size_t end = i + 1 +
                           FindInSet<TopBit::kCleared>(body.subspan(i + 1, limit - (i + 1)),
                                                       classes, kSpecialBound);
        to.append(reinterpret_cast<const char*>(data + i), end - i);
        i = end;
        break;
      }
    }
  }
  text.LineCount = static_cast<int16_t>(std::min(k + 1, 100));
  return i;
}

int CountBodyLines(std::span<const uint8_t> body, bool lf_ends_lines) {
  const uint8_t end = lf_ends_lines ? kLf : kCr;
  int lines = 0;
  bool open_line = false;  // bytes after the last line end, NULs aside
  for (uint8_t b : body) {
    if (b == end) {
      ++lines;
      open_line = false;
    } else if (b != 0) {
      open_line = true;
    }
  }
  return lines + (open_line ? 1 : 0);
}

namespace {

// The fields Toss gives every imported header besides From, To, Subject,
// UserNote, Written and TextStart.
MessageHeader NewImportedHeader() {
  MessageHeader h = NewMessageHeader();
  h.OriginBoard = "Some Board Connected by EchoMail";
  h.OriginDetail = "See Origin line for details";
  h.FromNetwork = 1;
  return h;
}

using ListedMessage = ListedMessageFile;

std::string GapNote(int from, int to) {
  std::string first = std::to_string(from) + ".MSG";
  if (from == to) return "(" + first + " missing; skipped)";
  return "(" + first + " to " + std::to_string(to) + ".MSG missing; skipped)";
}

struct TossRun {
  const SystemConfig& config;
  StatusRecord& status;
  TextStore& store;
  RunReport& report;  // what is left for the next run
  MessageText text;
  // One stored message: its header and up to 16,384 bytes of its text.
  std::array<uint8_t, kStoredHeaderSize + kMaxBodyBytes> buffer;
  // The header of the message being imported: NewImportedHeader's fields
  // stay, ImportMessage sets all the others for each message (and the
  // strings keep their buffers from one message to the next).
  MessageHeader header = NewImportedHeader();
};

// One entry's import. The messages are taken in batches: each one's text
// goes into the store (its map entries kept back in the store's copy) and
// its header is kept here; at the end of the batch everything goes to the
// disk in an order no power cut can undo (CommitBatch).
struct EntryImport {
  EntryImport(const FidoConfEntry& the_entry, std::string header_path)
      : entry(the_entry),
        header_name(std::move(header_path)),
        mark_file(HighWaterMarkFileName(the_entry.MessageDirectory), 2) {}
  const FidoConfEntry& entry;
  std::string header_name;
  HeaderFile headers;
  dos::Directory directory;  // the listing's directory, open
  ImportRecord record;
  // The mark follows the messages with one write in place per batch.
  dos::SmallIntegerFile mark_file;
  uint16_t last_number = 0;       // Number of the board's last header (or batch's)
  std::vector<std::string> cuts;  // what the board's limits cut, one per message
  // The batch: the header records to append, their texts, the identities.
  std::vector<uint8_t> batch_headers;
  std::vector<int16_t> batch_texts;
  std::unordered_set<uint64_t> batch_identities;
  bool renumbered = false;  // the numbering was lost: every message is looked at
  ImportAnchor dealt;       // the last message dealt with in this run
  int mark_before = 1;      // the mark as the entry found it
  int mark = 1;             // the last number dealt with, the mark of the next commit
  // As the batch being taken found them: the mark and last_number.
  int batch_mark = 1;
  uint16_t batch_last_number = 0;
  int committed = 0;    // messages whose headers are on the disk
  bool failed = false;  // a batch could not be put on the disk: the entry stops
  int known = 0;        // messages found again, imported before
  int own = 0;          // the board's own exports passed over
  // For the run log: the messages taken into batches, the first and last of
  // their numbers, and the numbers missing between those looked at.
  int taken = 0, first_taken = 0, last_taken = 0;
  std::vector<std::string> gaps;
};

// At most this many messages go to the disk together.
constexpr size_t kBatchMessages = 500;

// What the board's limits cut of one message ("123 lines, 98 kept; subject
// cut to 30 characters"), or nothing. `text` is the message's lines as just
// built from `body`, of which `taken` bytes went in.
std::string CutNote(const StoredMessageHeader& in, std::span<const uint8_t> body, size_t taken,
                    const MessageText& text, int64_t file_size) {
  std::vector<std::string> parts;
  const bool lf_ends_lines = std::memchr(body.data(), kCr, body.size()) == nullptr;
  if (int dropped = CountBodyLines(body.subspan(taken), lf_ends_lines); dropped > 0) {
    // The text stops after line 98, or after 99 when a wrap filled line 99.
    int kept = text.Lines[99].empty() ? 98 : 99;
    parts.push_back(std::to_string(kept + dropped) + " lines, " + std::to_string(kept) + " kept");
  }
  if (file_size > static_cast<int64_t>(kStoredHeaderSize + kMaxBodyBytes))
    parts.push_back("its text cut at " + std::to_string(kMaxBodyBytes) + " bytes");
  auto field = [&](const char* name, const std::string& value, size_t room) {
    if (value.size() > room)
      parts.push_back(std::string(name) + " cut to " + std::to_string(room) + " characters");
  };
  field("from", in.FromUserName, header_fields::kFrom.kMaxLength);
  field("to", in.ToUserName, header_fields::kTo.kMaxLength);
  field("subject", in.Subject, header_fields::kSubject.kMaxLength);
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
  return note;
}

enum class Taken { Imported, Known, Left };

// Takes one stored message into the batch: its text is stored, its header
// kept for CommitBatch. A message imported before (by its identity) is
// passed over. Left: it stays in its directory for the next run (said so),
// and nothing of it stays in the store.
Taken ImportMessage(TossRun& run, EntryImport& area, const ListedMessage& file) {
  // What is said when the message stays for the next run (only then are
  // these texts made).
  auto shown = [&] { return area.entry.MessageDirectory + file.name; };
  auto rest = [&] {
    return "; it and the rest of " + area.entry.BaseName + " are left for the next Toss";
  };
  auto read = dos::ReadFileOnce(area.directory, file.name, run.buffer);
  if (!read.ok()) {
    run.report.Failure(shown() + ": cannot be read (" +
                       std::string(dos::DosErrorName(read.error().code)) + ")" + rest());
    return Taken::Left;
  }
  // A read-only message may still be being written by the mail software.
  if (read->read_only) {
    run.report.Failure(shown() + ": read-only" + rest());
    return Taken::Left;
  }
  const auto [in, body] = DecodeStoredMessage(run.buffer, read->size);
  const uint64_t identity = MessageIdentity(in, body);
  area.dealt = {static_cast<uint16_t>(file.number), identity};
  // Where the numbering was lost, a message marked local is the board's own
  // export (Scan marks every export so), never incoming mail.
  if (area.renumbered && (in.Attribute & kLocalAttribute) != 0) {
    ++area.own;
    return Taken::Known;
  }
  if (area.record.Has(identity) || area.batch_identities.count(identity) != 0) {
    ++area.known;
    return Taken::Known;
  }

  const int32_t count = area.headers.Count() + static_cast<int32_t>(area.batch_texts.size());
  dos::ConsoleRewriteTail(std::to_string(file.number) + ".MSG->" + std::to_string(count + 1));
  MessageHeader& h = run.header;
  h.From.assign(in.FromUserName, 0, header_fields::kFrom.kMaxLength);
  h.To.assign(in.ToUserName, 0, header_fields::kTo.kMaxLength);
  h.Subject.assign(in.Subject, 0, header_fields::kSubject.kMaxLength);
  h.Written = ParseDateText(in.DateTime);
  h.Number = static_cast<uint16_t>(area.last_number + 1);
  h.SenderName = h.From;

  size_t taken = BuildMessageLines(body, run.text);
  std::string cut = CutNote(in, body, taken, run.text, read->file_size);
  std::string note = FilterControlLines(run.text);
  h.UserNote.assign(note, 0, header_fields::kUserNote.kMaxLength);
  // No header without its text: a text the store cannot take leaves the
  // message where it is. (A text of no lines at all has nothing to keep.)
  h.TextStart = -1;
  if (run.text.LineCount >= 1) {
    h.TextStart = run.store.WriteMessageText(run.text);
    if (h.TextStart < 0) {
      run.report.Failure("The message text store cannot take " + shown() + rest());
      return Taken::Left;
    }
  }
  std::array<uint8_t, kMessageHeaderSize> record = EncodeMessageHeader(h);
  area.batch_headers.insert(area.batch_headers.end(), record.begin(), record.end());
  area.batch_texts.push_back(h.TextStart);
  area.batch_identities.insert(identity);
  area.record.in_flight.push_back({identity, Digest64(record), static_cast<uint16_t>(file.number),
                                   h.TextStart, run.store.ChainDigest(h.TextStart)});
  if (!cut.empty()) area.cuts.push_back(file.name + ": " + cut);
  area.last_number = h.Number;
  dos::KillPoint("append");
  return Taken::Imported;
}

// Gives the batch's texts back and forgets it (nothing of it reached a
// header); last_number is again what the batch found.
void AbandonBatch(TossRun& run, EntryImport& area) {
  std::vector<int16_t> texts;
  for (int16_t text : area.batch_texts)
    if (text >= 0) texts.push_back(text);
  run.store.FreeMessageTexts(texts);
  area.batch_headers.clear();
  area.batch_texts.clear();
  area.batch_identities.clear();
  area.record.in_flight.clear();
  area.last_number = area.batch_last_number;
}

// Puts the batch on the disk: the texts and their map entries, flushed; the
// batch recorded as in flight in TOSSED.DAT (installed whole); the headers
// appended in one write and flushed; HIGHMARK.DAT set to the mark and flushed;
// the batch moved to the record's identities. A power cut at any instant leaves
// the batch's messages out of the board (the next run imports them), or some
// of their headers in it, which the next run recognises by the record.
// False, said so, when a step failed: the entry stops there.
bool CommitBatch(TossRun& run, EntryImport& area) {
  // After a failure nothing more goes to the disk for this entry: what is
  // in flight is for the next run to recognise.
  if (area.failed) return false;
  struct FailedOnReturn {
    EntryImport& area;
    bool ok = false;
    ~FailedOnReturn() {
      if (!ok) area.failed = true;
    }
  } guard{area};
  auto failed = [&](const std::string& what, const dos::Error& error) {
    run.report.Failure(what + " (" + std::string(dos::DosErrorName(error.code)) +
                       "); the rest of " + area.entry.BaseName + " is left for the next Toss");
  };
  const size_t n = area.batch_texts.size();
  if (n > 0) {
    // The batch is recorded before any map entry of its texts reaches the
    // disk: whatever a power cut leaves of the texts, the next run knows
    // them (and gives back only those still as this run stored them).
    area.record.in_flight_base = static_cast<uint32_t>(area.headers.Count());
    if (auto saved = area.record.Save(); !saved.ok()) {
      run.report.Failure(saved.error().reason + "; the rest of " + area.entry.BaseName +
                         " is left for the next Toss");
      AbandonBatch(run, area);
      return false;
    }
    dos::KillPoint("commit");
    if (auto synced = run.store.Sync(); !synced.ok()) {
      failed("The message text store cannot be flushed to the disk", synced.error());
      // As after a failed append (below): the texts go back once the
      // record does not name them.
      area.record.in_flight.clear();
      if (!area.record.Save().ok()) area.batch_texts.assign(area.batch_texts.size(), -1);
      AbandonBatch(run, area);
      return false;
    }
    dos::KillPoint("commit");
    if (auto appended = area.headers.AppendRecords(area.batch_headers); !appended.ok()) {
      failed(area.header_name + ": cannot append " + std::to_string(n) + " header" +
                 (n == 1 ? "" : "s"),
             appended.error());
      // The texts go back only once the record no longer names them (else
      // the next run gives them back, when no other message can hold them).
      area.record.in_flight.clear();
      if (!area.record.Save().ok()) area.batch_texts.assign(area.batch_texts.size(), -1);
      AbandonBatch(run, area);
      return false;
    }
    if (auto synced = area.headers.Sync(); !synced.ok()) {
      // The headers are in the file; the record knows them as in flight.
      failed(area.header_name + ": cannot be flushed to the disk", synced.error());
      area.batch_headers.clear();
      area.batch_texts.clear();
      area.batch_identities.clear();
      return false;
    }
    dos::KillPoint("commit");
    run.status.SetPostedCount(static_cast<uint16_t>(run.status.PostedCount() + n));
    area.committed += static_cast<int>(n);
  }
  bool ok = true;
  if (auto written = area.mark_file.Write(static_cast<int16_t>(area.mark)); !written.ok()) {
    run.report.Failure(written.error().reason);
    ok = false;
  } else if (auto synced = area.mark_file.Sync(); !synced.ok()) {
    run.report.Failure(synced.error().reason);
    ok = false;
  }
  const bool anchor_moved =
      area.dealt.number != 0 && (area.dealt.number != area.record.anchor.number ||
                                 area.dealt.identity != area.record.anchor.identity);
  if (n > 0 || anchor_moved) {
    if (n > 0) dos::KillPoint("commit");
    for (const ImportInFlight& message : area.record.in_flight) area.record.Add(message.identity);
    area.record.in_flight.clear();
    if (area.dealt.number != 0) area.record.anchor = area.dealt;
    if (auto saved = area.record.Save(); !saved.ok()) {
      // The next run finds the batch in flight and its headers in the file.
      run.report.Failure(saved.error().reason);
      ok = false;
    }
  }
  area.batch_headers.clear();
  area.batch_texts.clear();
  area.batch_identities.clear();
  guard.ok = ok;
  return ok;
}

// Whether record `k`, where Toss appended the message in flight `message` as
// number `number`, holds what its own interrupted write left there rather
// than a header of another writer: all zeros (the file lengthened, the
// record not written), or the record's first bytes up to a 4 KiB block
// boundary inside it and zeros after (a write cut at the block), where the
// bytes before the boundary that Toss is known to have written (the first
// block of the text and the number) agree. A header the board program or a
// post appends is never that: its number is never 0 and its text never
// starts in a block of the batch (those were in use before the batch was
// recorded).
bool LeftOfOwnWrite(const MessageHeader& h, int32_t k, const ImportInFlight& message,
                    uint16_t number) {
  const std::span<const uint8_t> bytes = h.Bytes;
  constexpr int64_t kBlock = 4096;
  const int64_t at = (int64_t{k} - 1) * static_cast<int64_t>(kMessageHeaderSize);
  const int64_t boundary = (at / kBlock + 1) * kBlock - at;  // inside the record or not
  size_t cut = 0;  // the bytes of Toss's write that reached the record
  if (boundary < static_cast<int64_t>(kMessageHeaderSize) &&
      std::all_of(bytes.begin() + boundary, bytes.end(), [](uint8_t b) { return b == 0; }))
    cut = static_cast<size_t>(boundary);
  if (std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut),
                  [](uint8_t b) { return b == 0; }))
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
  std::array<uint8_t, kMessageHeaderSize> own{};
  header_fields::kTextStart.Put(own, message.text_start);
  header_fields::kNumber.Put(own, number);
  for (size_t i : {header_fields::kTextStart.at, header_fields::kTextStart.at + 1,
                   header_fields::kNumber.at, header_fields::kNumber.at + 1})
    if (i < cut && bytes[i] != own[i]) return false;
  return true;
}

// The messages a killed or cut-off run left in flight: those whose headers
// reached the header file (the digest of each record written says so) are
// imported; what the interrupted write left of the others (zeros or the
// first part of a record) is taken out again. Headers of other writers (a
// local post appended after the batch's base, or behind the records Toss
// had lengthened the file by) stay, in their order. Their identities join
// the record and the mark moves past them. False, said so, when the record
// or the header file cannot be put right.
bool RecoverInFlight(TossRun& run, EntryImport& area, int& mark) {
  if (area.record.in_flight.empty()) return true;
  const int32_t base = static_cast<int32_t>(area.record.in_flight_base);
  const int32_t count = area.headers.Count();
  const int32_t in_flight = static_cast<int32_t>(area.record.in_flight.size());
  int32_t arrived = 0;
  for (; arrived < in_flight && base + arrived + 1 <= count; ++arrived) {
    auto h = area.headers.Read(base + arrived + 1);
    if (!h.ok() ||
        Digest64(h->Bytes) != area.record.in_flight[static_cast<size_t>(arrived)].header_digest)
      break;
  }
  // The batch's numbers run on from the header before it.
  const uint16_t first_number = area.headers.NumberAfter(base);
  // After those, the records the cut-off write left, up to the batch's end:
  // never a message. The write was cut at one point: after a record holding
  // part of Toss's bytes, only zeros.
  int32_t left = 0;
  bool only_zeros = false;
  for (int32_t k = base + arrived + 1; k <= count && k <= base + in_flight; ++k, ++left) {
    const int32_t i = k - base - 1;
    auto h = area.headers.Read(k);
    if (!h.ok() || !LeftOfOwnWrite(*h, k, area.record.in_flight[static_cast<size_t>(i)],
                                   static_cast<uint16_t>(first_number + i)))
      break;
    const bool zeros =
        std::all_of(h->Bytes.begin(), h->Bytes.end(), [](uint8_t b) { return b == 0; });
    if (only_zeros && !zeros) break;
    only_zeros = true;
  }
  if (left > 0) {
    const int32_t first = base + arrived + 1;
    std::string problem;
    if (first + left - 1 == count) {
      if (!area.headers.CutAfter(first - 1).ok() || !area.headers.Sync().ok())
        problem = area.header_name +
                  ": the part of a header left by an interrupted run cannot be "
                  "cut off";
    } else if (auto removed = area.headers.RemoveRecords(first, left); !removed.ok()) {
      // Another writer's headers follow: the file is replaced without those
      // records, whole.
      problem = removed.error().reason;
    }
    if (!problem.empty()) {
      run.report.Failure(problem + "; " + area.entry.BaseName + " skipped");
      return false;
    }
  }
  for (int32_t i = 0; i < arrived; ++i) {
    const ImportInFlight& message = area.record.in_flight[static_cast<size_t>(i)];
    area.record.Add(message.identity);
    mark = std::max(mark, static_cast<int>(message.number));
  }
  // The texts of those that did not arrive are given back (they are
  // imported again below, with texts of their own): each one whose chain
  // is on the disk as the run stored it. One whose map entries did not
  // reach the disk is free already, and its blocks may since hold another
  // program's text, which stays.
  std::vector<int16_t> texts;
  for (size_t i = static_cast<size_t>(arrived); i < area.record.in_flight.size(); ++i) {
    const ImportInFlight& message = area.record.in_flight[i];
    if (message.text_start < 0) continue;
    if (message.text_digest != 0 &&
        run.store.ChainDigest(message.text_start) == message.text_digest)
      texts.push_back(message.text_start);
  }
  run.store.FreeMessageTexts(texts);
  area.record.in_flight.clear();
  if (auto saved = area.record.Save(); !saved.ok()) {
    run.report.Failure(saved.error().reason + "; " + area.entry.BaseName + " skipped");
    return false;
  }
  if (arrived > 0)
    run.report.Log("toss: " + area.entry.BaseName + ": " + std::to_string(arrived) + " message" +
                   (arrived == 1 ? "" : "s") +
                   " of an interrupted run found in the board, not imported again");
  return true;
}

// Whether the message Toss dealt with last is gone from its number or
// another one holds it: the area was renumbered since.
bool AnchorMoved(TossRun& run, EntryImport& area, const MessageDirectoryListing& listing) {
  const ImportAnchor anchor = area.record.anchor;
  // A mark set below it (Purge) starts the numbering again on purpose.
  if (anchor.number < 2 || anchor.number > area.mark_before) return false;
  if (!listing.Has(anchor.number)) return true;
  for (const ListedMessageFile& file : listing.files) {
    if (file.number != anchor.number) continue;
    auto read = dos::ReadFileOnce(area.directory, file.name, run.buffer);
    if (!read.ok()) return false;  // cannot tell: as it was
    const auto [in, body] = DecodeStoredMessage(run.buffer, read->size);
    if (MessageIdentity(in, body) == anchor.identity) return false;
  }
  return true;
}

// The mark must be readable and writable before anything is imported:
// otherwise every message would be imported again by every run. Where it is
// not there yet it is written now (it is the directory that is tried).
bool PrepareMark(TossRun& run, const FidoConfEntry& entry, int& mark) {
  const std::string& directory = entry.MessageDirectory;
  std::optional<int16_t> read_mark;
  if (!CheckEntryMark(entry, run.report, read_mark)) return false;
  mark = read_mark.value_or(1);
  if (!read_mark.has_value()) {
    if (std::string problem = dos::DirectoryWriteProblem(directory); !problem.empty()) {
      run.report.Failure(problem + "; " + entry.BaseName + " skipped, nothing imported");
      return false;
    }
    if (auto written = WriteHighWaterMark(directory, static_cast<int16_t>(mark)); !written.ok()) {
      run.report.Failure(written.error().reason + "; " + entry.BaseName +
                         " skipped, nothing imported");
      return false;
    }
  }
  return true;
}

// Opens what the entry's import works on and settles what an interrupted run
// left in flight: the header file, the mark (PrepareMark) and TOSSED.DAT
// first, before the entry's console line, then the directory. False, said
// so, when the entry is skipped. No text may be stored without a header that
// points to it: without its header file the entry waits, its mark
// unchanged, until the board has created the file.
bool OpenEntry(TossRun& run, EntryImport& area) {
  const FidoConfEntry& entry = area.entry;
  auto opened = area.headers.Open(area.header_name);
  int mark = 1;
  if (opened.ok() && !PrepareMark(run, entry, mark)) return false;
  auto loaded = area.record.Load(entry.MessageDirectory);
  if (opened.ok() && !loaded.ok()) {
    run.report.Failure(loaded.error().reason + "; " + entry.BaseName + " skipped");
    return false;
  }
  ShowEntryName(entry);
  if (!opened.ok()) {
    const std::string problem = "header file " + area.header_name + ": " +
                                std::string(dos::DosErrorName(opened.error().code));
    run.report.Failure(problem + "; " + entry.BaseName + " skipped", "(" + problem + "; skipped)");
    return false;
  }
  // A directory that cannot be opened is not reported here: its listing
  // finds no message, so nothing is read from it.
  area.directory.Open(entry.MessageDirectory);
  if (!RecoverInFlight(run, area, mark)) return false;
  area.mark_before = mark;
  area.mark = std::max(mark, 1);
  if (int32_t count = area.headers.Count(); count >= 1) {
    if (auto last = area.headers.Read(count); last.ok()) area.last_number = last->Number;
  }
  return true;
}

// The messages of the listing this run looks at, in order: those above the
// mark; every one where the area was packed, purged or restored since the
// last Toss (said so), those imported before staying out by the record.
std::vector<ListedMessage> SelectMessages(TossRun& run, EntryImport& area,
                                          MessageDirectoryListing& listing) {
  const std::string& directory = area.entry.MessageDirectory;
  const int highest = listing.Highest();
  if (highest >= 2 && area.mark > highest) {
    area.renumbered = true;
    run.report.Note(
        directory + ": the high-water mark " + std::to_string(area.mark) +
        " lies above every message present (the highest is " + std::to_string(highest) +
        "; the area was packed, purged or restored): the messages not imported before are "
        "imported, and the mark set to " +
        std::to_string(highest));
  } else if (highest >= 2 && AnchorMoved(run, area, listing)) {
    // New mail may fill the numbers a pack freed up to the mark and beyond.
    area.renumbered = true;
    run.report.Note(
        directory + ": " + std::to_string(area.record.anchor.number) +
        ".MSG is no longer the message last tossed (the area was packed, purged or "
        "restored): every message present is looked at, and those not imported before are "
        "imported");
  }
  if (area.renumbered) area.mark = 1;
  std::vector<ListedMessage> selected;
  for (ListedMessage& file : listing.files)
    if (file.number > area.mark) selected.push_back(std::move(file));
  return selected;
}

enum class Step { kDone, kStop };

// Takes the listed message `file` into the batch and, once `file` is the
// last of its number (two files of one number in different case move the
// mark once both are in), moves the mark over it; a full batch is committed
// then. kStop, said so, when the message stays for the next run or the batch
// could not be put on the disk (the mark back where the batch found it).
Step TossMessage(TossRun& run, EntryImport& area, const ListedMessage& file, bool last_of_number) {
  if (file.number > area.mark + 1 && !area.renumbered)
    area.gaps.push_back(GapNote(area.mark + 1, file.number - 1));
  const Taken taken = ImportMessage(run, area, file);
  if (taken == Taken::Left) return Step::kStop;
  if (taken == Taken::Imported) {
    if (area.taken++ == 0) area.first_taken = file.number;
    area.last_taken = file.number;
  }
  if (!last_of_number) return Step::kDone;
  area.mark = file.number;
  if (area.batch_texts.size() < kBatchMessages) return Step::kDone;
  if (!CommitBatch(run, area)) {
    area.mark = area.batch_mark;
    return Step::kStop;
  }
  area.batch_last_number = area.last_number;
  area.batch_mark = area.mark;
  return Step::kDone;
}

// The entry's end: what is left of the batch committed with the mark (also
// where nothing was new), the files closed, and the run log's lines.
void FinishEntry(TossRun& run, EntryImport& area, bool stopped, int highest,
                 int first_board_number) {
  if (area.renumbered && !stopped) area.mark = std::max(area.mark, highest);
  if (!CommitBatch(run, area)) area.mark = area.batch_mark;
  area.mark_file.Close();
  area.headers.Close();
  const std::string& name = area.entry.BaseName;
  std::string logged = "toss: " + name + ": ";
  const int imported = area.committed;
  if (imported <= 0)
    logged += "nothing imported (mark " + std::to_string(area.mark) + ")";
  else
    logged += "imported " + std::to_string(imported) + " (" +
              NumberRange(area.first_taken, area.last_taken, ".MSG") + ") as message" +
              (imported == 1 ? " " : "s ") + NumberRange(first_board_number, area.last_number) +
              ", mark " + std::to_string(area.mark);
  if (area.known > 0) logged += "; " + std::to_string(area.known) + " imported before, passed over";
  if (area.own > 0) logged += "; " + std::to_string(area.own) + " of the board's own passed over";
  for (const std::string& gap : area.gaps) {
    dos::ConsoleStartLine();
    dos::ConsoleWriteLine(gap);
    logged += " " + gap;
  }
  run.report.Log(logged);
  // What the board could not hold of a message is said once for it.
  for (const std::string& cut : area.cuts) {
    dos::ConsoleStartLine();
    dos::ConsoleWriteLine(cut);
    run.report.Log("toss: " + name + ": " + cut);
  }
}

void TossEntry(TossRun& run, const FidoConfEntry& entry) {
  EntryImport area(entry, LinkedHeaderFileName(run.config, entry));
  if (!OpenEntry(run, area)) return;
  const int first_board_number = area.last_number + 1;
  MessageDirectoryListing listing = ListEntryDirectory(EntryMode::kToss, entry, run.report);
  const std::vector<ListedMessage> selected = SelectMessages(run, area, listing);
  area.batch_last_number = area.last_number;
  area.batch_mark = area.mark;
  bool stopped = false;
  for (size_t i = 0; i < selected.size() && !stopped; ++i) {
    const bool last_of_number =
        i + 1 == selected.size() || selected[i + 1].number != selected[i].number;
    stopped = TossMessage(run, area, selected[i], last_of_number) == Step::kStop;
  }
  FinishEntry(run, area, stopped, listing.Highest(), first_board_number);
}

}  // namespace

dos::Result<void> Toss(Board& board) {
  // A status record that is there but cannot be read belongs to the board
  // program: it is never replaced by a blank one with only the count in it.
  bool keep_status = false;
  if (auto status = LoadStatus(board.Status); !status.ok()) {
    keep_status = dos::RegularFileExists("Status");
    board.Report.Failure(status.error().reason);
  }
  ConferenceFile conferences(board.Report);
  if (!conferences.Open()) return {};
  TextStore store;
  QVN_TRY(OpenTextStoreForMode(board.Config, store, board.Report));
  store.NextFreeHint = -1;
  // No map entry of a text reaches the disk before the batch that holds it
  // is committed.
  store.DeferMapWrites(true);

  TossRun run{board.Config, board.Status, store, board.Report, {}, {}};
  FidoConfEntry entry;
  while (conferences.Next(entry)) TossEntry(run, entry);
  conferences.Close();
  store.DeferMapWrites(false);
  // Scan's start is kept before the stamp moves it; without it the stamp
  // waits, so that no local message is passed over.
  if (auto kept = KeepScanStart(); !kept.ok()) {
    run.report.Failure(kept.error().reason + "; FIDODATE.DAT left as it is");
  } else if (auto stamped = WriteLastRunTime(NowPacked()); !stamped.ok()) {
    run.report.Failure(stamped.error().reason);
  }
  if (keep_status) {
    run.report.Failure("Status left as it is: its posted count misses this run's messages");
  } else if (auto status = SaveStatus(board.Status); !status.ok()) {
    run.report.Failure(status.error().reason);
  }
  if (auto trimmed = TrimBoards(board.Config, store); !trimmed.ok())
    run.report.Failure(trimmed.error().reason);
  store.Close();
  dos::ConsoleFinish();
  return {};
}

}  // namespace qvn::qvnmail
