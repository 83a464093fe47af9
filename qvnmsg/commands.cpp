// boards, list, read and export: what the board holds, shown and written
// out; no file is written.
#include "qvnmsg/commands.h"

#include <algorithm>

#include "common/util.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace qvn::qvnmsg {

namespace {

OutputForm FormFor(const Request& r) {
  return OutputForm{dos::ConsoleUsesUtf8(), r.raw, dos::ConsoleIsTerminal()};
}

// The usage exit code makes Run print the usage text after this reason.
dos::Error Usage(const std::string& what) { return dos::Error::Stop(dos::kExitUsage, what); }

// A message number: 0 to 65535, digits only.
std::optional<uint32_t> NumberWord(std::string_view word) {
  // Five digits at most keep n below 100000, so it cannot overflow; 70000 passes here and is
  // refused by the last test, and 000001 is refused for its length.
  if (word.empty() || word.size() > 5) return std::nullopt;
  uint32_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 65535) return std::nullopt;
  return n;
}

// The high-water mark of a linked directory, as the boards line shows it.
std::string MarkText(const FidoConfEntry& e) {
  // The drive is checked first, so that an unmapped one is told apart from a directory that is not
  // there.
  if (!dos::CheckDrive(e.MessageDirectory).ok()) return "(its drive is not mapped)";
  if (!dos::DirectoryExists(e.MessageDirectory)) return "(not there)";
  auto mark = dos::ReadSmallIntegerFile(e.MessageDirectory + "HIGHMARK.DAT", 2);
  if (!mark.ok()) return "(HIGHMARK.DAT unreadable)";
  // There are two layers: a result that is not ok is a failed read, while an ok result without a
  // value means there is no mark.
  return mark->has_value() ? "mark " + std::to_string(**mark) : "no mark";
}

dos::Result<BoardMessages> NamedBoard(const SystemConfig& config, const Request& r,
                                      bool with_texts) {
  if (r.words.empty()) return Usage("" + r.command + ": name the board");
  auto boards = QVN_TRY(LoadBoards(config));
  BoardInfo board = QVN_TRY(FindBoard(boards, r.words[0]));
  return LoadMessages(config, board, with_texts);
}

}  // namespace

dos::Result<void> BoardsCommand(const SystemConfig& config, const Request& r) {
  if (!r.words.empty()) return Usage("boards: " + r.words[0] + ": no such argument");
  auto boards = QVN_TRY(LoadBoards(config));
  OutputForm form = FormFor(r);
  Output out;
  for (const BoardInfo& b : boards) {
    // Stays without a value when the header file is there but cannot be opened. That is kept apart
    // from 0, which stands for a file that is not there.
    std::optional<int32_t> count;
    if (dos::RegularFileExists(b.HeaderPath)) {
      // The count comes from the file size alone, with no header read; the division drops a
      // partial record at the end.
      dos::File file;
      if (file.Open(b.HeaderPath, dos::OpenMode::ReadOnly))
        count = static_cast<int32_t>(file.Size() / static_cast<int64_t>(kMessageHeaderSize));
    } else {
      count = 0;
    }
    out.Line(BoardLine(b, count, b.Linked.has_value() ? MarkText(*b.Linked) : "", form));
  }
  return out.Finish();
}

