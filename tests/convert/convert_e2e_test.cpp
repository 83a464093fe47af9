// AreaConv and BoardConv run as programs on temporary boards laid out as a
// DOS board copied to Linux: mixed-case names, backslash directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "boardkit/boardkit.h"
#include "platform/boardlock.h"
#include "tests/convert/records.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using qvntest::convert::Bytes;
using Names = std::vector<std::string>;

// Console texts as bytes, whatever the machine's locale.
constexpr const char* kRawConsole = "LC_ALL=C";

// The paths are in DOS capitals with backslashes, while the tests create Boards, OldArea and Data,
// so the programs must find directories regardless of letter case. Version code 1 is the one they
// accept; the loader test passes 0 and 2.
void WriteConfig(const TempDir& board, int16_t conferences, uint8_t version = 1) {
  boardkit::ConfigFields config;
  config.VersionCode = version;
  config.ConferenceCount = conferences;
  config.AreaListPath = "OLDAREA\\";
  config.BoardPath = "BOARDS\\";
  config.DataPath = "DATA\\";
  board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
}

// Conference 1 uses the plain name and the later ones a numbered extension. Conference 3 has no
// file, and the program makes an empty one for it, named in capitals because there is no existing
// name to follow.
TEST(BoardConv, ConvertsEveryConferenceInPlace) {
  TempDir board;
  WriteConfig(board, 3);
  const auto boards1 = qvntest::convert::SampleBoards(3, 1);
  const auto boards2 = qvntest::convert::SampleBoards(2, 2);
  board.Write("Boards/BoardDir", qvntest::convert::OldBoards(boards1));
  board.Write("Boards/boarddir.2", qvntest::convert::OldBoards(boards2));
  board.Write("Boards/C1B1.BUL", "headers");
  board.MakeDir("Data");

  auto result = RunProgram(board.Path(), "BoardConv", "", kRawConsole);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(board.Read("Boards/BoardDir"), qvntest::convert::NewBoards(boards1));
  EXPECT_EQ(board.Read("Boards/boarddir.2"), qvntest::convert::NewBoards(boards2));
  EXPECT_EQ(board.Read("Boards/BOARDDIR.3"), Bytes{});
  EXPECT_EQ(board.ReadText("Boards/C1B1.BUL"), "headers");
  // An empty Read alone might not tell an empty file from an absent one; the listing proves that
  // BOARDDIR.3 was made and that no work file stayed.
  EXPECT_EQ(board.List("Boards"), (Names{"BOARDDIR.3", "BoardDir", "C1B1.BUL", "boarddir.2"}));
  EXPECT_EQ(board.List("Data"), Names{});
}

// A list file is matched by area number and conference: area1.2 is area 1 of conference 2. Moved
// files keep their letter case. Conference 1 has three areas, so AREA4 matches none and stays
// where it is, without a message.
TEST(AreaConv, ConvertsEveryConferenceAndMovesItsListFiles) {
  TempDir board;
  WriteConfig(board, 3);
  const auto areas1 = qvntest::convert::SampleAreas(3, 1);
  const auto areas2 = qvntest::convert::SampleAreas(2, 2);
  board.Write("OldArea/AreaDir", qvntest::convert::OldAreas(areas1));
  board.Write("OldArea/Area1", "ONE.ZIP    first\r\n");
  board.Write("OldArea/AREA3", "THREE.ZIP  third\r\n");
  board.Write("OldArea/areadir.2", qvntest::convert::OldAreas(areas2));
  board.Write("OldArea/area1.2", "C2ONE.ZIP  first of two\r\n");
  board.Write("OldArea/Area2.2", "C2TWO.ZIP  second of two\r\n");
  // One past the last area of conference 1, to catch a move that goes by the name pattern instead
  // of the number of records.
  board.Write("OldArea/AREA4", "not a list file of any area");
  board.MakeDir("Data");

  auto result = RunProgram(board.Path(), "AreaConv", "", kRawConsole);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(board.Read("Data/AreaDir"), qvntest::convert::NewAreas(areas1));
  EXPECT_EQ(board.Read("Data/areadir.2"), qvntest::convert::NewAreas(areas2));
  EXPECT_EQ(board.Read("Data/AREADIR.3"), Bytes{});
  EXPECT_EQ(board.ReadText("Data/Area1"), "ONE.ZIP    first\r\n");
  EXPECT_EQ(board.ReadText("Data/AREA3"), "THREE.ZIP  third\r\n");
  EXPECT_EQ(board.ReadText("Data/area1.2"), "C2ONE.ZIP  first of two\r\n");
  EXPECT_EQ(board.ReadText("Data/Area2.2"), "C2TWO.ZIP  second of two\r\n");
  EXPECT_EQ(board.List("Data"),
            (Names{"AREA3", "AREADIR.3", "Area1", "Area2.2", "AreaDir", "area1.2", "areadir.2"}));
  EXPECT_EQ(board.List("OldArea"), Names{"AREA4"});
}

