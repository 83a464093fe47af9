// QvnMail run as a program on temporary boards laid out as a DOS board
// copied to Linux: upper-case names, backslash directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "boardkit/boardkit.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using qvntest::ToBytes;

// The marker message 1.MSG as Purge and Reset write it.
std::string Marker(const std::string& from, int16_t mark) {
  // Builds the whole expected file, so the tests compare every byte of the marker and not just its
  // mark.
  boardkit::StoredMessage m;
  m.From = from;
  m.To = "A Message Base";
  m.Subject = "This is a high water marker";
  m.DateTime = "27 Dec 91  01:06:30 ";
  m.TimesRead = m.DestNode = m.OrigNode = m.OrigNet = m.DestNet = 1;
  m.Fill = "Filled!!";
  // The mark travels in the reply field: 12 after a Reset that found 12.msg, 1 after a Purge.
  m.ReplyTo = static_cast<uint16_t>(mark);
  m.NextReply = 255;
  m.Text = "This is a high water marking message\r";
  return qvntest::ToString(boardkit::MakeStoredMessage(m));
}

// Googletest makes a new fixture for each test, so every test starts with an empty board
// directory.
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
            "QvnMail, the echo-mail processor of the Quorvane/2 utilities.\n\n\n\n");
  // Not even a configuration or a lock file may appear.
  EXPECT_TRUE(board_.List().empty());
}

TEST_F(QvnMailTest, ConfigurationFailuresGiveTheirExitCodes) {
  auto missing = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(missing.exit_code, 5);
  EXPECT_EQ(missing.output, "CONFIG.BBS not found!  Please configure Quorvane/2!\n");
  EXPECT_TRUE(board_.List().empty());

  // Each pass replaces the configuration. Its name is in lower case here, while the messages speak
  // of CONFIG.BBS.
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
    auto raw = RunProgram(board_.Path(), "QvnMail", "/toss", "LC_ALL=C");
    // The version is checked before the mode word: "/toss" is no valid mode, yet the run ends with
    // 4 and not with the silent 0 of an unknown word.
    EXPECT_EQ(raw.exit_code, 4);
    EXPECT_EQ(raw.output, lines + "\xE1.\n");
    auto utf8 = RunProgram(board_.Path(), "QvnMail", "toss", "LC_ALL=C.UTF-8");
    EXPECT_EQ(utf8.exit_code, 4);
    EXPECT_EQ(utf8.output, lines + "\xC3\x9F.\n");
  }
}

TEST_F(QvnMailTest, UnknownModeWordRunsNothing) {
  WriteBoard(1);
  board_.Write("FIDO/GEN/2.MSG", std::string("x"));
  // A mode must match as a whole word: a leading slash, an extra letter or digit, or the first
  // letter alone is not enough.
  for (const char* word : {"/toss", "tosss", "T", "purge1"}) {
    auto r = RunProgram(board_.Path(), "QvnMail", word);
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_EQ(r.output, "") << word;
  }
  // No marker and no HIGHMARK.DAT were added, so neither Purge nor Reset ran.
  EXPECT_EQ(board_.List("FIDO/GEN"), std::vector<std::string>{"2.MSG"});
}

TEST_F(QvnMailTest, MissingConferenceFile) {
  WriteBoard(1);
  board_.Write("FIDOCONFS.DAT", std::string());
  std::remove((board_ / "FIDOCONFS.DAT").c_str());
  // The mode words are taken in either case, and a missing table still ends with exit code 0.
  for (const char* word : {"purge", "RESET"}) {
    auto r = RunProgram(board_.Path(), "QvnMail", word);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "Conference File Not Found\n");
  }
  EXPECT_TRUE(board_.List("FIDO/GEN").empty());
}

TEST_F(QvnMailTest, PurgeKeepsOnlyTheMarker) {
  WriteBoard(1, "fido\\gen\\");  // typed in lower case; the directory is upper case
  // The extension matches in either case, so 3.msg goes as well. NOTES.TXT is not a message and
  // must stay.
  for (const char* name : {"1.MSG", "2.MSG", "3.msg", "NOTES.TXT"})
    board_.Write(std::string("FIDO/GEN/") + name, "m");
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(3));
  board_.Write("FIDO/GEN/4.MSG", "kept");
  // On Linux a file's own mode does not prevent its removal; the directory's does. The file stays
  // only if the program itself keeps to the DOS rule for read-only files.
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN/4.MSG").c_str(), 0444), 0);  // read-only: cannot go

  auto r = RunProgram(board_.Path(), "QvnMail", "Purge");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(board_.List("FIDO/GEN"),
            (std::vector<std::string>{"1.MSG", "4.MSG", "HIGHMARK.DAT", "NOTES.TXT"}));
  // The old mark of 3 is replaced by 1, even though 4.MSG is still there.
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(1));
  EXPECT_EQ(board_.ReadText("FIDO/GEN/1.MSG"), Marker("The Purging Operation", 1));
  // A stored message has a 190-byte header; the text adds 37 bytes and its closing zero one more.
  EXPECT_EQ(board_.Read("FIDO/GEN/1.MSG").size(), 228u);
}

TEST_F(QvnMailTest, ResetMarksTheHighestMessage) {
  WriteBoard(2);
  // The numbers are compared as numbers: 12 is above 5, though it sorts before it as text.
  // README.MSG has no number and does not count.
  for (const char* name : {"1.MSG", "5.MSG", "12.msg", "README.MSG"})
    board_.Write(std::string("FIDO/GEN/") + name, "m");
  auto r = RunProgram(board_.Path(), "QvnMail", "reset");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(12));
  // The marker overwrites the old 1.MSG, while the other messages keep their contents.
  EXPECT_EQ(board_.ReadText("FIDO/GEN/1.MSG"), Marker("The Reset Operation", 12));
  EXPECT_EQ(board_.ReadText("FIDO/GEN/5.MSG"), "m");
  // The second entry's directory holds no messages: the mark is 1.
  EXPECT_EQ(board_.Read("FIDO/E1/HIGHMARK.DAT"), boardkit::Int16Bytes(1));
  EXPECT_EQ(board_.ReadText("FIDO/E1/1.MSG"), Marker("The Reset Operation", 1));
}

TEST_F(QvnMailTest, EveryEntryOfALongTableIsHandled) {
  WriteBoard(45);
  auto r = RunProgram(board_.Path(), "QvnMail", "PURGE");
  EXPECT_EQ(r.exit_code, 0);
  // Starts at 1 because entry 0 has its directory under another name, FIDO/GEN.
  for (int i = 1; i < 45; ++i) {
    std::string dir = "FIDO/E" + std::to_string(i) + "/";
    EXPECT_EQ(board_.ReadText(dir + "1.MSG"), Marker("The Purging Operation", 1)) << dir;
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
  // Replaces the table WriteBoard made. The missing directory comes first, so a marker in FIDO/GEN
  // proves that the run went on after the failure.
  board_.Write("FIDOCONFS.DAT", boardkit::MakeConfTable({gone, here}));
  auto r = RunProgram(board_.Path(), "QvnMail", "reset");
  EXPECT_EQ(r.exit_code, 0);
  // The message shows up twice because the captured output holds both the console and stderr,
  // where the program's name is put in front.
  EXPECT_EQ(r.output,
            "NOWHERE\\HIGHMARK.DAT: cannot be written (path not found)\n"
            "QvnMail: NOWHERE\\HIGHMARK.DAT: cannot be written (path not found)\n");
  EXPECT_FALSE(board_.Exists("NOWHERE"));
  EXPECT_TRUE(board_.Exists("FIDO/GEN/1.MSG"));
}

}  // namespace