dos::Result<void> ListCommand(const SystemConfig& config, const Request& r, RunReport& report) {
  uint32_t first = 0, last = 65535;
  bool ranged = r.words.size() >= 2;
  if (r.words.size() > 2) return Usage("list: " + r.words[2] + ": no such argument");
  if (ranged) {
    const std::string& range = r.words[1];
    size_t dash = range.find('-');
    // With no dash, substr takes the whole word. So 12 and 12- both mean 12 to 65535, 5-9 means 5
    // to 9, while -9 and 9-5 are refused.
    std::optional<uint32_t> a = NumberWord(range.substr(0, dash));
    std::optional<uint32_t> b = dash == std::string::npos  ? std::optional<uint32_t>(65535)
                                : dash + 1 == range.size() ? std::optional<uint32_t>(65535)
                                                           : NumberWord(range.substr(dash + 1));
    if (!a.has_value() || !b.has_value() || *b < *a)
      return Usage("list: " + range + ": not FIRST or FIRST-LAST (message numbers)");
    first = *a;
    last = *b;
  }
  BoardMessages m = QVN_TRY(NamedBoard(config, r, true));
  OutputForm form = FormFor(r);
  Output out;
  bool any = false;
  for (size_t k = 0; k < m.Headers.size(); ++k) {
    // The range picks by message number, not by position in the file.
    if (m.Headers[k].Number < first || m.Headers[k].Number > last) continue;
    out.Line(ListLine(m, k, form));
    any = true;
  }
  // An error from FinishShowing returns before the empty range is looked at. Without a range, a
  // board with no messages is no error.
  QVN_TRY(FinishShowing(m, out, report));
  if (ranged && !any)
    return dos::Error::Stop(dos::kExitIncomplete,
                            "no message " + r.words[1] + " on " + m.Board.FileName);
  return {};
}

dos::Result<void> ReadCommand(const SystemConfig& config, const Request& r, RunReport& report) {
  if (r.words.size() < 2) return Usage("read: name the board and the message numbers");
  std::vector<uint32_t> numbers;
  // Each word is checked before the board is loaded, so a wrong command line fails without reading
  // the board's files.
  for (size_t i = 1; i < r.words.size(); ++i) {
    std::optional<uint32_t> n = NumberWord(r.words[i]);
    if (!n.has_value()) return Usage("read: " + r.words[i] + ": not a message number");
    numbers.push_back(*n);
  }
  BoardMessages m = QVN_TRY(NamedBoard(config, r, true));
  // Every number asked for must be there before anything is shown.
  std::string missing;
  for (uint32_t n : numbers) {
    bool there = std::any_of(m.Headers.begin(), m.Headers.end(),
                             [n](const MessageHeader& h) { return h.Number == n; });
    if (!there) missing += (missing.empty() ? "" : ", ") + std::to_string(n);
  }
  if (!missing.empty()) {
    // These are the first and last headers in file order, which are the lowest and highest numbers
    // only while the file is in ascending order.
    std::string range = m.Headers.empty() ? "it holds no message"
                                          : "it holds " + std::to_string(m.Headers.front().Number) +
                                                " to " + std::to_string(m.Headers.back().Number);
    return dos::Error::Stop(dos::kExitIncomplete, "no message " + missing + " on " +
                                                      m.Board.FileName + " (" + range + ")");
  }
  OutputForm form = FormFor(r);
  Output out;
  bool first = true;
  // Messages come in the order asked for. A number given twice is shown twice, and headers that
  // share a number are all shown.
  for (uint32_t n : numbers) {
    for (size_t k = 0; k < m.Headers.size(); ++k) {
      if (m.Headers[k].Number != n) continue;
      if (!first) out.Line("");
      first = false;
      for (const std::string& line : MessageBlock(m, k, form)) out.Line(line);
    }
  }
  return FinishShowing(m, out, report);
}

dos::Result<void> ExportCommand(const SystemConfig& config, const Request& r, RunReport& report) {
  if (r.words.size() > 1) return Usage("export: " + r.words[1] + ": no such argument");
  BoardMessages m = QVN_TRY(NamedBoard(config, r, true));
  OutputForm form = FormFor(r);
  Output out;
  for (size_t k = 0; k < m.Headers.size(); ++k) {
    if (r.json) {
      // JsonLine is handed raw but not the console's form, and no blank line goes between objects,
      // so that the output stays one object a line.
      out.Line(JsonLine(m, k, r.raw));
    } else {
      if (k > 0) out.Line("");
      for (const std::string& line : MessageBlock(m, k, form)) out.Line(line);
    }
  }
  return FinishShowing(m, out, report);
}

}  // namespace qvn::qvnmsg
