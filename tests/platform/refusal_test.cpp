// Nothing in the board's tree is opened through a symbolic link or as
// anything but an ordinary file: every service of the file layer, against a
// link to a file outside, a FIFO and a directory planted where a file is
// expected. The outside file never changes, and no byte of it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include "platform/boardlock.h"
#include "platform/dosfile.h"
#include "platform/readonce.h"
#include "platform/wholefile.h"
#include "tests/support/testsupport.h"

namespace {

using qvntest::TempDir;

using qvntest::Planted;

struct Place {
  const char* what;
  // The name the service works on, and the call; true when it worked.
  const char* name;
  std::function<bool(const std::string& name)> call;
};

bool ReadsNothing(const std::string& name) {
  dos::File f;
  return f.Open(name, dos::OpenMode::ReadOnly);
}

const Place kPlaces[] = {
    {"open for reading", "2.MSG", ReadsNothing},
    {"open for writing", "GENERAL.BUL",
     [](const std::string& n) {
       dos::File f;
       return f.Open(n, dos::OpenMode::ReadWrite);
     }},
    {"create", "ErrLog",
     [](const std::string& n) {
       dos::File f;
       return f.Create(n);
     }},
    {"work file", "OUTF.!!!",
     [](const std::string& n) {
       dos::File f;
       return f.CreateWorkFile(n);
     }},
    {"read once", "3.MSG",
     [](const std::string& n) {
       std::array<uint8_t, 64> buffer{};
       return dos::ReadFileOnce(dos::ResolvePath(n), buffer).ok();
     }},
    {"read whole", "Status", [](const std::string& n) { return dos::ReadWholeFile(n).ok(); }},
    {"small integer", "HIGHMARK.DAT",
     [](const std::string& n) { return dos::ReadSmallIntegerFile(n, 2).ok(); }},
    {"install whole", "FIDOCONFS.DAT",
     [](const std::string& n) { return dos::InstallWholeFile(n, std::string("new")).ok(); }},
    {"install over its temporary", "SCANMARK.DAT",
     [](const std::string& n) {
       // The link stands at the temporary name: the file itself is new.
       (void)n;
       return dos::InstallWholeFile("SCANMARK.DAT", std::string("new")).ok();
     }},
    {"append", "QVNMAIL.LOG",
     [](const std::string& n) { return dos::AppendToFile(n, "line\n").ok(); }},
    {"lock", "QVNMAIL.LCK", [](const std::string&) { return dos::TakeBoardLock("Test").ok(); }},
    {"delete", "4.MSG", [](const std::string& n) { return dos::DeleteFile(n); }},
    {"rename from", "OUTF.!!!",
     [](const std::string& n) { return dos::RenameFile(n, "BOARDDIR"); }},
    {"replace from", "AREADIR.!!!",
     [](const std::string& n) { return dos::ReplaceFile(n, "AREADIR"); }},
    {"small integer in place", "FIDODATE.DAT",
     [](const std::string& n) {
       dos::SmallIntegerFile f(n, 4);
       return f.Write(7).ok();
     }},
};

class RefusalTest : public ::testing::TestWithParam<Planted> {
 protected:
  void SetUp() override {
    board_.Enter();
    outside_.Write("secret", kSecret);
    board_.Write("AREADIR", "old table");
  }
  // Plants the thing at `name` (for the temporary case, at SCANMARK.$$$).
  void Plant(const std::string& name) {
    std::string at = board_ / name;
    ASSERT_TRUE(qvntest::Plant(GetParam(), at, outside_ / "secret")) << at;
    dos::ForgetDirectoryCache();
  }
  static constexpr const char* kSecret = "root:*:20228:0:99999:7:::\n";
  TempDir outside_;
  TempDir board_;
};

TEST_P(RefusalTest, EveryServiceRefusesWhatIsNoOrdinaryFile) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.what);
    std::string planted =
        std::string(p.what) == "install over its temporary" ? "SCANMARK.$$$" : p.name;
    Plant(planted);
    EXPECT_FALSE(p.call(p.name));
    // What was planted is still there, as it was, and so is the file outside.
    struct stat st;
    ASSERT_EQ(::lstat((board_ / planted).c_str(), &st), 0);
    switch (GetParam()) {
      case Planted::kLink:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        break;
      case Planted::kFifo:
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        break;
      case Planted::kDirectory:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_TRUE(board_.List(planted).empty());
        break;
    }
    EXPECT_EQ(outside_.ReadText("secret"), kSecret);
    EXPECT_EQ(board_.ReadText("AREADIR"), "old table");
    EXPECT_FALSE(board_.Exists("BOARDDIR"));
    ASSERT_EQ(std::string(planted) == "SCANMARK.$$$" || GetParam() != Planted::kDirectory
                  ? ::remove((board_ / planted).c_str())
                  : ::rmdir((board_ / planted).c_str()),
              0);
    // Nothing else was left behind (no temporary, no new file).
    EXPECT_EQ(board_.List(), std::vector<std::string>{"AREADIR"}) << p.what;
    for (const std::string& name : board_.List())
      if (name != "AREADIR") ::remove((board_ / name).c_str());
  }
}

