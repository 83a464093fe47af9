// Toss and Scan on hostile input: every stored message is outside input from
// the network, and a board's files may be damaged. Each run must end
// normally, keep within its records and lose nothing that was on disk. These
// run in-process so that the sanitizer build checks them too.
#include <gtest/gtest.h>

#include <random>

#include "boardkit/boardkit.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"
#include "qvnmail/qvnmail.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

using boardkit::Bytes;
using dos::kExitDone;
using dos::kExitIncomplete;
using qvntest::TempDir;

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Enter();
    dos::ForgetDirectoryCache();
    dos::SetConsoleForTesting(&console_, false, false);
    qvntest::MailBoardFiles files;
    files.entry = {1, "GEN", "General", "T", "O", "1:2/3", "FIDO\\"};
    files.message_directory = "FIDO";
    qvntest::WriteMailBoard(board_, files);
  }
  void TearDown() override { dos::SetConsoleForTesting(nullptr, false, false); }

  int Run(const char* mode) { return dos::FinishProgram(qvn::qvnmail::Run({mode})); }

  TempDir board_;
  std::string console_;
};

TEST_F(Hostile, GarbageMessagesAreImportedWithoutHarm) {
  std::mt19937 random(20261220);
  auto bytes = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    return b;
  };
  int n = 2;
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", Bytes{});                 // empty file
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", bytes(50));               // truncated header
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", Bytes(190 + 4000, 0));    // all NUL
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", bytes(3 * 1024 * 1024));  // megabytes
  Bytes crs(190, 'x');
  crs.insert(crs.end(), 20000, '\r');  // far more than 100 lines
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", crs);
  Bytes soft(190, 0);
  for (int i = 0; i < 5000; ++i) soft.insert(soft.end(), {'>', 0x8D, 0x0A, 0x01});
  board_.Write("FIDO/" + std::to_string(n++) + ".MSG", soft);
  for (int i = 0; i < 30; ++i)
    board_.Write("FIDO/" + std::to_string(n++) + ".MSG", bytes(random() % 5000));
  const int last = n - 1;

  EXPECT_EQ(Run("toss"), 0);
  EXPECT_EQ(board_.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(static_cast<int16_t>(last)));
  EXPECT_EQ(board_.Read("MSGS/GEN.BUL").size(), 340u * static_cast<size_t>(last - 1));
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP").size(), 2u * 10001);
  EXPECT_EQ(board_.Read("MSGS/TEXT").size() % 512, 0u);

  // Everything tossed came from the network: a scan sends none of it back.
  board_.Write("FIDODATE.DAT", boardkit::Int32Bytes(0));
  EXPECT_EQ(Run("scan"), 0);
  EXPECT_EQ(board_.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(static_cast<int16_t>(last)));
}

