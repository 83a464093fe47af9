// QvnMail toss and scan run as programs on temporary boards; every byte they
// write is compared with the board's formats, built here independently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "boardkit/boardkit.h"
#include "platform/exitcodes.h"
#include "platform/pty/pty.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

using boardkit::Bytes;
using boardkit::PutString;
using boardkit::PutWord;
using dos::kExitIncomplete;
using qvntest::RunProgram;
using qvntest::TempDir;

using boardkit::Header;
using boardkit::PackedDateTime;

// A local header as the board program writes it.
Bytes LocalHeader(const Header& h) { return boardkit::MakeHeader(h); }

// A header record as Toss writes it for an imported message: the local
// fields, marked as from the network, and the fixed origin texts and bytes.
Bytes ImportedHeader(Header h) {
  h.FromNetwork = 1;
  Bytes b = LocalHeader(h);
  PutString(b, 128, 80, "Some Board Connected by EchoMail");
  PutString(b, 209, 80, "See Origin line for details");
  b[290] = 1;
  PutWord(b, 295, 10);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using boardkit::FreeBlockMap;

void SetMap(Bytes& map, int block, int16_t value) {
  PutWord(map, 2 * static_cast<size_t>(block), static_cast<uint16_t>(value));
}

class MailBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    entry_.ShortName = "GENERAL";
    entry_.BaseName = "General Chat";
    entry_.TearLine = "QvnMail";
    entry_.Origin = "The Test Board";
    entry_.FidoNode = "1:234/56";
    entry_.MessageDirectory = "FIDO\\GEN\\";
    qvntest::MailBoardFiles files;
    files.board_path = "msgs\\";
    files.header_file = "MSGS/GENERAL.BUL";
    files.entry = entry_;
    files.message_directory = "FIDO/GEN";
    qvntest::WriteMailBoard(board_, files);
  }
  void Incoming(const std::string& name, const std::string& text,
                const std::string& date = "14 Mar 26  10:20:30") {
    board_.Write(
        "FIDO/GEN/" + name,
        boardkit::MakeStoredMessage(
            {.From = "Jane Doe", .To = "All", .Subject = "Hello", .DateTime = date, .Text = text}));
  }
  TempDir board_;
  boardkit::ConfEntry entry_;
};

TEST_F(MailBoard, TossImportsEveryNumberAboveTheMarkAndNotesTheGaps) {
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(5));
  for (const char* n : {"1.MSG", "5.MSG", "6.MSG", "7.msg", "9.MSG"})
    Incoming(n, std::string("Text of ") + n + "\r");
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "General Chat 9.MSG->3\n(8.MSG missing; skipped)\n");
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(9));

  uint32_t written = PackedDateTime(2026, 3, 14, 10, 20, 30);
  Header h6{"Jane Doe", "All", "Hello", written, 0, 1};
  Header h7{"Jane Doe", "All", "Hello", written, 1, 2};
  Header h9{"Jane Doe", "All", "Hello", written, 2, 3};
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL"),
            Concat({ImportedHeader(h6), ImportedHeader(h7), ImportedHeader(h9)}));

  // Each body: its lines, CR each, then the end marker; one block each.
  Bytes text = board_.Read("MSGS/TEXT");
  ASSERT_EQ(text.size(), 1536u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 17), std::string("Text of 6.MSG\r\r\r\0", 17));
  EXPECT_EQ(std::string(text.begin() + 512, text.begin() + 529),
            std::string("Text of 7.msg\r\r\r\0", 17));
  Bytes map = FreeBlockMap();
  SetMap(map, 0, -1);
  SetMap(map, 1, -1);
  SetMap(map, 2, -1);
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP"), map);

  // The status record was created and counts both messages; FIDODATE.DAT is stamped.
  Bytes status = board_.Read("Status");
  ASSERT_EQ(status.size(), 526u);
  EXPECT_EQ(status[6], 0xFF);
  EXPECT_EQ(status[8], 1);
  EXPECT_EQ(status[88], 3);
  EXPECT_EQ(board_.Read("FIDODATE.DAT").size(), 4u);
}

