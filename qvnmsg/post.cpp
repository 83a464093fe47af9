// post: one local message appended to a board for Scan to send, the way Toss
// appends one: the text stored, the store flushed, then the header appended
// and flushed, then the board trimmed to its limit. A kill or a power cut at
// any moment leaves the message whole or not there (at worst its blocks in
// use with no header, which BaseCheck frees); a refused post writes nothing.
#include <cstdio>

#include "common/util.h"
#include "msgbase/textstore.h"
#include "platform/access.h"
#include "platform/boardlock.h"
#include "platform/console.h"
#include "platform/exitcodes.h"
#include "platform/testhooks.h"
#include "qvnmsg/commands.h"

namespace qvn::qvnmsg {

namespace {

// A text to post is read whole; more than any message can hold, by far, is
// refused rather than read without end.
constexpr size_t kMaxInputBytes = 1 << 20;
constexpr size_t kFieldLength = header_fields::kFrom.kMaxLength;

dos::Error Refused(const std::string& why) { return dos::Error::Stop(dos::kExitIncomplete, why); }

dos::Result<std::string> ReadInput(const std::string& name) {
  const bool standard_input = name.empty() || name == "-";
  std::FILE* file = standard_input ? stdin : std::fopen(name.c_str(), "rb");
  if (file == nullptr)
    return dos::Error::Stop(dos::kExitUsage, name + ": cannot be opened; nothing posted");
  std::string text;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxInputBytes) break;
  }
  bool failed = std::ferror(file) != 0;
  if (!standard_input) std::fclose(file);
  std::string shown = standard_input ? "standard input" : name;
  if (failed) return Refused(shown + ": cannot be read; nothing posted");
  if (text.size() > kMaxInputBytes)
    return Refused(shown + ": the text is larger than 1 MB; nothing posted");
  return text;
}

// The message as it will be stored, and what had to be cut or replaced.
struct Composed {
  std::string from, to, subject;
  MessageText text;
  int lines = 0;
  std::vector<std::string> cuts;  // "--subject cut to 30 characters (it had 42)"
  int replaced = 0;
};

dos::Result<Composed> Compose(const Request& r, std::string_view input) {
  InputForm form{dos::ConsoleUsesUtf8() && !r.raw, r.replace};
  Composed c;
  std::vector<std::string> too_long;
  auto field = [&](const std::optional<std::string>& value, const char* option,
                   std::string& out) -> dos::Result<void> {
    out = QVN_TRY(InputField(*value, option, form, c.replaced));
    if (out.size() > kFieldLength) {
      std::string what = std::string(option) + " has " + std::to_string(out.size()) +
                         " characters (" + std::to_string(kFieldLength) + " fit)";
      too_long.push_back(what);
      out.resize(kFieldLength);
    }
    return {};
  };
  QVN_TRY(field(r.from, "--from", c.from));
  QVN_TRY(field(r.to, "--to", c.to));
  QVN_TRY(field(r.subject, "--subject", c.subject));

  std::vector<std::string> lines = WrapLines(QVN_TRY(InputLines(input, form, c.replaced)));
  if (lines.size() > static_cast<size_t>(kMaxLines)) {
    too_long.push_back("the text has " + std::to_string(lines.size()) + " lines" +
                       " after wrapping at 79 characters (" + std::to_string(kMaxLines) + " fit)");
    lines.resize(static_cast<size_t>(kMaxLines));
  }
  if (!too_long.empty() && !r.cut) {
    std::string why = "the message cannot be stored whole: ";
    for (size_t i = 0; i < too_long.size(); ++i) why += (i > 0 ? "; " : "") + too_long[i];
    return Refused(why + "; nothing posted (--cut posts what fits)");
  }
  c.cuts = std::move(too_long);
  c.text.Clear();
  c.lines = static_cast<int>(lines.size());
  for (size_t j = 0; j < lines.size(); ++j) c.text.Lines[j + 1] = std::move(lines[j]);
  c.text.LineCount = static_cast<int16_t>(c.lines);
  return c;
}

