// The reading commands: boards, list, read and export. They open every file
// read-only and write nothing; what they find damaged is named on stderr
// (BaseCheck mends it) after everything sound has been shown.
#include <cstdio>

#include "common/util.h"
#include "msgbase/textstore.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"
#include "qvnmsg/commands.h"

namespace qvn::qvnmsg {

namespace {

// The size of one header record on disk. File offsets, the count of whole records and the length
// of a partial tail are all worked out from it.
constexpr size_t kHeaderSize = kMessageHeaderSize;

// Text padded with blanks to `width` characters (CP437 bytes are characters).
std::string Padded(std::string text, size_t width) {
  // Longer text is not cut: it pushes the columns after it to the right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

// Write errors are not looked at here; the stream keeps its error flag, and Finish reads it once
// at the end.
void Output::Line(std::string_view cp437_or_ready) {
  std::fwrite(cp437_or_ready.data(), 1, cp437_or_ready.size(), stdout);
  std::fputc('\n', stdout);
}

// The flush brings out a failure that buffering still hides, and ferror one from any earlier Line,
// so output cut short does not pass as success.
dos::Result<void> Output::Finish() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    return dos::Error::Stop(dos::kExitIncomplete, "standard output cannot be written");
  return {};
}

// Headers, Texts and TextDamaged run in step: index k is the same message in each. A fault in a
// single message or a partial last record goes into Damage and loading goes on; a header file or
// text store that cannot be used ends the load with an error.
dos::Result<BoardMessages> LoadMessages(const SystemConfig& config, const BoardInfo& board,
                                        bool with_texts) {
  BoardMessages m;
  m.Board = board;
  // A header file that does not exist is no error: the board simply has no messages.
  if (dos::RegularFileExists(board.HeaderPath)) {
    // No more than a board can hold is read into memory.
    const size_t limit = static_cast<size_t>(kMaxHeaderRecords + 1) * kHeaderSize - 1;
    // The limit is one byte short of kMaxHeaderRecords + 1 records. A full board with a partial
    // record at its end therefore still loads and is named as damaged below, while one more whole
    // record is refused.
    auto start = dos::ReadFileStart(board.HeaderPath, limit);
    if (!start.ok()) {
      dos::Error error = start.release_error();
      // Only the exit code is replaced; the error keeps the rest of what the read reported.
      error.exit_code = dos::kExitMissingFile;
      return error;
    }
    if (start->size > static_cast<int64_t>(limit))
      return dos::Error::Stop(dos::kExitMissingFile,
                              board.HeaderPath + " holds " +
                                  std::to_string(start->size / static_cast<int64_t>(kHeaderSize)) +
                                  " headers, more than the " + std::to_string(kMaxHeaderRecords) +
                                  " a board can hold (BaseCheck names the damage)");
    const std::vector<uint8_t>* bytes = &start->bytes;
    // Rounds down: with records of 340 bytes, a file of 1120 bytes gives 3 whole headers and a
    // rest of 100 bytes.
    size_t whole = bytes->size() / kHeaderSize;
    for (size_t k = 0; k < whole; ++k)
      m.Headers.push_back(
          DecodeMessageHeader(std::span<const uint8_t>(*bytes).subspan(k * kHeaderSize)));
    if (size_t rest = bytes->size() % kHeaderSize; rest != 0)
      m.Damage.push_back(board.HeaderPath + ": ends in a partial header record of " +
                         std::to_string(rest) + " bytes after header " + std::to_string(whole) +
                         " (BaseCheck --repair cuts it off)");
  }
  // Sized before the early return, so that the display functions can index by message even when no
  // texts were asked for; every text then counts as empty and undamaged.
  m.Texts.resize(m.Headers.size());
  m.TextDamaged.resize(m.Headers.size(), false);
  // A board without headers never needs the text store, so a missing store does not stop it from
  // being listed.
  if (!with_texts || m.Headers.empty()) return m;

  TextStore store;
  // Read failures are picked up from LastReadError below and named in Damage, with the header and
  // message they belong to.
  store.ReportReadErrors = false;
  const std::string path = config.MessageTextPath();
  if (auto opened = store.Open(path, dos::OpenMode::ReadOnly); !opened.ok()) {
    return dos::Error::Stop(dos::kExitMissingFile,
                            "the message text store " + path + "Text / " + path +
                                "BlockMap cannot be opened (" +
                                std::string(dos::DosErrorName(opened.error().code)) + ")");
  }
  MessageText text;
  for (size_t k = 0; k < m.Headers.size(); ++k) {
    const MessageHeader& h = m.Headers[k];
    // A negative start means a message without text, which is not damage: its lines stay empty and
    // its flag false.
    if (h.TextStart < 0) continue;
    store.ReadMessageText(h.TextStart, text);
    // Not even one line came back, so the read failed. LastReadError tells a failed file access
    // from a chain of blocks that is itself broken.
    if (text.LineCount < 1) {
      m.TextDamaged[k] = true;
      std::string why =
          store.LastReadError() != 0
              ? "cannot be read (" + std::string(dos::DosErrorName(store.LastReadError())) + ")"
              : "is a broken chain (it ends before the text does, or loops)";
      m.Damage.push_back(board.HeaderPath + " header " + std::to_string(k + 1) + " (message " +
                         std::to_string(h.Number) + "): its text from block " +
                         std::to_string(h.TextStart) + " " + why + " (BaseCheck mends it)");
      continue;
    }
    // The store reads the part after the last CR as one more line, which is
    // empty for every text it wrote.
    int count = text.LineCount;
    // Lines counts from 1, so the last line is at index LineCount. "Hello\rWorld\r" reads as 3
    // lines, the third empty, and 2 are kept. Just one is dropped, so blank lines that end the
    // message itself survive.
    if (text.Lines[static_cast<size_t>(count)].empty()) --count;
    std::vector<std::string>& lines = m.Texts[k];
    for (int j = 1; j <= count; ++j) lines.push_back(text.Lines[static_cast<size_t>(j)]);
  }
  store.Close();
  return m;
}

// Standard output is flushed before the damage is named, so the messages come out ahead of the
// complaints about them. If the flush fails, that error is returned and the damage is not listed.
// The final error has no text because its lines have already been reported.
dos::Result<void> FinishShowing(const BoardMessages& m, Output& out, const RunReport& report) {
  QVN_TRY(out.Finish());
  for (const std::string& line : m.Damage) report.ErrorLine(line);
  if (!m.Damage.empty()) return dos::Error::Stop(dos::kExitMissingFile, "");
  return {};
}

// The line count comes from Texts, so the messages must have been loaded with their texts, or each
// shows 0. Columns are padded while the text is still CP437, one byte to a character; after
// conversion to UTF-8 a glyph can take several bytes and the columns would shift.
std::string ListLine(const BoardMessages& m, size_t k, const OutputForm& form) {
  const MessageHeader& h = m.Headers[k];
  char number[16];
  std::snprintf(number, sizeof number, "%5u", static_cast<unsigned>(h.Number));
  std::string lines = m.TextDamaged[k] ? "?" : std::to_string(m.Texts[k].size());
  // The first 16 characters leave out the seconds: "2026-12-21 07:55:02" becomes "2026-12-21
  // 07:55".
  std::string text = std::string(number) + "  " + DateTimeText(h.Written).substr(0, 16) + "  " +
                     Padded(h.From, 20) + "  " + Padded(h.To, 20) + "  " + Padded(h.Subject, 30) +
                     "  " + (h.FromNetwork != 0 ? "net  " : "local") + "  " + lines;
  return ShowText(text, form);
}

std::vector<std::string> MessageBlock(const BoardMessages& m, size_t k, const OutputForm& form) {
  const MessageHeader& h = m.Headers[k];
  std::vector<std::string> block;
  auto field = [&](const char* label, const std::string& value) {
    block.push_back(ShowText(std::string(label) + value, form));
  };
  // The header position counts from 1 and is separate from the message number, which is stored in
  // the record.
  field("Message ", std::to_string(h.Number) + " on " + m.Board.FileName + " (header " +
                        std::to_string(k + 1) + " of " + std::to_string(m.Headers.size()) + ")");
  field("From:    ", h.From);
  field("To:      ", h.To);
  field("Subject: ", h.Subject);
  field("Date:    ", DateTimeText(h.Written));
  field("Note:    ", h.UserNote);
  field("Origin:  ", h.OriginBoard);
  field("Detail:  ", h.OriginDetail);
  field("Sender:  ", h.SenderName);
  field("Type:    ", h.FromNetwork != 0 ? "network" : "local");
  // The order matters: a message without text and a damaged one both have an empty Texts entry, so
  // they must be told apart before the lines are counted.
  std::string count = h.TextStart < 0          ? "no text"
                      : m.TextDamaged[k]       ? "damaged (see standard error)"
                      : m.Texts[k].size() == 1 ? "1 line"
                                               : std::to_string(m.Texts[k].size()) + " lines";
  field("Text:    ", count);
  block.emplace_back();
  for (const std::string& line : m.Texts[k]) block.push_back(ShowText(line, form));
  return block;
}

// Stored strings go through JsonString, which quotes and escapes them. A damaged message has an
// empty "lines" array, just like one without text; "damaged" and "text_start" tell them apart.
std::string JsonLine(const BoardMessages& m, size_t k, bool raw) {
  const MessageHeader& h = m.Headers[k];
  auto str = [raw](const std::string& s) { return JsonString(s, raw); };
  // Numbers that make no date give null in "written"; "written_dos" carries the packed value
  // either way, so nothing is lost.
  std::optional<std::string> iso = IsoDateTime(h.Written);
  std::string json =
      "{\"board\":" + str(m.Board.FileName) +
      ",\"conference\":" + std::to_string(m.Board.Conference) +
      ",\"header\":" + std::to_string(k + 1) + ",\"number\":" + std::to_string(h.Number) +
      ",\"from\":" + str(h.From) + ",\"to\":" + str(h.To) + ",\"subject\":" + str(h.Subject) +
      ",\"note\":" + str(h.UserNote) +
      ",\"written\":" + (iso.has_value() ? "\"" + *iso + "\"" : "null") +
      ",\"written_dos\":" + std::to_string(h.Written) + ",\"origin_board\":" + str(h.OriginBoard) +
      ",\"origin_detail\":" + str(h.OriginDetail) + ",\"sender\":" + str(h.SenderName) +
      ",\"network\":" + (h.FromNetwork != 0 ? "true" : "false") +
      ",\"text_start\":" + std::to_string(h.TextStart) +
      ",\"damaged\":" + (m.TextDamaged[k] ? "true" : "false") + ",\"lines\":[";
  for (size_t j = 0; j < m.Texts[k].size(); ++j) {
    if (j > 0) json += ',';
    json += str(m.Texts[k][j]);
  }
  return json + "]}";
}

// A dash stands for a value that is not there: no count was passed, or no board directory gives a
// limit.
std::string BoardLine(const BoardInfo& board, std::optional<int32_t> count, const std::string& mark,
                      const OutputForm& form) {
  std::string messages = count.has_value() ? std::to_string(*count) : "-";
  std::string limit = board.InDirectory ? std::to_string(board.MessageLimit) : "-";
  std::string text = std::to_string(board.Conference) + "  " + Padded(board.FileName, 15) + "  " +
                     Padded(board.Name, 35) + "  " + Padded(messages, 5) + "  " + Padded(limit, 5);
  // The mark is shown only for a linked board, after its message directory. An empty mark, or the
  // padding of the last column, leaves blanks at the end, which are trimmed below.
  if (board.Linked.has_value()) text += "  " + board.Linked->MessageDirectory + "  " + mark;
  if (!board.InDirectory) text += "  (in no board directory)";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return ShowText(text, form);
}

}  // namespace qvn::qvnmsg
