// MenuKiln run as a program in a temporary board directory: the library bytes
// it writes, its console lines and its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using namespace std::string_literals;

const std::vector<std::string> kMenus = {
    "MAINM",   "RUMORM", "BBSLISTM", "SDOORSM",  "BULLETM", "DOORSM", "EMAILM",    "VOTINGM",
    "FILEM",   "GROUPM", "SPONSORM", "SYSOPM",   "NEWSM",   "FEEDM",  "ESYSOPM",   "VSYSOPM",
    "FSYSOPM", "UEDITM", "NEWSCANM", "CONFIGLM", "SYSBULM", "ESCANM", "SMENUSELM", "QWKMAILM"};

constexpr size_t kRecord = 6018;

// One library record, laid out by hand: name, code length, code, zeros.
std::string Record(const std::string& name, const std::string& code) {
  std::string r(kRecord, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[16] = static_cast<char>(code.size() & 0xFF);
  r[17] = static_cast<char>(code.size() >> 8);
  r.replace(18, code.size(), code);
  return r;
}

// A plain screen per file: its name and a line end, which compiles to itself.
std::string PlainScreen(const std::string& file) { return file + " menu\r\n"; }

void WriteAllScreens(const TempDir& dir) {
  for (const std::string& m : kMenus) {
    dir.Write(m + ".ans", PlainScreen(m + ".ans"));
    dir.Write(m + ".asc", PlainScreen(m + ".asc"));
  }
}

std::string ExpectedLibrary(size_t menus) {
  std::string lib;
  for (size_t i = 0; i < menus; ++i) {
    lib += Record(kMenus[i] + ".ans", PlainScreen(kMenus[i] + ".ans"));
    lib += Record(kMenus[i] + ".asc", PlainScreen(kMenus[i] + ".asc"));
  }
  return lib;
}

std::string ExpectedLines(size_t menus_started) {
  std::string out = "Menukiln v1.00 written for Quorvane/2\n";
  for (size_t i = 0; i < menus_started; ++i) out += kMenus[i] + "\n";
  return out;
}

TEST(MenuKilnProgram, WithoutArgumentShowsUsageAndTouchesNothing) {
  TempDir dir;
  WriteAllScreens(dir);
  auto before = dir.List();
  auto run = RunProgram(dir.Path(), "MenuKiln");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "The format for menukiln is as follows:\n  MenuKiln FILENAME.LIB\n");
  EXPECT_EQ(dir.List(), before);
}

TEST(MenuKilnProgram, CompilesAllMenusInTheirOrder) {
  TempDir dir;
  WriteAllScreens(dir);
  // Screens drawn in colour, under names whose case differs from the menu's.
  std::remove((dir / "MAINM.ans").c_str());
  dir.Write("mainm.ANS", "\x1b[2J\x1b[1;33;44mMain\x1b[0m\r\n\x1b[5;10fX\x1b[K"s);
  std::remove((dir / "FEEDM.asc").c_str());
  dir.Write("Feedm.Asc", "\x1b[31mfeed\x04\x1a"s);

  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB extra words");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, ExpectedLines(24));

  std::string expected = ExpectedLibrary(24);
  expected.replace(0, kRecord,
                   Record("MAINM.ans", "\x04J\x04m\x1eMain\x04m\x07\r\n\x04H\x05\x0aX\x04K"s));
  expected.replace(27 * kRecord, kRecord, Record("FEEDM.asc", "\x04m\x04"s + "feed\x04\x1a"));
  EXPECT_EQ(qvntest::ToString(dir.Read("MENUS.LIB")), expected);
}

TEST(MenuKilnProgram, ReplacesAnExistingLibrary) {
  TempDir dir;
  WriteAllScreens(dir);
  dir.Write("menus.lib", std::string(60000, 'x'));
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(qvntest::ToString(dir.Read("menus.lib")), ExpectedLibrary(24));
}

// A sysop's library as a complete run of MenuKiln leaves it: 48 records of
// real screen code, with one colour screen among them.
std::string WriteOldLibrary(const TempDir& dir) {
  WriteAllScreens(dir);
  dir.Write("SYSOPM.ans", "\x1b[2J\x1b[1;37;41mSysop\x1b[0m\r\n"s);
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string old = qvntest::ToString(dir.Read("MENUS.LIB"));
  EXPECT_EQ(old.size(), 48 * kRecord);
  WriteAllScreens(dir);  // the sysop edits the screens again
  return old;
}

// A failed run leaves the old library byte for byte (and no temporary), or no
// library where there was none, and names what was wrong.
void ExpectOldLibraryKept(const TempDir& dir, const std::string& old) {
  if (old.empty())
    EXPECT_FALSE(dir.Exists("MENUS.LIB"));
  else
    EXPECT_EQ(qvntest::ToString(dir.Read("MENUS.LIB")), old);
  EXPECT_FALSE(dir.Exists("MENUS.$$$"));
}

