// AreaConv and BoardConv run in-process on temporary boards, with the file
// layer's fault hooks: a disk that fills up part-way, renames that would
// cross file systems, read-only old files, and a second run on files that
// are already converted. In none of them may a record be lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "areaconv/areaconv.h"
#include "boardconv/boardconv.h"
#include "boardkit/boardkit.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"
#include "tests/convert/records.h"

namespace {

using qvntest::TempDir;
using qvntest::convert::Bytes;
using qvntest::convert::Join;
using Names = std::vector<std::string>;

// Shared base of the in-process tests: each test gets its own temporary board, and whatever the
// converters print lands in console_ instead of the terminal. A test writes CONFIG.BBS and the old
// files, sets the fault hooks, calls Run, then compares the files, the directory listings and
// ConsoleLines. Comparing whole listings also catches a work file left behind.
class ConversionTest : public ::testing::Test {
 protected:
  // The configured paths are relative, so the board is entered before a converter runs. Listings
  // cached during an earlier test belong to another board and have to be forgotten.
  void SetUp() override {
    board_.Enter();
    dos::ForgetDirectoryCache();
    dos::SetConsoleForTesting(&console_, false, false);
  }
  // The hooks are set through free functions and outlast the fixture. Several tests leave the
  // cross-device hook on, so without this reset it would carry into the next test of the process.
  // The console pointer must go too, because console_ is destroyed with the fixture.
  void TearDown() override {
    dos::SimulateDiskFullAfter(-1);
    dos::SimulateCrossDeviceRename(false);
    dos::SetConsoleForTesting(nullptr, false, false);
  }

  // Stores the paths just as given, in DOS spelling; an empty path stands for the current
  // directory, here the board itself.
  void WriteConfig(int16_t conferences, const std::string& area_list_path,
                   const std::string& board_path, const std::string& data_path) {
    boardkit::ConfigFields config;
    config.ConferenceCount = conferences;
    config.AreaListPath = area_list_path;
    config.BoardPath = board_path;
    config.DataPath = data_path;
    board_.Write("CONFIG.BBS", boardkit::MakeConfig(config));
  }

  // Runs a converter; the file layer forgets what it listed, as a new
  // process would.
  int Run(dos::Result<void> (*program)(const dos::Args&)) {
    // The test has just created files behind the file layer's back, so a cached listing could hide
    // them. Clearing the console as well means that ConsoleLines covers the latest run alone,
    // which the tests with two runs rely on.
    dos::ForgetDirectoryCache();
    console_.clear();
    // FinishProgram turns the program's Result into the exit code that the tests compare, and
    // anything it prints is captured as well.
    return dos::FinishProgram(program({}));
  }

  // The lines, with the board's Linux path written <board>: each report
  // names the file as configured and the Linux path it resolved to.
  Names ConsoleLines() const {
    Names lines;
    std::istringstream in(console_);
    // Canonical form resolves symbolic links in the temporary path, so that the text matches the
    // resolved path in the reports.
    const std::string home = std::filesystem::canonical(board_.Path()).string();
    for (std::string line; std::getline(in, line);) {
      // Replaces each occurrence in the line: /tmp/x/Boards/BoardDir becomes
      // <board>/Boards/BoardDir when the board is /tmp/x. The loop ends because the replacement
      // does not contain the absolute path it searches for.
      for (size_t at; (at = line.find(home)) != std::string::npos;)
        line.replace(at, home.size(), "<board>");
      lines.push_back(line);
    }
    return lines;
  }

