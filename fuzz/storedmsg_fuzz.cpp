// A stored message as Toss imports it: the input is 2.MSG of a one-entry
// board. Toss reads its header and body, breaks the body into lines, drops
// the control lines and stores the rest; the header it appends and the text
// it stored must be what the readers made of the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"
#include "common/config.h"
#include "fuzz/fuzzboard.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "qvnmail/controllines.h"
#include "qvnmail/qvnmail.h"
#include "qvnmail/storedmsg.h"

namespace {

using qvnfuzz::AsString;

void WriteBoard(std::string_view message) {
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  board.Write("CONFIG.BBS", AsString(boardkit::MakeConfig({})));
  boardkit::ConfEntry entry;
  entry.ShortName = "Echo";
  entry.BaseName = "Echo";
  entry.FidoNode = "2:5020/1";
  entry.MessageDirectory = "Mail/";
  board.Write("FIDOCONFS.DAT", AsString(boardkit::MakeConfEntry(entry)));
  board.Write("ECHO.BUL", "");
  // Room for the longest body: 100 lines of 80 characters and their CRs.
  FUZZ_CHECK(qvn::CreateEmptyTextStore("", 32), "an empty text store");
  board.Write("Mail/2.MSG", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view message = qvnfuzz::AsText(data, size);
  WriteBoard(message);
  qvn::Board loaded{qvn::SystemConfig{}, qvn::StatusRecord{}, qvn::RunReport("QvnMail")};
  FUZZ_CHECK(qvn::LoadSystemConfig(loaded.Config, qvn::kReleaseText23).ok(), "CONFIG.BBS loads");
  FUZZ_CHECK(qvn::qvnmail::Toss(loaded).ok(), "Toss ends normally");

  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  std::string headers = board.Read("ECHO.BUL").value_or("");
  FUZZ_CHECK(headers.size() == qvn::kMessageHeaderSize, "one header appended");
  qvn::MessageHeader h = qvn::DecodeMessageHeader(
      std::span(reinterpret_cast<const uint8_t*>(headers.data()), headers.size()));
  auto mark = qvn::qvnmail::ReadHighWaterMark("Mail/");
  FUZZ_CHECK(mark.ok() && mark.value() == 2, "the mark moves to 2");
  FUZZ_CHECK(h.Number == 1 && h.FromNetwork == 1, "Number 1, from the network");
  FUZZ_CHECK(h.SenderName == h.From, "the sender's second copy");

  // The fixed-width texts of the file end at their first NUL (what follows
  // it is a writer's leftover), cut to the header's 30 characters.
  auto field = [&](size_t at, size_t width) {
    std::string text(message.substr(std::min(at, message.size()), width));
    text = text.substr(0, text.find('\0'));
    return text.substr(0, 30);
  };
  FUZZ_CHECK(h.From == field(0, 36), "From");
  FUZZ_CHECK(h.To == field(36, 36), "To");
  FUZZ_CHECK(h.Subject == field(72, 72), "Subject");

  // The body: the bytes after the 190-byte header, at most 16,384 of them.
  std::string_view body_text = message.substr(
      std::min(qvn::qvnmail::kStoredHeaderSize, message.size()), qvn::qvnmail::kMaxBodyBytes);
  std::vector<uint8_t> body(body_text.begin(), body_text.end());
  qvn::MessageText lines;
  qvn::qvnmail::BuildMessageLines(body, lines);
  std::string note = qvn::qvnmail::FilterControlLines(lines);
  FUZZ_CHECK(h.UserNote == note.substr(0, 30), "UserNote");
  FUZZ_CHECK(lines.LineCount >= 0 && lines.LineCount <= qvn::kMaxLines, "LineCount");
  for (int j = 1; j <= lines.LineCount; ++j)
    FUZZ_CHECK(lines.Lines[static_cast<size_t>(j)].size() <= qvn::kMaxLineLength,
               "line " + std::to_string(j) + " longer than 80");

  if (lines.LineCount < 1) {
    FUZZ_CHECK(h.TextStart == -1, "a blank message stores no text");
    return 0;
  }
  FUZZ_CHECK(h.TextStart >= 0, "the text was stored");
  qvn::TextStore store;
  FUZZ_CHECK(store.Open(""), "the text store opens");
  qvn::MessageText stored;
  store.ReadMessageText(h.TextStart, stored);
  store.Close();
  // A stored body reads back with one more, empty, line unless it has 100.
  int16_t expected = std::min<int16_t>(static_cast<int16_t>(lines.LineCount + 1), qvn::kMaxLines);
  FUZZ_CHECK(stored.LineCount == expected, "lines read back: " + std::to_string(stored.LineCount) +
                                               " of " + std::to_string(expected));
  for (int j = 1; j <= lines.LineCount; ++j)
    FUZZ_CHECK(stored.Lines[static_cast<size_t>(j)] == lines.Lines[static_cast<size_t>(j)],
               "line " + std::to_string(j) + " read back");
  return 0;
}
