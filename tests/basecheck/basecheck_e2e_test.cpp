// BaseCheck run as a program on small boards, each with one planted fault:
// the check names it with its place and exits 1; the repair keeps a backup,
// mends it and checks again with exit 0; every message that read before
// reads the same after. A clean board is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "boardkit/boardkit.h"
#include "msgbase/textstore.h"
#include "platform/boardlock.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using boardkit::Bytes;
using qvntest::RunProgram;
using qvntest::TempDir;

constexpr int kBlocks = 10001;
const std::string kEnv = "QVN_LOCK_WAIT=0";

// The board: CONFIG.BBS names "MsgText\" and "Boards\"; the folders on disk
// are spelt in other cases, as a board copied from DOS often has them.
struct Board {
  std::vector<int16_t> map = std::vector<int16_t>(kBlocks, qvn::kFreeBlock);
  std::vector<Bytes> blocks;
  std::map<std::string, std::vector<boardkit::Header>> headers;  // by header file
  std::map<std::string, Bytes> extra;                            // appended to a header file

  // A clean base: GENERAL holds a one-block body (block 0), a two-block body
  // (1 -> 2) and a message without text; CHAT one body (block 3); Text has a
  // fifth block of "*" that is free.
  static Board Clean() {
    Board b;
    b.blocks = {Body("Hello\rWorld\r"), Bytes(512, 'x'), Body("tail of two\r"), Body("Chat line\r"),
                Bytes(512, '*')};
    // Block 1 is 512 bytes of text with line ends and no end marker.
    for (size_t i = 60; i < 512; i += 61) b.blocks[1][i] = 0x0D;
    b.map[0] = -1;
    b.map[1] = 2;
    b.map[2] = -1;
    b.map[3] = -1;
    b.headers["GENERAL.BUL"] = {{"Ann", "All", "One", 0, 0, 1, 0},
                                {"Bob", "All", "Two", 0, 1, 2, 0},
                                {"Cy", "All", "Three", 0, -1, 3, 0}};
    b.headers["CHAT.BUL"] = {{"Dee", "All", "Chat", 0, 3, 1, 0}};
    return b;
  }

  static Bytes Body(const std::string& lines) {
    Bytes block(512, 0);
    std::copy(lines.begin(), lines.end(), block.begin());
    return block;
  }

  void Write(const TempDir& dir) const {
    boardkit::ConfigFields config;
    config.MessageTextPath = "MsgText\\";
    config.BoardPath = "Boards\\";
    dir.Write("CONFIG.BBS", boardkit::MakeConfig(config));
    Bytes text, map_bytes;
    for (const Bytes& block : blocks) text.insert(text.end(), block.begin(), block.end());
    for (int16_t e : this->map) {
      map_bytes.push_back(static_cast<uint8_t>(e & 0xFF));
      map_bytes.push_back(static_cast<uint8_t>((e >> 8) & 0xFF));
    }
    dir.Write("msgtext/TEXT", text);
    dir.Write("msgtext/blockmap", map_bytes);
    Bytes boarddir;
    for (const auto& [name, list] : headers) {
      std::string stem = name.substr(0, name.find('.'));
      Bytes record = boardkit::MakeBoardRecord(stem);
      boarddir.insert(boarddir.end(), record.begin(), record.end());
      Bytes file;
      for (const boardkit::Header& h : list) {
        Bytes r = boardkit::MakeHeader(h);
        file.insert(file.end(), r.begin(), r.end());
      }
      if (auto it = extra.find(name); it != extra.end())
        file.insert(file.end(), it->second.begin(), it->second.end());
      dir.Write("boards/" + name, file);
    }
    dir.Write("boards/BOARDDIR", boarddir);
  }
};

// Every file of the board (not the lock, the log or the backups), by name.
std::map<std::string, Bytes> BoardFiles(const TempDir& dir) {
  std::map<std::string, Bytes> files;
  for (const char* folder : {"msgtext", "boards"})
    for (const std::string& name : dir.List(folder))
      files[name] = dir.Read(std::string(folder) + "/" + name);
  files["CONFIG.BBS"] = dir.Read("CONFIG.BBS");
  return files;
}

