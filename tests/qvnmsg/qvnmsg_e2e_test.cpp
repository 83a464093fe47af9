// QvnMsg run as the sysop runs it, in a temporary board: posts read back
// byte for byte, a post sent by Scan and read by the Linux peer, a post
// under another run's lock, runs killed at every step of a post, and bad
// input that changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using boardkit::Bytes;
using qvntest::TempDir;

using Outcome = qvntest::ApartResult;
using qvntest::Quoted;

// Runs a built program in the board with `input` on standard input and its
// standard output and error kept apart. `env` is added to LC_ALL=C.UTF-8
// and QVN_LOCK_WAIT=0.
Outcome RunIn(const TempDir& board, const std::string& program,
              const std::vector<std::string>& args, const std::string& input = "",
              const std::string& env = "") {
  std::string quoted;
  for (const std::string& a : args) quoted += " " + Quoted(a);
  return qvntest::RunProgramApart(board.Path(), program, quoted,
                                  "LC_ALL=C.UTF-8 QVN_LOCK_WAIT=0 " + env, input);
}

Outcome Msg(const TempDir& board, const std::vector<std::string>& args,
            const std::string& input = "", const std::string& env = "") {
  return RunIn(board, "QvnMsg", args, input, env);
}

// Every file of the board (but the run log, which records refusals too, and
// the lock file a post takes): its permission bits and bytes.
std::map<std::string, std::string> Snapshot(const TempDir& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.Path())) {
    std::string rel = fs::relative(entry.path(), board.Path()).string();
    if (rel == "QVNMAIL.LOG" || rel == "QVNMAIL.LCK" || !entry.is_regular_file()) continue;
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    files[rel] = std::to_string(st.st_mode) + ":" + qvntest::ToString(board.Read(rel));
  }
  return files;
}

// A board with the one board GENERAL (limit `limit`) in conference 1, linked
// by FIDOCONFS.DAT to FIDO/GEN as "General Chat".
void MakeBoard(TempDir& board, int limit = 100) {
  qvntest::MailBoardFiles files;
  files.text_file = "MSGS/Text";
  files.map_file = "MSGS/BlockMap";
  files.header_file = "MSGS/General.bul";
  files.entry = {1,          "GENERAL",    "General Chat", "QvnMail", "The Test Board",
                 "2:250/17", "FIDO\\GEN\\"};
  files.message_directory = "FIDO/GEN";
  qvntest::WriteMailBoard(board, files);
  board.Write("MSGS/BoardDir", boardkit::MakeBoardRecord("GENERAL", static_cast<int16_t>(limit)));
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string JsonLines(const std::vector<std::string>& lines) {
  std::string out = "\"lines\":[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "," : "") + Json(lines[i]);
  return out + "]}";
}

uint16_t Word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::string Field(const Bytes& b, size_t at) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     b.begin() + static_cast<std::ptrdiff_t>(at) + 1 + b[at]);
}