// On a terminal the progress tail is rewritten for every message, with the
// terminal's own cursor controls; on one that has none (TERM=dumb, or a type
// terminfo does not know) the line is written once, as into a file.
TEST_F(MailBoard, TossProgressMovesTheCursorOnlyWhereTheTerminalCan) {
  struct TestCase {
    const char* term;
    bool in_place;
  } cases[] = {{"xterm-256color", true}, {"dumb", false}, {"no-such-terminal", false}};
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.term);
    board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(1));
    board_.Write("MSGS/GENERAL.BUL", std::string());
    std::remove((board_ / "FIDO/GEN/TOSSED.DAT").c_str());  // imported afresh in each case
    for (const char* n : {"2.MSG", "3.MSG"}) Incoming(n, std::string("Text of ") + n + "\r");
    dos::PseudoTerminal pty;
    dos::WindowSize size{25, 80};
    ASSERT_TRUE(pty.Start(
        {"/bin/sh", "-c",
         "cd '" + board_.Path() + "' && exec '" + qvntest::ProgramPath("QvnMail") + "' toss"},
        {std::string("TERM=") + c.term, "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}, nullptr, &size))
        << pty.Error();
    std::string out;
    while (pty.Read(out, 10000) == dos::ReadStatus::kData) {
    }
    EXPECT_EQ(pty.WaitExit(10000), 0);
    if (c.in_place) {
      EXPECT_NE(out.find("General Chat \r\x1b[13C2.MSG->1\x1b[K\r\x1b[13C3.MSG->2\x1b[K\r\n"),
                std::string::npos)
          << testing::PrintToString(out);
    } else {
      EXPECT_EQ(out, "General Chat 3.MSG->2\r\n") << testing::PrintToString(out);
    }
  }
}

TEST_F(MailBoard, TossTakesOtherSoftwaresMessagesAndDropsControlLines) {
  boardkit::StoredMessage m;
  m.From = "A Sender With A Very Long Name Indeed";  // cut to 30
  m.To = "All";
  m.Subject = "Kludges";
  m.DateTime = "01 Feb 95  23:59:58";
  m.Text =
      "AREA:GENERAL\r\x01MSGID: 1:2/3 abc\r\x01USERNOTE: a note\rHello\x8Dworld\rJS> quoted\r"
      "--- Ed\r * Origin: Far (1:2/3)\rSEEN-BY: 2/3\r\x01PATH: 2/3\r";
  board_.Write("FIDO/GEN/2.MSG", boardkit::MakeStoredMessage(m));
  // Another program's message: lower-case name, LF line ends, no final NUL.
  boardkit::StoredMessage lf;
  lf.From = "Jim";
  lf.DateTime = "bad date text";
  lf.Text = "Hi all\nsecond line\n";
  lf.TrailingNul = false;
  board_.Write("FIDO/GEN/3.msg", boardkit::MakeStoredMessage(lf));

  auto r = RunProgram(board_.Path(), "QvnMail", "TOSS");
  EXPECT_EQ(r.exit_code, 0);
  Header h2{"A Sender With A Very Long Name",       "All", "Kludges",
            PackedDateTime(1995, 2, 1, 23, 59, 58), 0,     1};
  h2.UserNote = " a note";
  // "bad date text": no part converts but the year, read from "te" as 0: 2000.
  Header h3{"Jim", "", "", PackedDateTime(2000, 0, 0, 0, 0, 0), 1, 2};
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL"), Concat({ImportedHeader(h2), ImportedHeader(h3)}));
  // The soft return joins, control lines go, tear and origin lines are marked.
  std::string body2 =
      std::string("Hello world\rJS> quoted\r\x10--- Ed\r\x0F * Origin: Far (1:2/3)\r\r\r") + '\0';
  // A body without any CR has LF line ends: each LF ends a line.
  std::string body3 = std::string("Hi all\rsecond line\r\r\r") + '\0';
  Bytes text = board_.Read("MSGS/TEXT");
  ASSERT_EQ(text.size(), 1024u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + static_cast<long>(body2.size())), body2);
  EXPECT_EQ(std::string(text.begin() + 512, text.begin() + 512 + static_cast<long>(body3.size())),
            body3);
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(3));
}