TEST_P(RefusalTest, TheRefusalSaysWhy) {
  Plant("2.MSG");
  dos::File f;
  EXPECT_FALSE(f.Open("2.msg", dos::OpenMode::ReadOnly));
  EXPECT_EQ(dos::LastDosError(), dos::kAccessDenied);
  EXPECT_EQ(dos::LastRefusal(),
            GetParam() == Planted::kLink ? dos::Refusal::kSymbolicLink : dos::Refusal::kNotRegular);
  EXPECT_EQ(dos::RefusalOf("2.MSG"), dos::LastRefusal());
  EXPECT_EQ(dos::LastErrorWords(dos::kAccessDenied),
            std::string(dos::RefusalWords(dos::LastRefusal())) + "; not opened");
  // A listing of ordinary files does not name it; the full listing does.
  std::vector<std::string> files;
  dos::ForEachFileName("", [&](std::string_view n) { files.emplace_back(n); });
  EXPECT_EQ(files, std::vector<std::string>{"AREADIR"});
  std::vector<std::pair<std::string, dos::EntryKind>> entries;
  dos::ForEachEntry("", [&](std::string_view n, dos::EntryKind k) {
    if (n == "2.MSG") entries.emplace_back(n, k);
  });
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second,
            GetParam() == Planted::kLink ? dos::EntryKind::kLink : dos::EntryKind::kOther);
  // The next call that works forgets the refusal.
  EXPECT_TRUE(f.Open("AREADIR", dos::OpenMode::ReadOnly));
  EXPECT_EQ(dos::LastRefusal(), dos::Refusal::kNone);
}

INSTANTIATE_TEST_SUITE_P(Planted, RefusalTest,
                         ::testing::Values(Planted::kLink, Planted::kFifo, Planted::kDirectory),
                         [](const auto& param_info) {
                           return qvntest::PlantedName(param_info.param);
                         });

// Directories on the way may be links (a sysop links FIDO to a disk of its
// own); only the file itself is never followed.
TEST(Refusal, DirectoriesOnTheWayMayBeLinks) {
  TempDir disk, board;
  board.Enter();
  disk.Write("GENERAL/2.MSG", "message");
  ASSERT_EQ(::symlink((disk / "GENERAL").c_str(), (board / "FIDO").c_str()), 0);
  dos::File f;
  EXPECT_TRUE(f.Open("FIDO\\2.MSG", dos::OpenMode::ReadWrite));
  std::vector<std::string> names;
  dos::ForEachFileName("FIDO\\", [&](std::string_view n) { names.emplace_back(n); });
  EXPECT_EQ(names, std::vector<std::string>{"2.MSG"});
}

// A directory the programs make for themselves (BaseCheck's backups) is
// refused when a link stands in its place.
TEST(Refusal, AMadeDirectoryIsNeverALink) {
  TempDir outside, board;
  board.Enter();
  ASSERT_EQ(::symlink(outside.Path().c_str(), (board / "BASECHECK.BAK").c_str()), 0);
  EXPECT_FALSE(dos::MakeDirectory("BASECHECK.BAK"));
  EXPECT_EQ(dos::LastRefusal(), dos::Refusal::kSymbolicLink);
  EXPECT_TRUE(dos::MakeDirectory("REAL.BAK"));
  EXPECT_TRUE(outside.List().empty());
}

// New files are 0660 less the umask and take their directory's group; a file
// put in place of another takes that one's mode.
TEST(FileModes, NewFilesShareTheGroupAndReplacedFilesKeepTheirMode) {
  TempDir board;
  board.Enter();
  mode_t old_mask = ::umask(027);
  {
    dos::File f;
    ASSERT_TRUE(f.Create("NEW.DAT"));
  }
  ASSERT_TRUE(dos::AppendToFile("QVNMAIL.LOG", "x\n").ok());
  {
    auto lock = dos::TakeBoardLock("Test");
    ASSERT_TRUE(lock.ok()) << lock.error().reason;
  }
  board.Write("FIDOCONFS.DAT", "old");
  ASSERT_EQ(::chmod((board / "FIDOCONFS.DAT").c_str(), 0604), 0);
  ASSERT_TRUE(dos::InstallWholeFile("FIDOCONFS.DAT", std::string("new")).ok());
  ::umask(old_mask);
  struct stat dir, st;
  ASSERT_EQ(::stat(board.Path().c_str(), &dir), 0);
  for (const char* name : {"NEW.DAT", "QVNMAIL.LOG", "QVNMAIL.LCK"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::stat((board / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, dir.st_gid);
  }
  ASSERT_EQ(::stat((board / "FIDOCONFS.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(board.ReadText("FIDOCONFS.DAT"), "new");
}

}  // namespace
