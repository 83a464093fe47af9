// Toss as the sysop meets it beside Linux FidoNet software: directories the
// way the peers write them, a store that fills up, unusable marks, and runs
// killed at any point (SIGKILL through the kill points of platform/testhooks.h)
// and run again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "boardkit/boardkit.h"
#include "platform/exitcodes.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using boardkit::Bytes;
using boardkit::PutString;
using boardkit::PutWord;
using qvntest::RunProgram;
using qvntest::TempDir;

using boardkit::FreeBlockMap;

int16_t Word(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

// The message base as the files hold it: each header's body (its stored
// stream up to the end marker) and what is wrong with the chains.
struct BaseView {
  std::vector<std::string> bodies;  // one per header, in file order
  std::vector<std::string> faults;  // chains unreadable, shared or on free blocks
  int leaked = 0;                   // blocks in use that no header's chain holds
};

BaseView ViewBase(TempDir& board, const std::vector<std::string>& header_files) {
  BaseView view;
  Bytes map = board.Read("MSGS/BLOCKMAP");
  Bytes text = board.Read("MSGS/TEXT");
  size_t entries = map.size() / 2;
  std::vector<int> owner(entries, -1);
  int header = 0;
  for (const std::string& file : header_files) {
    Bytes headers = board.Read(file);
    for (size_t at = 0; at + 340 <= headers.size(); at += 340, ++header) {
      int16_t b = Word(headers, at + 293);
      std::string body;
      bool ended = b < 0;
      for (int steps = 0; b >= 0 && !ended; ++steps) {
        std::string where =
            file + " header " + std::to_string(at / 340 + 1) + " block " + std::to_string(b);
        if (static_cast<size_t>(b) >= entries || steps > 16) {
          view.faults.push_back(where + ": chain runs off");
          break;
        }
        if (Word(map, 2 * static_cast<size_t>(b)) == -2) view.faults.push_back(where + ": free");
        if (owner[static_cast<size_t>(b)] >= 0) view.faults.push_back(where + ": in two chains");
        owner[static_cast<size_t>(b)] = header;
        for (size_t i = 512 * static_cast<size_t>(b); i < 512 * (static_cast<size_t>(b) + 1u);
             ++i) {
          if (i >= text.size() || text[i] == 0) {
            ended = true;
            break;
          }
          body += static_cast<char>(text[i]);
        }
        b = Word(map, 2 * static_cast<size_t>(b));
      }
      view.bodies.push_back(body);
    }
  }
  for (size_t n = 0; n < entries; ++n)
    if (Word(map, 2 * n) != -2 && owner[n] < 0) ++view.leaked;
  return view;
}

// A board with one text store and the entries GEN (FIDO/GEN, header file
// GENERAL.BUL) and, when asked, OTHER (FIDO/OTHER, OTHER.BUL).
class TossBoard : public ::testing::Test {
 protected:
  void SetUp() override { MakeBoard(10001, false); }
  void MakeBoard(int blocks, bool two_entries) {
    boardkit::ConfigFields config;
    config.MessageTextPath = "MSGS\\";
    config.BoardPath = "MSGS\\";
    board_->Write("CONFIG.BBS", boardkit::MakeConfig(config));
    board_->Write("MSGS/TEXT", std::string());
    board_->Write("MSGS/BLOCKMAP", FreeBlockMap(blocks));
    board_->Write("MSGS/GENERAL.BUL", std::string());
    std::vector<boardkit::ConfEntry> entries = {
        {1, "GENERAL", "General", "t", "o", "1:2/3", "FIDO\\GEN\\"}};
    board_->MakeDir("FIDO/GEN");
    if (two_entries) {
      entries.push_back({1, "OTHER", "Other", "t", "o", "1:2/3", "FIDO\\OTHER\\"});
      board_->Write("MSGS/OTHER.BUL", std::string());
      board_->MakeDir("FIDO/OTHER");
    }
    board_->Write("FIDOCONFS.DAT", boardkit::MakeConfTable(entries));
  }
  // BoardDir: one board per header file, each with `limit`.
  void Limits(std::initializer_list<std::pair<const char*, int>> boards) {
    Bytes dir;
    for (auto [name, limit] : boards) {
      Bytes record(265, 0);
      PutWord(record, 75, static_cast<uint16_t>(limit));
      PutString(record, 77, 15, name);
      dir.insert(dir.end(), record.begin(), record.end());
    }
    board_->Write("MSGS/BOARDDIR", dir);
  }
  void Incoming(const std::string& path, const std::string& text, bool trailing_nul = true) {
    board_->Write(path, boardkit::MakeStoredMessage({.From = "Sender",
                                                     .To = "All",
                                                     .Subject = "Subject",
                                                     .Text = text,
                                                     .TrailingNul = trailing_nul}));
  }
  int Mark(const std::string& dir) {
    Bytes b = board_->Read(dir + "/HIGHMARK.DAT");
    return b.size() == 2 ? Word(b, 0) : -1;
  }
  std::unique_ptr<TempDir> board_ = std::make_unique<TempDir>();
};

// Directories shaped exactly as the Linux peers leave them, and what Toss
// makes of them: the stored bodies in order, the mark, a line of the output.
TEST_F(TossBoard, PeerShapedDirectoriesComeInWhole) {
  struct File {
    std::string name, text;
    bool trailing_nul = true;
  };
  struct TestCase {
    const char* name;
    std::vector<File> files;
    bool peer_marker;  // the peer's own 1.msg, its mark 4 in replyTo
    std::vector<std::string> bodies;
    int mark;
    std::string output;
  };
  const std::string cyrillic = "\x8D\xA5\xE2 \xA1\xE3\xA4\xA5\xE2";  // CP866 letters
  const TestCase cases[] = {
      {"lower-case names",
       {{"2.msg", "two\r"}, {"3.msg", "three\r"}},
       false,
       {"two\r\r\r", "three\r\r\r"},
       3,
       "General 3.MSG->2\n"},
      {"an empty echo area: 1.msg, then 3.msg and 4.msg",
       {{"3.msg", "first\r"}, {"4.msg", "second\r"}},
       true,
       {"first\r\r\r", "second\r\r\r"},
       4,
       "(2.MSG missing; skipped)\n"},
      {"no trailing NUL", {{"2.msg", "bare\r", false}}, false, {"bare\r\r\r"}, 2, ""},
      {"LF-only lines",
       {{"2.msg", "\x01MSGID: 1:2/3 1\nline one\nline two\n"}},
       false,
       {"line one\rline two\r\r\r"},
       2,
       ""},
      {"CP866 keeps 0x8D as a letter",
       {{"2.msg",
         "\x01"
         "CHRS: CP866 2\r" +
             cyrillic + "\r"}},
       false,
       {cyrillic + "\r\r\r"},
       2,
       ""},
      {"without CHRS 0x8D is a soft return",
       {{"2.msg", "soft\x8Dreturn\r"}},
       false,
       {"soft return\r\r\r"},
       2,
       ""},
      {"one number in two cases",
       {{"2.msg", "lower\r"}, {"2.MSG", "upper\r"}, {"3.msg", "x\r"}},
       false,
       {"upper\r\r\r", "lower\r\r\r", "x\r\r\r"},
       3,
       ""},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    if (c.peer_marker) {
      boardkit::StoredMessage marker;
      marker.From = "-=|smapi internal|=-";
      marker.TrailingNul = false;
      Bytes b = boardkit::MakeStoredMessage(marker);
      PutWord(b, 184, 4);
      board_->Write("FIDO/GEN/1.msg", b);
    }
    for (const File& f : c.files) Incoming("FIDO/GEN/" + f.name, f.text, f.trailing_nul);
    auto r = RunProgram(board_->Path(), "QvnMail", "toss");
    EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
    EXPECT_EQ(view.bodies, c.bodies);
    EXPECT_EQ(Mark("FIDO/GEN"), c.mark);
    EXPECT_TRUE(view.faults.empty());
    if (c.peer_marker) {
      EXPECT_EQ(Word(board_->Read("FIDO/GEN/1.msg"), 184), 4) << "left alone";
    }
  }
}

// A store that cannot take a text leaves that message and the rest of its
// entry (mark unchanged), goes on with the next entry, and the trim at the
// end makes room for the next run.
TEST_F(TossBoard, AFullStoreLeavesTheRestForTheNextRun) {
  MakeBoard(3, true);
  Limits({{"GENERAL", 2}});
  for (int n = 2; n <= 5; ++n)
    Incoming("FIDO/GEN/" + std::to_string(n) + ".MSG", "m" + std::to_string(n) + "\r");
  auto r = RunProgram(board_->Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitIncomplete);
  EXPECT_NE(r.output.find("QvnMail: The message text store cannot take FIDO\\GEN\\5.MSG; it and "
                          "the rest of General are left for the next Toss"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(Mark("FIDO/GEN"), 4);
  EXPECT_EQ(Mark("FIDO/OTHER"), 1) << "the next entry was still worked on";
  // Trimmed to one header (limit 2): two blocks free again, 5.MSG comes in.
  r = RunProgram(board_->Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
  EXPECT_EQ(Mark("FIDO/GEN"), 5);
  BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
  EXPECT_TRUE(view.faults.empty());
  EXPECT_EQ(view.leaked, 0);
}

// A mark that is there but unusable stops its entry before any import, with
// a line naming the file and why; the other entry is imported.
TEST_F(TossBoard, AnUnusableMarkStopsItsEntry) {
  struct TestCase {
    const char* name;
    Bytes mark;
    mode_t mode;
    std::string said;
  };
  const TestCase cases[] = {
      {"read-only", boardkit::Int16Bytes(1), 0444, "FIDO\\GEN\\HIGHMARK.DAT: read-only"},
      {"unreadable", boardkit::Int16Bytes(1), 0200, "FIDO\\GEN\\HIGHMARK.DAT: cannot be opened"},
      {"short", Bytes(1, 7), 0644, "FIDO\\GEN\\HIGHMARK.DAT: holds 1 bytes"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, true);
    board_->Write("FIDO/GEN/HIGHMARK.DAT", c.mark);
    ASSERT_EQ(::chmod((*board_ / "FIDO/GEN/HIGHMARK.DAT").c_str(), c.mode), 0);
    Incoming("FIDO/GEN/2.MSG", "waits\r");
    Incoming("FIDO/OTHER/2.MSG", "comes in\r");
    // Root reads a file without read permission: only a test as another
    // user can see the unreadable case.
    if (c.mode == 0200 && ::geteuid() == 0) continue;
    auto r = RunProgram(board_->Path(), "QvnMail", "toss");
    EXPECT_EQ(r.exit_code, dos::kExitIncomplete);
    EXPECT_NE(r.output.find("QvnMail: " + c.said), std::string::npos) << r.output;
    EXPECT_EQ(board_->Read("MSGS/GENERAL.BUL").size(), 0u);
    EXPECT_EQ(board_->Read("MSGS/OTHER.BUL").size(), 340u);
  }
}

// Kill points: after the k-th header append (the mark not yet moved), and
// in the trim before the new header file is in place, after it, and after
// the texts are freed. After a kill and a rerun every message is there once
// (at most one twice), every chain is readable, no block is in two chains
// and no header points to a free block.
TEST_F(TossBoard, AKilledRunAndARerunLoseNothing) {
  struct TestCase {
    std::string kill_at;
    int duplicated;  // messages imported twice
    int leaked;      // blocks left in use by no header
  };
  const TestCase cases[] = {
      {"append:1", 0, 0}, {"append:150", 0, 0}, {"append:300", 0, 0},
      {"trim:1", 0, 0},   {"trim:2", 0, 201},   {"trim:3", 0, 0},
  };
  constexpr int kMessages = 300, kLimit = 100;
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.kill_at);
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    Limits({{"GENERAL", kLimit}});
    for (int n = 2; n <= kMessages + 1; ++n)
      Incoming("FIDO/GEN/" + std::to_string(n) + ".msg", "Message " + std::to_string(n) + "\r");
    auto killed = RunProgram(board_->Path(), "QvnMail", "toss", "QVN_TEST_KILL_AT=" + c.kill_at);
    EXPECT_NE(killed.exit_code, 0);
    auto r = RunProgram(board_->Path(), "QvnMail", "toss");
    EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
    EXPECT_EQ(Mark("FIDO/GEN"), kMessages + 1);

    BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
    EXPECT_TRUE(view.faults.empty()) << view.faults.front();
    EXPECT_EQ(view.leaked, c.leaked);
    // Trimmed to its first header and the newest kLimit - 2.
    ASSERT_EQ(view.bodies.size(), static_cast<size_t>(kLimit - 1));
    std::multiset<std::string> kept(view.bodies.begin(), view.bodies.end());
    EXPECT_EQ(kept.count("Message 2\r\r\r"), 1u);
    auto body = [](int n) { return "Message " + std::to_string(n) + "\r\r\r"; };
    int twice = 0;
    for (int n = 3; n <= kMessages + 1; ++n) twice += kept.count(body(n)) > 1 ? 1 : 0;
    // The newest messages, each there, the duplicate taking one place.
    for (int n = kMessages + 1 - (kLimit - 3) + twice; n <= kMessages + 1; ++n)
      EXPECT_GE(kept.count(body(n)), 1u) << n;
    EXPECT_EQ(twice, c.duplicated);
  }
}

// The states a run stopped inside a batch may leave (a kill, or a power cut
// whose flushes made the same on the disk), each made by stopping the run at
// that step and changing the files as a power cut may, then the next run:
// every message in the board once, no block left in use by no header
// (except the one window named), the mark past all of them. A local post
// (QvnMsg, as the board program does, appends a header at the end of the
// file) that came between the stopped run and the next one stays.
TEST_F(TossBoard, EveryStateOfABatchInFlightEndsWithEachMessageOnce) {
  enum Change {
    kNone,
    kLastHeaderZeros,
    kLastHeaderGone,
    kLastHeaderCut,  // the write cut at the 4 KiB block inside the last record
    kMarkBack,
    kRecordGone,
    kLengthened,  // the file lengthened for the batch, no header written
  };
  struct TestCase {
    const char* kill_at;  // the step the run stops at
    Change change;        // what the power cut did besides
    int posts_before;     // local posts on the board before the run
    bool post_after;      // a local post between the stopped run and the next
    int leaked;           // blocks the next run cannot know of
    const char* state;
  };
  const TestCase cases[] = {
      {"append:2", kNone, 0, false, 0, "texts in free blocks, nothing in the map"},
      {"commit:1", kNone, 0, false, 0, "the batch in flight, its texts' map entries not written"},
      {"commit:1", kNone, 0, true, 0, "the batch in flight, no map entry, a post since"},
      {"commit:2", kNone, 0, false, 0, "the batch in flight, no header"},
      {"commit:2", kNone, 0, true, 0, "the batch in flight, no header, a post after the base"},
      {"commit:2", kLengthened, 0, false, 0, "the file lengthened, no header written"},
      {"commit:2", kLengthened, 0, true, 0, "the file lengthened, a post behind the zeros"},
      {"commit:3", kNone, 0, false, 0, "the batch in flight, every header in"},
      {"commit:3", kNone, 0, true, 0, "every header in, a post after them"},
      {"commit:3", kLastHeaderZeros, 0, false, 0,
       "the file lengthened, the last header not written"},
      {"commit:3", kLastHeaderZeros, 0, true, 0, "the last header not written, a post behind it"},
      {"commit:3", kLastHeaderCut, 10, false, 0, "the last header written in part"},
      {"commit:3", kLastHeaderCut, 10, true, 0, "the last header in part, a post behind it"},
      {"commit:3", kLastHeaderGone, 0, false, 0, "two headers in, the third not"},
      {"commit:3", kLastHeaderGone, 0, true, 0, "two headers in, a post where the third was due"},
      {"commit:3", kMarkBack, 0, false, 0, "headers in, the mark not"},
      {"commit:4", kNone, 0, false, 0, "mark written, the record still says in flight"},
      {"commit:4", kRecordGone, 0, false, 0, "the first record of the directory not on the disk"},
  };
  auto post = [&](int n) {
    std::string command = "cd '" + board_->Path() + "' && printf 'Post " + std::to_string(n) +
                          "\\n' | '" + qvntest::ProgramPath("QvnMsg") +
                          "' post GENERAL --from Sysop --to All --subject Local >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(std::string(c.kill_at) + ": " + c.state);
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    for (int n = 1; n <= c.posts_before; ++n) {
      ASSERT_EQ(post(n), 0);
    }
    const size_t base = 340u * static_cast<size_t>(c.posts_before);
    for (int n = 2; n <= 4; ++n)
      Incoming("FIDO/GEN/" + std::to_string(n) + ".msg", "Message " + std::to_string(n) + "\r");
    auto killed =
        RunProgram(board_->Path(), "QvnMail", "toss", std::string("QVN_TEST_KILL_AT=") + c.kill_at);
    ASSERT_EQ(killed.exit_code, 128 + 9) << killed.output;
    Bytes headers = board_->Read("MSGS/GENERAL.BUL");
    switch (c.change) {
      case kNone:
        break;
      case kLastHeaderZeros:
        ASSERT_EQ(headers.size(), base + 3 * 340u);
        std::fill(headers.begin() + static_cast<std::ptrdiff_t>(base + 2 * 340), headers.end(), 0);
        board_->Write("MSGS/GENERAL.BUL", headers);
        break;
      case kLastHeaderCut:
        // Ten headers before the batch: its third record holds byte 4096.
        ASSERT_EQ(headers.size(), base + 3 * 340u);
        ASSERT_LT(base + 2 * 340, 4096u);
        std::fill(headers.begin() + 4096, headers.end(), 0);
        board_->Write("MSGS/GENERAL.BUL", headers);
        break;
      case kLastHeaderGone:
        headers.resize(base + 2 * 340);
        board_->Write("MSGS/GENERAL.BUL", headers);
        break;
      case kLengthened:
        ASSERT_EQ(headers.size(), base);
        headers.resize(base + 3 * 340, 0);
        board_->Write("MSGS/GENERAL.BUL", headers);
        break;
      case kMarkBack:
        board_->Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(1));
        break;
      case kRecordGone:
        std::remove((*board_ / "FIDO/GEN/TOSSED.DAT").c_str());
        break;
    }
    const int posts = c.posts_before + (c.post_after ? 1 : 0);
    if (c.post_after) {
      ASSERT_EQ(post(posts), 0);
    }
    auto r = RunProgram(board_->Path(), "QvnMail", "toss");
    EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
    EXPECT_EQ(Mark("FIDO/GEN"), 4);
    BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
    EXPECT_TRUE(view.faults.empty()) << view.faults.front();
    EXPECT_EQ(view.leaked, c.leaked);
    std::multiset<std::string> bodies(view.bodies.begin(), view.bodies.end());
    EXPECT_EQ(bodies.size(), static_cast<size_t>(3 + posts));
    for (int n = 2; n <= 4; ++n)
      EXPECT_EQ(bodies.count("Message " + std::to_string(n) + "\r\r\r"), 1u) << n;
    for (int n = 1; n <= posts; ++n)
      EXPECT_EQ(bodies.count("Post " + std::to_string(n) + "\r"), 1u) << "post " << n;
    // And the run after imports nothing again.
    EXPECT_EQ(RunProgram(board_->Path(), "QvnMail", "toss").exit_code, dos::kExitDone);
    EXPECT_EQ(board_->Read("MSGS/GENERAL.BUL").size(), 340u * static_cast<size_t>(3 + posts));
  }
}

// The kill campaign, run by hand (QVN_KILL_CAMPAIGN=1): Toss runs killed at
// random moments, then trims killed at every kill point of ten boards; each
// followed by a rerun. Prints trials, lost, duplicated and leaked blocks.
TEST_F(TossBoard, KillCampaign) {
  if (std::getenv("QVN_KILL_CAMPAIGN") == nullptr) GTEST_SKIP() << "QVN_KILL_CAMPAIGN not set";
  constexpr int kMessages = 300;
  int trials = 0, lost = 0, duplicated = 0, leaked = 0, faults = 0;
  // The kills are spread over the time a whole run takes on this machine.
  double run_seconds = 0;
  {
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    for (int n = 2; n <= kMessages + 1; ++n)
      Incoming("FIDO/GEN/" + std::to_string(n) + ".msg", "Message " + std::to_string(n) + "\r");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(board_->Path(), "QvnMail", "toss").exit_code, dos::kExitDone);
    run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (int trial = 0; trial < 40; ++trial) {
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    for (int n = 2; n <= kMessages + 1; ++n)
      Incoming("FIDO/GEN/" + std::to_string(n) + ".msg", "Message " + std::to_string(n) + "\r");
    std::string delay = std::to_string(run_seconds * (trial + 0.5) / 40);
    std::string command = "cd " + board_->Path() + " && timeout -s KILL " + delay + " " +
                          qvntest::ProgramPath("QvnMail") + " toss >/dev/null 2>&1";
    int killed = std::system(command.c_str());
    auto r = RunProgram(board_->Path(), "QvnMail", "toss");
    EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
    BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
    std::multiset<std::string> kept(view.bodies.begin(), view.bodies.end());
    for (int n = 2; n <= kMessages + 1; ++n) {
      size_t seen = kept.count("Message " + std::to_string(n) + "\r\r\r");
      lost += seen == 0 ? 1 : 0;
      duplicated += seen > 1 ? static_cast<int>(seen - 1) : 0;
    }
    leaked += view.leaked;
    faults += static_cast<int>(view.faults.size());
    trials += killed != 0 ? 1 : 0;
  }
  std::printf("toss: %d killed runs, %d lost, %d duplicated, %d leaked blocks, %d chain faults\n",
              trials, lost, duplicated, leaked, faults);
  EXPECT_EQ(lost, 0);
  EXPECT_LE(duplicated, trials);
  EXPECT_EQ(faults, 0);

  // Ten boards of 30 headers, limit 10: each trim passes three kill points.
  trials = lost = duplicated = leaked = faults = 0;
  int leaked_after_repair_needed = 0;
  for (int point = 1; point <= 30; ++point) {
    board_ = std::make_unique<TempDir>();
    MakeBoard(10001, false);
    std::vector<std::string> files;
    Bytes dir;
    for (int b = 0; b < 10; ++b) {
      std::string name = "B" + std::to_string(b);
      files.push_back("MSGS/" + name + ".BUL");
      Bytes record(265, 0);
      PutWord(record, 75, 10);
      PutString(record, 77, 15, name);
      dir.insert(dir.end(), record.begin(), record.end());
    }
    // The headers come from a Toss into GENERAL, copied out to the boards.
    for (int n = 2; n <= 301; ++n)
      Incoming("FIDO/GEN/" + std::to_string(n) + ".msg", "Message " + std::to_string(n) + "\r");
    ASSERT_EQ(RunProgram(board_->Path(), "QvnMail", "toss").exit_code, dos::kExitDone);
    Bytes all = board_->Read("MSGS/GENERAL.BUL");
    for (int b = 0; b < 10; ++b)
      board_->Write(files[static_cast<size_t>(b)],
                    Bytes(all.begin() + 340 * 30 * b, all.begin() + 340 * 30 * (b + 1)));
    board_->Write("MSGS/GENERAL.BUL", std::string());
    board_->Write("MSGS/BOARDDIR", dir);
    auto killed = RunProgram(board_->Path(), "QvnMail", "toss",
                             "QVN_TEST_KILL_AT=trim:" + std::to_string(point));
    trials += killed.exit_code != 0 ? 1 : 0;
    EXPECT_EQ(RunProgram(board_->Path(), "QvnMail", "toss").exit_code, dos::kExitDone);
    BaseView view = ViewBase(*board_, files);
    std::multiset<std::string> kept(view.bodies.begin(), view.bodies.end());
    for (int b = 0; b < 10; ++b) {
      // Each board keeps its first header and its newest 8.
      std::vector<int> want = {2 + 30 * b};
      for (int n = 30 * b + 31 - 8 + 1; n <= 30 * b + 31; ++n) want.push_back(n);
      for (int n : want) {
        size_t seen = kept.count("Message " + std::to_string(n) + "\r\r\r");
        lost += seen == 0 ? 1 : 0;
        duplicated += seen > 1 ? static_cast<int>(seen - 1) : 0;
      }
    }
    EXPECT_EQ(view.bodies.size(), 90u);
    leaked += view.leaked;
    leaked_after_repair_needed += view.leaked > 0 ? 1 : 0;
    faults += static_cast<int>(view.faults.size());
  }
  std::printf(
      "trim: %d killed runs, %d lost, %d duplicated, %d leaked blocks (in %d runs), %d "
      "chain faults\n",
      trials, lost, duplicated, leaked, leaked_after_repair_needed, faults);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(faults, 0);
}

// The real peer writes an echo area (lower-case names, 2 skipped, no
// trailing NUL) and Toss imports all of it above the marker slot 1.msg.
TEST_F(TossBoard, EverythingTheRealPeerWritesComesIn) {
  std::string peer = std::string(QVN_SOURCE_DIR) + "/../shared/peer/sdmtool";
  if (!fs::exists(peer)) GTEST_SKIP() << "the peer tool is not here";
  std::string dir = *board_ / "FIDO/GEN";
  std::string listing = *board_ / "peer.txt";
  ASSERT_EQ(std::system((peer + " write " + dir + " 40 echo >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((peer + " list " + dir + " echo >" + listing).c_str()), 0);
  auto r = RunProgram(board_->Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitDone) << r.output;
  EXPECT_NE(r.output.find("(2.MSG missing; skipped)"), std::string::npos) << r.output;

  // The peer's subjects of the messages it numbered 3 and up, in order.
  std::vector<std::string> subjects;
  std::string text = board_->ReadText("peer.txt");
  for (size_t at = 0; (at = text.find("|uid=", at)) != std::string::npos; ++at) {
    int uid = std::atoi(text.c_str() + at + 5);
    size_t subj = text.find("|subj=", at) + 6;
    if (uid >= 3) subjects.push_back(text.substr(subj, text.find('|', subj) - subj));
  }
  ASSERT_EQ(subjects.size(), 39u) << "the peer puts its first message in 1.msg";
  Bytes headers = board_->Read("MSGS/GENERAL.BUL");
  ASSERT_EQ(headers.size(), 39u * 340);
  for (size_t i = 0; i < subjects.size(); ++i) {
    std::string subject(headers.begin() + 340 * i + 63,
                        headers.begin() + 340 * i + 63 + headers[340 * i + 62]);
    EXPECT_EQ(subject, subjects[i].substr(0, 30));
  }
  BaseView view = ViewBase(*board_, {"MSGS/GENERAL.BUL"});
  EXPECT_TRUE(view.faults.empty());
  for (const std::string& body : view.bodies) EXPECT_GT(body.size(), 100u);
  EXPECT_EQ(Mark("FIDO/GEN"), 41);
}

}  // namespace
