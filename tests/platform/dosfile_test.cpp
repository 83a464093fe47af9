// The DOS file layer in temporary board directories with mixed-case names.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using qvntest::TempDir;

// Makes a single Read into a 256-byte buffer, so it gives the whole file only for the short
// contents used here; anything longer would be cut off.
std::string ReadWhole(dos::File& f) {
  std::array<uint8_t, 256> buf{};
  size_t n = f.Read(buf);
  return std::string(buf.begin(), buf.begin() + static_cast<long>(n));
}

// A failed stat is recorded as a test failure but does not stop the caller, which then gets a time
// of zero. The nanoseconds are kept, so SetMTime can put back exactly this value.
timespec MTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// Sets the access time along with the modification time. The ASSERT leaves only this helper when
// it fails; the calling test runs on with a failure recorded.
void SetMTime(const std::string& path, timespec t) {
  timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Midnight UTC on 1 January 2000: 10957 days of 86400 seconds. It lies far from the present clock
// tick, so a directory with this time looks long unchanged.
constexpr timespec kYear2000 = {946'684'800, 0};

// Runs each test inside its own temporary directory, with a pending-result scope open throughout
// and the fault hooks switched off afterwards.
class FileLayerTest : public ::testing::Test {
 protected:
  // Relative names in the tests resolve against the current directory, so the directory is entered
  // first. The discard then lets the test start with no result pending.
  void SetUp() override {
    dir_.Enter();
    dos::DiscardIoResult();
  }
  // Both hooks are global to the process, and a test may end or fail with one still on. Without
  // this reset the next test would meet a full disk or a refused rename; -1 means no limit.
  void TearDown() override {
    dos::SimulateDiskFullAfter(-1);
    dos::SimulateCrossDeviceRename(false);
  }
  // Checks that the last call failed with `code`, handed out once as the
  // pending result (the tests run as a CheckIo does, with pending results on).
  static void ExpectError(int code) {
    // LastDosError only looks at the code. The first TakeIoResult hands it out and clears it, so
    // the second must give 0.
    EXPECT_EQ(dos::LastDosError(), code);
    EXPECT_EQ(dos::TakeIoResult(), code);
    EXPECT_EQ(dos::TakeIoResult(), 0);
  }
  // Must stay open for the whole test: outside a scope TakeIoResult gives 0 after a failure, and
  // every ExpectError would fail.
  dos::PendingIoResults pending_;
  TempDir dir_;
};

// The file is made as `on_disk`, with forward slashes and exact case, and then looked up as
// `asked`, which may differ in case and in the kind of slash.
struct NameCase {
  std::string on_disk;
  std::string asked;
};

const NameCase kNameCases[] = {
    {"TEXT", "text"},
    {"blockmap", "BlockMap"},
    {"Fido/Gen/12.MSG", "FIDO\\GEN\\12.msg"},
    {"MSGS/BoardDir.2", "msgs\\BOARDDIR.2"},
    {"a/B/c/D.e", "A\\b\\C\\d.E"},
    {"Fido/Gen/12.MSG", "fido/gen/12.Msg"},
};

TEST(FileLayerNames, OpenFindsTheFileInAnyCaseInEveryComponent) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.asked);
    TempDir dir;
    dir.Enter();
    dir.Write(c.on_disk, std::string("contents"));
    // A fresh File is used for each mode, so the first handle is closed by its destructor before
    // the second open.
    for (dos::OpenMode mode : {dos::OpenMode::ReadOnly, dos::OpenMode::ReadWrite}) {
      dos::File f;
      ASSERT_TRUE(f.Open(c.asked, mode));
      EXPECT_EQ(ReadWhole(f), "contents");
    }
    EXPECT_TRUE(dos::RegularFileExists(c.asked));
    // The result is relative like the input, but with the spelling on disk and forward slashes:
    // "FIDO\GEN\12.msg" gives "Fido/Gen/12.MSG".
    EXPECT_EQ(dos::ResolvePath(c.asked), c.on_disk);
  }
}

// The old contents are 20 characters and the new ones 3, so a Create that reused the file without
// emptying it would leave a visible tail.
TEST(FileLayerNames, CreateReusesTheNameThatExistsInAnotherCase) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.asked);
    TempDir dir;
    dir.Enter();
    dir.Write(c.on_disk, std::string("old contents, longer"));
    dos::File f;
    ASSERT_TRUE(f.Create(c.asked));
    ASSERT_TRUE(f.Write("new"));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(dir.ReadText(c.on_disk), "new");
    // The directory to count in: "Fido/Gen" for "Fido/Gen/12.MSG", and "." for a name without a
    // slash. A second entry there would mean that Create made a new file in the spelling asked
    // for.
    std::string parent =
        c.on_disk.find('/') == std::string::npos ? "." : c.on_disk.substr(0, c.on_disk.rfind('/'));
    EXPECT_EQ(dir.List(parent).size(), 1u) << "a second file was made";
  }
}