TEST_F(MailBoard, TossSkipsAnEntryWhoseHeaderFileIsMissing) {
  std::remove((board_ / "MSGS/GENERAL.BUL").c_str());
  Incoming("2.MSG", "Waiting\r");
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitIncomplete);
  EXPECT_EQ(r.output,
            "General Chat (header file msgs\\GENERAL.BUL: file not found; skipped)\n"
            "QvnMail: header file msgs\\GENERAL.BUL: file not found; General Chat skipped\n");
  EXPECT_FALSE(board_.Exists("FIDO/GEN/HIGHMARK.DAT"));
  EXPECT_TRUE(board_.Read("MSGS/TEXT").empty());
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP"), FreeBlockMap());

  // A read-only header file cannot take the header either.
  board_.Write("MSGS/GENERAL.BUL", std::string());
  ASSERT_EQ(::chmod((board_ / "MSGS/GENERAL.BUL").c_str(), 0444), 0);
  r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_NE(r.output.find("General Chat (header file msgs\\GENERAL.BUL: access denied; skipped)\n"),
            std::string::npos);
  EXPECT_FALSE(board_.Exists("FIDO/GEN/HIGHMARK.DAT"));
  EXPECT_TRUE(board_.Read("MSGS/TEXT").empty());
}

TEST_F(MailBoard, TossStopsBeforeAReadOnlyMessage) {
  Incoming("2.MSG", "one\r");
  Incoming("3.MSG", "two\r");
  Incoming("4.MSG", "three\r");
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN/3.MSG").c_str(), 0444), 0);
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitIncomplete);
  EXPECT_NE(r.output.find("QvnMail: FIDO\\GEN\\3.MSG: read-only; it and the rest of General Chat"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(2));
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 340u);
}

TEST_F(MailBoard, TossTrimsBoardsToTheirLimit) {
  // BoardDir: GENERAL with a limit of 3 headers.
  Bytes board(265, 0);
  PutWord(board, 75, 3);
  PutString(board, 77, 15, "GENERAL");
  board_.Write("MSGS/BOARDDIR", board);
  for (int n = 2; n <= 5; ++n)
    Incoming(std::to_string(n) + ".MSG", "Body " + std::to_string(n) + "\r");
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, 0);
  // Four imported; the board keeps its first and newest: 3 - 1 = 2 headers.
  Bytes headers = board_.Read("MSGS/GENERAL.BUL");
  ASSERT_EQ(headers.size(), 2 * 340u);
  EXPECT_EQ(headers[297], 1);
  EXPECT_EQ(headers[340 + 297], 4);
  // The texts of the removed headers (blocks 1 and 2) are free again.
  Bytes map = FreeBlockMap();
  SetMap(map, 0, -1);
  SetMap(map, 3, -1);
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP"), map);
}

// Text store bytes for one stored body.
void StoreBody(TempDir& board, int block, const std::string& stream, Bytes& map) {
  Bytes text = board.Read("MSGS/TEXT");
  if (text.size() < 512u * (block + 1)) text.resize(512u * (block + 1), '*');
  std::copy(stream.begin(), stream.end(), text.begin() + 512 * block);
  board.Write("MSGS/TEXT", text);
  SetMap(map, block, -1);
}

