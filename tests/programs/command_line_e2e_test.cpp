// Every program's command line, run in a whole sample board: --help and
// --version answer, an unknown option (and a word for a program that takes
// none) is refused with 2, and none of them reads, creates or changes a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using qvntest::TempDir;

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

// Runs a program with its standard output and standard error kept apart.
Outcome RunApart(const std::string& cwd, const std::string& name, const std::string& args) {
  TempDir scratch;
  std::string command = "cd '" + cwd + "' && env QVN_LOCK_WAIT=0 '" + qvntest::ProgramPath(name) +
                        "' " + args + " </dev/null >'" + (scratch / "out") + "' 2>'" +
                        (scratch / "err") + "'";
  int status = std::system(command.c_str());
  Outcome run;
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = scratch.ReadText("out");
  run.err = scratch.ReadText("err");
  return run;
}

// Every file and directory under `root`: its kind, permission bits and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + ":";
    if (entry.is_regular_file()) {
      FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (f != nullptr) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) what.append(buf, n);
        std::fclose(f);
      }
    }
    files[rel] = what;
  }
  return files;
}

// A board as copied from DOS, with everything a run of each program would
// touch: messages waiting to be tossed, the menu screens and an old library,
// the prompt texts and an old PROMPTS.DAT.
void MakeBoard(TempDir& dir) {
  std::string command =
      "'" + qvntest::ProgramPath("MakeSampleBoard") + "' create '" + dir.Path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* menu : {"MAINM", "RUMORM", "BBSLISTM"}) {
    dir.Write(std::string(menu) + ".ans", "\x1b[1;33m" + std::string(menu) + "\r\n");
    dir.Write(std::string(menu) + ".asc", std::string(menu) + "\r\n");
  }
  dir.Write("MENUS.LIB", std::string(6018, 'M'));
  dir.Write("PROMPTS.TXT", "; prompts\r\n|U7Your name|U1: \r\n");
  dir.Write("PROMPTS.DAT", std::string(81, 'P'));
}

struct Case {
  const char* program;
  const char* args;
  int exit_code;
  const char* out;  // a text standard output holds ("" for none at all)
  const char* err;  // a text standard error holds ("" for none at all)
};

const Case kCases[] = {
    // Every program answers --help on stdout with its exit codes.
    {"QvnMail", "--help", 0, "Exit codes:", ""},
    {"ConfEdit", "--help", 0, "Exit codes:", ""},
    {"MenuKiln", "--help", 0, "Exit codes:", ""},
    {"MenuView", "--help", 0, "Exit codes:", ""},
    {"PromptComp", "--help", 0, "Exit codes:", ""},
    {"AreaConv", "--help", 0, "Exit codes:", ""},
    {"BoardConv", "--help", 0, "Exit codes:", ""},
    {"MouseClick", "--help", 0, "Exit codes:", ""},
    {"BaseCheck", "--help", 0, "Exit codes:", ""},
    {"QvnMsg", "--help", 0, "Exit codes:", ""},
    // ... and --version with its name.
    {"QvnMail", "--version", 0, "QvnMail 1.", ""},
    {"ConfEdit", "--version", 0, "ConfEdit 1.", ""},
    {"MenuKiln", "--version", 0, "MenuKiln 1.", ""},
    {"MenuView", "--version", 0, "MenuView 1.", ""},
    {"PromptComp", "--version", 0, "PromptComp 1.", ""},
    {"AreaConv", "--version", 0, "AreaConv 1.", ""},
    {"BoardConv", "--version", 0, "BoardConv 1.", ""},
    {"MouseClick", "--version", 0, "MouseClick 1.", ""},
    {"BaseCheck", "--version", 0, "BaseCheck 1.", ""},
    {"QvnMsg", "--version", 0, "QvnMsg 1.", ""},
    // An unknown option: the usage on stderr, 2.
    {"QvnMail", "-x", 2, "", "QvnMail: -x: unknown option"},
    {"ConfEdit", "-x", 2, "", "ConfEdit: -x: unknown option"},
    {"MenuKiln", "-x", 2, "", "MenuKiln: -x: unknown option"},
    {"MenuView", "-x", 2, "", "MenuView: -x: unknown option"},
    {"PromptComp", "-x", 2, "", "PromptComp: -x: unknown option"},
    {"AreaConv", "-x", 2, "", "AreaConv: -x: unknown option"},
    {"BoardConv", "-x", 2, "", "BoardConv: -x: unknown option"},
    {"MouseClick", "-x", 2, "", "MouseClick: -x: unknown option"},
    {"BaseCheck", "-x", 2, "", "BaseCheck: -x: unknown option"},
    {"QvnMsg", "-x", 2, "", "QvnMsg: -x: unknown option"},
    // A word for a program that takes none.
    {"ConfEdit", "now", 2, "", "ConfEdit: now: no such argument"},
    {"PromptComp", "now", 2, "", "PromptComp: now: no such argument"},
    {"AreaConv", "now", 2, "", "AreaConv: now: no such argument"},
    {"BoardConv", "now", 2, "", "BoardConv: now: no such argument"},
    {"BaseCheck", "now", 2, "", "BaseCheck: now: no such argument"},
    // Behind a word, and in the programs' own places.
    {"QvnMail", "toss --bogus", 2, "", "QvnMail: --bogus: unknown option"},
    {"QvnMail", "toss --help", 0, "Hate to break it to you", ""},
    {"MenuKiln", "MENUS.LIB --help", 0, "Usage: MenuKiln LIBRARY", ""},
    {"MenuKiln", "--", 2, "", "MenuKiln: --: unknown option"},
    {"MenuView", "MENUS.LIB --text -", 2, "", "MenuView: -: unknown option"},
    {"MouseClick", "off --bogus", 2, "", "MouseClick: --bogus: unknown option"},
    {"BaseCheck", "--repair --fix", 2, "", "BaseCheck: --fix: unknown option"},
    {"QvnMsg", "list GENERAL --bogus", 2, "", "QvnMsg: --bogus: unknown option"},
    {"QvnMsg", "post GENERAL --subject --help", 2, "", "QvnMsg: post: --from, --to and"},
};