// Directory paths are accepted with or without the trailing backslash, and ResolvePath keeps it as
// a slash.
TEST_F(FileLayerTest, BackslashDirectoriesResolveToTheDirectoriesOnDisk) {
  dir_.MakeDir("Fido/Gen");
  EXPECT_TRUE(dos::DirectoryExists("FIDO\\GEN\\"));
  EXPECT_TRUE(dos::DirectoryExists("fido\\gen"));
  EXPECT_FALSE(dos::DirectoryExists("FIDO\\NET\\"));
  EXPECT_FALSE(dos::RegularFileExists("FIDO\\GEN\\"));  // a directory is no file
  EXPECT_EQ(dos::ResolvePath("FIDO\\GEN\\"), "Fido/Gen/");
  // A missing component keeps the spelling given, so the file can be created.
  EXPECT_EQ(dos::ResolvePath("fido\\gen\\HIGHMARK.DAT"), "Fido/Gen/HIGHMARK.DAT");
  dos::File f;
  ASSERT_TRUE(f.Create("fido\\gen\\HIGHMARK.DAT"));
  f.Close();
  EXPECT_TRUE(dir_.Exists("Fido/Gen/HIGHMARK.DAT"));
}

struct MissingCase {
  std::string name;
  int code;
};

// The code depends on which part is missing. If only the last component is absent the error is
// kFileNotFound; if a directory on the way is absent, or is really a file, it is kPathNotFound.
TEST_F(FileLayerTest, MissingFilesAndPathsGiveTheirDosErrors) {
  dir_.Write("CONFIG.BBS", std::string("x"));
  dir_.MakeDir("Msgs");
  const MissingCase cases[] = {
      {"NOFILE.DAT", dos::kFileNotFound},      {"MSGS\\BOARDDIR", dos::kFileNotFound},
      {"NODIR\\BOARDDIR", dos::kPathNotFound}, {"Msgs\\Deeper\\BOARDDIR", dos::kPathNotFound},
      {"CONFIG.BBS\\X", dos::kPathNotFound},  // a file used as a directory
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    dos::File f;
    // The same File object is reused after each failure, so these checks also show that a failed
    // open leaves it closed and ready for another try.
    EXPECT_FALSE(f.Open(c.name, dos::OpenMode::ReadWrite));
    ExpectError(c.code);
    EXPECT_FALSE(f.Open(c.name, dos::OpenMode::ReadOnly));
    ExpectError(c.code);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(dos::DeleteFile(c.name));
    ExpectError(c.code);
    // The error here describes the source; the target name OTHER is free and in an existing
    // directory.
    EXPECT_FALSE(dos::RenameFile(c.name, "OTHER"));
    ExpectError(c.code);
    // Create is tried only where a directory is missing. For the kFileNotFound names it would
    // succeed and make the file.
    if (c.code == dos::kPathNotFound) {
      EXPECT_FALSE(f.Create(c.name));
      ExpectError(c.code);
    }
  }
  dos::File f;
  // The name does exist, so the answer is an access error and not kFileNotFound.
  EXPECT_FALSE(f.Open("MSGS", dos::OpenMode::ReadWrite));  // a directory
  ExpectError(dos::kAccessDenied);
}

// Permission bits given to a file, and whether the layer must then treat it as read-only.
struct ModeCase {
  mode_t mode;
  bool read_only;
};