TEST_F(MailBoard, ScanExportsNewLocalMessages) {
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(11));
  board_.Write("FIDO/GEN/12.MSG", std::string("an incoming message not yet tossed"));
  board_.Write("FIDODATE.DAT",
               boardkit::Int32Bytes(static_cast<int32_t>(PackedDateTime(2026, 1, 1, 0, 0, 0))));
  Bytes map = FreeBlockMap();
  std::string line60 = "Sixty ch" + std::string(52, 'x');  // first space at 6
  std::string line75(75, 'y');
  StoreBody(board_, 0,
            "Hello there   \r" + line60 + "\r" + line75 + "\r> quoted\r\r" + std::string(1, '\0'),
            map);
  board_.Write("MSGS/BLOCKMAP", map);
  Header old_local{"Old", "All", "Before", PackedDateTime(2026, 1, 1, 0, 0, 0), -1, 1};
  Header from_net{"Net", "All", "Tossed", PackedDateTime(2026, 2, 1, 0, 0, 0), -1, 2, 1};
  Header fresh{"The Sysop", "Jane", "News", PackedDateTime(2026, 2, 3, 4, 5, 6), 0, 3, 0, "hi"};
  Header no_text{"The Sysop", "All", "Empty", PackedDateTime(2026, 2, 3, 4, 5, 8), -1, 4};
  board_.Write("MSGS/GENERAL.BUL", Concat({LocalHeader(old_local), LocalHeader(from_net),
                                           LocalHeader(fresh), LocalHeader(no_text)}));

  // 12.MSG came in and is not tossed yet: Scan writes over nothing, says so,
  // and the new messages wait.
  auto r = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const std::string waits =
      "FIDO\\GEN\\12.MSG lies above the high-water mark 11 (not tossed yet); the new messages "
      "of General Chat wait for the next Scan after a Toss\n";
  EXPECT_EQ(r.output, "General Chat \n" + waits + "QvnMail: " + waits);
  EXPECT_EQ(board_.ReadText("FIDO/GEN/12.MSG"), "an incoming message not yet tossed");
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(11));

  // Once Toss has taken it (its mark says 12), they go out after it, though
  // FIDODATE.DAT now stands later than they were written.
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(12));
  board_.Write("FIDODATE.DAT",
               boardkit::Int32Bytes(static_cast<int32_t>(PackedDateTime(2026, 3, 1, 0, 0, 0))));
  r = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "General Chat 4->14.MSG\n");
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(14));

  auto header = [](const std::string& from, const std::string& to, const std::string& subject,
                   const std::string& date) {
    boardkit::StoredMessage m;
    m.From = from;
    m.To = to;
    m.Subject = subject;
    m.DateTime = date;
    m.TimesRead = m.DestNode = m.DestNet = m.ReplyTo = 1;
    m.OrigNode = 56;
    m.OrigNet = 234;
    m.Fill = "Filled!!";
    m.Attribute = 0x100;
    m.NextReply = 255;
    m.TrailingNul = false;
    return boardkit::MakeStoredMessage(m);
  };
  const std::string tail = "\r--- QvnMail\r * Origin: The Test Board (1:234/56)\r";
  // 60 characters, first space at 6, then 75: 76 >= 74 joins with a space.
  std::string body12 =
      "\x01USERNOTE:hi\rHello there\r" + line60 + " " + line75 + "\r> quoted\r\r\r" + tail;
  EXPECT_EQ(board_.Read("FIDO/GEN/13.MSG"),
            Concat({header("The Sysop", "Jane", "News", "03 Feb 26  04:05:06"),
                    Bytes(body12.begin(), body12.end()), Bytes{0}}));
  std::string body13 = "\x01USERNOTE:\r" + tail;
  EXPECT_EQ(board_.Read("FIDO/GEN/14.MSG"),
            Concat({header("The Sysop", "All", "Empty", "03 Feb 26  04:05:08"),
                    Bytes(body13.begin(), body13.end()), Bytes{0}}));
  EXPECT_FALSE(board_.Exists("FIDO/GEN/15.MSG"));
  // What went out is recorded per board: a third scan sends nothing.
  r = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(board_.Exists("FIDO/GEN/15.MSG"));
  // The store is only read.
  EXPECT_EQ(board_.Read("MSGS/BLOCKMAP"), map);
}