TEST(CommandLine, HelpVersionAndWrongOptionsTouchNothing) {
  TempDir dir;
  MakeBoard(dir);
  const auto before = Snapshot(dir.Path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    Outcome run = RunApart(dir.Path(), c.program, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    if (*c.out == '\0')
      EXPECT_EQ(run.out, "");
    else
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    if (*c.err == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      // The usage follows, with the exit codes.
      EXPECT_NE(run.err.find("Exit codes:"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Snapshot(dir.Path()), before) << "a file was created or changed";
  }
}

// While another run holds the board's lock, every program that writes board
// files ends with 75 and changes nothing (QVN_LOCK_WAIT=0: no wait).
TEST(CommandLine, EveryWriterWaitsForTheBoardsLock) {
  TempDir dir;
  MakeBoard(dir);
  std::string holder = "cd '" + dir.Path() + "' && exec flock QVNMAIL.LCK sleep 3 &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  ::usleep(300 * 1000);
  // Everything but the run log, which records the refused run.
  auto board_files = [&] {
    auto files = Snapshot(dir.Path());
    files.erase("QVNMAIL.LOG");
    return files;
  };
  const auto before = board_files();
  struct Writer {
    const char* program;
    const char* args;
  } writers[] = {{"QvnMail", "toss"},
                 {"QvnMail", "scan"},
                 {"QvnMail", "purge"},
                 {"AreaConv", ""},
                 {"BoardConv", ""},
                 {"BaseCheck", "--repair"},
                 {"MenuKiln", "MENUS.LIB"},
                 {"PromptComp", ""},
                 {"QvnMsg", "post GENERAL --from A --to B --subject S"}};
  for (const Writer& w : writers) {
    SCOPED_TRACE(std::string(w.program) + " " + w.args);
    Outcome run = RunApart(dir.Path(), w.program, w.args);
    EXPECT_EQ(run.exit_code, 75) << run.out << run.err;
    EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
    EXPECT_TRUE(board_files() == before) << "a board file was created or changed";
  }
}

// Run from a directory that is not the board's home (a wrong cd in a
// crontab): stderr says where the program looked and what to do, and nothing
// is made there, neither a lock nor a log.
TEST(CommandLine, OutsideTheBoardsHomeStderrSaysSoAndNothingIsMade) {
  TempDir dir;
  const std::string said = "CONFIG.BBS is not in " + fs::canonical(dir.Path()).string() +
                           ": run it from the board's home, where CONFIG.BBS lies\n";
  struct Run {
    const char* program;
    const char* args;
    int exit_code;
    std::string err;
  } runs[] = {
      {"QvnMail", "toss", 5, said},
      {"QvnMail", "scan", 5, said},
      {"AreaConv", "", 5, said},
      {"BoardConv", "", 5, said},
      {"BaseCheck", "", 5, "BaseCheck: " + said},
      {"BaseCheck", "--repair", 5, "BaseCheck: " + said},
      {"QvnMsg", "list GENERAL", 5, "QvnMsg: " + said},
      {"QvnMsg", "post GENERAL --from A --to B --subject S", 5, "QvnMsg: " + said},
      // These work in any directory, on the files there; no lock is made
      // where no board lies.
      {"MenuKiln", "MENUS.LIB", 2, "MenuKiln: MAINM.ans is missing; MENUS.LIB was not written\n"},
      {"PromptComp", "", 2, "PromptComp: cannot open PROMPTS.TXT: file not found (error 2)\n"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.program) + " " + r.args);
    Outcome run = RunApart(dir.Path(), r.program, r.args);
    EXPECT_EQ(run.exit_code, r.exit_code) << run.out << run.err;
    EXPECT_EQ(run.err, r.err);
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "a file was made";
  }
}

// The drive table is one for every program that reads a board path, and a
// slip in it stops each of them before anything is touched.
TEST(CommandLine, EveryProgramMapsDrivesThroughOneStrictTable) {
  TempDir dir;
  std::string command = "'" + qvntest::ProgramPath("MakeSampleBoard") + "' create-drives '" +
                        dir.Path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  dir.Write("MENUS.LIB", std::string(6018, 'M'));
  dir.Write("DRIVES.CFG", "C=" + dir.Path() + "   # this machine's copy of C:\n");
  struct Run {
    const char* program;
    const char* args;
    int exit_code;
  } runs[] = {
      {"QvnMail", "toss", 0},
      {"BaseCheck", "", 0},
      {"BoardConv", "", 0},
      {"AreaConv", "", 0},
      {"MenuView", "C:\\MENUS.LIB", 0},
      {"QvnMsg", "list GENERAL", 0},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.program) + " " + r.args);
    Outcome run = RunApart(dir.Path(), r.program, r.args);
    EXPECT_EQ(run.exit_code, r.exit_code) << run.out << run.err;
  }

  dir.Write("DRIVES.CFG", "C=" + dir.Path() + "\nc:=" + dir.Path() + "\n");
  const auto before = Snapshot(dir.Path());
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.program) + " " + r.args);
    Outcome run = RunApart(dir.Path(), r.program, r.args);
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_NE(run.err.find("DRIVES.CFG line 2: drive C: is named twice (first line 1)"),
              std::string::npos)
        << run.err;
    auto after = Snapshot(dir.Path());
    after.erase("QVNMAIL.LOG");  // which says why the run stopped
    auto unchanged = before;
    unchanged.erase("QVNMAIL.LOG");
    EXPECT_TRUE(after == unchanged) << "a board file was changed";
  }
}

