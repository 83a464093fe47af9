// Whole files are replaced, never rewritten in place: a failure at any step
// leaves the old file byte for byte and no temporary behind.
#include "platform/wholefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::TempDir;

struct WholeFileTest : ::testing::Test {
  void SetUp() override {
    dir.Enter();
    dos::ForgetDirectoryCache();
  }
  void TearDown() override {
    dos::SimulateDiskFullAfter(-1);
    dos::SimulateCrossDeviceRename(false);
  }
  TempDir dir;
};

TEST_F(WholeFileTest, TemporaryNameKeepsDirectoryAndBaseName) {
  struct Case {
    const char* target;
    const char* temporary;
  } cases[] = {{"HIGHMARK.DAT", "HIGHMARK.$$$"},
               {"Msgs\\Gen\\FIDODATE.DAT", "Msgs\\Gen\\FIDODATE.$$$"},
               {"fido/gen/7.msg", "fido/gen/7.$$$"},
               {"NOEXT", "NOEXT.$$$"}};
  for (const Case& c : cases) EXPECT_EQ(dos::TemporaryNameFor(c.target), c.temporary) << c.target;
}

TEST_F(WholeFileTest, ReplacesInAnyCaseAndKeepsPermissions) {
  dir.MakeDir("Msgs");
  dir.Write("Msgs/HighMark.Dat", "old");
  ASSERT_EQ(::chmod((dir / "Msgs/HighMark.Dat").c_str(), 0640), 0);
  ASSERT_TRUE(dos::InstallWholeFile("MSGS\\HIGHMARK.DAT", std::string_view("new!")).ok());
  EXPECT_EQ(dir.List("Msgs"), std::vector<std::string>{"HighMark.Dat"});
  EXPECT_EQ(dir.ReadText("Msgs/HighMark.Dat"), "new!");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Msgs/HighMark.Dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto read = dos::ReadWholeFile("msgs/highmark.dat");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(qvntest::ToString(*read), "new!");
}

TEST_F(WholeFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  // A full disk during the write, and a read-only target.
  dir.Write("STATE.DAT", "12");
  dos::SimulateDiskFullAfter(1);
  auto full = dos::InstallWholeFile("STATE.DAT", std::string_view("1234"));
  dos::SimulateDiskFullAfter(-1);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().code, dos::kDiskFull);
  // The reason, then the Linux path the name resolved to.
  const std::string host = std::filesystem::canonical(dir.Path()).string() + "/STATE.DAT";
  EXPECT_EQ(full.error().reason, "STATE.DAT: cannot be written (disk full; " + host + ")");
  EXPECT_EQ(dir.ReadText("STATE.DAT"), "12");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"STATE.DAT"});

  ASSERT_TRUE(dos::SetReadOnly("STATE.DAT", true));
  auto read_only = dos::InstallWholeFile("STATE.DAT", std::string_view("99"));
  ASSERT_FALSE(read_only.ok());
  EXPECT_EQ(read_only.error().code, dos::kAccessDenied);
  // With a command to paste.
  EXPECT_EQ(read_only.error().reason,
            "STATE.DAT: read-only (" + host + "; chmod u+w '" + host + "')");
  EXPECT_EQ(dir.ReadText("STATE.DAT"), "12");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"STATE.DAT"});
}