TEST_F(MailBoard, ScanWithoutStampExportsEveryLocalMessageAndNumbersFromTwo) {
  Header a{"A", "B", "One", PackedDateTime(1990, 1, 1, 0, 0, 0), -1, 1};
  board_.Write("MSGS/GENERAL.BUL", LocalHeader(a));
  auto r = RunProgram(board_.Path(), "QvnMail", "Scan");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(board_.Exists("FIDO/GEN/2.msg"));
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(2));
  // A second scan right after exports nothing more.
  r = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_FALSE(board_.Exists("FIDO/GEN/3.msg"));
}

// An export that cannot be written is reported, never left behind half
// written, and ends the entry; a file that is not ours stays as it was.
TEST_F(MailBoard, ScanReportsAMessageItCannotWrite) {
  struct TestCase {
    const char* name;
    std::string directory;  // the entry's MessageDirectory
    int16_t mark;           // HIGHMARK.DAT
    bool read_only_2msg;    // an incoming 2.MSG marked read-only waits there
    std::string output;
  };
  auto said = [](const std::string& line) {  // on stdout, then once on stderr
    return line + "\n" + "QvnMail: " + line + "\n";
  };
  const TestCase cases[] = {
      {"directory missing", "FIDO\\MISSING\\", 1, false,
       "General Chat \n" +
           said("Message directory FIDO\\MISSING\\ cannot be listed; General Chat skipped")},
      {"incoming message in the way", "FIDO\\GEN\\", 1, true,
       "General Chat \n" + said("FIDO\\GEN\\2.MSG lies above the high-water mark 1 (not tossed "
                                "yet); the new messages of General Chat wait for the next Scan "
                                "after a Toss")},
      {"no number left", "FIDO\\GEN\\", 32767, false,
       "General Chat \n" + said("No message number left above 32767 in FIDO\\GEN\\; header 1 and "
                                "the later new messages of General Chat wait for the next Scan")},
  };

  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    boardkit::ConfigFields config;
    config.MessageTextPath = "MSGS\\";
    config.BoardPath = "MSGS\\";
    board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
    board.Write("MSGS/TEXT", std::string());
    board.Write("MSGS/BLOCKMAP", FreeBlockMap());
    boardkit::ConfEntry entry = entry_;
    entry.MessageDirectory = c.directory;
    board.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(entry));
    board.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(c.mark));
    if (c.read_only_2msg) {
      board.Write("FIDO/GEN/2.MSG", std::string("incoming"));
      ASSERT_EQ(::chmod((board / "FIDO/GEN/2.MSG").c_str(), 0444), 0);
    }
    Header a{"A", "B", "One", PackedDateTime(2026, 1, 1, 0, 0, 0), -1, 1};
    Header b{"A", "B", "Two", PackedDateTime(2026, 1, 1, 0, 0, 2), -1, 2};
    board.Write("MSGS/GENERAL.BUL", Concat({LocalHeader(a), LocalHeader(b)}));

    auto r = RunProgram(board.Path(), "QvnMail", "scan");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(board.List("FIDO/GEN"), c.read_only_2msg
                                          ? (std::vector<std::string>{"2.MSG", "HIGHMARK.DAT"})
                                          : (std::vector<std::string>{"HIGHMARK.DAT"}));
    if (c.read_only_2msg) {
      EXPECT_EQ(board.ReadText("FIDO/GEN/2.MSG"), "incoming");
    }
  }
}

TEST_F(MailBoard, TossThenScanDoesNotSendImportedMessagesBack) {
  Incoming("2.MSG", "from the net\r", "01 Jan 99  00:00:00");
  ASSERT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  board_.Write("FIDODATE.DAT", boardkit::Int32Bytes(0));
  ASSERT_EQ(RunProgram(board_.Path(), "QvnMail", "scan").exit_code, 0);
  EXPECT_EQ(board_.List("FIDO/GEN"),
            (std::vector<std::string>{"2.MSG", "HIGHMARK.DAT", "TOSSED.DAT"}));
}