// A missing screen stops the run with 2 (file not found) before the library is
// touched.
TEST(MenuKilnProgram, MissingScreenLeavesTheOldLibrary) {
  struct TestCase {
    const char* missing;
    size_t menus_started;
  } cases[] = {{"MAINM.ans", 1}, {"MAINM.asc", 1}, {"FILEM.ans", 9}, {"QWKMAILM.asc", 24}};
  for (const TestCase& c : cases) {
    for (bool with_old : {true, false}) {
      SCOPED_TRACE(std::string(c.missing) + (with_old ? " over an old library" : ""));
      TempDir dir;
      std::string old = with_old ? WriteOldLibrary(dir) : "";
      WriteAllScreens(dir);
      std::remove((dir / c.missing).c_str());
      auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.output, ExpectedLines(c.menus_started) + c.missing + " does not exist\n" +
                                "MenuKiln: " + c.missing +
                                " is missing; MENUS.LIB was not written\n");
      ExpectOldLibraryKept(dir, old);
    }
  }
}

// A read-only screen cannot be opened for reading and writing, so it counts as
// missing, as the board's programs have always treated it.
TEST(MenuKilnProgram, ReadOnlyScreenCountsAsMissing) {
  TempDir dir;
  std::string old = WriteOldLibrary(dir);
  ASSERT_EQ(::chmod((dir / "RUMORM.ans").c_str(), 0444), 0);
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.output.find(ExpectedLines(2) + "RUMORM.ans does not exist\n"), std::string::npos)
      << run.output;
  ExpectOldLibraryKept(dir, old);
}

TEST(MenuKilnProgram, ScreenEndingInsideASequenceStopsWith100) {
  for (std::string tail : {"\x1b", "\x1b[", "\x1b[1;3"}) {
    TempDir dir;
    std::string old = WriteOldLibrary(dir);
    dir.Write("BBSLISTM.asc", "list\r\n" + tail);
    auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
    EXPECT_EQ(run.exit_code, 100);
    EXPECT_NE(run.output.find("BBSLISTM.asc"), std::string::npos) << run.output;
    ExpectOldLibraryKept(dir, old);
  }
}

TEST(MenuKilnProgram, ScreenTooLargeForItsRecordStopsTheRun) {
  TempDir dir;
  WriteAllScreens(dir);
  // 2000 colour changes of three code bytes each: 6001 bytes with the "x".
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "\x1b[3" + std::to_string(i % 8) + "m";
  dir.Write("SDOORSM.ans", big + "x");
  std::string old = ExpectedLibrary(24);
  dir.Write("MENUS.LIB", old);
  auto run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("SDOORSM.ans compiles to 6001 bytes"), std::string::npos) << run.output;
  ExpectOldLibraryKept(dir, old);

  // Exactly 6000 bytes still fit.
  dir.Write("SDOORSM.ans", big);
  run = RunProgram(dir.Path(), "MenuKiln", "MENUS.LIB");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.Read("MENUS.LIB").size(), 48 * kRecord);
}

// A library named like one of the screens would empty that screen before it is
// read: the run refuses and every screen stays as it was.
TEST(MenuKilnProgram, RefusesALibraryThatIsOneOfTheScreens) {
  for (const char* library : {"mainm.ANS", "./QWKMAILM.asc", "../board/Feedm.Ans", "LINK.LIB"}) {
    TempDir dir;
    dir.MakeDir("board");
    std::string board = dir / "board";
    for (const std::string& m : kMenus) {
      dir.Write("board/" + m + ".ans", PlainScreen(m + ".ans"));
      dir.Write("board/" + m + ".asc", PlainScreen(m + ".asc"));
    }
    ASSERT_EQ(::link((board + "/SYSOPM.asc").c_str(), (board + "/LINK.LIB").c_str()), 0);
    auto run = RunProgram(board, "MenuKiln", library);
    EXPECT_NE(run.exit_code, 0) << library;
    EXPECT_NE(run.output.find("is a menu screen"), std::string::npos) << run.output;
    for (const std::string& m : kMenus) {
      EXPECT_EQ(dir.ReadText("board/" + m + ".ans"), PlainScreen(m + ".ans")) << library;
      EXPECT_EQ(dir.ReadText("board/" + m + ".asc"), PlainScreen(m + ".asc")) << library;
    }
  }
}

TEST(MenuKilnProgram, LibraryThatCannotBeCreatedGivesItsErrorNumber) {
  TempDir dir;
  WriteAllScreens(dir);
  dir.Write("MENUS.LIB", "old");
  ASSERT_EQ(::chmod((dir / "MENUS.LIB").c_str(), 0444), 0);
  auto run = RunProgram(dir.Path(), "MenuKiln", "menus.lib");
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(dir.ReadText("MENUS.LIB"), "old");

  run = RunProgram(dir.Path(), "MenuKiln", "NOSUCHDIR/MENUS.LIB");
  EXPECT_EQ(run.exit_code, 3);
}

}  // namespace
