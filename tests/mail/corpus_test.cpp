// Toss over real stored messages written by other FidoNet software (the
// shared corpus, read in place and copied to numbered names in a temporary
// message directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "boardkit/boardkit.h"
#include "mail/qvnmail.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace qvn {
namespace {

// Reads a zero-padded field of a stored message. A message that ends early gives a shorter string,
// and only zeros at the end are dropped.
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
  // A directory is listed in no fixed order. Sorting ties each file to its index, which later
  // pairs it with its header.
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
    // The numbers start at 2 because 1.msg is the place of the high water marker, so files[0]
    // becomes 2.msg.
    board.Write("FIDO/" + std::to_string(i + 2) + ".msg", sources.back());
  }

  EXPECT_EQ(dos::FinishProgram(qvnmail::Run({"toss"})), 0);
  // The capture string is a local, so the console is given back before the checks, where a failed
  // ASSERT would leave the test at once.
  dos::SetConsoleForTesting(nullptr, false, false);

  TextStore store;
  ASSERT_TRUE(store.Open("MSGS\\"));
  HeaderFile headers;
  ASSERT_TRUE(headers.Open("MSGS\\ECHO.BUL"));
  // This must hold before the loop below, which uses the header's position as an index into
  // sources.
  ASSERT_EQ(headers.Count(), static_cast<int32_t>(files.size()));
  MessageHeader h;
  MessageText text;
  for (size_t i = 0; headers.ReadNext(h); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    // The sender takes 36 bytes in the stored message, but the header keeps at most 30 characters;
    // the subject is cut from 72 to 30 in the same way.
    EXPECT_EQ(h.From, FixedField(sources[i], 0, 36).substr(0, 30));
    EXPECT_EQ(h.Subject, FixedField(sources[i], 72, 72).substr(0, 30));
    // Board numbers start at 1, so the message from 2.msg has number 1.
    EXPECT_EQ(h.Number, i + 1);
    EXPECT_EQ(h.FromNetwork, 1);
    if (h.TextStart < 0) continue;  // the store may fill up
    store.ReadMessageText(h.TextStart, text);
    EXPECT_GE(text.LineCount, 1);
    // Lines is counted from 1, so LineCount itself is a valid index.
    for (int k = 1; k <= text.LineCount; ++k) {
      const std::string& line = text.Lines[k];
      EXPECT_LE(line.size(), 80u);
      // Lines starting with byte 1 are FidoNet control lines. Neither they nor the SEEN-BY lines
      // may reach the readers' text.
      EXPECT_FALSE(!line.empty() && line[0] == '\x01') << line;
      EXPECT_EQ(line.find("SEEN-BY:"), std::string::npos) << line;
    }
  }
  store.Close();
}

}  // namespace
}  // namespace qvn