// The run log: one line at the start with the mode, one per entry with what
// was exported, imported, reset or purged (counts and numbers), what was left
// for the next run and why, and the end with the exit code.
TEST_F(MailBoard, RunLogTellsWhatEachRunDid) {
  board_.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(12));
  board_.Write("FIDODATE.DAT",
               boardkit::Int32Bytes(static_cast<int32_t>(PackedDateTime(2026, 1, 1, 0, 0, 0))));
  Bytes map = FreeBlockMap();
  StoreBody(board_, 0, "Hello there\r" + std::string(1, '\0'), map);
  board_.Write("MSGS/BLOCKMAP", map);
  Header old_local{"Old", "All", "Before", PackedDateTime(2026, 1, 1, 0, 0, 0), -1, 1};
  Header fresh{"The Sysop", "Jane", "News", PackedDateTime(2026, 2, 3, 4, 5, 6), 0, 3, 0, "hi"};
  Header no_text{"The Sysop", "All", "Empty", PackedDateTime(2026, 2, 3, 4, 5, 8), -1, 4};
  board_.Write("MSGS/GENERAL.BUL",
               Concat({LocalHeader(old_local), LocalHeader(fresh), LocalHeader(no_text)}));
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "Scan").exit_code, 0);
  Incoming("16.MSG", "one\r");
  Incoming("17.MSG", "two\r");
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  Incoming("18.MSG", "three\r");
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN/18.MSG").c_str(), 0444), 0);
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, dos::kExitIncomplete);
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN/18.MSG").c_str(), 0644), 0);
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "reset").exit_code, 0);
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "purge").exit_code, 0);

  // Each line: ISO date and time with the zone offset, the process id, the
  // program.
  std::string log = board_.ReadText("QVNMAIL.LOG");
  std::vector<std::string> events;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    std::string line = log.substr(start, end - start);
    start = end + 1;
    size_t tail = line.find("] QvnMail: ");
    ASSERT_EQ(line.size() > 27 && line[4] == '-' && line[10] == 'T' &&
                  (line[19] == '+' || line[19] == '-') && line[22] == ':' && line[25] == ' ' &&
                  line[26] == '[' && tail != std::string::npos,
              true)
        << line;
    events.push_back(line.substr(tail + 11));
  }
  const std::string ok = "end: exit code 0 (everything done)";
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "start: scan",
                "scan: General Chat: exported 2 (messages 3 to 4) as 13.MSG to 14.MSG, mark 14",
                ok,
                "start: toss",
                "toss: General Chat: imported 2 (16.MSG to 17.MSG) as messages 5 to 6, mark 17 "
                "(15.MSG missing; skipped)",
                ok,
                "start: toss",
                "left for the next run: FIDO\\GEN\\18.MSG: read-only; it and the rest of General "
                "Chat are left for the next Toss",
                "toss: General Chat: nothing imported (mark 17)",
                "end: exit code 1 (something left for the next run)",
                "start: reset",
                "reset: General Chat: mark 18 (the highest message present)",
                ok,
                "start: purge",
                "purge: General Chat: deleted 5 (13.MSG to 18.MSG)",
                ok,
            }));
}

