// MenuView run as a program on a library that MenuKiln compiled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pty/pty.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using namespace std::string_literals;

// MenuKiln compiles MAINM's two screens as written (the other menus' screens
// empty); the library is then cut to MAINM's two records.
void CompileTwoRecords(const TempDir& dir) {
  // Expects the caller to have written MAINM.ans and MAINM.asc already; only the other menus get
  // their files here.
  for (const char* menu :
       {"RUMORM", "BBSLISTM", "SDOORSM",  "BULLETM", "DOORSM", "EMAILM",    "VOTINGM", "FILEM",
        "GROUPM", "SPONSORM", "SYSOPM",   "NEWSM",   "FEEDM",  "ESYSOPM",   "VSYSOPM", "FSYSOPM",
        "UEDITM", "NEWSCANM", "CONFIGLM", "SYSBULM", "ESCANM", "SMENUSELM", "QWKMAILM"}) {
    dir.Write(std::string(menu) + ".ans", "");
    dir.Write(std::string(menu) + ".asc", "");
  }
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  // An ASSERT leaves only this function: on failure the cut below is skipped, but the calling test
  // runs on.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // A record takes 6018 bytes, so 12036 bytes keep records 0 and 1, which are MAINM.ans and
  // MAINM.asc.
  std::filesystem::resize_file(dir / "MENUS.LIB", 2 * 6018);
}

void CompileMainMenu(const TempDir& dir) {
  // Compiles to 25 bytes: 2 for the erase, 3 for each of the two colour commands, 4 for the
  // position and 13 for the text with its CR LF.
  dir.Write("MAINM.ans", "\x1b[2J\x1b[1;33;44mMain\x1b[0m menu\r\n\x1b[3;5H\xdb\xdb"s);
  dir.Write("MAINM.asc", "Main menu\r\n\r\n  [F]iles\r\n"s);
  CompileTwoRecords(dir);
}

// Fills an expected screen up to 25 rows, since the text output ends empty rows with a line feed
// too.
std::string Blank(int rows) { return std::string(static_cast<size_t>(rows), '\n'); }

// MenuView with its output into a pipe, in a UTF-8 locale unless `env` names
// another.
qvntest::RunResult View(const TempDir& dir, const std::string& args,
                        const std::string& env = "LC_ALL=C.UTF-8") {
  return RunProgram(dir.Path(), "MenuView", args, env);
}

TEST(MenuViewProgram, ShowsOneScreenAsText) {
  TempDir dir;
  CompileMainMenu(dir);
  // The library and the screen are named in a different case from the one they were written in,
  // and both must still be found.
  auto run = View(dir, "menus.lib mainm.ANS --text");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Position 3;5 leaves four blanks before the blocks, and byte 0xDB comes out as U+2588. These 3
  // rows and 22 blank ones make up the 25.
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 25 bytes of screen code\n"
            "Main menu\n\n    \u2588\u2588\n" +
                Blank(22));
}

TEST(MenuViewProgram, MenuNameShowsBothScreens) {
  TempDir dir;
  CompileMainMenu(dir);
  auto run = View(dir, "--text MENUS.LIB MAINM");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 25 bytes of screen code\n"
            "Main menu\n\n    \u2588\u2588\n" +
                Blank(22) +
                "Record 1: MAINM.asc, 24 bytes of screen code\n"
                "Main menu\n\n  [F]iles\n" +
                Blank(22));
}

TEST(MenuViewProgram, ColoursOnlyOnATerminal) {
  TempDir dir;
  CompileMainMenu(dir);
  dos::PseudoTerminal pty;
  dos::WindowSize size{25, 80};
  // exec replaces the shell, so the exit code checked below is MenuView's own.
  ASSERT_TRUE(pty.Start({"/bin/sh", "-c",
                         "cd '" + dir.Path() + "' && exec '" + qvntest::ProgramPath("MenuView") +
                             "' MENUS.LIB MAINM.ans"},
                        {"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, nullptr, &size))
      << pty.Error();
  std::string out;
  // Drains the output before waiting for the exit, as a program facing a full terminal buffer
  // would block and not end.
  while (pty.Read(out, 10000) == dos::ReadStatus::kData) {
  }
  EXPECT_EQ(pty.WaitExit(10000), 0);
  // Yellow (bright brown) on blue, then light grey on black.
  EXPECT_NE(out.find("\x1b[0;93;44mMain\x1b[0;37;40m menu"), std::string::npos)
      << testing::PrintToString(out);

  // Into a pipe the same screen is plain text, as with --text.
  auto piped = View(dir, "MENUS.LIB MAINM.ans");
  EXPECT_EQ(piped.exit_code, 0) << piped.output;
  EXPECT_EQ(piped.output, View(dir, "MENUS.LIB MAINM.ans --text").output);
  EXPECT_EQ(piped.output.find('\x1b'), std::string::npos) << piped.output;
}

TEST(MenuViewProgram, WithoutAUtf8LocaleTheCp437BytesGoOut) {
  TempDir dir;
  CompileMainMenu(dir);
  auto run = View(dir, "MENUS.LIB MAINM.ans", "LC_ALL=C");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 25 bytes of screen code\n"
            "Main menu\n\n    \xdb\xdb\n" +
                Blank(22));
}

TEST(MenuViewProgram, Failures) {
  TempDir dir;
  CompileMainMenu(dir);
  // Exit code 2 goes with surplus arguments or an unreadable library, 1 with a name that is not
  // found. FILEM was compiled, but its record was cut off.
  struct TestCase {
    const char* args;
    int exit_code;
    const char* message;
  } cases[] = {
      {"", 0, "MenuView FILENAME.LIB [NAME] [--text]"},
      {"NOSUCH.LIB", 2, "cannot read NOSUCH.LIB"},
      {"MENUS.LIB FILEM", 1, "no screen FILEM in MENUS.LIB"},
      {"MENUS.LIB MAINM extra", 2, "too many arguments"},
  };
  for (const TestCase& c : cases) {
    auto run = View(dir, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
}

TEST(MenuViewProgram, MarksScreensWithBareLineFeeds) {
  TempDir dir;
  dir.Write("MAINM.ans", "one\ntwo\n"s);
  // An operand of 10 is no line feed.
  dir.Write("MAINM.asc", "one\r\n\x1b[10Ctwo\r\n"s);
  CompileTwoRecords(dir);
  auto run = View(dir, "MENUS.LIB --text");
  // The bare line feed keeps the column, so "two" starts in column 4, just past the end of "one".
  // The second screen's 13 bytes are 10 of text and line ends plus a 3-byte move.
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 8 bytes of screen code (line ends without CR: "
            "save it with CR LF)\n"
            "one\n   two\n" +
                Blank(23) + "Record 1: MAINM.asc, 13 bytes of screen code\n" +
                "one\n          two\n" + Blank(23));
}

}  // namespace