// QVN_LOCK_WAIT that is not a whole number of seconds is a mistake to name,
// not ten minutes.
TEST(CommandLine, AWrongLockWaitIsRefusedByEveryWriter) {
  TempDir dir;
  MakeBoard(dir);
  for (const char* wait : {"abc", "-1", "1.5", "10s"}) {
    for (const char* program : {"QvnMail toss", "BaseCheck --repair", "BoardConv", "PromptComp",
                                "QvnMsg post GENERAL --from A --to B --subject S"}) {
      SCOPED_TRACE(std::string(program) + " " + wait);
      std::string name(program), args;
      if (size_t blank = name.find(' '); blank != std::string::npos) {
        args = name.substr(blank + 1);
        name.resize(blank);
      }
      TempDir scratch;
      std::string command = "cd '" + dir.Path() + "' && env QVN_LOCK_WAIT=" + wait + " '" +
                            qvntest::ProgramPath(name) + "' " + args +
                            " </dev/null >/dev/null 2>'" + (scratch / "err") + "'";
      int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_NE(scratch.ReadText("err").find(std::string("QVN_LOCK_WAIT=") + wait +
                                             " is not a whole number of seconds (0 or more)"),
                std::string::npos)
          << scratch.ReadText("err");
    }
  }
}

// A reader that goes away ("QvnMail toss | head -1") ends no run: the run
// does its work, ends with its own code, and its log has the end line.
TEST(CommandLine, AClosedPipeEndsNoRun) {
  TempDir dir;
  MakeBoard(dir);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  std::string command = "cd '" + dir.Path() + "' && '" + qvntest::ProgramPath("QvnMail") +
                        "' toss </dev/null 2>/dev/null 1>&" + std::to_string(pipe_ends[1]);
  int status = std::system(command.c_str());
  ::close(pipe_ends[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = dir.ReadText("QVNMAIL.LOG");
  EXPECT_NE(log.find("QvnMail: end: exit code 0 (everything done)\n"), std::string::npos) << log;
}

// A board's home the user may not write to (a board owned by another user):
// the lock's message names the directory and the failed call's own reason,
// not that of the fallback call after it.
TEST(CommandLine, ALockThatCannotBeMadeNamesTheDirectoryAndTheRealReason) {
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  TempDir dir;
  MakeBoard(dir);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "CONFIG.BBS").c_str(), 0666), 0);
  TempDir scratch;
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0777), 0);
  std::string command = "cd '" + dir.Path() +
                        "' && setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                        qvntest::ProgramPath("QvnMail") + "' toss </dev/null >/dev/null 2>'" +
                        (scratch / "err") + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::string err = scratch.ReadText("err");
  EXPECT_NE(err.find("QvnMail: the board's lock file QVNMAIL.LCK cannot be made in " +
                     fs::canonical(dir.Path()).string() + ": Permission denied\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(dir.Exists("QVNMAIL.LCK"));
}

}  // namespace