// Posted, then read back: what the store holds is exactly the text laid out
// as the board stores it, and export --json gives it back.
TEST(QvnMsgPost, PostedMessagesReadBackAsStored) {
  // Words of nine letters and a blank: the blanks are at columns 10, 20, ...
  std::string paragraph;
  for (int i = 0; i < 20; ++i) paragraph += "abcdefghi ";
  std::string hundred, hundred_fifty;
  std::vector<std::string> hundred_lines;
  for (int i = 1; i <= 150; ++i) {
    if (i <= 100) {
      hundred += "Line " + std::to_string(i) + "\n";
      hundred_lines.push_back("Line " + std::to_string(i));
    }
    hundred_fifty += "Line " + std::to_string(i) + "\n";
  }
  const std::string thirty(30, 'F'), thirty_one = std::string(30, 'S') + "!";
  struct TestCase {
    const char* name;
    std::vector<std::string> options;  // after post GENERAL
    std::string input;
    std::string env;
    std::vector<std::string> lines;  // as export --json gives them
    std::string stored_from;         // CP437, on disk
    std::string stored_subject;
    std::string said;  // on stderr ("" for nothing)
  };
  const TestCase cases[] = {
      {"two lines",
       {"--from", "The Sysop", "--to", "All", "--subject", "Hi"},
       "Hello\r\nWorld\n",
       "",
       {"Hello", "World"},
       "The Sysop",
       "Hi",
       ""},
      {"wrapping at the last blank",
       {"--from", "A", "--to", "B", "--subject", "Wrap"},
       paragraph + "\n",
       "",
       {paragraph.substr(0, 79), paragraph.substr(80, 79), paragraph.substr(160, 40)},
       "A",
       "Wrap",
       ""},
      {"100 lines fit",
       {"--from", "A", "--to", "B", "--subject", "Full"},
       hundred,
       "",
       hundred_lines,
       "A",
       "Full",
       ""},
      {"150 lines cut",
       {"--from", "A", "--to", "B", "--subject", "Cut", "--cut"},
       hundred_fifty,
       "",
       hundred_lines,
       "A",
       "Cut",
       "QvnMsg: cut: the text has 150 lines after wrapping at 79 characters (100 fit)"},
      {"30-character fields",
       {"--from", thirty, "--to", "B", "--subject", thirty_one, "--cut"},
       "x\n",
       "",
       {"x"},
       thirty,
       thirty_one.substr(0, 30),
       "QvnMsg: cut: --subject has 31 characters (30 fit)"},
      {"UTF-8 to code page 437",
       {"--from", "J\xC3\xBCrgen", "--to", "All", "--subject",
        "Gr\xC3\xBC\xC3\x9F"
        "e"},
       "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 \xCE\xB1\xC3\x9F? caf\xC3\xA9\n",
       "",
       {"\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 \xCE\xB1\xC3\x9F? caf\xC3\xA9"},
       "J\x81rgen",
       "Gr\x81\xE1"
       "e",
       ""},
      {"C locale: the bytes",
       {"--from", "J\x81rgen", "--to", "All", "--subject",
        "Gr\x81\xE1"
        "e"},
       "\xB0\xB1\xB2 caf\x82\n",
       "LC_ALL=C",
       {"\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 caf\xC3\xA9"},
       "J\x81rgen",
       "Gr\x81\xE1"
       "e",
       ""},
      {"empty text",
       {"--from", "cron", "--to", "Sysop", "--subject", "Nothing"},
       "",
       "",
       {},
       "cron",
       "Nothing",
       ""},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    MakeBoard(board);
    std::vector<std::string> args = {"post", "GENERAL"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome posted = Msg(board, args, c.input, c.env);
    ASSERT_EQ(posted.exit_code, 0) << posted.err;
    EXPECT_EQ(posted.out, "Posted message 1 on GENERAL (header 1), " +
                              std::to_string(c.lines.size()) +
                              (c.lines.size() == 1 ? " line.\n" : " lines.\n"));
    EXPECT_EQ(posted.err, c.said.empty() ? "" : c.said + "\n");

    Bytes h = board.Read("MSGS/General.bul");
    ASSERT_EQ(h.size(), 340u);
    EXPECT_EQ(Field(h, 0), c.stored_from);
    EXPECT_EQ(Field(h, 62), c.stored_subject);
    EXPECT_EQ(Field(h, 307), c.stored_from);  // SenderName
    EXPECT_EQ(Field(h, 93), "");              // no user note
    EXPECT_EQ(Field(h, 128), "The Test Board");
    EXPECT_EQ(Field(h, 209), "2:250/17");
    EXPECT_EQ(h[290], 1);
    EXPECT_EQ(Word(h, 295), 10);
    EXPECT_EQ(Word(h, 297), 1);  // Number
    EXPECT_EQ(h[300], 0);        // FromNetwork
    EXPECT_EQ(static_cast<int16_t>(Word(h, 293)), c.lines.empty() ? -1 : 0);

    Outcome exported = Msg(board, {"export", "general", "--json"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    EXPECT_NE(exported.out.find(JsonLines(c.lines) + "\n"), std::string::npos) << exported.out;
    EXPECT_EQ(exported.out.find('\n'), exported.out.size() - 1);  // one message, one line
    EXPECT_NE(exported.out.find("\"network\":false"), std::string::npos);
  }
}

// The stored bytes of a post and the board's own CR text layout: read
// --raw shows them as they are.
TEST(QvnMsgPost, TheStoreHoldsTheTextAsTheBoardWritesIt) {
  TempDir board;
  MakeBoard(board);
  ASSERT_EQ(
      Msg(board, {"post", "GENERAL", "--from=A", "--to=B", "--subject=S"}, "ab\nc\n").exit_code, 0);
  Bytes text = board.Read("MSGS/Text");
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(qvntest::ToString(Bytes(text.begin(), text.begin() + 6)), std::string("ab\rc\r\0", 6));
  Bytes map = board.Read("MSGS/BlockMap");
  EXPECT_EQ(Word(map, 0), 0xFFFF);  // the last block of the body
  EXPECT_EQ(Word(map, 2), 0xFFFE);  // free
  Outcome read = Msg(board, {"read", "GENERAL", "1", "--raw"});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_NE(read.out.find("Text:    2 lines\n\nab\nc\n"), std::string::npos) << read.out;

  // A second post gets the next number and the next block.
  ASSERT_EQ(Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "T"}, "d\n")
                .exit_code,
            0);
  Bytes h = board.Read("MSGS/General.bul");
  ASSERT_EQ(h.size(), 680u);
  EXPECT_EQ(Word(h, 340 + 297), 2);
  EXPECT_EQ(Word(h, 340 + 293), 1);
  Outcome list = Msg(board, {"list", "GENERAL", "2"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.out.substr(0, 7), "    2  ");
  EXPECT_NE(list.out.find("local  1\n"), std::string::npos) << list.out;
}

// A post goes out with the next Scan, and the Linux peer reads it field for
// field.
TEST(QvnMsgPost, ScanSendsThePostAndThePeerReadsIt) {
  const std::string tool = std::string(QVN_SOURCE_DIR) + "/../shared/peer/sdmtool";
  if (!fs::exists(tool)) GTEST_SKIP() << "the peer tool is not here";
  TempDir board;
  MakeBoard(board);
  ASSERT_EQ(
      Msg(board,
          {"post", "GENERAL", "--from", "The Sysop", "--to", "All", "--subject", "Weekly rules"},
          "Be kind.\nNo flames.\n")
          .exit_code,
      0);
  ASSERT_EQ(Msg(board,
                {"post", "GENERAL", "--from", "J\xC3\xBCrgen", "--to", "Sysop", "--subject",
                 "Caf\xC3\xA9"},
                "Gr\xC3\xBC\xC3\x9F"
                "e\n")
                .exit_code,
            0);
  Outcome scan = RunIn(board, "QvnMail", {"scan"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  // The two exports, in whichever letter case Scan names them; the peer
  // lists lower-case names only, so it is shown copies.
  std::vector<std::string> exported = board.List("FIDO/GEN");
  ASSERT_EQ(exported.size(), 3u) << scan.out;  // 2.MSG, 3.MSG, HIGHMARK.DAT
  TempDir peer;
  for (const char* n : {"2", "3"}) {
    std::string name = board.Exists(std::string("FIDO/GEN/") + n + ".MSG") ? ".MSG" : ".msg";
    peer.Write(std::string(n) + ".msg", board.Read(std::string("FIDO/GEN/") + n + name));
  }
  TempDir scratch;
  std::string list = scratch / "list", show = scratch / "show";
  ASSERT_EQ(std::system(("'" + tool + "' list '" + peer.Path() + "' echo >'" + list + "'").c_str()),
            0);
  ASSERT_EQ(
      std::system(("'" + tool + "' show '" + peer.Path() + "' 2 echo >'" + show + "'").c_str()), 0);
  std::string listed = scratch.ReadText("list"), shown = scratch.ReadText("show");
  EXPECT_NE(listed.find("|from=The Sysop|to=All|subj=Weekly rules|"), std::string::npos) << listed;
  EXPECT_NE(listed.find("|from=J\x81rgen|to=Sysop|subj=Caf\x82|"), std::string::npos) << listed;
  EXPECT_NE(listed.find("orig=2:250/17"), std::string::npos) << listed;
  EXPECT_NE(listed.find("total 2"), std::string::npos) << listed;
  EXPECT_NE(shown.find("Be kind."), std::string::npos) << shown;
  EXPECT_NE(shown.find("No flames."), std::string::npos) << shown;
  EXPECT_NE(shown.find(" * Origin: The Test Board (2:250/17)"), std::string::npos) << shown;
}

// While another run holds the board's lock a post ends with 75 and writes
// nothing; the reading commands take no lock and still answer.
TEST(QvnMsgPost, APostUnderAnotherRunsLockWritesNothing) {
  TempDir board;
  MakeBoard(board);
  ASSERT_EQ(Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "one"}, "x\n")
                .exit_code,
            0);
  std::string holder = "cd " + Quoted(board.Path()) + " && exec flock QVNMAIL.LCK sleep 3 &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  ::usleep(300 * 1000);
  const auto before = Snapshot(board);
  Outcome posted =
      Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "two"}, "y\n");
  EXPECT_EQ(posted.exit_code, 75) << posted.err;
  EXPECT_NE(posted.err.find("in use"), std::string::npos) << posted.err;
  EXPECT_EQ(posted.out, "");
  EXPECT_TRUE(Snapshot(board) == before) << "a board file was written";
  Outcome listed = Msg(board, {"list", "GENERAL"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("one"), std::string::npos);
}

// A post killed at each of its steps (QVN_TEST_KILL_AT) leaves a sound base:
// the message whole or not there, at most its own blocks in use by no
// header, and the trim's old headers or its new ones. A rerun posts it.
TEST(QvnMsgPost, AKilledPostLeavesTheBaseSound) {
  struct TestCase {
    std::string kill_at;
    size_t headers;  // after the kill
    int leaked;      // blocks in use by no header
    bool posted;     // the killed post's message is there
  };
  const TestCase cases[] = {
      {"post:1", 4, 1, false},  // the text stored, no header yet
      {"post:2", 5, 0, true},   // the header appended
      {"trim:1", 5, 0, true},   // the trim before the new header file
      {"trim:2", 4, 1, true},   // the trim's file in, the removed text not yet freed
      {"trim:3", 4, 0, true},   // all done
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.kill_at);
    TempDir board;
    MakeBoard(board, 5);
    for (int i = 1; i <= 4; ++i) {
      std::string n = std::to_string(i);
      ASSERT_EQ(Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "M" + n},
                    "Message " + n + "\n")
                    .exit_code,
                0);
    }
    Outcome killed =
        Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "Killed"},
            "Killed post\n", "QVN_TEST_KILL_AT=" + c.kill_at);
    EXPECT_TRUE(killed.exit_code == -1 || killed.exit_code == 128 + 9)
        << "not killed: " << killed.exit_code << killed.out << killed.err;
    EXPECT_EQ(board.Read("MSGS/General.bul").size(), 340 * c.headers);

    Outcome check = RunIn(board, "BaseCheck", {});
    std::string leaked =
        std::to_string(c.leaked) + " leaked, " + std::to_string(c.leaked > 0 ? 1 : 0) + " findings";
    EXPECT_NE(check.out.find(leaked), std::string::npos) << check.out;
    Outcome exported = Msg(board, {"export", "GENERAL", "--json"});
    EXPECT_EQ(exported.exit_code, 0) << exported.err;
    EXPECT_EQ(exported.out.find("\"lines\":[\"Killed post\"]") != std::string::npos, c.posted)
        << exported.out;

    if (!c.posted) {
      Outcome again =
          Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "Killed"},
              "Killed post\n");
      EXPECT_EQ(again.exit_code, 0) << again.err;
      exported = Msg(board, {"export", "GENERAL", "--json"});
      EXPECT_NE(exported.out.find("\"lines\":[\"Killed post\"]"), std::string::npos);
    }
  }
}

