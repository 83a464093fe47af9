// Scan beside names it must not use: a link, a FIFO or a directory planted
// under a message file's name is left alone and never reused, the local
// messages go out above it, and Toss takes none of them for incoming mail.
// A number taken by someone else while Scan names its exports is said with
// its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "boardkit/boardkit.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

using boardkit::Bytes;
using qvntest::RunProgram;
using qvntest::TempDir;

constexpr size_t kHeaderSize = 340;

// A board of `locals` local messages without text, one entry on FIDO\.
void MakeBoard(TempDir& board, int locals) {
  qvntest::MailBoardFiles files;
  files.headers = boardkit::LocalHeaders(locals, [](int i) {
    return (40u << 25) | (5u << 21) | (1u << 16) | static_cast<uint32_t>(i);
  });
  files.entry = {1, "GEN", "General", "T", "O", "1:2/3", "FIDO\\"};
  files.message_directory = "FIDO";
  qvntest::WriteMailBoard(board, files);
}

Bytes Incoming(const std::string& subject) {
  return boardkit::MakeStoredMessage(
      {.From = "Jane Doe", .To = "All", .Subject = subject, .Text = "Hello\r"});
}

// The message files of FIDO by number, with their subjects.
std::map<int, std::string> MessageFiles(const TempDir& board) {
  std::map<int, std::string> files;
  for (const std::string& name : board.List("FIDO")) {
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    struct stat st {};
    if (::lstat((board / ("FIDO/" + name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Bytes m = board.Read("FIDO/" + name);
    std::string subject =
        m.size() >= 144 ? std::string(m.begin() + 72, m.begin() + 144) : std::string();
    files[std::stoi(name)] = subject.substr(0, subject.find('\0'));
  }
  return files;
}

int HighWaterMark(const TempDir& board) {
  Bytes b = board.Read("FIDO/HIGHMARK.DAT");
  return b.size() == 2 ? b[0] | (b[1] << 8) : -1;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using qvntest::Planted;

TEST(ScanPlanted, ANameThatIsNoOrdinaryFileIsNeverReused) {
  struct TestCase {
    Planted kind;
    int tossed;             // the incoming messages tossed before: 2.msg .. tossed.msg
    int at;                 // the number planted (a tossed message removed for it, in the middle)
    const char* then = "";  // a mode run after the planting, before Scan
    // What is planted is named at + suffix; Scan runs with `way` set.
    const char* suffix = ".msg";
    const char* way = "";
  };
  const TestCase cases[] = {
      {Planted::kLink, 3, 4},
      {Planted::kFifo, 3, 4},
      {Planted::kDirectory, 3, 4},
      {Planted::kLink, 4, 3},
      {Planted::kFifo, 4, 3},
      {Planted::kDirectory, 4, 3},
      {Planted::kLink, 1, 2},  // nothing tossed yet: the link is the only message file
      // Purge and Reset leave it alone, and Scan still numbers above it.
      {Planted::kLink, 3, 4, "purge"},
      {Planted::kLink, 3, 4, "reset"},
      {Planted::kFifo, 4, 3, "reset"},
      // Where Scan writes its exports under temporary names first, a
      // temporary's name that is no ordinary file is not reused either.
      {Planted::kLink, 3, 4, "", ".$$$", "QVN_TEST_NAMED_TEMPORARIES=1"},
      {Planted::kDirectory, 3, 4, "", ".$$$", "QVN_TEST_NAMED_TEMPORARIES=1"},
  };
  const std::string secret = "root:*:20228:0:99999:7:::\n";
  for (const TestCase& c : cases) {
    const char* kind = c.kind == Planted::kLink   ? "symbolic link"
                       : c.kind == Planted::kFifo ? "FIFO"
                                                  : "directory";
    SCOPED_TRACE(std::string("a ") + kind + " at " + std::to_string(c.at) + c.suffix + ", " +
                 std::to_string(c.tossed) + ".msg tossed" +
                 (*c.then != '\0' ? std::string(", then ") + c.then : std::string()));
    TempDir board, outside;
    constexpr int kLocals = 3;
    MakeBoard(board, kLocals);
    for (int n = 2; n <= c.tossed; ++n)
      board.Write("FIDO/" + std::to_string(n) + ".msg", Incoming("In " + std::to_string(n)));
    auto toss = RunProgram(board.Path(), "QvnMail", "toss");
    ASSERT_EQ(toss.exit_code, 0) << toss.output;
    const size_t board_size = board.Read("MSGS/GEN.BUL").size();
    ASSERT_EQ(board_size, kHeaderSize * (kLocals + std::max(0, c.tossed - 1)));

    outside.Write("target", secret);
    const std::string planted = std::to_string(c.at) + c.suffix;
    const std::string at = board / ("FIDO/" + planted);
    ::unlink(at.c_str());
    ASSERT_TRUE(qvntest::Plant(c.kind, at, outside / "target")) << at;
    if (*c.then != '\0') {
      auto then = RunProgram(board.Path(), "QvnMail", c.then);
      EXPECT_EQ(then.exit_code, 1) << then.output;  // it names the planted thing
    }
    const std::map<int, std::string> before = MessageFiles(board);

    auto scan = RunProgram(board.Path(), "QvnMail", "scan", c.way);
    EXPECT_EQ(scan.exit_code, 0) << scan.output;
    EXPECT_EQ(scan.output.find("no error"), std::string::npos) << scan.output;
    // Every local message went out once, above every name listed.
    const int first = std::max(c.tossed, c.at) + 1;
    std::map<int, std::string> expected = before;
    for (int i = 1; i <= kLocals; ++i) expected[first + i - 1] = "Local " + std::to_string(i);
    EXPECT_EQ(MessageFiles(board), expected);
    EXPECT_EQ(HighWaterMark(board), first + kLocals - 1);
    // The planted thing is as it was, and named once in the run log.
    struct stat st {};
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(c.kind == Planted::kLink   ? S_ISLNK(st.st_mode)
                : c.kind == Planted::kFifo ? S_ISFIFO(st.st_mode)
                                           : S_ISDIR(st.st_mode));
    EXPECT_EQ(outside.ReadText("target"), secret);
    const std::string log = board.ReadText("QVNMAIL.LOG");
    EXPECT_EQ(Count(log, "scan: General: FIDO\\" + planted + " is "), 1u) << log;

    // Toss names a planted message file and takes none of the exports in.
    toss = RunProgram(board.Path(), "QvnMail", "toss");
    EXPECT_EQ(toss.exit_code, std::string(c.suffix) == ".msg" ? 1 : 0) << toss.output;
    EXPECT_EQ(board.Read("MSGS/GEN.BUL").size(), board_size) << "Toss imported an export";
    // And the next Scan sends nothing again.
    scan = RunProgram(board.Path(), "QvnMail", "scan", c.way);
    EXPECT_EQ(scan.exit_code, 0) << scan.output;
    EXPECT_EQ(MessageFiles(board), expected);
  }
}

// Runs QvnMail scan in `board`, stopped at its `stop_at`-th pass of the
// point "scan"; `meanwhile` runs while it is stopped. The exit code, and
// what it wrote to stderr in `err`.
template <typename Meanwhile>
int ScanStoppedOnce(const TempDir& board, const TempDir& scratch, int stop_at, Meanwhile meanwhile,
                    std::string& err) {
  const std::string program = qvntest::ProgramPath("QvnMail");
  const std::string stop = "QVN_TEST_STOP_AT=scan:" + std::to_string(stop_at);
  const std::string err_path = scratch / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open("/dev/null", O_WRONLY);
    int error = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || error < 0 || ::dup2(out, 1) < 0 || ::dup2(error, 2) < 0 ||
        ::chdir(board.Path().c_str()) != 0)
      ::_exit(127);
    ::putenv(const_cast<char*>(stop.c_str()));
    ::putenv(const_cast<char*>("QVN_LOCK_WAIT=0"));
    ::execl(program.c_str(), program.c_str(), "scan", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return -1;
  const bool stopped = WIFSTOPPED(status);
  if (stopped) {
    meanwhile();
    ::kill(pid, SIGCONT);
    if (::waitpid(pid, &status, 0) != pid) return -1;
  }
  err = scratch.ReadText("err");
  if (!stopped) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The peer's tosser writes 2.msg after Scan listed the directory and before
// it names its export 2.msg: the export waits, the reason is said, and the
// peer's message is tossed before the export goes out as 3.msg.
TEST(ScanPlanted, ANumberTakenWhileScanNamesItsExportIsSaidWithItsReason) {
  for (const char* way : {"", "QVN_TEST_NAMED_TEMPORARIES=1"}) {
    SCOPED_TRACE(std::string("way '") + way + "'");
    TempDir board, scratch;
    MakeBoard(board, 1);
    if (*way != '\0') ::setenv("QVN_TEST_NAMED_TEMPORARIES", "1", 1);
    // One export: written (1), flushed (2), the mark raised over it (3).
    std::string err;
    int code = ScanStoppedOnce(
        board, scratch, 3, [&] { board.Write("FIDO/2.msg", Incoming("From the peer")); }, err);
    ::unsetenv("QVN_TEST_NAMED_TEMPORARIES");
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("FIDO\\2.msg: the number is taken"), std::string::npos) << err;
    EXPECT_EQ(err.find("no error"), std::string::npos) << err;
    EXPECT_EQ(MessageFiles(board), (std::map<int, std::string>{{2, "From the peer"}}));
    EXPECT_EQ(HighWaterMark(board), 1);

    auto toss = RunProgram(board.Path(), "QvnMail", "toss");
    EXPECT_EQ(toss.exit_code, 0) << toss.output;
    EXPECT_EQ(board.Read("MSGS/GEN.BUL").size(), 2 * kHeaderSize);
    auto scan = RunProgram(board.Path(), "QvnMail", "scan", way);
    EXPECT_EQ(scan.exit_code, 0) << scan.output;
    EXPECT_EQ(MessageFiles(board),
              (std::map<int, std::string>{{2, "From the peer"}, {3, "Local 1"}}));
    EXPECT_EQ(HighWaterMark(board), 3);
  }
}

}  // namespace