TEST_F(Hostile, DamagedStoreAndHeaderFileNeverLoopOrCrash) {
  // A map with a cycle (5 -> 9 -> 5), entries out of range and a chain that
  // runs off the end; only 200 entries long.
  Bytes map;
  auto put = [&](int block, int16_t v) {
    map[2 * static_cast<size_t>(block)] = static_cast<uint8_t>(v);
    map[2 * static_cast<size_t>(block) + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  };
  for (int i = 0; i < 200; ++i) map.insert(map.end(), {0xFE, 0xFF});
  put(5, 9);
  put(9, 5);
  put(20, 30000);
  put(21, -7);
  put(22, 199);
  put(199, 250);
  board_.Write("MSGS/BLOCKMAP", map);
  board_.Write("MSGS/TEXT", std::string(512 * 30, 'A'));  // no end marker anywhere

  // Local headers pointing into the damage, and a partial record at the end.
  Bytes headers;
  for (int start : {5, 20, 21, 22, 9999, -1}) {
    Bytes h(340, 0);
    h[0] = 3;
    h[1] = 'B';
    h[2] = 'o';
    h[3] = 'b';
    h[124] = 0x21;  // some time in 1980s
    h[127] = 0x30;
    h[293] = static_cast<uint8_t>(start);
    h[294] = static_cast<uint8_t>(static_cast<uint16_t>(start) >> 8);
    headers.insert(headers.end(), h.begin(), h.end());
  }
  headers.insert(headers.end(), 123, 0x55);
  board_.Write("MSGS/GEN.BUL", headers);

  EXPECT_EQ(Run("scan"), 0);
  // Six headers exported, each a complete stored message ending in NUL.
  for (int n = 2; n <= 7; ++n) {
    Bytes msg = board_.Read("FIDO/" + std::to_string(n) + ".msg");
    ASSERT_GE(msg.size(), 191u) << n;
    EXPECT_EQ(msg.back(), 0) << n;
  }
  EXPECT_FALSE(board_.Exists("FIDO/8.msg"));

  // A toss into the damaged store, then trimming that frees the damaged
  // chains: the board keeps its first header and its newest.
  Bytes board(265, 0);
  board[75] = 2;
  board[77] = 3;
  board[78] = 'G';
  board[79] = 'E';
  board[80] = 'N';
  board_.Write("MSGS/BOARDDIR", board);
  boardkit::StoredMessage m;
  m.Text = "new\r";
  board_.Write("FIDO/8.MSG", boardkit::MakeStoredMessage(m));
  board_.Write("FIDO/HIGHMARK.DAT", boardkit::Int16Bytes(7));
  EXPECT_EQ(Run("toss"), 0);
  EXPECT_EQ(board_.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(8));
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP").size(), 400u);  // the map is never lengthened
  Bytes kept = board_.Read("MSGS/GEN.BUL");
  EXPECT_EQ(kept.size() / 340, 1u);
}

}  // namespace

