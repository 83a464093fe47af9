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

TEST_F(DriveTableTest, FileAndEnvironmentMapDrivesAndTheEnvironmentWins) {
  home.Write("DRIVES.CFG", "# the old machine\r\n\r\nC=/srv/dos/c\r\nd: = /mnt/d\r\n");
  ::setenv("QVN_DRIVES", "c=/srv/other;E=/e", 1);
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  struct Case {
    const char* dos_path;
    const char* host;
  } cases[] = {
      {"C:\\QVN\\MSGS\\", "/srv/other/QVN\\MSGS\\"},
      {"c:QVN", "/srv/other/QVN"},
      {"D:\\", "/mnt/d/"},
      {"E:", "/e/"},
      {"MSGS\\", "MSGS\\"},
      {"F:\\X", "F:\\X"},  // not mapped: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(dos::MapDrive(c.dos_path), c.host) << c.dos_path;
}

TEST_F(DriveTableTest, MappedPathResolvesInAnyCase) {
  TempDir drive;
  drive.Write("Qvn/Msgs/Text", "x");
  ::setenv("QVN_DRIVES", ("C=" + drive.Path()).c_str(), 1);
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  EXPECT_TRUE(dos::RegularFileExists("C:\\QVN\\MSGS\\TEXT"));
  EXPECT_EQ(dos::ResolvePath("c:\\qvn\\msgs\\text"), drive.Path() + "/Qvn/Msgs/Text");
}

TEST_F(DriveTableTest, UnmappedDriveAndBadLinesAreErrorsWithExitThree) {
  ASSERT_TRUE(dos::LoadDriveTable().ok());
  EXPECT_TRUE(dos::CheckDrive("MSGS\\").ok());
  auto unmapped = dos::CheckDrive("C:\\QVN\\MSGS\\");
  ASSERT_FALSE(unmapped.ok());
  EXPECT_EQ(unmapped.error().exit_code, qvn::kExitMissingFile);
  for (const char* needle : {"C:\\QVN\\MSGS\\", "drive C:", "DRIVES.CFG", "QVN_DRIVES"})
    EXPECT_NE(unmapped.error().reason.find(needle), std::string::npos) << needle;

  for (const char* bad : {"C /srv", "CC=/srv", "C=", "1=/x"}) {
    home.Write("DRIVES.CFG", std::string("# ok\n") + bad + "\n");
    auto loaded = dos::LoadDriveTable();
    ASSERT_FALSE(loaded.ok()) << bad;
    EXPECT_EQ(loaded.error().exit_code, qvn::kExitMissingFile);
    EXPECT_NE(loaded.error().reason.find("DRIVES.CFG entry 2"), std::string::npos)
        << loaded.error().reason;
  }
}

}  // namespace