// A finished file goes into place in one rename; across file systems as a
// flushed copy renamed beside the target. A failure leaves the target and the
// original as they were and no copy behind.
TEST_F(WholeFileTest, MoveFileInPlaceRenamesOrCopiesAcrossFileSystems) {
  const struct {
    const char* label;
    bool cross_device;
    int64_t disk_limit;  // -1: room for everything
    bool ok, copied;
    const char* reason;
    std::vector<std::string> work, data;
  } cases[] = {
      {"a rename", false, -1, true, false, "", {}, {"AreaDir"}},
      {"a copy", true, -1, true, true, "", {"NEW.!!!"}, {"AreaDir"}},
      {"a copy on a full disk",
       true,
       2,
       false,
       false,
       "writing DATA\\COPY.!!! failed (disk full)",
       {"NEW.!!!"},
       {"AreaDir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir.MakeDir("Work");
    dir.MakeDir("Data");
    dir.Write("Work/NEW.!!!", "new records");
    dir.Write("Data/AreaDir", "old");
    dos::ForgetDirectoryCache();
    dos::SimulateCrossDeviceRename(c.cross_device);
    dos::SimulateDiskFullAfter(c.disk_limit);
    auto moved = dos::MoveFileInPlace("WORK\\NEW.!!!", "DATA\\", "AreaDir", "COPY.!!!");
    dos::SimulateDiskFullAfter(-1);
    dos::SimulateCrossDeviceRename(false);
    ASSERT_EQ(moved.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(moved->copied, c.copied);
      EXPECT_FALSE(moved->unflushed.has_value());
      EXPECT_EQ(dir.ReadText("Data/AreaDir"), "new records");
    } else {
      EXPECT_EQ(moved.error().code, dos::kDiskFull);
      EXPECT_EQ(moved.error().reason, c.reason);
      EXPECT_EQ(dir.ReadText("Data/AreaDir"), "old");
    }
    EXPECT_EQ(dir.List("Work"), c.work);
    EXPECT_EQ(dir.List("Data"), c.data);
    for (const std::string& name : dir.List("Work")) std::remove((dir / ("Work/" + name)).c_str());
  }
}

TEST_F(WholeFileTest, ReadOfAMissingFileIsAnError) {
  auto read = dos::ReadWholeFile("NOSUCH.DAT");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, dos::kFileNotFound);
}

TEST_F(WholeFileTest, AppendAddsWholeLines) {
  ASSERT_TRUE(dos::AppendToFile("Run.Log", "one\n").ok());
  ASSERT_TRUE(dos::AppendToFile("RUN.LOG", "two\n").ok());
  EXPECT_EQ(dir.ReadText("Run.Log"), "one\ntwo\n");
}

}  // namespace

// A state file written after every message: installed whole while it is
// absent (or not its value's size), then overwritten in place, the same file,
// which works on a full disk too (it allocates nothing) and never goes short.
TEST_F(WholeFileTest, SmallIntegerFileIsInstalledOnceThenOverwrittenInPlace) {
  dir.MakeDir("Fido");
  {
    dos::SmallIntegerFile mark("FIDO\\HIGHMARK.DAT", 2);
    ASSERT_TRUE(mark.Write(0x1234).ok());
    EXPECT_EQ(dir.Read("Fido/HIGHMARK.DAT"), (qvntest::Bytes{0x34, 0x12}));
    struct stat first {};
    ASSERT_EQ(::stat((dir / "Fido/HIGHMARK.DAT").c_str(), &first), 0);
    dos::SimulateDiskFullAfter(0);
    for (int v : {7, -2, 300}) {
      ASSERT_TRUE(mark.Write(v).ok()) << v;
      auto read = dos::ReadSmallIntegerFile("fido\\highmark.dat", 2);
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(**read, v);
    }
    dos::SimulateDiskFullAfter(-1);
    EXPECT_TRUE(mark.Sync().ok());
    struct stat after {};
    ASSERT_EQ(::stat((dir / "Fido/HIGHMARK.DAT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, first.st_ino);
    EXPECT_EQ(dir.List("Fido"), std::vector<std::string>{"HIGHMARK.DAT"});
  }
  // A file of the wrong size is replaced whole; a read-only one is refused.
  dir.Write("Fido/HIGHMARK.DAT", "abc");
  dos::SmallIntegerFile again("FIDO\\HIGHMARK.DAT", 2);
  ASSERT_TRUE(again.Write(5).ok());
  EXPECT_EQ(dir.Read("Fido/HIGHMARK.DAT"), (qvntest::Bytes{5, 0}));
  again.Close();
  ASSERT_TRUE(dos::SetReadOnly("FIDO\\HIGHMARK.DAT", true));
  auto refused = again.Write(6);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().reason.find("read-only"), std::string::npos);
  EXPECT_EQ(dir.Read("Fido/HIGHMARK.DAT"), (qvntest::Bytes{5, 0}));
}