// The trim after a post keeps the first header and the newest limit - 2,
// and a limit that would take the new message at once refuses it.
TEST(QvnMsgPost, TheBoardIsTrimmedToItsLimit) {
  TempDir board;
  MakeBoard(board, 4);
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    Outcome posted =
        Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "M" + n}, n + "\n");
    ASSERT_EQ(posted.exit_code, 0) << posted.err;
    if (i == 4) {
      EXPECT_NE(posted.out.find("the trim to MessageLimit 4 removed the 1 oldest after the first"),
                std::string::npos)
          << posted.out;
    }
  }
  Outcome listed = Msg(board, {"list", "GENERAL"});
  ASSERT_EQ(listed.exit_code, 0);
  std::vector<std::string> numbers;
  for (size_t at = 0; at < listed.out.size(); at = listed.out.find('\n', at) + 1)
    numbers.push_back(listed.out.substr(at, 5));
  EXPECT_EQ(numbers, (std::vector<std::string>{"    1", "    4", "    5"}));
  Outcome check = RunIn(board, "BaseCheck", {});
  EXPECT_EQ(check.exit_code, 0) << check.out;

  TempDir tight;
  MakeBoard(tight, 2);
  ASSERT_EQ(Msg(tight, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "first"}, "")
                .exit_code,
            0);
  const auto before = Snapshot(tight);
  Outcome refused =
      Msg(tight, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "second"}, "x\n");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("keeps only its first message (MessageLimit 2)"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(Snapshot(tight) == before);
}