// A scratch directory on another file system than the temporary boards
// (memory-backed /dev/shm), or none where the machine has no such thing.
class OtherFileSystemDir {
 public:
  explicit OtherFileSystemDir(const std::string& beside) {
    struct stat shm, board;
    // Equal device numbers mean one file system, where a plain rename would work and the test
    // would prove nothing. Each early return leaves path_ empty.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(beside.c_str(), &board) != 0 ||
        shm.st_dev == board.st_dev)
      return;
    // mkdtemp writes the chosen letters over the X's, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/dev/shm/qvnconv.XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~OtherFileSystemDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  Bytes Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    // A file that cannot be opened gives empty Bytes, not an error, so a comparison with non-empty
    // data fails as it should.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Names List() const {
    Names names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    // The directory iterator promises no order; sorting by byte value puts AREADIR.2 before Area2,
    // as the expected lists have it.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// The same moves as with the simulated renames, but with a real device boundary. BoardConv has its
// work file on the second file system and must bring the result back, while AreaConv writes its
// directory there and must carry the list file across.
TEST(Converters, WorkAcrossRealFileSystems) {
  TempDir board;
  OtherFileSystemDir data(board.Path());
  if (data.Path().empty()) GTEST_SKIP() << "no second file system to work across";
  boardkit::ConfigFields config;
  config.ConferenceCount = 2;
  config.AreaListPath = "OLDAREA\\";
  config.BoardPath = "BOARDS\\";
  // An absolute Linux path with forward slashes, next to DOS paths in the same configuration; both
  // forms must work.
  config.DataPath = data.Path() + "/";
  board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
  const auto boards1 = qvntest::convert::SampleBoards(3, 1);
  const auto boards2 = qvntest::convert::SampleBoards(1, 2);
  board.Write("Boards/BoardDir", qvntest::convert::OldBoards(boards1));
  board.Write("Boards/BOARDDIR.2", qvntest::convert::OldBoards(boards2));
  const auto areas = qvntest::convert::SampleAreas(2, 1);
  board.Write("OldArea/AreaDir", qvntest::convert::OldAreas(areas));
  board.Write("OldArea/Area2", "TWO.ZIP  second\r\n");

  auto result = RunProgram(board.Path(), "BoardConv", "", kRawConsole);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(board.Read("Boards/BoardDir"), qvntest::convert::NewBoards(boards1));
  EXPECT_EQ(board.Read("Boards/BOARDDIR.2"), qvntest::convert::NewBoards(boards2));
  EXPECT_EQ(board.List("Boards"), (Names{"BOARDDIR.2", "BoardDir"}));
  // Checked before AreaConv runs, while the directory should still be empty: the work file must be
  // gone after its copy.
  EXPECT_EQ(data.List(), Names{});

  result = RunProgram(board.Path(), "AreaConv", "", kRawConsole);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  // Conference 2 had no area directory, so an empty AREADIR.2 appears, in capitals. Area 1 has no
  // list file and causes no message.
  EXPECT_EQ(data.List(), (Names{"AREADIR.2", "Area2", "AreaDir"}));
  EXPECT_EQ(board.List("OldArea"), Names{});
  EXPECT_EQ(data.Read("AreaDir"), qvntest::convert::NewAreas(areas));
  EXPECT_EQ(qvntest::ToString(data.Read("Area2")), "TWO.ZIP  second\r\n");
}

// The loader's text is shared by both programs apart from the release it names, so that is held
// beside the program's name.
struct LoaderCase {
  const char* program;
  const char* release;  // the release text the version message names
};

// Both checks come before any conversion, with an exit code for each: 4 for a version code other
// than 1, 5 for no CONFIG.BBS at all. The output is compared whole, so the wording and line breaks
// are part of what is tested.
TEST(Converters, StopOnTheLoadersMessagesWithoutTouchingAFile) {
  // The last byte of each release text is outside ASCII and is expected in the output as that one
  // byte, not as a UTF-8 sequence.
  const LoaderCase cases[] = {{"AreaConv", "23\xE1"}, {"BoardConv", "24\xE1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // One value on each side of the accepted 1, so that a check for just older or just newer codes
    // would fail.
    for (int version : {0, 2}) {
      TempDir board;
      WriteConfig(board, 1, static_cast<uint8_t>(version));
      const Bytes old_boards = qvntest::convert::OldBoards(qvntest::convert::SampleBoards(1, 1));
      const Bytes old_areas = qvntest::convert::OldAreas(qvntest::convert::SampleAreas(1, 1));
      board.Write("Boards/BoardDir", old_boards);
      board.Write("OldArea/AreaDir", old_areas);
      board.MakeDir("Data");
      auto result = RunProgram(board.Path(), c.program, "", kRawConsole);
      EXPECT_EQ(result.exit_code, 4);
      EXPECT_EQ(result.output,
                "According to the version code in CONFIG.BBS, your system was set up using\n"
                "Quorvane/2 1.0x or 2.0x.  Please run the appropriate conversion programs to\n"
                "convert to this version, " +
                    std::string(c.release) + ".\n" + c.program +
                    ": CONFIG.BBS carries version code " + std::to_string(version) +
                    ", not 1: it was set up by another release of the board\n");
      EXPECT_EQ(board.Read("Boards/BoardDir"), old_boards);
      EXPECT_EQ(board.Read("OldArea/AreaDir"), old_areas);
      EXPECT_EQ(board.List("Data"), Names{});
    }
    TempDir empty;
    auto result = RunProgram(empty.Path(), c.program, "", kRawConsole);
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.output,
              "CONFIG.BBS not found!  Please configure Quorvane/2!\nCONFIG.BBS is not in " +
                  std::filesystem::canonical(empty.Path()).string() +
                  ": run it from the board's home, where CONFIG.BBS lies\n");
    // Started in the wrong directory, a program must not leave even a lock or a log there.
    EXPECT_EQ(empty.List(), Names{});
  }
}

// A count of zero or less is a valid, silent run with exit code 0. The old files are there on
// purpose, so that a loop handling conference 1 regardless of the count would be noticed.
TEST(Converters, NoConferencesMeansNothingIsTouched) {
  for (const char* program : {"AreaConv", "BoardConv"}) {
    for (int count : {0, -1}) {
      SCOPED_TRACE(std::string(program) + " " + std::to_string(count));
      TempDir board;
      // The count is a signed 16-bit field, so -1 is stored as a negative number and not as 65535
      // conferences.
      WriteConfig(board, static_cast<int16_t>(count));
      const Bytes old_boards = qvntest::convert::OldBoards(qvntest::convert::SampleBoards(1, 1));
      const Bytes old_areas = qvntest::convert::OldAreas(qvntest::convert::SampleAreas(1, 1));
      board.Write("Boards/BoardDir", old_boards);
      board.Write("OldArea/AreaDir", old_areas);
      board.MakeDir("Data");
      auto result = RunProgram(board.Path(), program, "", kRawConsole);
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(board.Read("Boards/BoardDir"), old_boards);
      EXPECT_EQ(board.Read("OldArea/AreaDir"), old_areas);
      EXPECT_EQ(board.List("Data"), Names{});
    }
  }
}

// The exit codes of a run, and what the run log and stderr say: a run that
// finds the board locked (QVN_LOCK_WAIT=0: no wait) ends with 75 and touches
// nothing, not even the run log; a conference left unconverted ends with 1
// and is named on stderr and in the log.
TEST(Converters, ExitCodesLockAndRunLog) {
  // The state of the board when the program starts; each program goes through all three.
  enum class Setup { kClean, kReadOnlyOldFile, kLockedByAnotherRun };
  const struct {
    const char* program;
    Setup setup;
    int exit_code;
    // For the runs that get the lock these are all the lines, compared exactly. For a locked board
    // the single entry is just the beginning of a line and is searched for. AreaConv's result is
    // logged as DATA\AreaDir, since the new file takes the old one's letter case.
    std::vector<std::string> log;  // the lines' texts after "<program>: ", in order
  } cases[] = {
      {"BoardConv",
       Setup::kClean,
       0,
       {"start: 1 conferences",
        "BOARDS\\BOARDDIR: converted, 2 board records, into BOARDS\\BOARDDIR", "end: exit code 0"}},
      {"AreaConv",
       Setup::kClean,
       0,
       {"start: 1 conferences",
        "OLDAREA\\AREADIR: converted, 2 file-area records, into DATA\\AreaDir",
        "end: exit code 0"}},
      {"BoardConv",
       Setup::kReadOnlyOldFile,
       1,
       {"start: 1 conferences",
        "BOARDS\\BOARDDIR (<board>/Boards/BoardDir): cannot be opened (access denied); left "
        "unconverted",
        "end: 1 of 1 conferences left incomplete (named above); exit code 1"}},
      {"AreaConv",
       Setup::kReadOnlyOldFile,
       1,
       {"start: 1 conferences",
        "OLDAREA\\AREADIR (<board>/OldArea/AreaDir): cannot be opened (access denied); left "
        "unconverted",
        "end: 1 of 1 conferences left incomplete (named above); exit code 1"}},
      {"BoardConv",
       Setup::kLockedByAnotherRun,
       75,
       {"end: exit code 75 (the board is still in use"}},
      {"AreaConv",
       Setup::kLockedByAnotherRun,
       75,
       {"end: exit code 75 (the board is still in use"}},
  };
  // Each case gets a fresh board holding old files for both programs, which also shows that a
  // converter leaves the other one's files alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(static_cast<int>(c.setup)));
    TempDir board;
    WriteConfig(board, 1);
    const Bytes old_boards = qvntest::convert::OldBoards(qvntest::convert::SampleBoards(2, 1));
    const Bytes old_areas = qvntest::convert::OldAreas(qvntest::convert::SampleAreas(2, 1));
    board.Write("Boards/BoardDir", old_boards);
    board.Write("OldArea/AreaDir", old_areas);
    board.MakeDir("Data");
    if (c.setup == Setup::kReadOnlyOldFile) {
      ASSERT_EQ(::chmod((board / "Boards/BoardDir").c_str(), 0444), 0);
      ASSERT_EQ(::chmod((board / "OldArea/AreaDir").c_str(), 0444), 0);
    }
    // TryBoardLock takes no path, so the test process itself has to be in the board's directory.
    board.Enter();
    // Declared outside the if so that the lock object lives until the end of the pass; inside it,
    // the lock would be gone before the program starts. It begins as an error, meaning that no
    // lock is held.
    dos::Result<dos::BoardLock> other_run = dos::Error{};
    if (c.setup == Setup::kLockedByAnotherRun) {
      other_run = dos::TryBoardLock();
      ASSERT_TRUE(other_run.ok()) << other_run.error().reason;
    }

    // With no wait allowed, the locked case ends at once instead of waiting for a lock that this
    // test holds until after the run.
    auto result = RunProgram(board.Path(), c.program, "", "LC_ALL=C QVN_LOCK_WAIT=0");
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // Exit code 0 stands for a conversion in this table; the other two setups must leave both old
    // files byte for byte as they were.
    const bool converted = c.exit_code == 0;
    const bool board_conv = std::string(c.program) == "BoardConv";
    if (board_conv && converted) {
      EXPECT_EQ(board.Read("Boards/BoardDir"),
                qvntest::convert::NewBoards(qvntest::convert::SampleBoards(2, 1)));
    } else {
      EXPECT_EQ(board.Read("Boards/BoardDir"), old_boards);
    }
    if (!board_conv && converted) {
      EXPECT_FALSE(board.Exists("OldArea/AreaDir"));  // converted into Data
      EXPECT_EQ(board.Read("Data/AreaDir"),
                qvntest::convert::NewAreas(qvntest::convert::SampleAreas(2, 1)));
    } else {
      EXPECT_EQ(board.Read("OldArea/AreaDir"), old_areas);
      EXPECT_EQ(board.List("Data"), Names{});
    }

    if (c.setup == Setup::kLockedByAnotherRun) {
      // The holder is this test process, so the message must name its own process number.
      EXPECT_NE(
          result.output.find(std::string(c.program) + ": the board is still in use by process " +
                             std::to_string(::getpid())),
          std::string::npos)
          << result.output;
      // Nothing touched but the lock, and the log's line saying why.
      EXPECT_EQ(board.List(),
                (Names{"Boards", "CONFIG.BBS", "Data", "OldArea", "QVNMAIL.LCK", "QVNMAIL.LOG"}));
      EXPECT_NE(board.ReadText("QVNMAIL.LOG").find("] " + std::string(c.program) + ": " + c.log[0]),
                std::string::npos)
          << board.ReadText("QVNMAIL.LOG");
      // The checks below compare the whole log, but the entry of a locked case is just part of a
      // line.
      continue;
    }
    const std::string home = std::filesystem::canonical(board.Path()).string();
    std::vector<std::string> logged;
    std::istringstream log(board.ReadText("QVNMAIL.LOG"));
    // Each log line has a prefix ending in a bracket, then the program's name. Cutting after this
    // tag leaves the text without the part that changes from run to run.
    const std::string tag = "] " + std::string(c.program) + ": ";
    for (std::string line; std::getline(log, line);) {
      ASSERT_NE(line.find(tag), std::string::npos) << line;
      // getline removes the line feed alone, so a carriage return before it would spoil the
      // comparison.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (size_t at; (at = line.find(home)) != std::string::npos;)
        line.replace(at, home.size(), "<board>");
      logged.push_back(line.substr(line.find(tag) + tag.size()));
    }
    // Equality of the lists checks order and number too, so an extra or a missing log line fails.
    EXPECT_EQ(logged, c.log);
    if (c.exit_code == 1) {
      // Named on stderr too (the output holds both streams).
      std::string said = std::string(c.program) + ": " + c.log[1];
      // Turns the placeholder, 7 characters long, back into the real path, as the output has not
      // been rewritten like the log lines. The second log entry of a case with exit code 1 must
      // therefore contain <board>, or replace would throw.
      said.replace(said.find("<board>"), 7, home);
      EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
    }
  }
}

}  // namespace