// Only a check (a PendingIoResults scope) sees a pending result: code that
// handles a failure from its flag leaves nothing behind, and a scope starts
// with nothing pending and gives back what the scope around it had.
TEST(PendingIoResults, FailuresArePendingOnlyInsideAScope) {
  TempDir dir;
  dir.Enter();
  dos::File f;
  EXPECT_FALSE(f.Open("MISSING", dos::OpenMode::ReadOnly));
  EXPECT_EQ(dos::LastDosError(), dos::kFileNotFound);
  EXPECT_EQ(dos::TakeIoResult(), 0);
  {
    dos::PendingIoResults outer;
    EXPECT_FALSE(f.Open("MISSING", dos::OpenMode::ReadOnly));
    {
      dos::PendingIoResults inner;
      EXPECT_EQ(dos::TakeIoResult(), 0) << "a scope starts with nothing pending";
      // Taken inside the inner scope, so this code must not replace the one that the outer scope
      // still holds.
      EXPECT_FALSE(f.Open("NO\\WHERE", dos::OpenMode::ReadOnly));
      EXPECT_EQ(dos::TakeIoResult(), dos::kPathNotFound);
      // Closing a file that is not open fails and leaves kFileNotOpen pending. It is left untaken
      // on purpose: it must vanish with the inner scope and not reach the outer one.
      EXPECT_FALSE(f.Close());
    }
    EXPECT_EQ(dos::TakeIoResult(), dos::kFileNotFound) << "the outer scope's result is back";
    EXPECT_EQ(dos::TakeIoResult(), 0);
    // Again leaves an untaken failure, this time for the end of the outer scope to drop.
    EXPECT_FALSE(f.Close());
  }
  EXPECT_EQ(dos::TakeIoResult(), 0) << "nothing stays pending after the scope";
  // LastDosError is not tied to a scope: it still holds the code of the last Close, although
  // nothing is pending.
  EXPECT_EQ(dos::LastDosError(), dos::kFileNotOpen);
}

