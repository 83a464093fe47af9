// Toss: the stored messages above each directory's high-water mark go into
// the linked board, numbered on without gaps.
#include <algorithm>

#include "common/config.h"
#include "common/status.h"
#include "common/util.h"
#include "mail/controllines.h"
#include "mail/mailrun.h"
#include "mail/qvnmail.h"
#include "mail/storedmsg.h"
#include "msgbase/boards.h"
#include "platform/console.h"

namespace qvn {

void BuildMessageLines(std::span<const uint8_t> body, MessageText& text) {
  text.Clear();
  const size_t total = body.size();
  // b(l) with l counted from 1, as the board's loop reads the body.
  auto b = [&](size_t l) -> int { return l >= 1 && l <= total ? body[l - 1] : -1; };
  int k = 1;
  size_t l = 0;
  while (l < total && k < 99) {
    ++l;
    std::string& line = text.Lines[k];
    if (line.size() >= 80) {
      size_t space = line.rfind(' ');
      if (space != std::string::npos) {
        text.Lines[k + 1] = line.substr(space + 1);
        line.resize(space);  // the space itself is dropped
      }
      // A line of 80 characters without a space is split after its 80th
      // character: nothing is lost and no line is longer than 80.
      ++k;
    }
    int c = b(l);
    if (c == 0x8D || c == 0x0A) {
      bool quote_follows = b(l + 1) == '>' || b(l + 1) == 0x01 || b(l + 2) == '>' ||
                           b(l + 3) == '>' || b(l + 4) == '>' || b(l + 5) == '>';
      if (quote_follows)
        ++k;
      else
        text.Lines[k] += ' ';
    } else if (c == 0x0D) {
      ++k;
    } else if (c != 0x00) {
      text.Lines[k] += static_cast<char>(c);
    }
  }
  text.LineCount = static_cast<int16_t>(std::min(k + 1, 100));
}

namespace {

// The fields Toss gives every imported header besides From, To, Subject,
// UserNote, Written and TextStart.
MessageHeader NewImportedHeader() {
  using namespace header_fields;
  MessageHeader h;
  h.Bytes.fill(0);
  h.OriginBoard = "Some Board Connected by EchoMail";
  h.OriginDetail = "See Origin line for details";
  kBoardByte290.Put(h.Bytes, 1);
  kBoardByte291.Put(h.Bytes, 0);
  kBoardByte292.Put(h.Bytes, 0);
  kBoardWord295.Put(h.Bytes, 10);
  kBoardByte299.Put(h.Bytes, 0);
  h.FromNetwork = 1;
  return h;
}

struct TossRun {
  TextStore& store;
  MessageText text;
};

// Imports stored message n into the open header file. False when the header
// could not be written: the stored text is given back and the message stays
// for the next run.
bool ImportMessage(TossRun& run, const FidoConfEntry& entry, HeaderFile& headers, int n) {
  int32_t count = headers.Count();
  uint16_t number = 1;
  if (count >= 1) {
    MessageHeader last;
    if (headers.Read(count, last)) number = static_cast<uint16_t>(last.Number + 1);
  }
  StoredMessageIo& io = TheStoredMessageIo();
  io.OpenForReading(entry.MessageDirectory, n);
  dos::ConsoleRewriteTail(std::to_string(n) + ".MSG->" + std::to_string(count + 1));

  MessageHeader h = NewImportedHeader();
  StoredMessageHeader in = io.ReadHeader();
  h.From = in.FromUserName.substr(0, header_fields::kFrom.kMaxLength);
  h.To = in.ToUserName.substr(0, header_fields::kTo.kMaxLength);
  h.Subject = in.Subject.substr(0, header_fields::kSubject.kMaxLength);
  h.Written = ParseDateText(in.DateTime);
  h.Number = number;
  h.SenderName = h.From;

  std::vector<uint8_t> body = io.ReadBody();
  io.Close();
  BuildMessageLines(body, run.text);
  std::string note = FilterControlLines(run.text);
  h.UserNote = note.substr(0, header_fields::kUserNote.kMaxLength);
  h.TextStart = run.store.WriteMessageText(run.text);

  if (!headers.Write(count + 1, h)) {
    dos::DiscardIoResult();
    if (h.TextStart >= 0) run.store.FreeMessageText(h.TextStart);
    dos::ConsoleStartLine();
    dos::ConsoleWriteLine("Cannot append to the header file; " + std::to_string(n) +
                          ".MSG is left for the next Toss.");
    return false;
  }
  StatusRecord& status = TheStatusRecord();
  status.SetPostedCount(static_cast<uint16_t>(status.PostedCount() + 1));
  return true;
}

void TossEntry(TossRun& run, const FidoConfEntry& entry) {
  const std::string& directory = entry.MessageDirectory;
  HeaderFile headers;
  std::string header_name = LinkedHeaderFileName(entry);
  bool have_headers = headers.Open(header_name);
  int16_t open_error = dos::LastDosError();
  dos::DiscardIoResult();

  auto read_mark = ReadHighWaterMark(directory);
  if (!read_mark.ok()) {
    ReportFailure(read_mark.error().reason + "; " + entry.BaseName + " skipped");
    return;
  }
  int mark = read_mark->value_or(1);
  dos::ConsoleStartLine();
  dos::ConsoleWrite(entry.BaseName + " ");
  dos::ConsoleRememberPosition();
  if (!have_headers) {
    // No text may be stored without a header that points to it: the entry
    // waits, its mark unchanged, until the board has created the file.
    dos::ConsoleWriteLine("(header file " + header_name + ": " +
                          std::string(dos::DosErrorName(open_error)) + "; skipped)");
    return;
  }
  int j = std::max(mark, 1);
  while (j < kHighestMessageNumber && FileExists(MessageFileName(directory, j + 1))) {
    if (!ImportMessage(run, entry, headers, j + 1)) break;
    ++j;
  }
  headers.Close();
  if (auto written = WriteHighWaterMark(directory, static_cast<int16_t>(j)); !written.ok())
    ReportFailure(written.error().reason);
}

}  // namespace

dos::Result<void> Toss() {
  if (auto status = LoadStatus(); !status.ok()) ReportFailure(status.error().reason);
  ConferenceFile conferences;
  if (!conferences.Open()) return {};
  TextStore store;
  QVN_TRY(OpenTextStoreForMode(store));
  store.NextFreeHint = -1;
  TheStoredMessageIo().Reset();
  QVN_TRY(LoadSystemConfig(kReleaseText23));

  TossRun run{store, {}};
  FidoConfEntry entry;
  while (conferences.Next(entry)) TossEntry(run, entry);
  conferences.Close();
  if (auto stamped = WriteLastRunTime(NowPacked()); !stamped.ok())
    ReportFailure(stamped.error().reason);
  if (auto status = SaveStatus(); !status.ok()) ReportFailure(status.error().reason);
  QVN_TRY(TrimBoards(store));
  TheStoredMessageIo().Close();
  store.Close();
  dos::ConsoleFinish();
  return {};
}

}  // namespace qvn