  TempDir board_;
  std::string console_;
};

// BoardConv: board directories in "Boards" (configured as BOARDS\), the work
// file in "Work" (WORK\).
class BoardConvTest : public ConversionTest {
 protected:
  // The base SetUp has to be called by hand, since an override replaces it; without it the console
  // would not be captured.
  void SetUp() override {
    ConversionTest::SetUp();
    board_.MakeDir("Boards");
    board_.MakeDir("Work");
  }
  void WriteBoards(int16_t conferences) { WriteConfig(conferences, "", "BOARDS\\", "WORK\\"); }
};

// Whatever the point of failure, the old file must keep its bytes and neither the work file nor
// the half-made copy may remain. The three limits stop the run in the first write, inside the work
// file, and in the copy that follows it.
TEST_F(BoardConvTest, AFailedWriteLeavesTheOldFileUntouched) {
  const struct {
    const char* label;
    // Bytes that can be written in the whole run before the disk counts as full. 265 + 100 stops
    // 100 bytes into the second new record. In the last case 3 * 265 = 795 bytes complete the work
    // file, and the other 300 hold one copied record and 35 bytes of the next.
    int64_t disk_limit;
    // With renames refused, the finished work file has to be copied. The report of the last case
    // shows that the copy goes to BOARDDIR.!!! beside the target first, so the old file is still
    // whole when the copy fails.
    bool cross_device;
    const char* report;
  } cases[] = {
      {"disk full at once", 0, false,
       "BOARDS\\BOARDDIR (<board>/Boards/BoardDir): writing WORK\\OUTF.!!! failed (disk full); "
       "left unconverted"},
      {"disk full inside the second record", 265 + 100, false,
       "BOARDS\\BOARDDIR (<board>/Boards/BoardDir): writing WORK\\OUTF.!!! failed (disk full); "
       "left unconverted"},
      {"disk full while copying across file systems", 3 * 265 + 300, true,
       "BOARDS\\BOARDDIR (<board>/Boards/BoardDir): writing BOARDS\\BOARDDIR.!!! failed (disk "
       "full); left unconverted"},
  };
  const Bytes old_bytes = qvntest::convert::OldBoards(qvntest::convert::SampleBoards(3, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBoards(1);
    board_.Write("Boards/BoardDir", old_bytes);
    dos::SimulateCrossDeviceRename(c.cross_device);
    // The limit goes on just before the run and comes off right after it, so that it is spent on
    // the converter's writes.
    dos::SimulateDiskFullAfter(c.disk_limit);
    EXPECT_EQ(Run(qvn::boardconv::Run), dos::kExitIncomplete);
    dos::SimulateDiskFullAfter(-1);
    EXPECT_EQ(board_.Read("Boards/BoardDir"), old_bytes);
    EXPECT_EQ(board_.List("Boards"), Names{"BoardDir"});
    EXPECT_EQ(board_.List("Work"), Names{});
    EXPECT_EQ(ConsoleLines(), Names{c.report});
  }
}

// With enough room, the copying fallback must give the same result as a plain rename: both
// conferences converted, the old names kept in their own letter case, no work file in either
// directory and nothing said on the console.
TEST_F(BoardConvTest, ARenameAcrossFileSystemsCopiesTheBoardsIntoPlace) {
  WriteBoards(2);
  const auto boards1 = qvntest::convert::SampleBoards(3, 1);
  const auto boards2 = qvntest::convert::SampleBoards(2, 2);
  board_.Write("Boards/BoardDir", qvntest::convert::OldBoards(boards1));
  board_.Write("Boards/boarddir.2", qvntest::convert::OldBoards(boards2));
  dos::SimulateCrossDeviceRename(true);
  EXPECT_EQ(Run(qvn::boardconv::Run), 0);
  EXPECT_EQ(board_.Read("Boards/BoardDir"), qvntest::convert::NewBoards(boards1));
  EXPECT_EQ(board_.Read("Boards/boarddir.2"), qvntest::convert::NewBoards(boards2));
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces. A list of one name needs none.
  EXPECT_EQ(board_.List("Boards"), (Names{"BoardDir", "boarddir.2"}));
  EXPECT_EQ(board_.List("Work"), Names{});
  EXPECT_EQ(console_, "");
}

// One conference that cannot be converted must not stop the others: conference 2 is still
// converted, while the exit code tells that the run was incomplete. The read-only mark must
// survive too.
TEST_F(BoardConvTest, AReadOnlyBoardDirectoryStaysAsItIs) {
  WriteBoards(2);
  const Bytes old1 = qvntest::convert::OldBoards(qvntest::convert::SampleBoards(2, 1));
  const auto boards2 = qvntest::convert::SampleBoards(2, 2);
  board_.Write("Boards/BoardDir", old1);
  board_.Write("Boards/boarddir.2", qvntest::convert::OldBoards(boards2));
  ASSERT_TRUE(dos::SetReadOnly(board_ / "Boards/BoardDir", true));
  EXPECT_EQ(Run(qvn::boardconv::Run), dos::kExitIncomplete);
  EXPECT_EQ(board_.Read("Boards/BoardDir"), old1);
  EXPECT_TRUE(dos::IsReadOnly(board_ / "Boards/BoardDir"));
  EXPECT_EQ(board_.Read("Boards/boarddir.2"), qvntest::convert::NewBoards(boards2));
  EXPECT_EQ(board_.List("Work"), Names{});
  EXPECT_EQ(ConsoleLines(), Names{"BOARDS\\BOARDDIR (<board>/Boards/BoardDir): cannot be opened "
                                  "(access denied); left unconverted"});
}

TEST_F(BoardConvTest, ASecondRunLeavesConvertedBoardDirectoriesAlone) {
  // 19 converted boards are 5035 bytes, which would also fit 53 old records;
  // 53 old boards are 5035 bytes, which would also fit 19 new ones.
  for (int count : {2, 19, 53}) {
    SCOPED_TRACE(count);
    WriteBoards(1);
    const auto boards = qvntest::convert::SampleBoards(count, 1);
    board_.Write("Boards/BoardDir", qvntest::convert::OldBoards(boards));
    EXPECT_EQ(Run(qvn::boardconv::Run), 0);
    const Bytes converted = qvntest::convert::NewBoards(boards);
    EXPECT_EQ(board_.Read("Boards/BoardDir"), converted);
    // The second run counts as a success, since nothing is left to convert; it just reports why
    // the file was skipped.
    EXPECT_EQ(Run(qvn::boardconv::Run), 0);
    EXPECT_EQ(board_.Read("Boards/BoardDir"), converted);
    EXPECT_EQ(board_.List("Work"), Names{});
    EXPECT_EQ(ConsoleLines(), Names{"BOARDS\\BOARDDIR (<board>/Boards/BoardDir): already holds "
                                    "265-byte board records; left as it is"});
  }
}

// A cut-off record is still data: what is there is kept and the rest is filled with zeros. 95 - 40
// = 55 bytes are missing, the number in the report, and the exit code stays 0.
TEST_F(BoardConvTest, ATrailingPartialRecordIsConvertedWithZeros) {
  WriteBoards(1);
  const auto boards = qvntest::convert::SampleBoards(2, 1);
  // The third record ends after its second string's length byte and 3
  // characters: 40 of its 95 bytes.
  qvntest::convert::BoardFields last{"Last board", "abc", 0, 0, 0, 0, "", 0, 0};
  Bytes partial = qvntest::convert::OldBoard(last, 0);
  partial.resize(40);
  board_.Write("Boards/BoardDir", Join({qvntest::convert::OldBoards(boards), partial}));
  EXPECT_EQ(Run(qvn::boardconv::Run), 0);
  // The fields past the cut are zero or empty in last, so the ordinary new record built from it is
  // also what the zero-filled one must look like.
  EXPECT_EQ(board_.Read("Boards/BoardDir"),
            Join({qvntest::convert::NewBoards(boards), qvntest::convert::NewBoard(last)}));
  EXPECT_EQ(
      ConsoleLines(),
      Names{"BOARDS\\BOARDDIR (<board>/Boards/BoardDir): the last board record was 55 bytes short; "
            "converted with zeros in their place"});
}

// AreaConv: old directories and list files in "OldArea" (OLDAREA\), the
// converted ones in "Data" (DATA\).
class AreaConvTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    board_.MakeDir("OldArea");
    board_.MakeDir("Data");
  }
  void WriteAreas(int16_t conferences) { WriteConfig(conferences, "OLDAREA\\", "", "DATA\\"); }
  // Conference 1: three areas, list files for the first and the third.
  std::vector<qvntest::convert::AreaFields> WriteConference1() {
    // Area 2 gets no list file on purpose. That is a normal state, and the converter must not
    // report it.
    auto areas = qvntest::convert::SampleAreas(3, 1);
    board_.Write("OldArea/AreaDir", qvntest::convert::OldAreas(areas));
    board_.Write("OldArea/Area1", "FILE1.ZIP  First file\r\n");
    board_.Write("OldArea/AREA3", "FILE3.ZIP  Third file\r\n");
    return areas;
  }
};