// Root passes the kernel's permission checks, so the layer has to look at the mode itself. Only
// the owner's write bit counts: 0466 is read-only although group and others may write.
TEST_F(FileLayerTest, AFileWithoutItsOwnerWriteBitIsReadOnlyEvenForRoot) {
  const ModeCase cases[] = {
      {0644, false}, {0600, false}, {0444, true}, {0466, true}, {0400, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    dir_.Write("Status", std::string("record"));
    ASSERT_EQ(::chmod((dir_ / "Status").c_str(), c.mode), 0);
    EXPECT_EQ(dos::IsReadOnly("STATUS"), c.read_only);
    dos::File f;
    EXPECT_EQ(f.Open("STATUS", dos::OpenMode::ReadWrite), !c.read_only);
    if (c.read_only) ExpectError(dos::kAccessDenied);
    // When the open above was refused, this Close fails too and leaves kFileNotOpen pending, which
    // the discard removes before the next checks.
    f.Close();
    dos::DiscardIoResult();
    ASSERT_TRUE(f.Open("status", dos::OpenMode::ReadOnly));
    EXPECT_EQ(ReadWhole(f), "record");
    f.Close();
    // The rest is about refusals, so the writable modes stop here. Their file keeps its write bit
    // and can be written again in the next round.
    if (!c.read_only) continue;
    EXPECT_FALSE(f.Create("Status"));
    ExpectError(dos::kAccessDenied);
    EXPECT_FALSE(dos::DeleteFile("STATUS"));
    ExpectError(dos::kAccessDenied);
    EXPECT_EQ(dir_.ReadText("Status"), "record");
    // Clearing and setting the flag shows that the refusals came from the write bit alone: the
    // same open succeeds as soon as the bit is back.
    ASSERT_TRUE(dos::SetReadOnly("status", false));
    EXPECT_TRUE(f.Open("STATUS", dos::OpenMode::ReadWrite));
    f.Close();
    ASSERT_TRUE(dos::SetReadOnly("status", true));
    EXPECT_TRUE(dos::IsReadOnly("Status"));
    // Gives back the write bit, since the next round writes Status again through the host and
    // would fail on a read-only file when not run as root.
    ASSERT_EQ(::chmod((dir_ / "Status").c_str(), 0644), 0);
  }
}

TEST_F(FileLayerTest, ReadWriteSeekAndTruncate) {
  dos::File f;
  ASSERT_TRUE(f.Create("Text"));
  ASSERT_TRUE(f.Write("0123456789"));
  EXPECT_EQ(f.Size(), 10);
  EXPECT_EQ(f.Position(), 10);
  ASSERT_TRUE(f.Seek(4));
  std::array<uint8_t, 3> three{};
  ASSERT_TRUE(f.ReadExact(three));
  EXPECT_EQ(std::string(three.begin(), three.end()), "456");
  // Truncate cuts at the current position, so seeking to 6 first leaves the six bytes "012345".
  ASSERT_TRUE(f.Seek(6));
  ASSERT_TRUE(f.Truncate());
  EXPECT_EQ(f.Size(), 6);
  // Reading past the end: the bytes that were there arrive, then error 100.
  ASSERT_TRUE(f.Seek(4));
  // The filling shows which bytes the read touched. From position 4 of a 6-byte file only "45" can
  // arrive, and the last two places must keep their 'x'.
  std::array<uint8_t, 4> four = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(f.ReadExact(four));
  ExpectError(dos::kReadPastEnd);
  EXPECT_EQ(std::string(four.begin(), four.end()), "45xx");
  // A plain read at the end gives 0 bytes and no error.
  EXPECT_EQ(f.Read(four), 0u);
  // The failed ReadExact had set an error, so a 0 here also shows that a successful call resets
  // the code.
  EXPECT_EQ(dos::LastDosError(), 0);
  ASSERT_TRUE(f.SeekToEnd());
  ASSERT_TRUE(f.Write("AB"));
  ASSERT_TRUE(f.Sync());
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(dir_.ReadText("Text"), "012345AB");
  // A closed file refuses every operation.
  EXPECT_FALSE(f.Close());
  ExpectError(dos::kFileNotOpen);
  EXPECT_FALSE(f.Write("x"));
  ExpectError(dos::kFileNotOpen);
}

// The file itself is writable here. The refusal comes from the mode of the handle, and the write
// must leave the contents alone.
TEST_F(FileLayerTest, WritingOnAHandleOpenedForReadingIsAccessDenied) {
  dir_.Write("PROMPTS.DAT", std::string("abc"));
  dos::File f;
  ASSERT_TRUE(f.Open("prompts.dat", dos::OpenMode::ReadOnly));
  EXPECT_FALSE(f.Write("x"));
  ExpectError(dos::kAccessDenied);
  f.Close();
  EXPECT_EQ(dir_.ReadText("PROMPTS.DAT"), "abc");
}

TEST_F(FileLayerTest, RunningOutOfHandlesIsError4) {
  dir_.Write("TEXT", std::string("x"));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowers only the soft limit, which can be raised again without privileges. The standard streams
  // already take up descriptors, so 64 more opens cannot all succeed.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<dos::File> files(64);
  bool failed = false;
  for (dos::File& f : files) {
    if (!f.Open("text", dos::OpenMode::ReadWrite)) {
      failed = true;
      break;
    }
  }
  // The code is saved before the handles are closed, because later calls of the layer may
  // overwrite it.
  int code = dos::LastDosError();
  dos::DiscardIoResult();
  // Frees the descriptors and then restores the limit before the result is judged, so a failed
  // expectation cannot leave the process short of handles for later tests.
  files.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(code, dos::kTooManyOpenFiles);
}

TEST_F(FileLayerTest, ASimulatedFullDiskStopsWritesAtTheLimitWithError101) {
  dos::File f;
  ASSERT_TRUE(f.Create("Text"));
  // Leaves room for 10 bytes. The first write takes 6, the second gets only "6789" of its 6 bytes
  // onto the disk and fails, and the third adds nothing. The final "0123456789!" shows both the
  // partial write and that the position stayed right behind it.
  dos::SimulateDiskFullAfter(10);
  ASSERT_TRUE(f.Write("012345"));
  EXPECT_FALSE(f.Write("6789AB"));
  ExpectError(dos::kDiskFull);
  EXPECT_FALSE(f.Write("C"));
  ExpectError(dos::kDiskFull);
  dos::SimulateDiskFullAfter(-1);
  EXPECT_TRUE(f.Write("!"));
  f.Close();
  EXPECT_EQ(dir_.ReadText("Text"), "0123456789!");
}

// Both directory parts and the source name are given in another case than on disk. A rename that
// passed them to the host unchanged would not find them on a case-sensitive file system.
TEST_F(FileLayerTest, RenameMovesBetweenDirectoriesInAnyCase) {
  dir_.Write("Lists/AREA1", std::string("list one"));
  dir_.MakeDir("Data");
  ASSERT_TRUE(dos::RenameFile("LISTS\\area1", "DATA\\AREA1"));
  EXPECT_FALSE(dir_.Exists("Lists/AREA1"));
  EXPECT_EQ(dir_.ReadText("Data/AREA1"), "list one");
  dos::File f;
  EXPECT_TRUE(f.Open("data\\Area1", dos::OpenMode::ReadWrite));
  f.Close();
  EXPECT_FALSE(f.Open("lists\\area1", dos::OpenMode::ReadWrite));
  ExpectError(dos::kFileNotFound);
}

TEST_F(FileLayerTest, RenameNeverReplacesAnExistingFile) {
  dir_.Write("Data/AREA3", std::string("already converted"));
  dir_.Write("Lists/Area3", std::string("old list"));
  // AREA3 and area3 are different names to a case-sensitive host, whose own check would see no
  // clash. The layer has to match the target without regard to case, or two files would answer to
  // one DOS name.
  EXPECT_FALSE(dos::RenameFile("LISTS\\AREA3", "DATA\\area3"));
  ExpectError(dos::kAccessDenied);
  EXPECT_EQ(dir_.ReadText("Data/AREA3"), "already converted");
  EXPECT_EQ(dir_.ReadText("Lists/Area3"), "old list");
  // A read-only target stays as well.
  dir_.Write("OUTF.!!!", std::string("converted"));
  dir_.Write("BoardDir", std::string("old layout"));
  // Here source and target differ in more than case, and the target is read-only; the refusal and
  // its code are the same as for a writable target.
  ASSERT_TRUE(dos::SetReadOnly("BOARDDIR", true));
  EXPECT_FALSE(dos::RenameFile("outf.!!!", "BOARDDIR"));
  ExpectError(dos::kAccessDenied);
  EXPECT_EQ(dir_.ReadText("BoardDir"), "old layout");
  EXPECT_EQ(dir_.ReadText("OUTF.!!!"), "converted");
  // Naming the file itself in another case changes nothing.
  EXPECT_TRUE(dos::RenameFile("outf.!!!", "OUTF.!!!"));
  EXPECT_EQ(dir_.ReadText("OUTF.!!!"), "converted");
}

TEST_F(FileLayerTest, ReplaceFileInstallsTheNewFileInOneStep) {
  dir_.Write("Fidoconfs.dat", std::string("old table"));
  dir_.Write("FIDOCONF.$$$", std::string("new table"));
  // An unusual mode, so that the check below can tell the old file's permissions from those that a
  // newly written file would get.
  ASSERT_EQ(::chmod((dir_ / "Fidoconfs.dat").c_str(), 0640), 0);
  ASSERT_TRUE(dos::ReplaceFile("fidoconf.$$$", "FIDOCONFS.DAT"));
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"Fidoconfs.dat"});  // the name on disk is kept
  EXPECT_EQ(dir_.ReadText("Fidoconfs.dat"), "new table");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "Fidoconfs.dat").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits together with the set-user,
  // set-group and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the old file's permissions
  // A read-only target is not replaced.
  dir_.Write("NEW", std::string("n"));
  // A rename on the host needs write access to the directory, not to the file it replaces, so the
  // read-only rule has to come from the layer.
  ASSERT_TRUE(dos::SetReadOnly("fidoconfs.dat", true));
  EXPECT_FALSE(dos::ReplaceFile("NEW", "FIDOCONFS.DAT"));
  ExpectError(dos::kAccessDenied);
  EXPECT_EQ(dir_.ReadText("Fidoconfs.dat"), "new table");
}

