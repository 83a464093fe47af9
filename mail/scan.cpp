// Scan: the local messages written since the last run go out as the next
// numbered stored messages of each linked directory.
#include "common/config.h"
#include "common/util.h"
#include "mail/controllines.h"
#include "mail/mailrun.h"
#include "mail/qvnmail.h"
#include "mail/storedmsg.h"
#include "msgbase/boards.h"
#include "platform/console.h"

namespace qvn {
namespace {

// The Attribute of every exported message: local.
constexpr uint16_t kLocalAttribute = 0x0100;

size_t WithoutTrailingSpaces(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

// Writes stored message `number`; false, with the DOS error number in
// `error`, when it could not be written whole.
bool ExportMessage(TextStore& store, const FidoConfEntry& entry, const FidoNodeNumbers& node,
                   const MessageHeader& h, int32_t record, int number, MessageText& text,
                   int16_t& error) {
  store.ReadMessageText(h.TextStart, text);
  StoredMessageIo& io = TheStoredMessageIo();
  bool created = io.CreateForWriting(entry.MessageDirectory, number);
  dos::ConsoleRewriteTail(std::to_string(record) + "->" + std::to_string(number) + ".MSG");

  StoredMessageHeader out;
  out.FromUserName = h.From;
  out.ToUserName = h.To;
  out.Subject = h.Subject;
  out.DateTime = FormatDateText(h.Written);
  out.TimesRead = 1;
  out.DestNode = 1;
  out.OrigNode = static_cast<uint16_t>(node.Node);
  out.Cost = 0;
  out.OrigNet = static_cast<uint16_t>(node.Net);
  out.DestNet = 1;
  out.Fill = kStoredFill;
  out.ReplyTo = 1;
  out.Attribute = kLocalAttribute;
  out.NextReply = 255;
  io.PutHeader(out);

  io.PutText(UserNoteLine(h));
  const int count = std::min<int>(text.LineCount, 100);
  for (int k = 1; k <= count; ++k) {
    const std::string& line = text.Lines[k];
    io.PutText(std::string_view(line).substr(0, WithoutTrailingSpaces(line)));
    // A line that would have fitted the next line's words on the sender's
    // screen was wrapped softly: it is joined to the next with a space.
    size_t space = line.find(' ');
    int p = space == std::string::npos ? 0 : static_cast<int>(space) + 1;
    int q = k < count ? static_cast<int>(text.Lines[k + 1].size()) : 0;
    if (q + 1 < 80 - p || line.find('>') != std::string::npos)
      io.PutByte('\r');
    else
      io.PutByte(' ');
  }
  io.PutText(TearAndOriginLines(entry));
  if (io.Finish()) return true;
  error = io.WriteError();
  // A message cut short (a full disk) must not go out to the network. A file
  // we could not even create is not ours: it stays as it was.
  if (created) dos::DeleteFile(MessageFileName(entry.MessageDirectory, number));
  dos::DiscardIoResult();
  return false;
}

// The stamp of this run passes over the headers not exported, so later scans
// will not send them either: the sysop must know.
void ReportNotExported(const std::string& reason, int32_t record, const FidoConfEntry& entry) {
  dos::ConsoleStartLine();
  dos::ConsoleWriteLine(reason + "; header " + std::to_string(record) +
                        " and the later new messages of " + entry.BaseName + " are not exported.");
}

void ScanEntry(TextStore& store, const FidoConfEntry& entry, int32_t last_run, MessageText& text) {
  const std::string& directory = entry.MessageDirectory;
  FidoNodeNumbers node = ParseFidoNode(entry.FidoNode);
  auto read_mark = ReadHighWaterMark(directory);
  if (!read_mark.ok()) {
    ReportFailure(read_mark.error().reason + "; " + entry.BaseName + " skipped");
    return;
  }
  int mark = read_mark->value_or(1);
  int m = mark;
  HeaderFile headers;
  bool have_headers = headers.Open(LinkedHeaderFileName(entry));
  dos::DiscardIoResult();
  dos::ConsoleStartLine();
  dos::ConsoleWrite(entry.BaseName + " ");
  dos::ConsoleRememberPosition();
  if (have_headers) {
    MessageHeader h;
    while (!headers.AtEnd() && headers.ReadNext(h)) {
      if (h.Written > last_run && h.FromNetwork == 0) {
        if (m + 1 > kHighestMessageNumber) {
          ReportNotExported(
              "No message number left above " + std::to_string(m) + " in " + directory,
              headers.Position(), entry);
          break;
        }
        int16_t error = 0;
        bool written = ExportMessage(store, entry, node, h, headers.Position(), m + 1, text, error);
        ++m;  // a failed write still counts in the mark
        if (!written) {
          ReportNotExported("Cannot write " + MessageFileName(directory, m) + " (" +
                                std::string(dos::DosErrorName(error)) + ")",
                            headers.Position(), entry);
          break;
        }
      }
    }
    headers.Close();
  }
  if (auto written = WriteHighWaterMark(directory, static_cast<int16_t>(m)); !written.ok())
    ReportFailure(written.error().reason);
}

}  // namespace

dos::Result<void> Scan() {
  auto read_last_run = ReadLastRunTime();
  if (!read_last_run.ok()) {
    ReportFailure(read_last_run.error().reason + "; nothing exported");
    return dos::Error::Stop(1, "");
  }
  int32_t last_run = *read_last_run;
  TextStore store;
  QVN_TRY(OpenTextStoreForMode(store));
  ConferenceFile conferences;
  if (!conferences.Open()) return {};
  TheStoredMessageIo().Reset();
  QVN_TRY(LoadSystemConfig(kReleaseText23));
  MessageText text;
  FidoConfEntry entry;
  while (conferences.Next(entry)) ScanEntry(store, entry, last_run, text);
  int32_t now = NowPacked();
  conferences.Close();
  if (auto stamped = WriteLastRunTime(now); !stamped.ok()) ReportFailure(stamped.error().reason);
  store.Close();
  dos::ConsoleFinish();
  return {};
}

}  // namespace qvn