// A directory as a Linux tosser leaves it: names NUL-ended with its
// leftovers behind them, a message longer than the board holds, names that
// are no message files, and a number above what the board counts. Each comes
// in clean, each cut is said, the strays are left alone and logged, the
// number the board cannot count is named (exit 1), and a stray never holds
// Scan back.
TEST_F(MailBoard, TossTakesATossersDirectoryAsItIs) {
  boardkit::StoredMessage m;
  m.From = std::string("Remote Poster 101\0\x91\x12\x7f garbage", 29);
  m.To = std::string("All\0\xff\xfe", 6);
  m.Subject = std::string("Hello\0left over", 15);
  m.DateTime = "14 Mar 26  10:20:30";
  m.Text = "Short\r";
  board_.Write("FIDO/GEN/2.msg", boardkit::MakeStoredMessage(m));
  m.From = "Jane";
  m.To = "All";
  m.Subject = std::string(45, 's');
  m.Text.clear();
  for (int i = 1; i <= 123; ++i) m.Text += "Line " + std::to_string(i) + "\r";
  board_.Write("FIDO/GEN/3.msg", boardkit::MakeStoredMessage(m));
  for (const char* stray : {"07.MSG", "README.MSG", "65539.MSG"})
    board_.Write(std::string("FIDO/GEN/") + stray, std::string("not ours"));

  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, dos::kExitIncomplete) << r.output;
  EXPECT_NE(r.output.find("\n3.msg: 123 lines, 98 kept; subject cut to 30 characters\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("QvnMail: FIDO\\GEN\\65539.MSG: its number lies above 32767, more "
                          "than the board counts; not imported\n"),
            std::string::npos)
      << r.output;
  Bytes headers = board_.Read("MSGS/GENERAL.BUL");
  ASSERT_EQ(headers.size(), 2 * 340u);
  const Bytes clean = ImportedHeader({"Remote Poster 101", "All", "Hello", 0, -1, 1, 1});
  EXPECT_EQ(Bytes(headers.begin(), headers.begin() + 93), Bytes(clean.begin(), clean.begin() + 93));
  EXPECT_EQ(Bytes(headers.begin() + 307, headers.begin() + 338),
            Bytes(clean.begin() + 307, clean.begin() + 338));
  EXPECT_EQ(std::string(headers.begin() + 340 + 63, headers.begin() + 340 + 93),
            std::string(30, 's'));
  std::string log = board_.ReadText("QVNMAIL.LOG");
  for (const char* line : {"toss: General Chat: FIDO\\GEN\\: 07.MSG, README.MSG are not message "
                           "files; left alone\n",
                           "toss: General Chat: 3.msg: 123 lines, 98 kept; subject cut to 30 "
                           "characters\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(board_.ReadText("FIDO/GEN/07.MSG"), "not ours");
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(3));

  // A local message goes out past the stray "07.MSG", as 4.msg.
  Header local{"The Sysop", "All", "Out", PackedDateTime(2026, 3, 1, 0, 0, 0), -1, 3};
  board_.Write("MSGS/GENERAL.BUL", Concat({headers, LocalHeader(local)}));
  auto scan = RunProgram(board_.Path(), "QvnMail", "scan");
  EXPECT_EQ(scan.output.find("lies above"), std::string::npos) << scan.output;
  EXPECT_TRUE(board_.Exists("FIDO/GEN/4.msg")) << scan.output;
}

