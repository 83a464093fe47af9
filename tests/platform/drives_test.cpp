// The drive table: DRIVES.CFG and QVN_DRIVES map drive letters to host
// directories, and the file layer resolves a mapped path in any case.
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dosfile.h"
#include "platform/exitcodes.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::TempDir;

// The drive table and QVN_DRIVES belong to the whole process, so both are cleared around each
// test. DRIVES.CFG is read from the current directory, which is why `home` is entered before a
// table is loaded.
struct DriveTableTest : ::testing::Test {
  void SetUp() override {
    ::unsetenv("QVN_DRIVES");
    home.Enter();
    dos::ForgetDirectoryCache();
  }
  void TearDown() override {
    ::unsetenv("QVN_DRIVES");
    dos::ClearDriveTable();
  }
  TempDir home;
};

// C is mapped in both places and must follow the environment, whatever its case; D comes only from
// the file and E only from the environment.
TEST_F(DriveTableTest, FileAndEnvironmentMapDrivesAndTheEnvironmentWins) {
  TempDir c, d, other, e;
  // Packs the allowed variations into one file: CRLF endings, an empty line, a comment line,
  // comments after blanks or a tab, a small letter, and a colon with spaces around the equals
  // sign.
  home.Write("DRIVES.CFG", "# the old machine\r\n\r\nC=" + c.Path() +
                               "   # the old C: drive\r\nd: = " + d.Path() + "\t#\r\n");
  ::setenv("QVN_DRIVES", ("c=" + other.Path() + ";E=" + e.Path()).c_str(), 1);
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  // MapDrive only swaps the drive for its directory and makes sure one slash follows: "c:QVN"
  // gains one and "C:\QVN" has its first backslash replaced. Later backslashes stay, as turning
  // them is left to the path lookup.
  struct Case {
    std::string dos_path;
    std::string host;
  } cases[] = {
      {"C:\\QVN\\MSGS\\", other.Path() + "/QVN\\MSGS\\"},
      {"c:QVN", other.Path() + "/QVN"},
      {"D:\\", d.Path() + "/"},
      {"E:", e.Path() + "/"},
      {"MSGS\\", "MSGS\\"},
      {"F:\\X", "F:\\X"},  // not mapped: unchanged
  };
  for (const Case& k : cases) EXPECT_EQ(dos::MapDrive(k.dos_path), k.host) << k.dos_path;
}

// A slip in the table would send the programs to the wrong files: each is an
// error naming the file and the line, and the table is left empty.
TEST_F(DriveTableTest, CommentsTwiceNamedDrivesAndMissingDirectoriesAreErrors) {
  TempDir c;
  home.Write("plain", "x");
  // In the first case no blank stands before the "#", so "#home" becomes part of the directory
  // name and the message has to hint at that.
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"C=" + c.Path() + "#home\n",
       ", which cannot be used (No such file or directory); a comment needs"},
      {"C=" + c.Path() + "\n\nc: = " + c.Path() + "\n",
       "line 3: drive C: is named twice (first line 1)"},
      {"# ok\nC=/nonexistent/c\n",
       "line 2: drive C: maps to /nonexistent/c, which cannot be used (No such"},
      {"C=plain\n", "line 1: drive C: maps to plain, which is not a directory"},
  };
  for (const Case& k : cases) {
    home.Write("DRIVES.CFG", k.text);
    auto loaded = dos::LoadDriveTable();
    ASSERT_FALSE(loaded.ok()) << k.text;
    EXPECT_EQ(loaded.error().exit_code, dos::kExitMissingFile);
    EXPECT_NE(loaded.error().reason.find(k.reason), std::string::npos) << loaded.error().reason;
    // Finding the prefix at position 0 means that the message starts with the file and the line.
    EXPECT_EQ(loaded.error().reason.rfind("DRIVES.CFG line ", 0), 0u) << loaded.error().reason;
    EXPECT_FALSE(dos::DriveRoot('C'));
  }
  // Empties the file so that the next error can come only from the environment, whose entries are
  // counted from 1 in place of lines.
  home.Write("DRIVES.CFG", "");
  ::setenv("QVN_DRIVES", ("C=" + c.Path() + ";C=" + c.Path()).c_str(), 1);
  auto twice = dos::LoadDriveTable();
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().reason, "QVN_DRIVES entry 2: drive C: is named twice (first entry 1)");
}

TEST_F(DriveTableTest, MappedPathResolvesInAnyCase) {
  TempDir drive;
  drive.Write("Qvn/Msgs/Text", "x");
  ::setenv("QVN_DRIVES", ("C=" + drive.Path()).c_str(), 1);
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  EXPECT_TRUE(dos::RegularFileExists("C:\\QVN\\MSGS\\TEXT"));
  // The mapped root stays as configured, and only the part below it is matched to the spelling on
  // disk.
  EXPECT_EQ(dos::ResolvePath("c:\\qvn\\msgs\\text"), drive.Path() + "/Qvn/Msgs/Text");
}

TEST_F(DriveTableTest, UnmappedDriveAndBadLinesAreErrorsWithExitThree) {
  // Having neither a file nor a variable is no error; it gives an empty table.
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  EXPECT_TRUE(dos::CheckDrive("MSGS\\").ok());
  auto unmapped = dos::CheckDrive("C:\\QVN\\MSGS\\");
  ASSERT_FALSE(unmapped.ok());
  EXPECT_EQ(unmapped.error().exit_code, dos::kExitMissingFile);
  // The message has to name the path, the drive and both places where a mapping can be added.
  for (const char* needle : {"C:\\QVN\\MSGS\\", "drive C:", "DRIVES.CFG", "QVN_DRIVES"})
    EXPECT_NE(unmapped.error().reason.find(needle), std::string::npos) << needle;

  // No equals sign, two letters, no directory, and a digit for the drive. Each follows a good
  // line, so the number reported must be 2.
  for (const char* bad : {"C /srv", "CC=/srv", "C=", "1=/x"}) {
    home.Write("DRIVES.CFG", std::string("# ok\n") + bad + "\n");
    auto loaded = dos::LoadDriveTable();
    ASSERT_FALSE(loaded.ok()) << bad;
    EXPECT_EQ(loaded.error().exit_code, dos::kExitMissingFile);
    EXPECT_NE(loaded.error().reason.find("DRIVES.CFG line 2"), std::string::npos)
        << loaded.error().reason;
  }
}

}  // namespace