// Bad input: a clear line on stderr, the exit code, nothing on stdout, and
// no board file changed.
TEST(QvnMsg, BadInputChangesNothing) {
  struct TestCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string said;
    void (*spoil)(TempDir&) = nullptr;
  };
  auto post = [](std::vector<std::string> more) {
    std::vector<std::string> args = {"post", "GENERAL", "--from",    "A",
                                     "--to", "B",       "--subject", "S"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const TestCase cases[] = {
      {"unknown board",
       {"list", "NOSUCH"},
       "",
       1,
       "QvnMsg: no board NOSUCH here; the boards are 1:GENERAL"},
      {"number not on the board",
       {"read", "GENERAL", "1", "9"},
       "",
       1,
       "QvnMsg: no message 9 on GENERAL (it holds 1 to 1)"},
      {"range with no message",
       {"list", "GENERAL", "5-9"},
       "",
       1,
       "QvnMsg: no message 5-9 on GENERAL"},
      {"not UTF-8", post({}), "ok\nbad \xE9t\xE9\n", 1,
       "QvnMsg: line 2: not valid UTF-8 (byte 0xE9 at column 5)"},
      {"not in code page 437", post({}), "5 \xE2\x82\xAC\n", 1,
       "QvnMsg: line 1: the character U+20AC is not in code page 437; nothing posted"},
      {"field not in code page 437", post({"--to", "\xE2\x82\xAC"}), "x", 1,
       "QvnMsg: --to: the character U+20AC"},
      {"too long without --cut", post({"--subject", std::string(31, 's')}), "", 1,
       "QvnMsg: the message cannot be stored whole: --subject has 31 characters (30 fit); "
       "nothing posted (--cut posts what fits)"},
      {"missing --subject",
       {"post", "GENERAL", "--from", "A", "--to", "B"},
       "",
       2,
       "--from, --to and --subject are needed"},
      {"unknown command", {"delete", "GENERAL"}, "", 2, "QvnMsg: delete: unknown command"},
      {"option of another command",
       {"list", "GENERAL", "--json"},
       "",
       2,
       "--json is not for this command"},
      {"header file missing", post({}), "x", 3,
       "MSGS\\GENERAL.BUL: the board's header file is not there",
       [](TempDir& b) { fs::remove(b / "MSGS/General.bul"); }},
      {"header file read-only", post({}), "x", 3, "read-only",
       [](TempDir& b) { ::chmod((b / "MSGS/General.bul").c_str(), 0444); }},
      {"partial header record", post({}), "x", 3,
       "ends in a partial header record of 10 bytes; nothing posted (BaseCheck --repair",
       [](TempDir& b) {
         Bytes h = b.Read("MSGS/General.bul");
         h.resize(h.size() + 10, 0);
         b.Write("MSGS/General.bul", h);
       }},
      {"more headers than a board holds",
       {"list", "GENERAL"},
       "",
       3,
       "MSGS\\GENERAL.BUL holds 65536 headers, more than the 65535 a board can hold",
       [](TempDir& b) { fs::resize_file(b / "MSGS/General.bul", 65536 * 340); }},
      {"a post to a full board", post({}), "x", 3,
       "MSGS\\GENERAL.BUL holds 65535 headers, the most a board can hold; nothing posted",
       [](TempDir& b) { fs::resize_file(b / "MSGS/General.bul", 65535 * 340); }},
      {"damaged chain",
       {"export", "GENERAL", "--json"},
       "",
       3,
       "MSGS\\GENERAL.BUL header 2 (message 2): its text from block 7 cannot be read",
       [](TempDir& b) {
         Bytes h = b.Read("MSGS/General.bul");
         Bytes second = boardkit::MakeHeader({"X", "Y", "Z", 0, 7, 2, 0});
         h.insert(h.end(), second.begin(), second.end());
         b.Write("MSGS/General.bul", h);
       }},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    MakeBoard(board);
    ASSERT_EQ(Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "S"}, "x\n")
                  .exit_code,
              0);
    if (c.spoil != nullptr) c.spoil(board);
    const auto before = Snapshot(board);
    Outcome o = Msg(board, c.args, c.input);
    EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    if (c.exit_code != 3) {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_TRUE(Snapshot(board) == before) << "a board file was changed";
  }
}

