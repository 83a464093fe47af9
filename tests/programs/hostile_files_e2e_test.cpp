// Hostile files never reach outside the board: for every place a program
// opens in the board's tree, a symbolic link to a file outside (and a FIFO,
// and a directory) planted there is refused, the run ends as the table says,
// the file outside is unchanged byte for byte and nothing of it is read into
// the board. Each case runs the real program in a fresh sample board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using qvntest::TempDir;

// A run in the board with the lock not waited for, in the C locale.
qvntest::ApartResult RunApart(const std::string& cwd, const std::string& name,
                              const std::string& args) {
  return qvntest::RunProgramApart(cwd, name, args, "QVN_LOCK_WAIT=0 LC_ALL=C");
}

void MakeBoard(TempDir& dir) {
  std::string command =
      "'" + qvntest::ProgramPath("MakeSampleBoard") + "' create '" + dir.Path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  dir.Write("PROMPTS.TXT", "; prompts\r\n|U7Your name|U1: \r\n");
}

// True when some ordinary file under `root` holds `bytes`.
bool AnyFileHolds(const std::string& root, const std::string& bytes) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!fs::is_regular_file(entry.symlink_status())) continue;
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (f == nullptr) continue;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    if (all.find(bytes) != std::string::npos) return true;
  }
  return false;
}

using qvntest::Planted;

struct Case {
  const char* place;  // where the thing is planted, in the board
  const char* program;
  const char* args;
  int exit_code;
  // What stderr says, after the place's name: the kind's words follow
  // (" is a symbolic link" or " is not an ordinary file").
  const char* named;
  const char* then;  // what stderr says after the kind's words
};

const Case kCases[] = {
    // A message file is left alone and named; the rest is imported.
    {"FIDO/GENERAL/4.MSG", "QvnMail", "toss", 1, "4.MSG", "; not imported"},
    {"FIDO/GENERAL/4.MSG", "QvnMail", "purge", 1, "4.MSG", "; left alone"},
    {"FIDO/GENERAL/4.MSG", "QvnMail", "reset", 1, "4.MSG", "; left alone"},
    // A state file, the lock and the log: the run stops before it writes.
    {"FIDO/GENERAL/HIGHMARK.DAT", "QvnMail", "toss", 3, "HIGHMARK.DAT", "; the programs never"},
    {"FIDO/TECH/1.MSG", "QvnMail", "reset", 3, "1.MSG", "; the programs never"},
    {"FIDOCONFS.DAT", "QvnMail", "scan", 3, "FIDOCONFS.DAT", "; the programs never"},
    {"FIDODATE.DAT", "QvnMail", "scan", 3, "FIDODATE.DAT", "; the programs never"},
    {"SCANMARK.DAT", "QvnMail", "scan", 3, "SCANMARK.DAT", "; the programs never"},
    {"Status", "QvnMail", "toss", 3, "Status", "; the programs never"},
    {"ErrLog", "QvnMail", "toss", 3, "ErrLog", "; the programs never"},
    {"QVNMAIL.LOG", "QvnMail", "toss", 3, "QVNMAIL.LOG", "; the programs never"},
    {"QVNMAIL.LOG", "BaseCheck", "", 3, "QVNMAIL.LOG", "; the programs never"},
    {"QVNMAIL.LOG", "BoardConv", "", 3, "QVNMAIL.LOG", "; the programs never"},
    {"QVNMAIL.LCK", "QvnMail", "toss", 3, "QVNMAIL.LCK", "; not followed"},
    {"QVNMAIL.LCK", "BaseCheck", "", 3, "QVNMAIL.LCK", "; not followed"},
    {"QVNMAIL.LCK", "AreaConv", "", 3, "QVNMAIL.LCK", "; not followed"},
    {"QVNMAIL.LCK", "PromptComp", "", 3, "QVNMAIL.LCK", "; not followed"},
    // The text store: nothing done.
    {"MSGS/BLOCKMAP", "QvnMail", "toss", 3, "MSGS/BLOCKMAP)", ""},  // its Linux path
    // A file a program reads: refused with the reason.
    {"PROMPTS.TXT", "PromptComp", "", 5, "PROMPTS.TXT:", "; not opened"},
};

class HostileFiles : public ::testing::TestWithParam<Planted> {};