TEST_F(FileLayerTest, AFullDiskStillLetsBytesBeOverwrittenInPlace) {
  dir_.Write("BlockMap", std::string("abcdef"));
  dos::File f;
  ASSERT_TRUE(f.Open("BLOCKMAP", dos::OpenMode::ReadWrite));
  // No room at all, but only growth counts against the limit. The file has 6 bytes; writing 4 at
  // position 2 ends at 6 and passes, while one more byte would make it 7 and fails.
  dos::SimulateDiskFullAfter(0);
  ASSERT_TRUE(f.Seek(2));
  EXPECT_TRUE(f.Write("XYZW"));  // ends at the file's end: no room needed
  EXPECT_FALSE(f.Write("!"));    // would grow the file
  ExpectError(dos::kDiskFull);
  dos::SimulateDiskFullAfter(-1);
  f.Close();
  EXPECT_EQ(dir_.ReadText("BlockMap"), "abXYZW");
}

// The failed rename must have no effect on either side: the source keeps its contents and no
// target appears. The hook stays on until TearDown.
TEST_F(FileLayerTest, RenameAcrossDevicesFailsWith17AndLeavesTheFile) {
  dir_.Write("OUTF.!!!", std::string("boards"));
  dir_.MakeDir("Msgs");
  dos::SimulateCrossDeviceRename(true);
  EXPECT_FALSE(dos::RenameFile("OUTF.!!!", "MSGS\\BOARDDIR"));
  ExpectError(dos::kNotSameDevice);
  EXPECT_EQ(dir_.ReadText("OUTF.!!!"), "boards");
  EXPECT_FALSE(dir_.Exists("Msgs/BOARDDIR"));
}