// The boards of every conference with their links, and a board named by its
// conference where two conferences have one of that name.
TEST(QvnMsg, BoardsOfEveryConferenceAndTheirLinks) {
  TempDir board;
  MakeBoard(board);
  Bytes first = boardkit::MakeBoardRecord("GENERAL", 100),
        tech = boardkit::MakeBoardRecord("TECH", 50);
  boardkit::PutString(first, 0, 35, "General Chat");
  first.insert(first.end(), tech.begin(), tech.end());
  board.Write("MSGS/BoardDir", first);
  board.Write("MSGS/BoardDir.2", boardkit::MakeBoardRecord("GENERAL", 20));
  board.Write("MSGS/General.bu2", std::string());
  Bytes table = boardkit::MakeConfTable(
      {{1, "GENERAL", "General Chat", "t", "The Test Board", "2:250/17", "FIDO\\GEN\\"},
       {1, "NEWS", "Sysop News", "t", "o", "2:250/17", "FIDO\\NEWS\\"}});
  board.Write("FIDOCONFS.DAT", table);
  board.Write("FIDO/GEN/HIGHMARK.DAT", boardkit::Int16Bytes(7));
  for (const char* conference : {"1:GENERAL", "2:general", "2:GENERAL"}) {
    Outcome posted = Msg(board,
                         {"post", conference, "--from", "A", "--to", "B", "--subject",
                          std::string("to ") + conference},
                         "x\n");
    ASSERT_EQ(posted.exit_code, 0) << posted.err;
  }
  Outcome boards = Msg(board, {"boards"});
  EXPECT_EQ(boards.exit_code, 0) << boards.err;
  EXPECT_EQ(boards.out,
            "1  GENERAL          General Chat                         1      100    FIDO\\GEN\\  "
            "mark 7\n"
            "1  TECH             TECH                                 0      50\n"
            "2  GENERAL          GENERAL                              2      20\n"
            "1  NEWS             Sysop News                           0      -      FIDO\\NEWS\\  "
            "(not there)  (in no board directory)\n");

  Outcome ambiguous = Msg(board, {"list", "general"});
  EXPECT_EQ(ambiguous.exit_code, 1);
  EXPECT_NE(ambiguous.err.find("board general is in more than one conference; name it as "
                               "1:GENERAL, 2:GENERAL"),
            std::string::npos)
      << ambiguous.err;
  Outcome read = Msg(board, {"read", "2:GENERAL", "2", "1"});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out.find("Message 2 on GENERAL (header 2 of 2)\nFrom:    A\nTo:      B\n"
                          "Subject: to 2:GENERAL\n"),
            0u)
      << read.out;
  EXPECT_NE(read.out.find("Text:    1 line\n\nx\n\nMessage 1 on GENERAL (header 1 of 2)\n"),
            std::string::npos)
      << read.out;
}