TEST_F(AreaConvTest, AFailedWriteLeavesTheOldFilesUntouched) {
  const struct {
    const char* label;
    // 399 + 10 lets one new record through and stops 10 bytes into the second, so a partly filled
    // DATA\AREADIR.!!! exists when the write fails.
    int64_t disk_limit;
    bool earlier_file;  // DATA\AREADIR is there already
  } cases[] = {
      {"disk full at once", 0, false},
      {"disk full inside the second record, over an earlier AREADIR", 399 + 10, true},
  };
  const Bytes old_bytes = qvntest::convert::OldAreas(qvntest::convert::SampleAreas(3, 1));
  // Two records' length of a filler byte, so that a write into the earlier file would show in the
  // comparison.
  const Bytes earlier(2 * 399, 0x11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteAreas(1);
    board_.Write("OldArea/AreaDir", old_bytes);
    board_.Write("OldArea/Area1", "list 1");
    if (c.earlier_file) board_.Write("Data/AREADIR", earlier);
    dos::SimulateDiskFullAfter(c.disk_limit);
    EXPECT_EQ(Run(qvn::areaconv::Run), dos::kExitIncomplete);
    dos::SimulateDiskFullAfter(-1);
    EXPECT_EQ(board_.Read("OldArea/AreaDir"), old_bytes);
    EXPECT_EQ(board_.List("OldArea"), (Names{"Area1", "AreaDir"}));
    EXPECT_EQ(board_.List("Data"), c.earlier_file ? Names{"AREADIR"} : Names{});
    if (c.earlier_file) {
      EXPECT_EQ(board_.Read("Data/AREADIR"), earlier);
    }
    EXPECT_EQ(
        ConsoleLines(),
        Names{"OLDAREA\\AREADIR (<board>/OldArea/AreaDir): writing DATA\\AREADIR.!!! failed (disk "
              "full); left unconverted"});
  }
}

