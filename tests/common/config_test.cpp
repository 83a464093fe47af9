// LoadSystemConfig: the 5440-byte CONFIG.BBS, the presets a short file keeps,
#include "platform/program.h"
// and the two stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/config.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/program.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

using qvntest::Bytes;
using qvntest::TempDir;

// A record whose every byte tells its offset, so any byte that does not come
// from the file shows.
Bytes PatternConfig(size_t size, uint8_t version) {
  // Seven is odd, so any 256 bytes in a row are all different: offsets 1, 2 and 3 give 10, 17 and
  // 24. A block loaded to the wrong place therefore shows up, unless it is off by a multiple of
  // 256.
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  b[0] = version;
  return b;
}

// The record a load starts from: zeros and the presets of the loader.
Bytes PresetRecord() {
  Bytes b(kSystemConfigSize, 0);
  std::span<uint8_t> s(b);
  // The texts stand 36 bytes apart, a length byte and 35 characters each: 4632 + 36 = 4668, and
  // the last one, at 4812, ends right before the first flag at 4848.
  PutPString(s, 4632, 35, "[System/1] Password:");
  PutPString(s, 4668, 35, "[System/2] Password:");
  PutPString(s, 4704, 35, "[System/3] Password:");
  PutPString(s, 4740, 35, "Enter your Handle or User Number:");
  PutPString(s, 4776, 35, "Disconnecting: TTY1");
  PutPString(s, 4812, 35, "Invalid Choice!");
  for (size_t at : {4848, 4849, 4878, 4879, 4890, 4891}) b[at] = 1;
  // Two-byte words from 4850 on. They step over 4878 and 4879, which are single-byte flags set
  // above.
  const std::pair<size_t, uint16_t> words[] = {
      {4850, 50}, {4852, 5}, {4854, 10},  {4856, 25}, {4858, 25}, {4860, 5}, {4862, 1},
      {4864, 9},  {4866, 3}, {4868, 13},  {4870, 12}, {4872, 14}, {4874, 4}, {4876, 5},
      {4880, 20}, {4882, 5}, {4884, 100}, {4886, 4},  {4888, 10},
  };
  for (auto [at, value] : words) Put16(s, at, value);
  return b;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader is given no path and looks in the current directory, so the test has to stand in
    // its own one before any load.
    dir_.Enter();
    dos::SetConsoleForTesting(&console_, false, false);
  }
  // The console holds a pointer to console_, which dies with the fixture, so it is detached here.
  void TearDown() override { dos::SetConsoleForTesting(nullptr, false, false); }
  Bytes Loaded() const { return Bytes(config_.Bytes.begin(), config_.Bytes.end()); }
  TempDir dir_;
  std::string console_;
  SystemConfig config_;
};

TEST_F(ConfigTest, AWholeRecordIsLoadedAsStored) {
  Bytes file = PatternConfig(kSystemConfigSize, 1);
  // The named fields are written over the pattern so that their values are known. An empty path, a
  // negative count and a 7 in a flag must all come back as stored, neither defaulted nor reduced
  // to 0 or 1.
  config_fields::kBoardPath.Put(file, "MSGS\\");
  config_fields::kMessageTextPath.Put(file, "TEXT\\");
  config_fields::kAreaListPath.Put(file, "");
  config_fields::kDataPath.Put(file, "DATA\\");
  config_fields::kConferenceCount.Put(file, -3);
  config_fields::kComPort.Put(file, 2);
  config_fields::kKeepFossil.Put(file, 7);
  config_fields::kPrintLog.Put(file, 0);
  // The name is written in lower case on purpose: the loader finds it whatever the case.
  dir_.Write("config.bbs", file);
  EXPECT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
  EXPECT_EQ(Loaded(), file);
  const SystemConfig& c = config_;
  EXPECT_EQ(c.VersionCode(), 1);
  EXPECT_EQ(c.BoardPath(), "MSGS\\");
  EXPECT_EQ(c.MessageTextPath(), "TEXT\\");
  EXPECT_EQ(c.AreaListPath(), "");
  EXPECT_EQ(c.DataPath(), "DATA\\");
  EXPECT_EQ(c.ConferenceCount(), -3);
  EXPECT_EQ(c.ComPort(), 2);
  EXPECT_EQ(c.KeepFossil(), 7);
  EXPECT_EQ(c.PrintLog(), 0);
  EXPECT_TRUE(console_.empty());
}

