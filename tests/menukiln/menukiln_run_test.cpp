/*
 * Checks how a single menu record is encoded and decoded, then runs the library builder inside the
 * test process with a disk that fills up. A record holds a length byte and name, a code length at
 * 16 with its low byte first, and code from 18 on, zero-filled to 6018 bytes. The run works in the
 * current directory and through process-wide test settings for the console and the disk. Those are
 * set before the run and taken back right after it, ahead of any check that could end the test
 * early.
 */
#include <gtest/gtest.h>

#include <string>

#include "menukiln/menukiln.h"
#include "menulib/menulibrary.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

using namespace std::string_literals;

TEST(MenuRecord, EncodesNameLengthAndZeroFilledCode) {
  MenuRecordBytes r = EncodeMenuRecord("SMENUSELM.ans", "\x04J hi");
  std::string bytes(r.begin(), r.end());
  EXPECT_EQ(bytes.size(), 6018u);
  EXPECT_EQ(bytes.substr(0, 14), "\x0dSMENUSELM.ans");
  // The 13-character name ends at byte 13. Two zeros fill its field, then the length 5 follows.
  EXPECT_EQ(bytes.substr(14, 4), "\0\0\x05\0"s);
  EXPECT_EQ(bytes.substr(18, 5), "\x04J hi");
  EXPECT_EQ(bytes.substr(23), std::string(5995, '\0'));

  MenuRecord back = DecodeMenuRecord(r);
  EXPECT_EQ(back.screen_name, "SMENUSELM.ans");
  EXPECT_EQ(back.code, "\x04J hi");
}

TEST(MenuRecord, NameKeepsFifteenCharactersAndDamagedLengthIsCapped) {
  MenuRecordBytes r = EncodeMenuRecord("ABCDEFGHIJKLMNOPQ", std::string(6000, 'x'));
  EXPECT_EQ(r[0], 15);
  EXPECT_EQ(r[16] | (r[17] << 8), 6000);
  // 6000 is 0x1770; with FF as its low byte the length reads 0x17FF, or 6143, more than the record
  // can hold.
  r[16] = 0xFF;
  bool length_ok = true;
  MenuRecord back = DecodeMenuRecord(r, &length_ok);
  EXPECT_FALSE(length_ok);
  EXPECT_EQ(back.screen_name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(back.code.size(), 6000u);
}

// On a full disk the run stops with 101; the old library stays as it was.
TEST(MenuKilnRun, DiskFullStopsWith101AndKeepsTheOldLibrary) {
  qvntest::TempDir dir;
  for (std::string_view menu : kMenuNames) {
    dir.Write(std::string(menu) + ".ans", std::string(menu) + " colour\r\n");
    dir.Write(std::string(menu) + ".asc", std::string(menu) + " plain\r\n");
  }
  const std::string old = std::string(kMenuRecordSize, 'o') + std::string(kMenuRecordSize, 'l');
  dir.Write("Menus.Lib", old);
  dir.Enter();
  std::string console;
  dos::SetConsoleForTesting(&console, false, false);
  // Room for 18154 bytes: the write fails inside the fourth record.
  dos::SimulateDiskFullAfter(3 * kMenuRecordSize + 100);
  dos::Result<void> result = qvn::menukiln::Run({"MENUS.LIB"});
  dos::SimulateDiskFullAfter(-1);
  dos::SetConsoleForTesting(nullptr, false, false);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(dos::ExitCodeOf(result), 101);
  EXPECT_NE(result.error().reason.find("MENUS.LIB"), std::string::npos) << result.error().reason;
  // The last menu's name was printed, so the run had reached the final menu before it gave up.
  EXPECT_NE(console.find("QWKMAILM\n"), std::string::npos) << console;
  EXPECT_EQ(qvntest::ToString(dir.Read("Menus.Lib")), old);
  // The screens and the library, no temporary; no lock file either, as the
  // directory holds no CONFIG.BBS: it is no board's home.
  EXPECT_FALSE(dir.Exists("QVNMAIL.LCK"));
  // Two screens for each menu, plus the old library.
  EXPECT_EQ(dir.List(".").size(), 2 * kMenuCount + 1) << "a temporary was left";
}

}  // namespace
}  // namespace qvn
