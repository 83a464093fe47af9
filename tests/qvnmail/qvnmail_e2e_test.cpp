// QvnMail run as a program on temporary boards laid out as a DOS board
// copied to Linux: upper-case names, backslash directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "boardkit/boardkit.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using qvntest::ToBytes;

// The marker message 1.MSG as Purge and Reset write it.
std::string Marker(const std::string& from, int16_t mark) {
  boardkit::StoredMessage m;
  m.From = from;
  m.To = "A Message Base";
  m.Subject = "This is a high water marker";
  m.DateTime = "27 Dec 91  01:06:30 ";
  m.TimesRead = m.DestNode = m.OrigNode = m.OrigNet = m.DestNet = 1;
  m.Fill = "Filled!!";
  m.ReplyTo = static_cast<uint16_t>(mark);
  m.NextReply = 255;
  m.Text = "This is a high water marking message\r";
  return qvntest::ToString(boardkit::MakeStoredMessage(m));
}

class QvnMailTest : public ::testing::Test {
 protected:
  void WriteBoard(int entries, const std::string& dir_text = "FIDO\\GEN\\") {
    boardkit::ConfigFields config;
    board_.Write("CONFIG.BBS", boardkit::MakeConfig(config));
    std::vector<boardkit::ConfEntry> table;
    for (int i = 0; i < entries; ++i) {
      boardkit::ConfEntry e;
      e.ShortName = "GEN";
      e.MessageDirectory = i == 0 ? dir_text : "FIDO\\E" + std::to_string(i) + "\\";
      table.push_back(e);
      board_.MakeDir(i == 0 ? "FIDO/GEN" : "FIDO/E" + std::to_string(i));
    }
    board_.Write("FIDOCONFS.DAT", boardkit::MakeConfTable(table));
  }
  TempDir board_;
};

TEST_F(QvnMailTest, UsageScreenWithoutArgumentsTouchesNothing) {
  auto r = RunProgram(board_.Path(), "QvnMail");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output,
            "Hate to break it to you, but QvnMail can not read minds, it requires\n"
            "command line options.  Here is the format:\n"
            "  QvnMail [mode]\n"
            "Valid modes are the following:\n"
            "  Reset - Resets the message pointers in the Fido Directories\n"
            "  Purge - Kills messages in Fido Directories and resets the pointers\n"
            "  Toss  - Tosses messages in Fido Directories into Qvn/2\n"
            "  Scan  - Scans Quorvane/2's bases for new messages and exports them into the\n"
            "     Fido Directories\n"
            "QvnMail, the echo-mail processor of the Quorvane/2 utilities.\n"
            "Exit codes:  0 all done            1 something left for the next run (see stderr)\n"
            "             2 wrong command line  3 a board file missing or unreadable\n"
            "             4 other version or no more file handles   5 CONFIG.BBS cannot be opened\n"
            "           203 no memory          75 another run holds the board (QVNMAIL.LCK)\n"
            "\n\n\n");
  EXPECT_TRUE(board_.List().empty());
}

TEST_F(QvnMailTest, ConfigurationFailuresGiveTheirExitCodes) {
  // From cron, in the wrong directory: stderr says where it looked and what
  // to do, and nothing is made there, not even the lock or the log.
  auto missing = qvntest::RunProgramStderr(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(missing.exit_code, 5);
  EXPECT_EQ(missing.output, "CONFIG.BBS is not in " +
                                std::filesystem::canonical(board_.Path()).string() +
                                ": run it from the board's home, where CONFIG.BBS lies\n");
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").output,
            "CONFIG.BBS not found!  Please configure Quorvane/2!\n" + missing.output);
  EXPECT_EQ(board_.List(), std::vector<std::string>{});

  // A file that is there but read-only is named as such, in the log too.
  board_.Write("CONFIG.BBS", boardkit::MakeConfig({}));
  ::chmod((board_ / "CONFIG.BBS").c_str(), 0444);
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 5);
  EXPECT_NE(
      board_.ReadText("QVNMAIL.LOG")
          .find("QvnMail: end: exit code 5 (CONFIG.BBS (" +
                std::filesystem::canonical(board_.Path()).string() + "/CONFIG.BBS) is read-only"),
      std::string::npos)
      << board_.ReadText("QVNMAIL.LOG");
  std::remove((board_ / "CONFIG.BBS").c_str());

  for (int version : {0, 2}) {
    boardkit::ConfigFields config;
    config.VersionCode = static_cast<uint8_t>(version);
    board_.Write("config.bbs", boardkit::MakeConfig(config));
    const std::string lines =
        "According to the version code in CONFIG.BBS, your system was set up using\n"
        "Quorvane/2 1.0x or 2.0x.  Please run the appropriate conversion programs to\n"
        "convert to this version, 23";
    // The release text's 0xE1 is CP437's sharp s: raw bytes in the C locale,
    // its glyph in a UTF-8 one.
    // The board's lines, then the reason once on stderr.
    const std::string why = "CONFIG.BBS carries version code " + std::to_string(version) +
                            ", not 1: it was set up by another release of the board\n";
    auto raw = RunProgram(board_.Path(), "QvnMail", "scan", "LC_ALL=C");
    EXPECT_EQ(raw.exit_code, 4);
    EXPECT_EQ(raw.output, lines + "\xE1.\n" + why);
    auto utf8 = RunProgram(board_.Path(), "QvnMail", "toss", "LC_ALL=C.UTF-8");
    EXPECT_EQ(utf8.exit_code, 4);
    EXPECT_EQ(utf8.output, lines + "\xC3\x9F.\n" + why);
  }
}