TEST_F(ConfigTest, AShortFileKeepsThePresetsBehindItsEnd) {
  // Each size ends at an edge: 4704 right before the third preset text, 1 after the version code,
  // 4850 after two flag bytes and before the first word. The same config_ serves all three, so the
  // load of one byte also shows that nothing of the 4704 before it stays.
  for (size_t size : {size_t{4704}, size_t{1}, size_t{4850}}) {
    SCOPED_TRACE(size);
    Bytes file = PatternConfig(size, 1);
    dir_.Write("CONFIG.BBS", file);
    EXPECT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
    Bytes expected = PresetRecord();
    // The expected record is built as the load must behave: presets first, then the bytes of the
    // file over them.
    std::copy(file.begin(), file.end(), expected.begin());
    EXPECT_EQ(Loaded(), expected);
    if (size == 4704) {
      EXPECT_EQ(GetPString(config_.Bytes, 4704, 35), "[System/3] Password:");
      EXPECT_EQ(config_.KeepFossil(), 0);
      EXPECT_EQ(config_.DataPath(), "");
    }
  }
}

TEST_F(ConfigTest, ALongerFileGivesItsFirstRecord) {
  // The 100 bytes over are no error; the load still ends with code 0.
  Bytes file = PatternConfig(kSystemConfigSize + 100, 1);
  dir_.Write("CONFIG.BBS", file);
  EXPECT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
  EXPECT_EQ(Loaded(), Bytes(file.begin(), file.begin() + kSystemConfigSize));
}

TEST_F(ConfigTest, LoadingAgainRepeatsTheWholeLoad) {
  dir_.Write("CONFIG.BBS", PatternConfig(kSystemConfigSize, 1));
  ASSERT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
  Bytes first = Loaded();
  ASSERT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
  EXPECT_EQ(Loaded(), first);
  // A shorter file now: the tail is preset again, not left from before.
  Bytes short_file = PatternConfig(100, 1);
  dir_.Write("CONFIG.BBS", short_file);
  ASSERT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23)), 0);
  // The file ends at 100, far ahead of the first preset at 4632, so every preset has to be back.
  Bytes expected = PresetRecord();
  std::copy(short_file.begin(), short_file.end(), expected.begin());
  EXPECT_EQ(Loaded(), expected);
}

// The release goes in as an argument, and release_shown is how the last console line must print
// it, with its 0xE1 byte unchanged.
struct VersionCase {
  uint8_t version;
  std::string_view release;
  std::string release_shown;
};

TEST_F(ConfigTest, AnotherVersionCodeStopsWithTheThreeLinesAndCode4) {
  // Version code 1 is the one that passes, so the cases take its two neighbours and the largest
  // byte. The last case passes another release, which shows that the message follows the argument.
  const VersionCase cases[] = {
      {0, kReleaseText23, "23\xE1"},
      {2, kReleaseText23, "23\xE1"},
      {255, kReleaseText24, "24\xE1"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(int{c.version});
    // The captured text grows from load to load; without this the second case would compare
    // against two messages.
    console_.clear();
    dir_.Write("CONFIG.BBS", PatternConfig(kSystemConfigSize, c.version));
    EXPECT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, c.release)), 4);
    EXPECT_EQ(console_,
              "According to the version code in CONFIG.BBS, your system was set up using\n"
              "Quorvane/2 1.0x or 2.0x.  Please run the appropriate conversion programs to\n"
              "convert to this version, " +
                  c.release_shown + ".\n");
  }
}