// The reading commands need no write permission anywhere: a board copied
// read-only is listed, read and exported.
TEST(QvnMsg, AReadOnlyBoardIsRead) {
  TempDir board;
  MakeBoard(board);
  ASSERT_EQ(Msg(board, {"post", "GENERAL", "--from", "A", "--to", "B", "--subject", "S"}, "x\n")
                .exit_code,
            0);
  for (const char* file : {"CONFIG.BBS", "FIDOCONFS.DAT", "MSGS/Text", "MSGS/BlockMap",
                           "MSGS/General.bul", "MSGS/BoardDir"})
    ASSERT_EQ(::chmod((board / file).c_str(), 0444), 0);
  const auto before = Snapshot(board);
  Outcome boards = Msg(board, {"boards"});
  EXPECT_EQ(boards.exit_code, 0) << boards.err;
  EXPECT_EQ(boards.out,
            "1  GENERAL          GENERAL                              1      100    FIDO\\GEN\\  "
            "no mark\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"list", "GENERAL"},
                                        {"read", "general", "1"},
                                        {"export", "General Chat"},
                                        {"export", "1:GENERAL", "--json"}}) {
    SCOPED_TRACE(args[0]);
    Outcome o = Msg(board, args);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find("S"), std::string::npos);
  }
  EXPECT_TRUE(Snapshot(board) == before);
}

}  // namespace