// The exit codes a script tests, one case each: what the run was given and
// the code it ends with, and that stderr names what went wrong.
TEST_F(QvnMailTest, ExitCodesTellAScriptWhatHappened) {
  struct TestCase {
    const char* name;
    std::string mode;
    std::function<void(TempDir&)> prepare;
    int exit_code;
    std::string on_stderr;  // a part of the output that stderr gives
  };
  auto board = [](TempDir& b) {
    boardkit::ConfigFields config;
    config.MessageTextPath = "MSGS\\";
    config.BoardPath = "MSGS\\";
    b.Write("CONFIG.BBS", boardkit::MakeConfig(config));
    b.Write("MSGS/TEXT", std::string());
    b.Write("MSGS/BLOCKMAP", std::string(20002, '\xFF'));
    b.Write("MSGS/GEN.BUL", std::string());
    boardkit::ConfEntry e;
    e.ShortName = "GEN";
    e.BaseName = "General";
    e.MessageDirectory = "FIDO\\";
    b.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(e));
    b.MakeDir("FIDO");
  };
  const TestCase cases[] = {
      {"all done", "scan", board, 0, ""},
      // Only the first word counts, as it always has; the rest is named.
      {"further words", "toss scan now", board, 0, "QvnMail: further words ignored: scan now\n"},
      {"unknown mode word", "tosss", board, 2, "QvnMail: unknown mode \"tosss\""},
      {"no conference file", "toss",
       [&](TempDir& b) {
         board(b);
         std::remove((b / "FIDOCONFS.DAT").c_str());
       },
       3, "QvnMail: FIDOCONFS.DAT: Conference File Not Found"},
      {"no text store", "scan",
       [&](TempDir& b) {
         board(b);
         std::remove((b / "MSGS/BLOCKMAP").c_str());
       },
       // Which of the two is missing, with the Linux path it was looked for at.
       3,
       "QvnMail: Message text store MSGS\\Text / MSGS\\BlockMap cannot be opened; nothing done. "
       "MSGS\\BlockMap ("},
      {"empty message directory", "purge",
       [&](TempDir& b) {
         board(b);
         boardkit::ConfEntry e;
         e.BaseName = "Nowhere";
         b.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(e));
       },
       1, "QvnMail: Nowhere (entry 1 of FIDOCONFS.DAT) names no message directory; skipped"},
      {"message directory on an unmapped drive", "reset",
       [&](TempDir& b) {
         board(b);
         boardkit::ConfEntry e;
         e.BaseName = "Drive";
         e.MessageDirectory = "D:\\FIDO\\";
         b.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(e));
       },
       1, "QvnMail: D:\\FIDO\\: drive D: is not mapped"},
      {"text store on an unmapped drive", "toss",
       [&](TempDir& b) {
         board(b);
         boardkit::ConfigFields config;
         config.MessageTextPath = "C:\\QVN\\MSGS\\";
         b.Write("CONFIG.BBS", boardkit::MakeConfig(config));
       },
       3, "QvnMail: C:\\QVN\\MSGS\\: drive C: is not mapped"},
      {"read-only CONFIG.BBS", "toss",
       [&](TempDir& b) {
         board(b);
         ::chmod((b / "CONFIG.BBS").c_str(), 0444);
       },
       5,
       "is read-only (owner uid 0, mode 0444); it is opened for reading and writing: chmod u+w '"},
      {"read-only high-water mark", "scan",
       [&](TempDir& b) {
         board(b);
         b.Write("FIDO/HIGHMARK.DAT", boardkit::Int16Bytes(1));
         ::chmod((b / "FIDO/HIGHMARK.DAT").c_str(), 0444);
       },
       1, "QvnMail: FIDO\\HIGHMARK.DAT: read-only; General skipped"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir b;
    c.prepare(b);
    auto stderr_only = qvntest::RunProgramStderr(b.Path(), "QvnMail", c.mode);
    EXPECT_EQ(stderr_only.exit_code, c.exit_code) << stderr_only.output;
    if (c.on_stderr.empty())
      EXPECT_EQ(stderr_only.output, "");
    else
      EXPECT_NE(stderr_only.output.find(c.on_stderr), std::string::npos) << stderr_only.output;
  }
}