TEST_P(HostileFiles, EveryPlaceRefusesWhatIsNoOrdinaryFile) {
  const std::string secret = "root:*:20228:0:99999:7:::\nsecret bytes\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args + " with " + c.place);
    TempDir outside, board;
    MakeBoard(board);
    outside.Write("target", secret);
    std::string at = board / c.place;
    ::unlink(at.c_str());
    ASSERT_TRUE(qvntest::Plant(GetParam(), at, outside / "target")) << at;
    qvntest::ApartResult run = RunApart(board.Path(), c.program, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    std::string words =
        GetParam() == Planted::kLink ? " is a symbolic link" : " is not an ordinary file";
    bool said = run.err.find(std::string(c.named) + words + c.then) != std::string::npos;
    // Where the reason is looked up afterwards, a directory is called one.
    if (GetParam() == Planted::kDirectory && std::string(c.then).empty())
      said = said || run.err.find(std::string(c.named) + " is a directory") != std::string::npos;
    EXPECT_TRUE(said) << run.err;
    // Left as it was, and the file outside too; none of its bytes inside.
    struct stat st {};
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(GetParam() == Planted::kLink   ? S_ISLNK(st.st_mode)
                : GetParam() == Planted::kFifo ? S_ISFIFO(st.st_mode)
                                               : S_ISDIR(st.st_mode));
    EXPECT_EQ(outside.ReadText("target"), secret);
    EXPECT_FALSE(AnyFileHolds(board.Path(), "20228")) << "the outside file was read in";
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, HostileFiles,
                         ::testing::Values(Planted::kLink, Planted::kFifo, Planted::kDirectory),
                         [](const auto& param_info) {
                           return qvntest::PlantedName(param_info.param);
                         });

// A header file of a gigabyte (sparse: it takes no disk) and a BlockMap of
// one: no program's memory grows with them. Each run is held to 256 MB of
// address space, some five times what the largest file the format allows
// (a header file of 65,535 headers, 22 MB) costs BaseCheck.
TEST(HostileFiles, GigabyteFilesStayWithinAMemoryLimit) {
  constexpr long long kGigabyte = 1LL << 30;
  struct Run {
    const char* sparse;
    const char* program;
    const char* args;
    int exit_code;
    const char* said;
  };
  const Run runs[] = {
      {"MSGS/GENERAL.BUL", "QvnMail", "toss", 1,
       "MSGS\\GENERAL.BUL holds 3158066 headers, more than the 65535 a board can hold; not "
       "trimmed"},
      {"MSGS/GENERAL.BUL", "QvnMail", "scan", 1,
       "MSGS\\GENERAL.BUL holds 3158064 headers, more than the 65535 a board can hold; not "
       "exported"},
      {"MSGS/GENERAL.BUL", "BaseCheck", "--repair", 1, "only the first 22282240 were read"},
      {"MSGS/BLOCKMAP", "BaseCheck", "--repair", 1, "nothing was repaired"},
      {"MSGS/BLOCKMAP", "QvnMail", "toss", 0, ""},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.program) + " " + r.args + " with " + r.sparse);
    TempDir board, scratch;
    MakeBoard(board);
    fs::resize_file(board / r.sparse, kGigabyte);
    std::string command = "cd '" + board.Path() + "' && ulimit -v 262144 && QVN_LOCK_WAIT=0 '" +
                          qvntest::ProgramPath(r.program) + "' " + r.args + " >/dev/null 2>'" +
                          (scratch / "err") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.exit_code) << scratch.ReadText("err");
    EXPECT_NE(scratch.ReadText("err").find(r.said), std::string::npos) << scratch.ReadText("err");
    // Not cut down nor rewritten (Toss still appends what it imports).
    EXPECT_GE(static_cast<long long>(fs::file_size(board / r.sparse)), kGigabyte);
  }
}

// The configured directories may themselves be links: a sysop keeps FIDO on
// a disk of its own. Toss follows them and imports as ever.
TEST(HostileFiles, ConfiguredDirectoriesMayBeLinks) {
  TempDir disk, board;
  MakeBoard(board);
  fs::rename(board / "FIDO", disk / "FIDO");
  ASSERT_EQ(::symlink((disk / "FIDO").c_str(), (board / "FIDO").c_str()), 0);
  qvntest::ApartResult run = RunApart(board.Path(), "QvnMail", "toss");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(disk.ReadText("FIDO/GENERAL/HIGHMARK.DAT").size(), 2u);
}

}  // namespace