TEST_F(ConfigTest, AMissingOrReadOnlyFileStopsWithCode5AndTouchesNothing) {
  // A bystander file: the directory list below must show it alone, so a failed load has not
  // created a CONFIG.BBS.
  dir_.Write("FIDOCONFS.DAT", std::string(378, '\0'));
  // The reason names the directory with links resolved, so the expected path is resolved too; a
  // temporary directory may be reached through a link.
  const std::string home = std::filesystem::canonical(dir_.Path()).string();
  auto missing = LoadSystemConfig(config_, kReleaseText23);
  EXPECT_EQ(dos::ExitCodeOf(missing), 5);
  EXPECT_EQ(console_, "CONFIG.BBS not found!  Please configure Quorvane/2!\n");
  // The reason for stderr says where the program looked, and what to do.
  EXPECT_EQ(missing.error().reason, "CONFIG.BBS is not in " + home +
                                        ": run it from the board's home, where CONFIG.BBS lies");
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"FIDOCONFS.DAT"}));
  // The presets are in place although no file was opened, so a caller that goes on finds a defined
  // record.
  EXPECT_EQ(Loaded(), PresetRecord());
  // The failed open must not leave its error pending, or the next I/O check would report it.
  EXPECT_EQ(dos::TakeIoResult(), 0);

  console_.clear();
  Bytes file = PatternConfig(kSystemConfigSize, 1);
  dir_.Write("config.bbs", file);
  // This gives mode 0444, which the reason quotes. It quotes the owner as well, so the expected
  // text holds where the files belong to uid 0.
  ASSERT_TRUE(dos::SetReadOnly("CONFIG.BBS", true));
  auto read_only = LoadSystemConfig(config_, kReleaseText23);
  EXPECT_EQ(dos::ExitCodeOf(read_only), 5);
  // The board's line, then the real reason: the file is there. The command
  // is one to paste.
  const std::string why = "CONFIG.BBS (" + home +
                          "/config.bbs) is read-only (owner uid 0, mode 0444); it is opened for "
                          "reading and writing: chmod u+w '" +
                          home + "/config.bbs'";
  // A missing file puts one line on the console, this case two; the error itself carries just the
  // second.
  EXPECT_EQ(console_, "CONFIG.BBS not found!  Please configure Quorvane/2!\n" + why + "\n");
  EXPECT_EQ(read_only.error().reason, why);
  EXPECT_EQ(dir_.Read("config.bbs"), file);

  // A program that only reads opens it for reading.
  EXPECT_EQ(dos::ExitCodeOf(LoadSystemConfig(config_, kReleaseText23, ConfigAccess::ReadOnly)), 0);
  EXPECT_EQ(Loaded(), file);

  // At mode 0000 the command gives back both bits, so that it helps.
  ::chmod("config.bbs", 0);
  auto unreadable = LoadSystemConfig(config_, kReleaseText23);
  // The search starts at the file name and ends with the command, so the wording before it is left
  // open.
  EXPECT_NE(
      unreadable.error().reason.find("config.bbs) can be neither read nor written (owner uid 0, "
                                     "mode 0000); it is opened for reading and writing: "
                                     "chmod u+rw '" +
                                     home + "/config.bbs'"),
      std::string::npos)
      << unreadable.error().reason;
}

// Another version code is said on stderr as well, with the code.
TEST_F(ConfigTest, AnotherVersionCodeGivesAReasonForStderr) {
  // The file has its full size, so the version code alone stops the load.
  dir_.Write("CONFIG.BBS", PatternConfig(kSystemConfigSize, 2));
  auto loaded = LoadSystemConfig(config_, kReleaseText23);
  EXPECT_EQ(loaded.error().reason,
            "CONFIG.BBS carries version code 2, not 1: it was set up by another release of the "
            "board");
}

}  // namespace
}  // namespace qvn
