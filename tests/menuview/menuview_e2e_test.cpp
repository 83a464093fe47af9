// MenuView run as a program on a library that MenuKiln compiled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using namespace std::string_literals;

// A board directory with MAINM's two screens only; MenuKiln then stops at
// RUMORM, leaving a library of two records.
void CompileMainMenu(const TempDir& dir) {
  dir.Write("MAINM.ans", "\x1b[2J\x1b[1;33;44mMain\x1b[0m menu\r\n\x1b[3;5H\xdb\xdb"s);
  dir.Write("MAINM.asc", "Main menu\r\n\r\n  [F]iles\r\n"s);
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  ASSERT_EQ(run.exit_code, 0) << run.output;
}

std::string Blank(int rows) { return std::string(static_cast<size_t>(rows), '\n'); }

TEST(MenuViewProgram, ShowsOneScreenAsText) {
  TempDir dir;
  CompileMainMenu(dir);
  auto run = RunProgram(dir.Path(), "MenuView", "menus.lib mainm.ANS --text");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 25 bytes of screen code\n"
            "Main menu\n\n    \u2588\u2588\n" +
                Blank(22));
}

TEST(MenuViewProgram, MenuNameShowsBothScreens) {
  TempDir dir;
  CompileMainMenu(dir);
  auto run = RunProgram(dir.Path(), "MenuView", "--text MENUS.LIB MAINM");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 25 bytes of screen code\n"
            "Main menu\n\n    \u2588\u2588\n" +
                Blank(22) +
                "Record 1: MAINM.asc, 24 bytes of screen code\n"
                "Main menu\n\n  [F]iles\n" +
                Blank(22));
}

TEST(MenuViewProgram, ColoursAsAnsiSequences) {
  TempDir dir;
  CompileMainMenu(dir);
  auto run = RunProgram(dir.Path(), "MenuView", "MENUS.LIB MAINM.ans");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Yellow (bright brown) on blue, then light grey on black.
  EXPECT_NE(run.output.find("\x1b[0;93;44mMain\x1b[0;37;40m menu"), std::string::npos)
      << run.output;
}

TEST(MenuViewProgram, Failures) {
  TempDir dir;
  CompileMainMenu(dir);
  struct TestCase {
    const char* args;
    int exit_code;
    const char* message;
  } cases[] = {
      {"", 0, "MenuView FILENAME.LIB [NAME] [--text]"},
      {"NOSUCH.LIB", 2, "cannot read NOSUCH.LIB"},
      {"MENUS.LIB FILEM", 1, "no screen FILEM in MENUS.LIB"},
      {"MENUS.LIB MAINM extra", 1, "too many arguments"},
  };
  for (const TestCase& c : cases) {
    auto run = RunProgram(dir.Path(), "MenuView", c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
}

TEST(MenuViewProgram, MarksScreensWithBareLineFeeds) {
  TempDir dir;
  dir.Write("MAINM.ans", "one\ntwo\n"s);
  // An operand of 10 is no line feed.
  dir.Write("MAINM.asc", "one\r\n\x1b[10Ctwo\r\n"s);
  ASSERT_EQ(RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB").exit_code, 0);
  auto run = RunProgram(dir.Path(), "MenuView", "MENUS.LIB --text");
  EXPECT_EQ(run.output,
            "Record 0: MAINM.ans, 8 bytes of screen code (line ends without CR: "
            "save it with CR LF)\n"
            "one\n   two\n" +
                Blank(23) + "Record 1: MAINM.asc, 13 bytes of screen code\n" +
                "one\n          two\n" + Blank(23));
}

}  // namespace