TEST_F(FileLayerTest, FindFilesMatchesOrdinaryFilesWithoutRegardToCase) {
  for (const char* name : {"1.MSG", "12.msg", "Note.Msg", "HIGHMARK.DAT", "12.MSG.BAK", "README"})
    dir_.Write(std::string("Fido/Gen/") + name, std::string("x"));
  dir_.MakeDir("Fido/Gen/OLD.MSG");  // a directory is never found
  // The results are compared as sorted copies, so the checks do not depend on the order in which
  // the directory lists its entries. Capitals sort before small letters here.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(sorted(dos::FindFiles("FIDO\\GEN\\*.MSG")), (Names{"1.MSG", "12.msg", "Note.Msg"}));
  EXPECT_EQ(sorted(dos::FindFiles("fido\\gen\\*.msg")), (Names{"1.MSG", "12.msg", "Note.Msg"}));
  EXPECT_EQ(sorted(dos::FindFiles("Fido/Gen/highmark.*")), (Names{"HIGHMARK.DAT"}));
  // Each question mark stands for exactly one character, so "12.msg" matches but "1.MSG" does not.
  EXPECT_EQ(sorted(dos::FindFiles("FIDO\\GEN\\??.MSG")), (Names{"12.msg"}));
  // Counts the six ordinary files. README is included although it has no dot, and the directory
  // OLD.MSG is left out.
  EXPECT_EQ(dos::FindFiles("FIDO\\GEN\\*.*").size(), 6u);
  // An empty result has two causes, told apart by the code: kNoMoreFiles when the directory exists
  // but nothing matches, kPathNotFound when the directory itself is missing.
  EXPECT_TRUE(dos::FindFiles("FIDO\\GEN\\*.PKT").empty());
  ExpectError(dos::kNoMoreFiles);
  EXPECT_TRUE(dos::FindFiles("FIDO\\NET\\*.MSG").empty());
  ExpectError(dos::kPathNotFound);
  dir_.Write("2.MSG", std::string("x"));
  // Names come back without a directory part, in the spelling on disk.
  EXPECT_EQ(dos::FindFiles("*.MSG"), (Names{"2.MSG"}));  // the current directory
}

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool match;
};

// A final ".*" also matches a name with no extension, so "NAME.*" takes "NAME". The dot in "*.MSG"
// is required, so plain "MSG" fails. A pattern must cover the whole name, which rules out
// "1.MSG.BAK".
TEST(FileLayerWildcards, MatchDosStyleWithoutRegardToCase) {
  const WildcardCase cases[] = {
      {"*.MSG", "1.msg", true},
      {"*.MSG", "1.MSG.BAK", false},
      {"*.MSG", "MSG", false},
      {"?.MSG", "12.MSG", false},
      {"??.MSG", "12.Msg", true},
      {"NAME.*", "NAME", true},
      {"NAME.*", "name.txt", true},
      {"*.*", "README", true},
      {"A*B", "AxxB", true},
      {"A*B", "AxxC", false},
      {"*", "anything.at.all", true},
      {"BOARDDIR.?", "boarddir.2", true},
      {"BOARDDIR.?", "BOARDDIR.12", false},
  };
  for (const WildcardCase& c : cases)
    EXPECT_EQ(dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The directory-listing cache.

TEST_F(FileLayerTest, CachedListingsFollowOurOwnCreatesRenamesAndDeletes) {
  dir_.Write("CONFIG.BBS", std::string("x"));
  dos::File f;
  // Fills the cache before anything changes. Each later step would fail if the layer kept
  // answering from this first listing.
  ASSERT_TRUE(f.Open("config.bbs", dos::OpenMode::ReadWrite));  // lists the directory
  f.Close();
  ASSERT_TRUE(f.Create("Alpha"));
  f.Close();
  EXPECT_TRUE(f.Open("ALPHA", dos::OpenMode::ReadWrite));
  f.Close();
  ASSERT_TRUE(dos::RenameFile("alpha", "Beta"));
  // The rename has to drop the old name from the listing as well as add the new one; the next open
  // checks the other half.
  EXPECT_FALSE(f.Open("ALPHA", dos::OpenMode::ReadWrite));
  ExpectError(dos::kFileNotFound);
  EXPECT_TRUE(f.Open("BETA", dos::OpenMode::ReadWrite));
  f.Close();
  ASSERT_TRUE(dos::DeleteFile("beta"));
  EXPECT_FALSE(f.Open("Beta", dos::OpenMode::ReadWrite));
  ExpectError(dos::kFileNotFound);
  // A name deleted in one case and created in another takes the new spelling.
  ASSERT_TRUE(f.Create("BETA"));
  f.Close();
  // Had the cache kept "Beta" after the delete, Create would have reused that spelling instead of
  // "BETA".
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"BETA", "CONFIG.BBS"}));
}