// The lines of every message as the board's reader gives them, read in a
// copy (the reader mends a free last block as it goes); messages that read
// empty are left out.
std::map<std::string, std::vector<std::string>> ReadableMessages(const TempDir& dir) {
  TempDir copy;
  fs::copy(dir.Path(), copy.Path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::map<std::string, std::vector<std::string>> out;
  std::string console;
  dos::SetConsoleForTesting(&console, false, false);
  dos::ForgetDirectoryCache();
  qvn::TextStore store;
  if (!store.Open(copy.Path() + "/MsgText/")) return out;
  for (const std::string& name : copy.List("boards")) {
    if (name == "BOARDDIR") continue;
    Bytes file = copy.Read("boards/" + name);
    for (size_t k = 0; (k + 1) * 340 <= file.size(); ++k) {
      int16_t start = static_cast<int16_t>(file[k * 340 + 293] | (file[k * 340 + 294] << 8));
      qvn::MessageText text;
      store.ReadMessageText(start, text);
      if (text.LineCount == 0) continue;
      std::vector<std::string> lines(text.Lines.begin() + 1,
                                     text.Lines.begin() + 1 + text.LineCount);
      out[name + " " + std::to_string(k + 1)] = lines;
    }
  }
  store.Close();
  dos::SetConsoleForTesting(nullptr, false, false);
  return out;
}

struct FaultCase {
  const char* name;
  std::function<void(Board&)> plant;
  std::vector<const char*> expected;  // in the check's output
  // A message whose text the repair has to change: the later of two that
  // both read one block loses it.
  const char* changes = "";
};

const FaultCase kFaults[] = {
    {"leak", [](Board& b) { b.map[4] = -1; }, {"BlockMap: block 4 leaked"}},
    {"cross_link",
     [](Board& b) { b.map[3] = 2; },
     {"GENERAL.BUL header 2 (message 2): block 2 is also in the chain of CHAT.BUL header 1 "
      "(message 1) after "
      "the end of its body; it stays with this message"}},
    {"cross_link_both_read_it",
     [](Board& b) {
       b.blocks[3] = Bytes(512, 'c');
       b.map[3] = 2;
     },
     {"GENERAL.BUL header 2 (message 2): block 2 is also in the chain of CHAT.BUL header 1 "
      "(message 1)"},
     "GENERAL.BUL 2"},
    {"loop",
     [](Board& b) { b.map[2] = 1; },
     {"GENERAL.BUL header 2 (message 2): chain loops at block 2 (back to block 1)"}},
    {"broken_after_end",
     [](Board& b) { b.map[2] = 12000; },
     {"GENERAL.BUL header 2 (message 2): entry of block 2 names block 12000, out of range"}},
    {"broken_before_end",
     [](Board& b) { b.map[1] = 4000; },
     {"GENERAL.BUL header 2 (message 2): entry of block 1 names block 4000, beyond the end of Text",
      "BlockMap: block 2 leaked"}},
    {"through_free_block",
     [](Board& b) { b.map[2] = -2; },
     {"GENERAL.BUL header 2 (message 2): chain runs through free block 2"}},
    {"partial_header_record",
     [](Board& b) { b.extra["GENERAL.BUL"] = Bytes(100, 0x41); },
     {"GENERAL.BUL: 1120 bytes, a partial record of 100 bytes after header 3"}},
    {"start_out_of_range",
     [](Board& b) { b.headers["CHAT.BUL"][0].TextStart = 20000; },
     {"CHAT.BUL header 1 (message 1): text start 20000 out of range", "BlockMap: block 3 leaked"}},
    {"map_shorter_than_text",
     [](Board& b) { b.map.resize(4); },
     {"BlockMap: 4 entries, the format has 10001"}},
    {"no_end_marker",
     [](Board& b) { b.blocks[3] = Bytes(512, 'y'); },
     {"CHAT.BUL header 1 (message 1): chain ends at block 3 without the body's end marker"}},
};

class PlantedFault : public testing::TestWithParam<FaultCase> {};

TEST_P(PlantedFault, CheckNamesItRepairMendsItAndKeepsTheBackup) {
  const FaultCase& c = GetParam();
  TempDir dir;
  Board board = Board::Clean();
  c.plant(board);
  board.Write(dir);
  auto before = BoardFiles(dir);
  auto readable = ReadableMessages(dir);

  auto check = RunProgram(dir.Path(), "BaseCheck", "", kEnv);
  EXPECT_EQ(check.exit_code, 1) << check.output;
  for (const char* line : c.expected)
    EXPECT_NE(check.output.find(line), std::string::npos) << line << "\n" << check.output;
  EXPECT_EQ(BoardFiles(dir), before) << "the check wrote";
  EXPECT_FALSE(dir.Exists("BASECHECK.BAK"));

  auto repair = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(repair.exit_code, 0) << repair.output;
  EXPECT_NE(repair.output.find("Mended: "), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("0 findings"), std::string::npos) << repair.output;

  // One dated folder holding the files as they were before the repair.
  std::vector<std::string> folders = dir.List("BASECHECK.BAK");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(
      repair.output.find("Backup of the files to be changed: BASECHECK.BAK/" + folders[0] + "/"),
      std::string::npos)
      << repair.output;
  std::vector<std::string> saved = dir.List("BASECHECK.BAK/" + folders[0]);
  ASSERT_FALSE(saved.empty());
  auto after = BoardFiles(dir);
  // Each under the name it has on the disk, and the list that makes the
  // folder a backup of this board.
  auto list = std::find(saved.begin(), saved.end(), "BACKUP.LST");
  ASSERT_NE(list, saved.end());
  saved.erase(list);
  for (const std::string& key : saved) {
    const std::string& name = key;
    ASSERT_TRUE(before.count(key)) << name;
    EXPECT_EQ(dir.Read("BASECHECK.BAK/" + folders[0] + "/" + name), before[key]) << name;
    EXPECT_NE(after[key], before[key]) << name << " saved but not changed";
  }
  // Every change is in the run log too.
  std::string log = dir.ReadText("QVNMAIL.LOG");
  EXPECT_NE(log.find("BaseCheck: mended: "), std::string::npos) << log;

  auto again = RunProgram(dir.Path(), "BaseCheck", "", kEnv);
  EXPECT_EQ(again.exit_code, 0) << again.output;

  auto now_readable = ReadableMessages(dir);
  for (const auto& [message, lines] : readable) {
    if (message == c.changes) continue;
    ASSERT_TRUE(now_readable.count(message)) << message << " no longer reads";
    EXPECT_EQ(now_readable[message], lines) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& param) {
                           return param.param.name;
                         });

TEST(BaseCheck, CleanBoardIsNeverWritten) {
  TempDir dir;
  Board::Clean().Write(dir);
  auto before = BoardFiles(dir);
  auto check = RunProgram(dir.Path(), "BaseCheck", "", kEnv);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_NE(check.output.find(
                "Summary: 2 boards, 4 headers (1 without text), 4 blocks in use, 9997 free, "
                "0 leaked, 0 findings"),
            std::string::npos)
      << check.output;
  auto repair = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(repair.exit_code, 0) << repair.output;
  EXPECT_EQ(BoardFiles(dir), before);
  EXPECT_FALSE(dir.Exists("BASECHECK.BAK"));
  // Both runs are in the log, with what they found.
  std::string log = dir.ReadText("QVNMAIL.LOG");
  EXPECT_NE(log.find("BaseCheck: start: check\n"), std::string::npos) << log;
  EXPECT_NE(log.find("BaseCheck: check: Summary: 2 boards, 4 headers"), std::string::npos) << log;
  EXPECT_NE(log.find("BaseCheck: start: repair\n"), std::string::npos) << log;
  EXPECT_NE(log.find("BaseCheck: end: exit code 0\n"), std::string::npos) << log;
}

TEST(BaseCheck, WhatCannotBeMendedIsNamedAndEndsWithOne) {
  TempDir dir;
  Board board = Board::Clean();
  board.headers["GENERAL.BUL"][2].Number = 2;  // does not rise
  board.map[4] = -1;                           // and a leak, which is mended
  board.Write(dir);
  auto repair = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(repair.exit_code, 1) << repair.output;
  EXPECT_NE(repair.output.find(
                "not mended: GENERAL.BUL header 3 (message 2): message number does not rise"),
            std::string::npos)
      << repair.output;
  EXPECT_NE(repair.output.find("Mended: BlockMap: block 4 freed"), std::string::npos)
      << repair.output;
}

TEST(BaseCheck, HighWaterMarksAgainstTheMessageFiles) {
  TempDir dir;
  Board board = Board::Clean();
  board.Write(dir);
  dir.Write("FIDOCONFS.DAT",
            boardkit::MakeConfTable({{1, "GENERAL", "General", "", "", "1:2/3", "Fido\\Gen\\"},
                                     {1, "CHAT", "Chat", "", "", "1:2/3", "Fido\\Chat\\"}}));
  dir.Write("fido/gen/1.MSG", "x");
  dir.Write("fido/gen/HIGHMARK.DAT", boardkit::Int16Bytes(9));
  dir.Write("fido/gen/5.MSG", "x");
  dir.Write("fido/gen/09.MSG", "x");  // no message file (a leading zero), as Toss lists them
  dir.Write("fido/chat/HIGHMARK.DAT", boardkit::Int16Bytes(2));
  for (int n : {2, 3, 5, 6}) dir.Write("fido/chat/" + std::to_string(n) + ".msg", "x");
  auto check = RunProgram(dir.Path(), "BaseCheck", "", kEnv);
  EXPECT_EQ(check.exit_code, 1) << check.output;
  EXPECT_NE(check.output.find(
                "FIDOCONFS.DAT entry 1 (GENERAL, Fido\\Gen\\): high-water mark 9 is above the "
                "highest message 5.MSG"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("FIDOCONFS.DAT entry 2 (CHAT, Fido\\Chat\\): 4.MSG is missing"),
            std::string::npos)
      << check.output;
}

struct CommandCase {
  const char* args;
  int exit_code;
  const char* output;
};

TEST(BaseCheck, CommandLineAndMissingFiles) {
  TempDir empty;  // no CONFIG.BBS at all
  // --help answers before any file is looked at: not even the lock is made.
  EXPECT_EQ(RunProgram(empty.Path(), "BaseCheck", "--help --repair", kEnv).exit_code, 0);
  EXPECT_FALSE(empty.Exists("QVNMAIL.LCK"));
  const CommandCase cases[] = {
      {"--help", 0, "Exit codes:"},   {"--version", 0, "BaseCheck 1."},
      {"--fix", 2, "unknown option"}, {"now", 2, "Usage: BaseCheck"},
      {"", 5, "CONFIG.BBS"},
  };
  for (const CommandCase& c : cases) {
    auto run = RunProgram(empty.Path(), "BaseCheck", c.args, kEnv);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << c.args << "\n" << run.output;
  }

  TempDir dir;
  Board::Clean().Write(dir);
  fs::remove(dir / "msgtext/blockmap");
  auto run = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("BlockMap"), std::string::npos) << run.output;
}

TEST(BaseCheck, WaitsForTheBoardLockAndEndsWith75) {
  TempDir dir;
  Board board = Board::Clean();
  board.map[4] = -1;
  board.Write(dir);
  auto before = BoardFiles(dir);
  dir.Enter();
  auto lock = dos::TakeBoardLock("test");
  ASSERT_TRUE(lock.ok());
  auto run = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(run.exit_code, 75) << run.output;
  EXPECT_EQ(BoardFiles(dir), before);
}

TEST(BaseCheck, ReadOnlyFileToChangeStopsTheRepairBeforeAnyWrite) {
  TempDir dir;
  Board board = Board::Clean();
  board.map[4] = -1;
  board.headers["CHAT.BUL"][0].TextStart = 20000;
  board.Write(dir);
  fs::permissions(dir / "msgtext/blockmap",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  auto before = BoardFiles(dir);
  auto run = RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("read-only"), std::string::npos) << run.output;
  EXPECT_EQ(BoardFiles(dir), before);
  EXPECT_FALSE(dir.Exists("BASECHECK.BAK"));
}

// --restore puts a repair's backup back, whole, and first keeps the files it
// replaces; a backup of another board, or one that is not there, changes
// nothing.
TEST(BaseCheck, RestorePutsTheBackupBackUnderTheLock) {
  TempDir dir;
  Board board = Board::Clean();
  board.map[4] = -1;
  board.headers["CHAT.BUL"][0].TextStart = 20000;
  board.Write(dir);
  auto before = BoardFiles(dir);

  auto none = RunProgram(dir.Path(), "BaseCheck", "--restore", kEnv);
  EXPECT_EQ(none.exit_code, 3) << none.output;
  EXPECT_NE(none.output.find("no backup to restore"), std::string::npos) << none.output;

  ASSERT_EQ(RunProgram(dir.Path(), "BaseCheck", "--repair", kEnv).exit_code, 0);
  auto repaired = BoardFiles(dir);
  ASSERT_NE(repaired, before);
  std::string stamp = dir.List("BASECHECK.BAK").at(0);

  struct Refused {
    const char* args;
    int exit_code;
    const char* says;
  } refused[] = {
      {"--restore 19990101-000000", 3, "no such backup"},
      {"--restore ../x", 2, "not the name of a backup"},
      {"--restore a b", 2, "b: no such argument"},
      {"--restore --repair", 2, "one at a time"},
  };
  for (const Refused& r : refused) {
    auto run = RunProgram(dir.Path(), "BaseCheck", r.args, kEnv);
    EXPECT_EQ(run.exit_code, r.exit_code) << r.args << "\n" << run.output;
    EXPECT_NE(run.output.find(r.says), std::string::npos) << r.args << "\n" << run.output;
    EXPECT_EQ(BoardFiles(dir), repaired) << r.args;
  }

  // A folder copied in from another board's home is no backup of this one.
  const std::string list_path = "BASECHECK.BAK/" + stamp + "/BACKUP.LST";
  const std::string list = dir.ReadText(list_path);
  ASSERT_EQ(list.rfind("BaseCheck backup of " + fs::canonical(dir.Path()).string() + "\n", 0), 0u)
      << list;
  dir.Write(list_path, "BaseCheck backup of /srv/other" + list.substr(list.find('\n')));
  auto foreign = RunProgram(dir.Path(), "BaseCheck", "--restore " + stamp, kEnv);
  EXPECT_EQ(foreign.exit_code, 1) << foreign.output;
  EXPECT_NE(foreign.output.find("is a backup of /srv/other, not of this board"), std::string::npos)
      << foreign.output;
  EXPECT_EQ(BoardFiles(dir), repaired);
  // A list that names anything but the store's two files and header files,
  // or a backup file outside the folder, is refused whole.
  const std::string home = fs::canonical(dir.Path()).string();
  for (const std::string line :
       {"CONFIG.BBS\tBoards\\..\\CONFIG.BBS", "x\tBoards\\CONFIG.BBS",
        "..\\..\\x\tBoards\\GENERAL.BUL", "blockmap\tMsgText\\BlockMap.old"}) {
    SCOPED_TRACE(line);
    dir.Write(list_path, "BaseCheck backup of " + home + "\n" + line + "\n");
    auto run = RunProgram(dir.Path(), "BaseCheck", "--restore " + stamp, kEnv);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("line 2 names no file of this board"), std::string::npos)
        << run.output;
    EXPECT_EQ(BoardFiles(dir), repaired);
  }
  dir.Write(list_path, list);

  // A run since the repair changed a file the backup holds: putting the old
  // one back would mix it with newer files, so nothing is restored.
  const Bytes map_now = dir.Read("msgtext/blockmap");
  Bytes changed = map_now;
  changed[8] ^= 1;
  dir.Write("msgtext/blockmap", changed);
  auto stale = RunProgram(dir.Path(), "BaseCheck", "--restore", kEnv);
  EXPECT_EQ(stale.exit_code, 1) << stale.output;
  EXPECT_NE(stale.output.find("MsgText\\BlockMap (" + home +
                              "/msgtext/blockmap) has changed since the backup"),
            std::string::npos)
      << stale.output;
  EXPECT_EQ(dir.Read("msgtext/blockmap"), changed);
  EXPECT_EQ(dir.List("BASECHECK.BAK").size(), 1u);
  dir.Write("msgtext/blockmap", map_now);

  auto restore = RunProgram(dir.Path(), "BaseCheck", "--restore", kEnv);
  EXPECT_EQ(restore.exit_code, 0) << restore.output;
  EXPECT_EQ(BoardFiles(dir), before) << restore.output;
  // No file was added beside one of another spelling.
  EXPECT_EQ(dir.List("msgtext"), (std::vector<std::string>{"TEXT", "blockmap"}));
  // What the restore replaced is a backup in its turn: restoring it undoes
  // the restore.
  std::vector<std::string> folders = dir.List("BASECHECK.BAK");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(restore.output.find("BASECHECK.BAK/" + folders[1] + "/"), std::string::npos)
      << restore.output;
  ASSERT_EQ(RunProgram(dir.Path(), "BaseCheck", "--restore " + folders[1], kEnv).exit_code, 0);
  EXPECT_EQ(BoardFiles(dir), repaired);
  std::string log = dir.ReadText("QVNMAIL.LOG");
  EXPECT_NE(log.find("BaseCheck: restored: MsgText\\BlockMap restored from BASECHECK.BAK/" + stamp +
                     "/blockmap"),
            std::string::npos)
      << log;
}

// BaseCheck only reads CONFIG.BBS: a read-only one will do.
TEST(BaseCheck, ReadsAReadOnlyConfigBbs) {
  TempDir dir;
  Board::Clean().Write(dir);
  fs::permissions(dir / "CONFIG.BBS", fs::perms::owner_write, fs::perm_options::remove);
  auto check = RunProgram(dir.Path(), "BaseCheck", "", kEnv);
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

}  // namespace
