// Toss over real stored messages written by other FidoNet software (the
// shared corpus, read in place and copied to numbered names in a temporary
// message directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "boardkit/boardkit.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "qvnmail/controllines.h"
#include "qvnmail/qvnmail.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace qvn::qvnmail {
namespace {

// Cuts a field out of the raw header, shorter if the message ends first. Only zeros at the end are
// removed; one inside the field stays, with what follows it.
std::string FixedField(const qvntest::Bytes& msg, size_t at, size_t width) {
  std::string s;
  for (size_t i = at; i < at + width && i < msg.size(); ++i) s += static_cast<char>(msg[i]);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

TEST(CorpusToss, RealStoredMessagesComeInClean) {
  std::string corpus = qvntest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not here";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus + "/msg"))
    if (e.path().extension() == ".msg") files.push_back(e.path());
  // A directory iterator promises no order. Sorting fixes which file gets which number, and the
  // checks below pair files, sources and headers by index.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  qvntest::TempDir board;
  board.Enter();
  dos::ForgetDirectoryCache();
  std::string console;
  dos::SetConsoleForTesting(&console, false, false);
  boardkit::ConfigFields config;
  config.MessageTextPath = "MSGS\\";
  config.BoardPath = "MSGS\\";
  board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
  board.Write("FIDOCONFS.DAT",
              boardkit::MakeConfEntry({1, "ECHO", "Echo", "t", "o", "2:5020/1", "FIDO\\"}));
  board.Write("MSGS/ECHO.BUL", std::string());
  ASSERT_TRUE(CreateEmptyTextStore("MSGS\\"));
  std::vector<qvntest::Bytes> sources;
  for (size_t i = 0; i < files.size(); ++i) {
    qvntest::TempDir reader;
    sources.push_back(reader.Read(files[i].string()));
    // Numbering starts at 2, since 1.msg is the marker's place in a message directory. Source 0
    // becomes 2.msg and is expected back as message 1.
    board.Write("FIDO/" + std::to_string(i + 2) + ".msg", sources.back());
  }

  EXPECT_EQ(dos::FinishProgram(qvn::qvnmail::Run({"toss"})), 0);
  // The console was given the address of a local string, so it must let go of it before the test
  // returns.
  dos::SetConsoleForTesting(nullptr, false, false);

  TextStore store;
  ASSERT_TRUE(store.Open("MSGS\\"));
  HeaderFile headers;
  ASSERT_TRUE(headers.Open("MSGS\\ECHO.BUL"));
  // Has to stop the test on a mismatch: the loop uses the header's position as an index into files
  // and sources.
  ASSERT_EQ(headers.Count(), static_cast<int32_t>(files.size()));
  MessageText text;
  for (size_t i = 0; auto next = headers.ReadNext(); ++i) {
    const MessageHeader& h = *next;
    SCOPED_TRACE(files[i].filename().string());
    // The raw fields are wider than the stored ones: 36 bytes for the sender and 72 for the
    // subject, each compared by its first 30.
    EXPECT_EQ(h.From, FixedField(sources[i], 0, 36).substr(0, 30));
    EXPECT_EQ(h.Subject, FixedField(sources[i], 72, 72).substr(0, 30));
    EXPECT_EQ(h.Number, i + 1);
    EXPECT_EQ(h.FromNetwork, 1);
    // A negative start means the header has no text to read; its fields have been checked by then.
    if (h.TextStart < 0) continue;  // the store may fill up
    store.ReadMessageText(h.TextStart, text);
    EXPECT_GE(text.LineCount, 1);
    // Lines are numbered from 1, so LineCount itself is a valid index.
    for (int k = 1; k <= text.LineCount; ++k) {
      const std::string& line = text.Lines[k];
      EXPECT_LE(line.size(), 80u);
      // The emptiness test comes first because an empty line has no first character to look at.
      EXPECT_FALSE(!line.empty() && line[0] == '\x01') << line;
      EXPECT_EQ(line.find("SEEN-BY:"), std::string::npos) << line;
    }
  }
  store.Close();
}

// The CP866 echo-mail texts declare their code page (^ACHRS: CP866 2); in
// them 0x8D is the letter EN, so every line that holds it comes in whole.
TEST(CorpusToss, Cp866TextsKeepTheLetterEn) {
  std::string corpus = qvntest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not here";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus + "/msg"))
    if (e.path().filename().string().rfind("sq-", 0) == 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  int checked = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    qvntest::TempDir reader;
    qvntest::Bytes msg = reader.Read(file.string());
    // The body starts behind the 190-byte header, so a file must have at least that many bytes.
    std::string text(msg.begin() + 190, msg.end());
    // Two of the texts declare no code page; for them 0x8D stays a soft return.
    if (text.find("\x01"
                  "CHRS: CP866") == std::string::npos)
      continue;
    // The words with 0x8D in the first 40 lines, and the words stored.
    auto words_of = [](const std::string& line, std::vector<std::string>& out) {
      size_t at = 0;
      while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        // Two spaces in a row, or one at the start, give an empty piece, which is not a word.
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
      }
    };
    std::vector<std::string> wanted, stored;
    size_t start = 0;
    for (int line = 0; line < 40 && start < text.size(); ++line) {
      size_t end = text.find('\r', start);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(start, end - start);
      // FilterControlLines takes control lines out of the stored text, so their words must not be
      // expected there.
      if (!IsControlLine(l, false)) {
        std::vector<std::string> words;
        words_of(l, words);
        for (const std::string& w : words)
          if (w.find('\x8D') != std::string::npos) wanted.push_back(w);
      }
      start = end + 1;
    }
    // A text without the letter proves nothing and is not counted, so the final check on checked
    // fails if no text put the letter to the test.
    if (wanted.empty()) continue;
    MessageText lines;
    BuildMessageLines(std::span<const uint8_t>(msg.data() + 190, msg.size() - 190), lines);
    FilterControlLines(lines);
    // Words are compared rather than lines, because wrapping may move a word to another line. Were
    // 0x8D taken for a soft return, the word would be split in two and not be found.
    for (int k = 1; k <= lines.LineCount; ++k) words_of(lines.Lines[k], stored);
    for (const std::string& w : wanted)
      EXPECT_NE(std::find(stored.begin(), stored.end(), w), stored.end()) << w;
    ++checked;
  }
  EXPECT_GE(checked, 1) << "the corpus holds one text with a capital EN";
}

}  // namespace
}  // namespace qvn::qvnmail
