// A board copied from DOS beside the Linux FidoNet software: drive letters
// in its configuration, message directories written in lower case by the
// Linux tosser, and the real peer (the Husky stored-message library's
// sdmtool) reading what Scan exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "boardkit/boardkit.h"
#include "tests/support/mailboard.h"
#include "tests/support/testsupport.h"

namespace {

using boardkit::Bytes;
using qvntest::RunProgram;
using qvntest::TempDir;

std::string PeerTool() {
  std::string tool = std::string(QVN_SOURCE_DIR) + "/../shared/peer/sdmtool";
  return std::filesystem::exists(tool) ? tool : std::string();
}

// A board of `locals` local messages of 2020 without text, one entry on echo\.
void MakeBoard(TempDir& board, int locals) {
  qvntest::MailBoardFiles files;
  files.headers =
      boardkit::LocalHeaders(locals, [](int i) { return 0x50A15000u + static_cast<uint32_t>(i); });
  files.entry = {1, "GEN", "General", "QvnMail", "Sample", "2:250/17", "echo\\"};
  files.message_directory = "echo";
  qvntest::WriteMailBoard(board, files);
}

// The names Scan, Reset and Purge write follow the directory: lower case
// where the Linux tosser wrote it, upper case where DOS software did; a
// number present in one case is never written in the other; a peer's own
// 1.msg is left to it by Reset, while Purge writes its marker over it.
TEST(LinuxPeer, NamesFollowTheDirectoryAndThePeersMarkerStays) {
  struct TestCase {
    const char* name;
    std::vector<std::string> present;  // files already in the directory
    int16_t mark;
    std::vector<std::string> after_scan;
  };
  const TestCase cases[] = {
      {"lower case", {"1.msg", "3.msg", "4.msg"}, 4, {"1.msg", "3.msg", "4.msg", "5.msg", "6.msg"}},
      {"upper case", {"2.MSG"}, 2, {"2.MSG", "3.MSG", "4.MSG"}},
      {"empty", {}, 1, {"2.msg", "3.msg"}},
      {"only the marker", {"1.MSG"}, 1, {"1.MSG", "2.msg", "3.msg"}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    MakeBoard(board, 2);
    for (const std::string& n : c.present) board.Write("echo/" + n, std::string("peer ") + n);
    board.Write("echo/HIGHMARK.DAT", boardkit::Int16Bytes(c.mark));
    auto r = RunProgram(board.Path(), "QvnMail", "scan");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> expected = c.after_scan;
    expected.push_back("HIGHMARK.DAT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(board.List("echo"), expected);
  }

  TempDir board;
  MakeBoard(board, 0);
  const std::string peer_marker = "-=|smapi internal|=-";
  boardkit::StoredMessage marker;
  marker.From = peer_marker;
  board.Write("echo/1.msg", boardkit::MakeStoredMessage(marker));
  board.Write("echo/7.msg", std::string("peer 7"));
  Bytes before = board.Read("echo/1.msg");
  EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "reset").exit_code, 0);
  EXPECT_EQ(board.Read("echo/1.msg"), before);
  EXPECT_EQ(board.Read("echo/HIGHMARK.DAT"), boardkit::Int16Bytes(7));
  EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "purge").exit_code, 0);
  EXPECT_EQ(board.List("echo"), (std::vector<std::string>{"1.msg", "HIGHMARK.DAT"}));
  EXPECT_EQ(board.Read("echo/1.msg").size(), 228u);
  EXPECT_EQ(std::string(board.ReadText("echo/1.msg").c_str()), "The Purging Operation");
}

// The real peer lists every message Scan exports, with its fields, after the
// peer has written its own area (lower-case names, 2 skipped, its marker).
TEST(LinuxPeer, ThePeerListsEveryExportedMessage) {
  const std::string tool = PeerTool();
  if (tool.empty()) GTEST_SKIP() << "the peer tool is not here";
  TempDir board;
  MakeBoard(board, 3);
  const std::string area = board / "echo";
  ASSERT_EQ(std::system(("'" + tool + "' write '" + area + "' 2 echo >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("'" + tool + "' hwm '" + area + "' 3 >/dev/null").c_str()), 0);
  Bytes peer_marker = board.Read("echo/1.msg");
  // The sysop moves the board's mark up to what is there, then exports.
  ASSERT_EQ(RunProgram(board.Path(), "QvnMail", "reset").exit_code, 0);
  EXPECT_EQ(board.Read("echo/1.msg"), peer_marker);
  auto scan = RunProgram(board.Path(), "QvnMail", "scan");
  ASSERT_EQ(scan.exit_code, 0) << scan.output;
  TempDir scratch;
  std::string listing = scratch / "list";
  ASSERT_EQ(std::system(("'" + tool + "' list '" + area + "' echo >'" + listing + "'").c_str()), 0);
  std::string text = scratch.ReadText("list");
  for (int i = 1; i <= 3; ++i) {
    std::string line = "|from=The Sysop|to=All|subj=Local " + std::to_string(i) + "|";
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_NE(text.find("orig=2:250/17"), std::string::npos) << text;
  EXPECT_NE(text.find("total 5"), std::string::npos) << text;  // its marker, 3.msg, ours
}

// A board whose configuration names drive C: works with a one-line
// DRIVES.CFG; without it every mode says how to map the drive, exit 3.
TEST(DriveBoard, ADosConfigurationWorksWithOneLineDrivesCfg) {
  TempDir board;
  ASSERT_EQ(
      RunProgram(board.Path(), "MakeSampleBoard", "create-drives '" + board.Path() + "'").exit_code,
      0);
  auto toss = RunProgram(board.Path(), "QvnMail", "toss");
  EXPECT_EQ(toss.exit_code, 0) << toss.output;
  EXPECT_EQ(toss.output, "General Chat 3.MSG->2\nTechnical Corner 2.MSG->1\n");
  EXPECT_EQ(board.Read("MSGS/GENERAL.BUL").size(), 2 * 340u);
  EXPECT_EQ(RunProgram(board.Path(), "QvnMail", "scan").exit_code, 0);
  ASSERT_EQ(RunProgram(board.Path(), "MakeSampleBoard", "post '" + board.Path() + "'").exit_code,
            0);
  auto scan = RunProgram(board.Path(), "QvnMail", "scan");
  EXPECT_EQ(scan.exit_code, 0) << scan.output;
  EXPECT_EQ(scan.output, "General Chat 3->4.MSG\nTechnical Corner \n");
  EXPECT_TRUE(board.Exists("FIDO/GENERAL/4.msg"));

  std::remove((board / "DRIVES.CFG").c_str());
  auto unmapped = RunProgram(board.Path(), "QvnMail", "toss");
  EXPECT_EQ(unmapped.exit_code, 3);
  EXPECT_NE(unmapped.output.find("C:\\MSGS\\: drive C: is not mapped to a directory here; map it "
                                 "with a line \"C=/host/directory\" in DRIVES.CFG"),
            std::string::npos)
      << unmapped.output;
}

}  // namespace