// Where the post would go: the board's header file, open, and its store.
dos::Result<void> OpenBoard(const BoardInfo& board, const SystemConfig& config, HeaderFile& headers,
                            TextStore& store) {
  if (!dos::RegularFileExists(board.HeaderPath))
    return dos::Error::Stop(dos::kExitMissingFile,
                            board.HeaderPath +
                                ": the board's header file is not there (the board program "
                                "makes it); nothing posted");
  if (!headers.Open(board.HeaderPath)) {
    std::string why = dos::AccessProblem(board.HeaderPath, true);
    return dos::Error::Stop(
        dos::kExitMissingFile,
        (why.empty() ? board.HeaderPath + ": cannot be opened" : why) + "; nothing posted");
  }
  // Appending behind a partial record would leave it inside the file.
  dos::File probe;
  if (probe.Open(board.HeaderPath, dos::OpenMode::ReadOnly)) {
    int64_t rest = probe.Size() % static_cast<int64_t>(kMessageHeaderSize);
    if (rest != 0)
      return dos::Error::Stop(dos::kExitMissingFile,
                              board.HeaderPath + ": ends in a partial header record of " +
                                  std::to_string(rest) +
                                  " bytes; nothing posted (BaseCheck --repair cuts it off)");
  }
  const std::string path = config.MessageTextPath();
  if (!store.Open(path)) {
    std::string why = dos::AccessProblem(path + "Text", true);
    if (why.empty()) why = dos::AccessProblem(path + "BlockMap", true);
    return dos::Error::Stop(dos::kExitMissingFile, "the message text store " + path + "Text / " +
                                                       path + "BlockMap cannot be opened" +
                                                       (why.empty() ? "" : " (" + why + ")") +
                                                       "; nothing posted");
  }
  return {};
}

std::string Flushing(const std::string& what, const dos::Error& error) {
  return what + ": cannot be flushed to the disk (" + std::string(dos::DosErrorName(error.code)) +
         ")";
}