// An open directory writes under exact names: a new file only where none is,
// a rename that never replaces, and the cached listing keeps up with both.
TEST_F(FileLayerTest, AnOpenDirectoryCreatesAndRenamesWithoutReplacing) {
  dir_.Write("Fido/Gen/3.msg", std::string("incoming"));
  dos::File probe;
  // With Gen already listed, the later opens of 4.MSG succeed or fail correctly only if the
  // Directory's own changes reach the cache.
  ASSERT_TRUE(probe.Open("FIDO\\GEN\\3.MSG", dos::OpenMode::ReadOnly));  // lists Gen
  probe.Close();
  dos::Directory gen;
  ASSERT_TRUE(gen.Open("fido\\GEN\\"));
  // The path given in mixed case is resolved once on opening and held in the spelling on disk,
  // with a closing slash.
  EXPECT_EQ(gen.HostPath(), "Fido/Gen/");
  dos::File f;
  ASSERT_TRUE(gen.CreateNew("4.$$$", f));
  ASSERT_TRUE(f.Write(std::string_view("export")));
  ASSERT_TRUE(f.Close());
  // The name is now taken by the file just written, so a second CreateNew is refused instead of
  // emptying it.
  EXPECT_FALSE(gen.CreateNew("4.$$$", f));
  ExpectError(dos::kAccessDenied);
  // The refused rename must also leave its source in place, since the next rename uses 4.$$$
  // again.
  EXPECT_FALSE(gen.RenameNoReplace("4.$$$", "3.msg"));
  ExpectError(dos::kAccessDenied);
  EXPECT_EQ(dir_.ReadText("Fido/Gen/3.msg"), "incoming");
  ASSERT_TRUE(gen.RenameNoReplace("4.$$$", "4.msg"));
  EXPECT_EQ(dir_.List("Fido/Gen"), (std::vector<std::string>{"3.msg", "4.msg"}));
  ASSERT_TRUE(probe.Open("FIDO\\GEN\\4.MSG", dos::OpenMode::ReadOnly));
  EXPECT_EQ(ReadWhole(probe), "export");
  probe.Close();
  // Delete gets the exact name on disk, and the open that follows shows that the listing has lost
  // it too.
  ASSERT_TRUE(gen.Delete("4.msg"));
  EXPECT_FALSE(probe.Open("FIDO\\GEN\\4.MSG", dos::OpenMode::ReadOnly));
  ExpectError(dos::kFileNotFound);
  EXPECT_TRUE(gen.SyncFileSystem());
  dos::Directory missing;
  EXPECT_FALSE(missing.Open("FIDO\\NONE\\"));
  ExpectError(dos::kPathNotFound);
}