// A tosser's pack renumbers the area below the mark, and new mail comes in
// above what is left: Toss says so, takes exactly the messages it has not
// imported before (a message is known by its MSGID, else by its fields and
// text), passes over the board's own exports, and sets the mark.
TEST_F(MailBoard, APackedAreaIsTossedAgainWithoutDoubles) {
  auto message = [&](const std::string& name, const std::string& text, uint16_t attribute = 0) {
    board_.Write("FIDO/GEN/" + name, boardkit::MakeStoredMessage({.From = "Remote",
                                                                  .To = "All",
                                                                  .Subject = "Subject of " + text,
                                                                  .Attribute = attribute,
                                                                  .Text = text}));
  };
  message("2.msg", "\x01MSGID: 2:5020/1 0000abcd\rwith an id\r");
  for (int n = 3; n <= 6; ++n)
    message(std::to_string(n) + ".msg", "old " + std::to_string(n) + "\r");
  ASSERT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  ASSERT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 5 * 340u);

  // The pack: 3 and 5 gone, the rest renumbered (the MSGID message with a
  // PATH line the tosser added), one export of the board's own among them,
  // and new mail after them, all below the mark 6.
  for (int n = 2; n <= 6; ++n)
    std::remove((board_ / ("FIDO/GEN/" + std::to_string(n) + ".msg")).c_str());
  message("2.msg", "\x01MSGID: 2:5020/1 0000abcd\rwith an id\r\x01PATH: 5020/1\r");
  message("3.msg", "old 4\r");
  message("4.msg", "our own export\r", 0x0100);
  message("5.msg", "new one\r");
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("QvnMail: FIDO\\GEN\\: the high-water mark 6 lies above every message "
                          "present (the highest is 5"),
            std::string::npos)
      << r.output;
  Bytes headers = board_.Read("MSGS/GENERAL.BUL");
  ASSERT_EQ(headers.size(), 6 * 340u);
  EXPECT_EQ(std::string(headers.begin() + 5 * 340 + 63, headers.begin() + 5 * 340 + 63 + 18),
            "Subject of new one");
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(5));
  EXPECT_NE(board_.ReadText("QVNMAIL.LOG").find("lies above every message present"),
            std::string::npos);

  // From there on as before: the next message above the mark, once.
  message("6.msg", "newer\r");
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 7 * 340u);
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(6));

  // Packed again, and the new mail fills the numbers up to the mark and
  // past it before Toss runs: the message last tossed is no longer at its
  // number, which tells the pack.
  for (int n = 2; n <= 6; ++n)
    std::remove((board_ / ("FIDO/GEN/" + std::to_string(n) + ".msg")).c_str());
  message("2.msg", "new one\r");
  message("3.msg", "newer\r");
  for (int n = 4; n <= 7; ++n)
    message(std::to_string(n) + ".msg", "after the pack " + std::to_string(n) + "\r");
  r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("6.MSG is no longer the message last tossed"), std::string::npos)
      << r.output;
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 11 * 340u);
  EXPECT_EQ(board_.Read("FIDO/GEN/HIGHMARK.DAT"), boardkit::Int16Bytes(7));
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 11 * 340u);

  // After a Purge the numbering starts again on purpose: nothing to say.
  ASSERT_EQ(RunProgram(board_.Path(), "QvnMail", "purge").exit_code, 0);
  message("2.msg", "after the purge\r");
  r = RunProgram(board_.Path(), "QvnMail", "toss");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("QvnMail:"), std::string::npos) << r.output;
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 12 * 340u);
}

// Where the mark cannot be written (a directory without its write bit, and
// no HIGHMARK.DAT yet), nothing is imported: every run would import the same
// messages again.
TEST_F(MailBoard, TossImportsNothingWhereItCannotWriteTheMark) {
  Incoming("2.msg", "one\r");
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN").c_str(), 0555), 0);
  auto r = RunProgram(board_.Path(), "QvnMail", "toss");
  ASSERT_EQ(::chmod((board_ / "FIDO/GEN").c_str(), 0755), 0);
  EXPECT_EQ(r.exit_code, dos::kExitIncomplete);
  EXPECT_NE(r.output.find("QvnMail: FIDO\\GEN\\ cannot be written into (its write bit is not "
                          "set"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("General Chat skipped, nothing imported"), std::string::npos);
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 0u);
  EXPECT_FALSE(board_.Exists("FIDO/GEN/HIGHMARK.DAT"));
  EXPECT_EQ(RunProgram(board_.Path(), "QvnMail", "toss").exit_code, 0);
  EXPECT_EQ(board_.Read("MSGS/GENERAL.BUL").size(), 340u);
}

TEST_F(MailBoard, MissingTextStoreStopsWithAClearMessage) {
  std::remove((board_ / "MSGS/BLOCKMAP").c_str());
  Incoming("2.MSG", "must not be lost\r");
  for (const char* mode : {"toss", "scan"}) {
    auto r = RunProgram(board_.Path(), "QvnMail", mode);
    EXPECT_NE(r.exit_code, 0) << mode;
    EXPECT_NE(r.output.find("BlockMap"), std::string::npos) << r.output;
  }
  EXPECT_FALSE(board_.Exists("FIDO/GEN/HIGHMARK.DAT"));
  EXPECT_TRUE(board_.Read("MSGS/GENERAL.BUL").empty());
}

}  // namespace