namespace {

TEST_F(Hostile, AFullDiskNeverLeavesATextWithoutItsHeader) {
  board_.Write("Status", Bytes(526, 0));
  boardkit::StoredMessage m;
  m.Text = "a message that must not be lost\r";
  board_.Write("FIDO/2.MSG", boardkit::MakeStoredMessage(m));
  // Room for the text's blocks and map entries, not for the whole header.
  dos::SimulateDiskFullAfter(700);
  EXPECT_EQ(Run("toss"), dos::kExitIncomplete);
  dos::SimulateDiskFullAfter(-1);
  EXPECT_NE(console_.find("GEN.BUL: cannot append 1 header (disk full); the rest of"),
            std::string::npos)
      << console_;
  EXPECT_EQ(board_.Read("MSGS/GEN.BUL").size(), 0u) << "the part of the header written is cut off";
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP"), boardkit::FreeBlockMap());  // the text was given back
  EXPECT_FALSE(board_.Exists("FIDO/HIGHMARK.DAT") &&
               board_.Read("FIDO/HIGHMARK.DAT") == boardkit::Int16Bytes(2));

  // With room again the message comes in.
  EXPECT_EQ(Run("toss"), dos::kExitDone);
  EXPECT_EQ(board_.Read("MSGS/GEN.BUL").size(), 340u);
  EXPECT_EQ(board_.Read("FIDO/HIGHMARK.DAT"), boardkit::Int16Bytes(2));
}

// A status record that is there but cannot be read (a bad sector) is never
// replaced by a blank one: the messages come in, the record stays byte for
// byte, and the run says so and ends with 1.
TEST_F(Hostile, AnUnreadableStatusRecordIsNeverReplaced) {
  Bytes status(526, 0);
  for (size_t i = 0; i < status.size(); ++i) status[i] = static_cast<uint8_t>(i * 7);
  board_.Write("Status", status);
  boardkit::StoredMessage m;
  m.Text = "in it comes\r";
  board_.Write("FIDO/2.MSG", boardkit::MakeStoredMessage(m));
  dos::SimulateReadFailure("status");
  int code = Run("toss");
  dos::SimulateReadFailure("");
  EXPECT_EQ(code, dos::kExitIncomplete);
  EXPECT_EQ(board_.Read("Status"), status);
  EXPECT_NE(console_.find("Status left as it is"), std::string::npos) << console_;
  EXPECT_EQ(board_.Read("MSGS/GEN.BUL").size(), 340u);
}

// Three local headers numbered 1 to 3, written in 2004, without text.
Bytes ThreeHeadersWithoutText() {
  Bytes headers;
  for (int i = 0; i < 3; ++i) {
    Bytes h(340, 0);
    h[127] = 0x30;  // written in 2004
    h[293] = 0xFF;  // no text
    h[294] = 0xFF;
    h[297] = static_cast<uint8_t>(i + 1);  // Number
    headers.insert(headers.end(), h.begin(), h.end());
  }
  return headers;
}

TEST_F(Hostile, AFailedExportEndsTheEntryAndWaitsForTheNextScan) {
  board_.Write("MSGS/GEN.BUL", ThreeHeadersWithoutText());
  dos::SimulateDiskFullAfter(200);  // the scan mark fits, the first message is cut short
  EXPECT_EQ(Run("scan"), 1);
  dos::SimulateDiskFullAfter(-1);
  // A message cut short must not go out: it is removed, and said so.
  EXPECT_FALSE(board_.Exists("FIDO/2.msg"));
  EXPECT_NE(console_.find("Cannot write FIDO\\2.msg (disk full)"), std::string::npos) << console_;
  EXPECT_FALSE(board_.Exists("FIDO/3.msg"));
  EXPECT_FALSE(board_.Exists("FIDO/2.$$$"));
  // Nothing went out, so the three wait: the next Scan sends them.
  EXPECT_EQ(Run("scan"), 0) << console_;
  for (const char* n : {"FIDO/2.msg", "FIDO/3.msg", "FIDO/4.msg"})
    EXPECT_TRUE(board_.Exists(n)) << n;
  EXPECT_FALSE(board_.Exists("FIDO/5.msg"));
}

// A batch whose HIGHMARK.DAT cannot be raised goes back whole, the mark
// with it; where the mark cannot be put back either, that is said too.
TEST_F(Hostile, AMarkThatCannotBeRaisedTakesTheBatchBack) {
  board_.Write("MSGS/GEN.BUL", ThreeHeadersWithoutText());
  // The directory has no HIGHMARK.DAT yet, so it is written whole: on a disk
  // that is full once the exports and SCANMARK.DAT are written, neither its
  // raise nor its return can be. The first limit where that is so is
  // looked for, whatever the files' sizes.
  const std::string kMarkFailure = "FIDO\\HIGHMARK.DAT: cannot be written (disk full; ";
  int limit = 200;
  for (; limit < 4000; limit += 2) {
    console_.clear();
    dos::SimulateDiskFullAfter(limit);
    const int code = Run("scan");
    dos::SimulateDiskFullAfter(-1);
    ASSERT_EQ(code, 1) << "limit " << limit << ": " << console_;
    if (console_.find(kMarkFailure) != std::string::npos) break;
    dos::DeleteFile("SCANMARK.DAT");
  }
  ASSERT_LT(limit, 4000) << console_;
  EXPECT_TRUE(board_.List("FIDO").empty()) << ::testing::PrintToString(board_.List("FIDO"));
  // The raise and the return, each said.
  const size_t first = console_.find(kMarkFailure);
  EXPECT_NE(console_.find(kMarkFailure, first + 1), std::string::npos) << console_;
  EXPECT_NE(console_.find("wait for the next Scan"), std::string::npos) << console_;
  // Nothing went out: the next Scan sends all three.
  EXPECT_EQ(Run("scan"), 0) << console_;
  for (const char* n : {"FIDO/2.msg", "FIDO/3.msg", "FIDO/4.msg"})
    EXPECT_TRUE(board_.Exists(n)) << n;
}

}  // namespace