TEST_F(AreaConvTest, ListFilesMoveAcrossFileSystemsAsCopies) {
  const struct {
    const char* label;
    int64_t disk_limit;  // -1: room for everything
    Names old_area, data;
    Names report;
    int exit_code;
  } cases[] = {
      {"room for everything", -1, {}, {"AREA3", "Area1", "AreaDir"}, {}, 0},
      {"disk full while copying the first list file",
       3 * 399 + 3,
       {"AREA3", "Area1"},
       {"AreaDir"},
       {"OLDAREA\\AREA1 (<board>/OldArea/Area1): not moved (writing DATA\\AREALIST.!!! failed "
        "(disk full))",
        "OLDAREA\\AREA3 (<board>/OldArea/AREA3): not moved (writing DATA\\AREALIST.!!! failed "
        "(disk full))"},
       dos::kExitIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Files left by the case before would count as names already taken, and the list files would
    // then stay behind for another reason than the one tested.
    for (const auto& name : board_.List("Data")) std::remove((board_ / ("Data/" + name)).c_str());
    WriteAreas(1);
    const auto areas = WriteConference1();
    dos::SimulateCrossDeviceRename(true);
    dos::SimulateDiskFullAfter(c.disk_limit);
    EXPECT_EQ(Run(qvn::areaconv::Run), c.exit_code);
    dos::SimulateDiskFullAfter(-1);
    EXPECT_EQ(board_.Read("Data/AreaDir"), qvntest::convert::NewAreas(areas));
    EXPECT_EQ(board_.List("OldArea"), c.old_area);
    EXPECT_EQ(board_.List("Data"), c.data);
    // The list files are all moved or all left behind, so one prefix serves for both; the old
    // directory is empty just in the first case.
    const std::string where = c.old_area.empty() ? "Data/" : "OldArea/";
    EXPECT_EQ(board_.ReadText(where + "Area1"), "FILE1.ZIP  First file\r\n");
    EXPECT_EQ(board_.ReadText(where + "AREA3"), "FILE3.ZIP  Third file\r\n");
    EXPECT_EQ(ConsoleLines(), c.report);
  }
}

// The list files belong to their directory file. If that cannot be opened, they stay too, as
// moving them would part them from the unconverted records.
TEST_F(AreaConvTest, AReadOnlyDirectoryFileStaysWithItsListFiles) {
  WriteAreas(1);
  const auto areas = WriteConference1();
  ASSERT_TRUE(dos::SetReadOnly(board_ / "OldArea/AreaDir", true));
  EXPECT_EQ(Run(qvn::areaconv::Run), dos::kExitIncomplete);
  EXPECT_EQ(board_.Read("OldArea/AreaDir"), qvntest::convert::OldAreas(areas));
  EXPECT_EQ(board_.List("OldArea"), (Names{"AREA3", "Area1", "AreaDir"}));
  EXPECT_EQ(board_.List("Data"), Names{});
  EXPECT_EQ(ConsoleLines(), Names{"OLDAREA\\AREADIR (<board>/OldArea/AreaDir): cannot be opened "
                                  "(access denied); left unconverted"});
}

// The first run moves everything out of OLDAREA\, so the second finds no source. It must not take
// that for an empty conference and replace the converted file in DATA\.
TEST_F(AreaConvTest, ASecondRunLeavesConvertedDirectoriesAlone) {
  WriteAreas(1);
  const auto areas = WriteConference1();
  EXPECT_EQ(Run(qvn::areaconv::Run), 0);
  const Bytes converted = qvntest::convert::NewAreas(areas);
  EXPECT_EQ(board_.Read("Data/AreaDir"), converted);
  EXPECT_EQ(Run(qvn::areaconv::Run), 0);
  EXPECT_EQ(board_.Read("Data/AreaDir"), converted);
  EXPECT_EQ(board_.List("Data"), (Names{"AREA3", "Area1", "AreaDir"}));
  EXPECT_EQ(board_.List("OldArea"), Names{});
  // The Linux path ends in AREADIR as configured, not AreaDir: there is no longer a file whose
  // letter case could be taken over.
  EXPECT_EQ(
      ConsoleLines(),
      Names{"OLDAREA\\AREADIR (<board>/OldArea/AREADIR): not found; DATA\\AREADIR left as it is"});
}

// New-format records in the old place are recognised and neither converted again nor moved to
// DATA\. Their list file stays beside them, and the run counts as complete.
TEST_F(AreaConvTest, AConvertedFileInAreaListPathIsLeftAlone) {
  WriteAreas(1);
  const Bytes converted = qvntest::convert::NewAreas(qvntest::convert::SampleAreas(2, 1));
  board_.Write("OldArea/AreaDir", converted);
  board_.Write("OldArea/Area1", "list 1");
  EXPECT_EQ(Run(qvn::areaconv::Run), 0);
  EXPECT_EQ(board_.Read("OldArea/AreaDir"), converted);
  EXPECT_EQ(board_.List("OldArea"), (Names{"Area1", "AreaDir"}));
  EXPECT_EQ(board_.List("Data"), Names{});
  EXPECT_EQ(ConsoleLines(), Names{"OLDAREA\\AREADIR (<board>/OldArea/AreaDir): already holds "
                                  "399-byte file-area records; left as it is"});
}

// The two paths are compared as directories, not as texts: they may differ in letter case, take a
// detour through .. or both be empty. The refusal ends the run as incomplete.
TEST_F(AreaConvTest, TheSameDirectoryTwiceIsRefusedBeforeAnythingIsTouched) {
  const struct {
    const char* area_list_path;
    const char* data_path;
    const char* report;
  } cases[] = {
      {"OLDAREA\\", "oldarea\\",
       "CONFIG.BBS: AreaListPath \"OLDAREA\\\" and DataPath \"oldarea\\\" name the same "
       "directory; nothing converted"},
      {"OLDAREA\\", "OldArea\\..\\OLDAREA\\",
       "CONFIG.BBS: AreaListPath \"OLDAREA\\\" and DataPath \"OldArea\\..\\OLDAREA\\\" name "
       "the same directory; nothing converted"},
      {"", "",
       "CONFIG.BBS: AreaListPath the current directory and DataPath the current directory name "
       "the same directory; nothing converted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    WriteConfig(1, c.area_list_path, "", c.data_path);
    const auto areas = WriteConference1();
    // With both paths empty the board's own directory is meant, so an old AREADIR lies there too
    // and must come through unchanged.
    board_.Write("AREADIR", qvntest::convert::OldAreas(areas));
    const Names before = board_.List("OldArea"), top = board_.List();
    EXPECT_EQ(Run(qvn::areaconv::Run), dos::kExitIncomplete);
    EXPECT_EQ(board_.List("OldArea"), before);
    EXPECT_EQ(board_.List(), top);
    EXPECT_EQ(board_.Read("OldArea/AreaDir"), qvntest::convert::OldAreas(areas));
    EXPECT_EQ(board_.Read("AREADIR"), qvntest::convert::OldAreas(areas));
    EXPECT_EQ(ConsoleLines(), Names{c.report});
  }
}

// area3 and AREA3 are two names on Linux but one to DOS, so the sysop's file blocks the move.
// Neither file is overwritten, and Area1 and the directory still go to DATA\. Unlike a failed
// copy, this leaves the exit code at 0.
TEST_F(AreaConvTest, AListFileWhoseNameIsTakenStaysWhereItIs) {
  WriteAreas(1);
  const auto areas = WriteConference1();
  board_.Write("Data/area3", "the sysop's own AREA3");
  EXPECT_EQ(Run(qvn::areaconv::Run), 0);
  EXPECT_EQ(board_.Read("Data/AreaDir"), qvntest::convert::NewAreas(areas));
  EXPECT_EQ(board_.ReadText("Data/area3"), "the sysop's own AREA3");
  EXPECT_EQ(board_.ReadText("OldArea/AREA3"), "FILE3.ZIP  Third file\r\n");
  EXPECT_EQ(board_.List("OldArea"), Names{"AREA3"});
  EXPECT_EQ(ConsoleLines(),
            Names{"OLDAREA\\AREA3 (<board>/OldArea/AREA3): not moved, DATA\\AREA3 already exists"});
}

TEST_F(AreaConvTest, ATrailingPartialRecordIsConvertedWithZeros) {
  WriteAreas(1);
  const auto areas = qvntest::convert::SampleAreas(1, 1);
  // The second record ends inside its first string: 30 of its 239 bytes.
  qvntest::convert::AreaFields last{"C:\\SHORT\\", "", "", "", 0, 0, 0, 0};
  Bytes partial = qvntest::convert::OldArea(last, 0);
  // 239 - 30 = 209 bytes are missing, as the report says. The nine characters of the path and
  // their length byte lie well within the 30 bytes kept.
  partial.resize(30);
  board_.Write("OldArea/AreaDir", Join({qvntest::convert::OldAreas(areas), partial}));
  // Area2 belongs to the cut-off record. Its move shows that the partial record counts as an area
  // when list files are matched to areas.
  board_.Write("OldArea/Area2", "list 2");
  EXPECT_EQ(Run(qvn::areaconv::Run), 0);
  EXPECT_EQ(board_.Read("Data/AreaDir"),
            Join({qvntest::convert::NewAreas(areas), qvntest::convert::NewArea(last)}));
  EXPECT_EQ(board_.List("Data"), (Names{"Area2", "AreaDir"}));
  EXPECT_EQ(
      ConsoleLines(),
      Names{"OLDAREA\\AREADIR (<board>/OldArea/AreaDir): the last file-area record was 209 bytes "
            "short; converted with zeros in their place"});
}

}  // namespace