dos::Result<void> PostLocked(const Request& r, const Composed& c, const SystemConfig& config,
                             RunReport& report) {
  auto boards = QVN_TRY(LoadBoards(config));
  BoardInfo board = QVN_TRY(FindBoard(boards, r.words[0]));
  HeaderFile headers;
  TextStore store;
  QVN_TRY(OpenBoard(board, config, headers, store));

  const int32_t count = headers.Count();
  // A board counts its headers in 16 bits.
  if (count >= kMaxHeaderRecords)
    return dos::Error::Stop(dos::kExitMissingFile,
                            board.HeaderPath + " holds " + std::to_string(count) +
                                " headers, the most a " + "board can hold; nothing posted");
  // The trim keeps the first header and the newest MessageLimit - 2: where
  // that leaves no room, the new message would go again at once.
  if (board.TrimmedByToss && count >= 1 && count + 1 >= board.MessageLimit &&
      board.MessageLimit - 2 < 1)
    return Refused(board.FileName + " keeps only its first message (MessageLimit " +
                   std::to_string(board.MessageLimit) +
                   "): the trim after the post would remove it at once; nothing posted");

  MessageHeader h = NewMessageHeader();
  h.From = c.from;
  h.To = c.to;
  h.Subject = c.subject;
  h.SenderName = c.from;
  h.Written = NowPacked();
  h.FromNetwork = 0;
  // A local message has no origin line in its text: the fields name this
  // board as its linked entry describes it to the network.
  if (board.Linked.has_value()) {
    h.OriginBoard = board.Linked->Origin.substr(0, header_fields::kOriginBoard.kMaxLength);
    h.OriginDetail = board.Linked->FidoNode.substr(0, header_fields::kOriginDetail.kMaxLength);
  }
  h.Number = headers.NumberAfter(count);

  // The text first, on the disk before any header points to it.
  h.TextStart = -1;
  if (c.text.LineCount >= 1) {
    store.NextFreeHint = -1;
    h.TextStart = store.WriteMessageText(c.text);
    if (h.TextStart < 0)
      return Refused(
          "the message text store cannot take the text (it is full, or the disk "
          "is); nothing posted");
    dos::KillPoint("post");
    if (auto synced = store.Sync(); !synced.ok()) {
      std::string why = Flushing("the message text store", synced.error());
      store.FreeMessageText(h.TextStart);
      return Refused(why + "; nothing posted");
    }
  }
  // Then the header, and it on the disk.
  if (auto written = headers.Write(count + 1, h); !written.ok()) {
    std::string why = board.HeaderPath + ": the header cannot be appended (" +
                      std::string(dos::DosErrorName(written.error().code)) + ")";
    if (h.TextStart >= 0) store.FreeMessageText(h.TextStart);
    return Refused(why + "; nothing posted");
  }
  dos::KillPoint("post");
  std::string said = "message " + std::to_string(h.Number) + " on " + board.FileName + " (header " +
                     std::to_string(count + 1) + "), " + std::to_string(c.lines) +
                     (c.lines == 1 ? " line" : " lines");
  if (auto synced = headers.Sync(); !synced.ok()) {
    report.ErrorLine(Flushing(board.HeaderPath, synced.error()) +
                     "; the message is posted, but a power cut may lose it");
    report.Raise(dos::kExitIncomplete);
  }
  // The board's limit, as Toss keeps it after every run.
  if (board.TrimmedByToss) {
    auto trimmed = TrimBoard(headers, board.MessageLimit, store);
    if (!trimmed.ok()) {
      report.ErrorLine(trimmed.error().reason);
      report.Raise(dos::kExitIncomplete);
    } else if (*trimmed > 0) {
      said += "; the trim to MessageLimit " + std::to_string(board.MessageLimit) + " removed the " +
              std::to_string(*trimmed) + " oldest after the first";
      // The trim's freed blocks are written through already; a flush that
      // fails leaves them to a power cut, which at worst keeps them taken.
      (void)store.Sync();
    }
  }
  headers.Close();
  store.Close();
  dos::ConsoleWriteLine("Posted " + said + ".");
  for (const std::string& cut : c.cuts) report.ErrorLine("cut: " + cut);
  if (c.replaced > 0)
    report.ErrorLine(std::to_string(c.replaced) + (c.replaced == 1 ? " character" : " characters") +
                     " posted as \"?\" (not in code page 437)");
  std::string logged = "post: " + said;
  for (const std::string& cut : c.cuts) logged += "; cut: " + cut;
  report.Log(logged);
  return report.Finish({});
}

}  // namespace

dos::Result<void> PostCommand(const Request& r, RunReport& report) {
  if (r.words.empty()) return dos::Error::Stop(dos::kExitUsage, "post: name the board");
  if (r.words.size() > 2)
    return dos::Error::Stop(dos::kExitUsage, "post: " + r.words[2] + ": no such argument");
  if (!r.from.has_value() || !r.to.has_value() || !r.subject.has_value())
    return dos::Error::Stop(dos::kExitUsage, "post: --from, --to and --subject are needed");
  if (r.from->empty() || r.to->empty())
    return dos::Error::Stop(dos::kExitUsage, "post: --from and --to need a name");
  // The text is read and laid out before the board is locked: a slow writer
  // on standard input does not hold up the other runs.
  std::string input = QVN_TRY(ReadInput(r.words.size() == 2 ? r.words[1] : ""));
  Composed c = QVN_TRY(Compose(r, input));
  // The configuration before the lock: a directory that is not a board's
  // home is left as it is, without a lock file.
  SystemConfig config;
  QVN_TRY(LoadBoardConfig(config));

  auto lock = dos::TakeBoardLock(kProgramName);
  if (!lock.ok()) {
    dos::Error error = lock.release_error();
    if (error.exit_code == 0) error.exit_code = dos::kExitLocked;
    return error;
  }
  auto posted = PostLocked(r, c, config, report);
  if (!posted.ok() && !posted.error().reason.empty()) report.Log("post: " + posted.error().reason);
  return posted;
}

}  // namespace qvn::qvnmsg