// A file written to be named later shows nothing before it is named (at most
// its temporary), never takes a name that is there, and leaves nothing when
// it is abandoned.
TEST_F(FileLayerTest, PendingFilesShowOnlyOnceNamed) {
  dir_.Write("Fido/Gen/3.msg", std::string("incoming"));
  dos::Directory gen;
  ASSERT_TRUE(gen.Open("FIDO\\GEN\\"));
  // Views the characters as bytes without copying them. That is enough here because string
  // literals live as long as the program.
  auto bytes = [](std::string_view text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  // One file for each ending: named successfully, refused because its name is taken, and abandoned
  // without trying a name.
  dos::PendingFile named, taken, abandoned;
  ASSERT_TRUE(named.Write(gen, "4.$$$", bytes("four")));
  ASSERT_TRUE(taken.Write(gen, "5.$$$", bytes("five")));
  ASSERT_TRUE(abandoned.Write(gen, "6.$$$", bytes("six")));
  // Either outcome is accepted for the unnamed files, no entry at all or one ending in .$$$, but
  // 4.msg must not be visible yet.
  for (const std::string& name : dir_.List("Fido/Gen"))
    EXPECT_TRUE(name == "3.msg" || name.ends_with(".$$$")) << name;
  ASSERT_TRUE(named.Name("4.msg"));
  EXPECT_FALSE(taken.Name("3.msg"));
  ExpectError(dos::kAccessDenied);
  // A name that is already taken does not count as refused in this sense; callers can tell the two
  // failures apart.
  EXPECT_FALSE(taken.NameRefused());
  // A failed Name leaves the file pending, so it still has to be abandoned like one that was never
  // named.
  taken.Abandon();
  abandoned.Abandon();
  EXPECT_EQ(dir_.List("Fido/Gen"), (std::vector<std::string>{"3.msg", "4.msg"}));
  EXPECT_EQ(dir_.ReadText("Fido/Gen/3.msg"), "incoming");
  EXPECT_EQ(dir_.ReadText("Fido/Gen/4.msg"), "four");
}

TEST_F(FileLayerTest, OutsideChangesWithinTheSameClockTickAreSeen) {
  // Every outside change below puts the directory's modification time back,
  // as when it happens within the clock tick of the listing.
  dir_.Write("FIRST", std::string("1"));
  // Taken before the open that lists the directory, so it is the time that the cached listing was
  // made under.
  timespec listed = MTime(dir_.Path());
  dos::File f;
  ASSERT_TRUE(f.Open("first", dos::OpenMode::ReadWrite));
  f.Close();

  dir_.Write("SECOND", std::string("2"));
  // With the old time back, comparing modification times shows no change, and SECOND is found only
  // if the layer does not rely on them alone.
  SetMTime(dir_.Path(), listed);
  ASSERT_TRUE(f.Open("second", dos::OpenMode::ReadWrite));
  EXPECT_EQ(ReadWhole(f), "2");
  f.Close();

  // Uses the host's rename, not the layer's, so nothing tells the cache about it.
  ASSERT_EQ(::rename((dir_ / "SECOND").c_str(), (dir_ / "Third").c_str()), 0);
  SetMTime(dir_.Path(), listed);
  EXPECT_TRUE(f.Open("THIRD", dos::OpenMode::ReadWrite));
  f.Close();

  // Removed and made again in another case: the cached spelling is gone.
  ASSERT_EQ(::unlink((dir_ / "FIRST").c_str()), 0);
  dir_.Write("first", std::string("again"));
  SetMTime(dir_.Path(), listed);
  ASSERT_TRUE(f.Open("First", dos::OpenMode::ReadWrite));
  EXPECT_EQ(ReadWhole(f), "again");
  f.Close();
}

TEST_F(FileLayerTest, OutsideChangesToAQuietDirectoryAreSeen) {
  dir_.Write("Msgs/BOARDDIR", std::string("x"));
  // An old time makes the listing look settled, unlike the test above, where the directory changed
  // just before it was listed.
  SetMTime(dir_ / "Msgs", kYear2000);
  dos::File f;
  ASSERT_TRUE(f.Open("MSGS\\boarddir", dos::OpenMode::ReadWrite));
  f.Close();
  // This miss is answered for a file that does not exist yet, and it must not be remembered once
  // the file appears.
  EXPECT_FALSE(f.Open("msgs\\BOARDDIR.2", dos::OpenMode::ReadWrite));
  ExpectError(dos::kFileNotFound);
  // Creating the entry moves the time of Msgs from 2000 to the present, which marks the older
  // listing as out of date.
  dir_.Write("Msgs/BoardDir.2", std::string("y"));
  EXPECT_TRUE(f.Open("msgs\\BOARDDIR.2", dos::OpenMode::ReadWrite));
  f.Close();
}

TEST(FileLayerCache, ListingsBelongToTheDirectoryNotToItsName) {
  // Two directories with the same modification time, entered in turn: a
  // listing of "." made in the first must not answer for the second.
  TempDir first;
  TempDir second;
  first.Write("ONLY.ONE", std::string("1"));
  second.Write("ONLY.TWO", std::string("2"));
  // Equal times take away the one difference a cache could see if it knew the directories only as
  // "." and a time.
  SetMTime(first.Path(), kYear2000);
  SetMTime(second.Path(), kYear2000);
  first.Enter();
  EXPECT_TRUE(dos::RegularFileExists("only.one"));
  second.Enter();
  // A listing kept from `first` would still show ONLY.ONE here and hide ONLY.TWO from the next
  // check.
  EXPECT_FALSE(dos::RegularFileExists("only.one"));
  EXPECT_TRUE(dos::RegularFileExists("only.two"));
  dos::File f;
  ASSERT_TRUE(f.Open("Only.Two", dos::OpenMode::ReadWrite));
  EXPECT_EQ(ReadWhole(f), "2");
}

}  // namespace