// A wrong word runs nothing and touches nothing, not even the lock.
TEST_F(QvnMailTest, UnknownModeWordRunsNothing) {
  WriteBoard(1);
  board_.Write("FIDO/GEN/2.MSG", std::string("x"));
  for (const char* word : {"/toss", "tosss", "T", "purge1"}) {
    auto r = RunProgram(board_.Path(), "QvnMail", word);
    EXPECT_EQ(r.exit_code, 2) << word;
    EXPECT_EQ(r.output.find("Hate to break it to you"),
              r.output.find('\n') + 1)  // the usage lines follow the one naming the word
        << word;
  }
  EXPECT_EQ(board_.List("FIDO/GEN"), std::vector<std::string>{"2.MSG"});
  EXPECT_FALSE(board_.Exists("QVNMAIL.LCK"));
}

TEST_F(QvnMailTest, MissingConferenceFile) {
  WriteBoard(1);
  std::remove((board_ / "FIDOCONFS.DAT").c_str());
  for (const char* word : {"purge", "RESET"}) {
    auto r = RunProgram(board_.Path(), "QvnMail", word);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.output,
              "Conference File Not Found\nQvnMail: FIDOCONFS.DAT: Conference File Not Found\n");
  }
  EXPECT_TRUE(board_.List("FIDO/GEN").empty());
}

TEST_F(QvnMailTest, PurgeKeepsOnlyTheMarker) {
  WriteBoard(1, "fido\\gen\\");  // typed in lower case; the directory is upper case
  for (const char* name : {"1.MSG", "2.MSG", "3.msg", "NOTES.TXT"})
    board_.Write(std::string("FIDO/GEN/") + name, "m");
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(3));
  board_.Write("FIDO/GEN/4.MSG", "kept");
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN/4.MSG").c_str(), 0444), 0);  // read-only: cannot go

  auto r = RunProgram(board_.Path(), "QvnMail", "Purge");
  EXPECT_EQ(r.exit_code, 1);  // a message is left in its directory, and named
  EXPECT_EQ(r.output,
            "fido\\gen\\4.MSG cannot be deleted (access denied); it stays\n"
            "QvnMail: fido\\gen\\4.MSG cannot be deleted (access denied); it stays\n");
  EXPECT_EQ(board_.List("FIDO/GEN"),
            (std::vector<std::string>{"1.MSG", "4.MSG", "HIGHMARK.DAT", "NOTES.TXT"}));
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(1));
  EXPECT_EQ(board_.ReadText("FIDO/GEN/1.MSG"), Marker("The Purging Operation", 1));
  EXPECT_EQ(board_.Read("FIDO/GEN/1.MSG").size(), 228u);
}

TEST_F(QvnMailTest, ResetMarksTheHighestMessage) {
  WriteBoard(2);
  for (const char* name : {"1.MSG", "5.MSG", "12.msg", "README.MSG"})
    board_.Write(std::string("FIDO/GEN/") + name, "m");
  board_.Write("FIDO/GEN/1.MSG", Marker("The Purging Operation", 1));  // ours: rewritten
  auto r = RunProgram(board_.Path(), "QvnMail", "reset");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(12));
  EXPECT_EQ(board_.ReadText("FIDO/GEN/1.MSG"), Marker("The Reset Operation", 12));
  EXPECT_EQ(board_.ReadText("FIDO/GEN/5.MSG"), "m");
  // The second entry's directory holds no messages: the mark is 1.
  EXPECT_EQ(board_.Read("FIDO/E1/HIGHMARK.DAT"), boardkit::Int16Bytes(1));
  EXPECT_EQ(board_.ReadText("FIDO/E1/1.msg"), Marker("The Reset Operation", 1));
}

TEST_F(QvnMailTest, EveryEntryOfALongTableIsHandled) {
  WriteBoard(45);
  auto r = RunProgram(board_.Path(), "QvnMail", "PURGE");
  EXPECT_EQ(r.exit_code, 0);
  for (int i = 1; i < 45; ++i) {
    std::string dir = "FIDO/E" + std::to_string(i) + "/";
    EXPECT_EQ(board_.ReadText(dir + "1.msg"), Marker("The Purging Operation", 1)) << dir;
  }
}

// A directory that is not there cannot take its mark: that is said, on the
// console and on stderr, and the next entry follows.
TEST_F(QvnMailTest, MissingDirectoryIsNamedAndPassedOver) {
  WriteBoard(2);
  boardkit::ConfEntry gone;
  gone.MessageDirectory = "NOWHERE\\";
  boardkit::ConfEntry here;
  here.MessageDirectory = "FIDO\\GEN\\";
  board_.Write("FIDOCONFS.DAT", boardkit::MakeConfTable({gone, here}));
  auto r = RunProgram(board_.Path(), "QvnMail", "reset");
  EXPECT_EQ(r.exit_code, 1);
  // With the Linux path it was looked for at.
  const std::string line = "NOWHERE\\HIGHMARK.DAT: cannot be written (path not found; " +
                           std::filesystem::canonical(board_.Path()).string() +
                           "/NOWHERE/HIGHMARK.DAT)\n";
  EXPECT_EQ(r.output, line + "QvnMail: " + line);
  EXPECT_FALSE(board_.Exists("NOWHERE"));
  EXPECT_TRUE(board_.Exists("FIDO/GEN/1.msg"));
}

}  // namespace
