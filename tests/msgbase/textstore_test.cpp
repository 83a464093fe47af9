#include "msgbase/textstore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/errlog.h"
#include "platform/dosfile.h"
#include "tests/msgbase/fixture.h"

namespace qvntest::msgbase {
namespace {

using qvn::kEndOfChain;
using qvn::kFreeBlock;

std::string Repeat(size_t n, char c) { return std::string(n, c); }

// Lines of `width` characters, each made of its own letter.
std::vector<std::string> Lines(size_t count, size_t width) {
  std::vector<std::string> out;
  for (size_t j = 0; j < count; ++j) out.push_back(Repeat(width, static_cast<char>('A' + j % 26)));
  return out;
}

// The byte stream of a body as the board stores it.
std::string Stream(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line.substr(0, 80) + "\r";
  return out + '\0';
}

TEST(TextStoreTest, OpensMixedCaseFilesAndRefusesMissingOrReadOnlyOnes) {
  BoardDir board;
  EXPECT_FALSE(board.OpenStore());
  board.dir.Write(BoardDir::kMapFile, MapBytes(FreeMap(4)));
  EXPECT_FALSE(board.OpenStore()) << "Text is missing";
  EXPECT_FALSE(board.store.IsOpen());
  EXPECT_FALSE(board.dir.Exists(BoardDir::kTextFile)) << "the store never creates its files";

  board.WriteStore(FreeMap(4));
  dos::SetReadOnly(board.dir / BoardDir::kTextFile, true);
  EXPECT_FALSE(board.OpenStore());
  EXPECT_EQ(dos::TakeIoResult(), 0) << "a failed open leaves nothing pending";
  dos::SetReadOnly(board.dir / BoardDir::kTextFile, false);

  ASSERT_TRUE(board.OpenStore());
  EXPECT_TRUE(board.store.IsOpen());
  EXPECT_EQ(board.store.MapLength(), 4);
  EXPECT_EQ(board.store.FreeCount(), 4);
  board.store.Close();
  EXPECT_FALSE(board.store.IsOpen());
}

TEST(TextStoreTest, CreateEmptyTextStoreMakesAFreeMapAndAnEmptyText) {
  BoardDir board;
  board.dir.MakeDir("msgtext");
  ASSERT_TRUE(qvn::CreateEmptyTextStore(BoardDir::kStorePrefix));
  EXPECT_EQ(board.dir.Read("msgtext/Text"), Bytes{});
  EXPECT_EQ(MapEntries(board.dir.Read("msgtext/BlockMap")), FreeMap(10001));
  ASSERT_TRUE(qvn::CreateEmptyTextStore(BoardDir::kStorePrefix, 3));
  EXPECT_EQ(board.dir.List("msgtext"), (std::vector<std::string>{"BlockMap", "Text"}));
  EXPECT_EQ(MapEntries(board.dir.Read("msgtext/BlockMap")), FreeMap(3));
}

// What a stored body looks like on disk, and what reading it back gives.
TEST(TextStoreTest, WritesTheBodyStreamAndReadsItBack) {
  struct TestCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int16_t> map;       // the first entries of the map afterwards
    std::vector<std::string> back;  // the lines read back
    size_t map_entries = 20;
  };
  std::vector<std::string> lines100 = Lines(100, 80), lines99 = Lines(99, 80);
  std::vector<std::string> exact_block = Lines(6, 80);
  exact_block.push_back(Repeat(24, 'g'));
  std::vector<std::string> back99 = lines99;
  back99.push_back("");
  // 12 * 81 + 51 bytes and the end marker: 1024, two blocks exactly.
  std::vector<std::string> exact_two = Lines(12, 80);
  exact_two.push_back(Repeat(50, 'f'));
  std::vector<int16_t> chain16;
  for (int16_t b = 1; b < 16; ++b) chain16.push_back(b);
  chain16.push_back(kEndOfChain);
  chain16.push_back(kFreeBlock);
  const TestCase cases[] = {
      {"two short lines", {"AB", "C"}, {kEndOfChain, kFreeBlock}, {"AB", "C", ""}},
      {"one empty line", {""}, {kEndOfChain, kFreeBlock}, {"", ""}},
      // 6 * 81 + 25 bytes and the end marker fill block 0 exactly; the
      // spare block that the last flush found stays free.
      {"exactly one block", exact_block, {kEndOfChain, kFreeBlock}, {}},
      // No spare block above is needed once the end marker is written.
      {"exactly the last free blocks", exact_two, {1, kEndOfChain}, {}, 2},
      {"two blocks", Lines(7, 80), {1, kEndOfChain, kFreeBlock}, {}},
      {"100 full lines", lines100, chain16, lines100},
      {"99 full lines", lines99, chain16, back99},
      {"a line over 80 is cut", {Repeat(85, 'x')}, {kEndOfChain}, {Repeat(80, 'x'), ""}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore(FreeMap(c.map_entries));
    ASSERT_TRUE(board.OpenStore());
    board.store.NextFreeHint = -1;
    EXPECT_EQ(board.store.WriteMessageText(TextOf(c.lines)), 0);

    std::string stream = Stream(c.lines);
    Bytes want(stream.begin(), stream.end());
    want.resize((want.size() + 511) / 512 * 512, 0);
    EXPECT_EQ(board.Text(), want) << "the body's bytes, then zeros to the end of the block";
    std::vector<int16_t> map = MapEntries(board.Map());
    EXPECT_EQ(std::vector<int16_t>(map.begin(), map.begin() + static_cast<long>(c.map.size())),
              c.map);

    qvn::MessageText text;
    board.store.ReadMessageText(0, text);
    std::vector<std::string> back = c.back;
    if (back.empty()) {
      for (const std::string& line : c.lines) back.push_back(line.substr(0, 80));
      back.push_back("");
    }
    EXPECT_EQ(LinesOf(text), back);
    EXPECT_EQ(board.store.LastReadError(), 0);
    EXPECT_EQ(board.console, "");
  }
}

// A body's bytes as the store holds them, and the lines read from them.
struct BodyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // the slots filled
  int16_t line_count;
};

// Bodies written by another program, read from block 0 (map entry -1).
TEST(TextStoreTest, ReadsBodyBytesAsTheBoardDoes) {
  std::string many_crs(120, '\r');
  const BodyCase cases[] = {
      {"lines and an empty last one", std::string("AB\rC\r\0", 6), {"AB", "C", ""}, 3},
      {"85 characters keep 80", Repeat(85, 'q') + std::string("\r\0", 2), {Repeat(80, 'q'), ""}, 2},
      {"line feeds are skipped", std::string("A\nB\r\nC\0", 7), {"AB", "C"}, 2},
      {"a NUL inside a line ends the body", std::string("AB\0CD\r\0", 7), {"AB"}, 1},
      {"an end marker alone", std::string("\0", 1), {""}, 1},
      {"the hundredth CR ends the body", many_crs, std::vector<std::string>(100, ""), 100},
      {"no end marker in the last block", Repeat(512, 'z'), {Repeat(80, 'z')}, 0},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore({kEndOfChain, kFreeBlock}, Block(c.bytes, '!'));
    ASSERT_TRUE(board.OpenStore());
    qvn::MessageText text;
    text.Lines[7] = "left over";
    board.store.ReadMessageText(0, text);
    EXPECT_EQ(text.LineCount, c.line_count);
    for (size_t j = 1; j <= 100; ++j)
      EXPECT_EQ(text.Lines[j], j <= c.lines.size() ? c.lines[j - 1] : "") << "slot " << j;
    EXPECT_EQ(board.Map(), MapBytes({kEndOfChain, kFreeBlock})) << "reading writes nothing";
  }
}

// The same rules where a line, a control byte or the end meets the end of a
// block, inside a word of eight bytes, and for bytes that are close to the
// three controls: a chain 0 -> 1 -> 2 holds the stream.
TEST(TextStoreTest, ReadsLinesAcrossBlocksAsTheBoardDoes) {
  // 432 bytes: an 80-character first line; the next line starts 80 bytes
  // before block 1.
  const std::string first = Repeat(431, 'a') + "\r";
  const std::string a80 = Repeat(80, 'a');
  std::vector<std::string> hundred(100, "");
  hundred[0] = a80;
  const BodyCase cases[] = {
      {"80 characters up to the block's end",
       first + Repeat(80, 'b') + std::string("\r\0", 2),
       {a80, Repeat(80, 'b'), ""},
       3},
      {"81 characters across the block's end keep 80",
       first + Repeat(40, 'b') + Repeat(41, 'c') + std::string("\r\0", 2),
       {a80, Repeat(40, 'b') + Repeat(40, 'c'), ""},
       3},
      {"a CR as the block's last byte",
       Repeat(511, 'a') + "\rnext" + std::string("\r\0", 2),
       {a80, "next", ""},
       3},
      {"a line feed as the block's last byte",
       first + Repeat(79, 'b') + "\nCD" + std::string("\r\0", 2),
       {a80, Repeat(79, 'b') + "C", ""},
       3},
      {"an end marker as the block's first byte",
       Repeat(511, 'a') + std::string("\r\0", 2),
       {a80, ""},
       2},
      {"a block without a control byte",
       Repeat(511, 'a') + "\r" + Repeat(512, 'b') + "C" + std::string("\r\0", 2),
       {a80, Repeat(80, 'b'), ""},
       3},
      {"a line feed and an end marker inside words",
       std::string("0123456789\n123\0tail\r\0", 22),
       {"0123456789123"},
       1},
      {"bytes near the controls are text",
       std::string("\x8D\x8A\x80\x09\x0B\x0C\x0E\x01\x7F\xFF\r\0", 12),
       {"\x8D\x8A\x80\x09\x0B\x0C\x0E\x01\x7F\xFF", ""},
       2},
      {"the hundredth CR in the next block ends the body",
       first + std::string(80 + 19, '\r') + "after" + std::string("\r\0", 2), hundred, 100},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    Bytes text(c.bytes.begin(), c.bytes.end());
    ASSERT_LE(text.size(), 3u * 512);
    text.resize(3 * 512, '!');
    board.WriteStore({1, 2, kEndOfChain, kFreeBlock}, text);
    ASSERT_TRUE(board.OpenStore());
    qvn::MessageText read;
    board.store.ReadMessageText(0, read);
    EXPECT_EQ(read.LineCount, c.line_count);
    for (size_t j = 1; j <= 100; ++j)
      EXPECT_EQ(read.Lines[j], j <= c.lines.size() ? c.lines[j - 1] : "") << "slot " << j;
    EXPECT_EQ(board.store.LastReadError(), 0);
  }
}

TEST(TextStoreTest, ReadingFirstBlockMinusOneGivesAnEmptyText) {
  BoardDir board;
  board.WriteStore(FreeMap(2), Block("AB\r"));
  ASSERT_TRUE(board.OpenStore());
  qvn::MessageText text;
  text.Lines[1] = "old";
  text.LineCount = 5;
  board.store.ReadMessageText(-1, text);
  EXPECT_EQ(text.LineCount, 0);
  EXPECT_EQ(text.Lines[1], "");
}

// The Text of a body in blocks 1 and 3 whose last block an interrupted write
// left marked free: 511 "a", CR in block 1, "tail", CR, the end in block 3.
Bytes InterruptedBodyText() {
  Bytes text = Block("x");
  Bytes b1 = Block(Repeat(511, 'a') + "\r"), b3 = Block(std::string("tail\r\0", 6));
  text.insert(text.end(), b1.begin(), b1.end());
  text.insert(text.end(), 512, '*');
  text.insert(text.end(), b3.begin(), b3.end());
  return text;
}

TEST(TextStoreTest, ReadingRepairsALastBlockLeftMarkedFree) {
  BoardDir board;
  // Chain 1 -> 3, and block 3 still marked free.
  board.WriteStore({kEndOfChain, 3, kFreeBlock, kFreeBlock, kFreeBlock}, InterruptedBodyText());
  ASSERT_TRUE(board.OpenStore());
  qvn::MessageText read;
  board.store.ReadMessageText(1, read);
  EXPECT_EQ(LinesOf(read), (std::vector<std::string>{Repeat(80, 'a'), "tail", ""}));
  EXPECT_EQ(board.Map(), MapBytes({kEndOfChain, 3, kFreeBlock, kEndOfChain, kFreeBlock}));
  EXPECT_EQ(board.store.MapEntry(3), kEndOfChain);
  EXPECT_EQ(board.store.FreeCount(), 2);
}

// Opened read-only, for a program that only shows texts: the same reading,
// and nothing written, also where the store would mend the map; a failed
// step is said only when asked.
TEST(TextStoreTest, AReadOnlyStoreReadsTheSameAndWritesNothing) {
  BoardDir board;
  const Bytes text = InterruptedBodyText();
  const std::vector<int16_t> map = {kEndOfChain, 3, kFreeBlock, kFreeBlock, 9};
  board.WriteStore(map, text);
  ASSERT_TRUE(board.store.Open(BoardDir::kStorePrefix, dos::OpenMode::ReadOnly));
  board.store.ReportReadErrors = false;
  qvn::MessageText read;
  board.store.ReadMessageText(1, read);
  EXPECT_EQ(LinesOf(read), (std::vector<std::string>{Repeat(80, 'a'), "tail", ""}));
  EXPECT_EQ(board.store.LastReadError(), 0);
  board.store.ReadMessageText(4, read);  // block 9 lies past the map
  EXPECT_EQ(read.LineCount, 0);
  EXPECT_EQ(board.store.LastReadError(), 100);
  EXPECT_EQ(board.console, "");
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"new"})), -1);
  board.store.Close();
  EXPECT_EQ(board.Map(), MapBytes(map));
  EXPECT_EQ(board.Text(), text);
}

// Broken chains end the reading; nothing loops and nothing is written.
TEST(TextStoreTest, CorruptChainsEndTheReading) {
  struct TestCase {
    const char* name;
    std::vector<int16_t> map;
    int text_blocks;
    int16_t first;
    std::string console;
    int16_t io_error;
  };
  const TestCase cases[] = {
      {"a chain back to its start", {1, 0}, 2, 0, "", 0},
      {"a block chained to itself", {kFreeBlock, 1}, 2, 1, "", 0},
      {"a long cycle", {1, 2, 3, 1}, 4, 0, "", 0},
      {"a next block past 10000", {20000}, 1, 0, "", 0},
      {"a first block past 10000", {kEndOfChain}, 1, 12000, "", 0},
      {"a next block past the map", {5, kFreeBlock}, 6, 0, "(Error 100 reading message)\n", 100},
      {"a next block past the text", {1, kEndOfChain}, 1, 0, "(Error 100 reading message)\n", 100},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    Bytes text(static_cast<size_t>(c.text_blocks) * 512, 'A');  // no CR, no end marker
    board.WriteStore(c.map, text);
    ASSERT_TRUE(board.OpenStore());
    qvn::MessageText read;
    board.store.ReadMessageText(c.first, read);
    EXPECT_EQ(read.LineCount, 0);
    EXPECT_EQ(board.console, c.console);
    EXPECT_EQ(board.store.LastReadError(), c.io_error);
    EXPECT_EQ(board.Map(), MapBytes(c.map));
    EXPECT_EQ(board.Text(), text);
  }
}

TEST(TextStoreTest, FindFreeBlockSearchesOnlyAboveWithoutWrapping) {
  std::vector<int16_t> map(10001, kEndOfChain);
  for (size_t b : {5, 63, 64, 127, 128, 9999, 10000}) map[b] = kFreeBlock;
  struct TestCase {
    int16_t after;
    int16_t found;
  };
  const TestCase cases[] = {{-32768, 5}, {-1, 5},       {4, 5},      {5, 63},
                            {62, 63},    {63, 64},      {64, 127},   {127, 128},
                            {128, 9999}, {9999, 10000}, {10000, -1}, {20000, -1}};
  BoardDir board;
  board.WriteStore(map);
  ASSERT_TRUE(board.OpenStore());
  qvn::TextStoreSteps steps(board.store);
  for (const TestCase& c : cases) {
    EXPECT_EQ(steps.FindFreeBlock(c.after), c.found) << "after " << c.after;
  }
  EXPECT_EQ(board.Map(), MapBytes(map)) << "the search writes nothing";
}

TEST(TextStoreTest, ShortOrLongMapsLimitTheBlocksHandedOut) {
  struct TestCase {
    const char* name;
    std::vector<int16_t> map;
    int16_t found;
  };
  std::vector<int16_t> long_map(10005, kEndOfChain);
  for (size_t n = 10001; n < long_map.size(); ++n) long_map[n] = kFreeBlock;
  const TestCase cases[] = {
      {"empty map", {}, -1},
      {"three entries", {kEndOfChain, kEndOfChain, kFreeBlock}, 2},
      {"entries past 10000 name no block", long_map, -1},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore(c.map);
    ASSERT_TRUE(board.OpenStore());
    qvn::TextStoreSteps steps(board.store);
    EXPECT_EQ(steps.FindFreeBlock(-1), c.found);
    // Entries outside the map are never written.
    steps.SetMapEntry(static_cast<int16_t>(c.map.size()), 7);
    steps.SetMapEntry(-1, 7);
    EXPECT_EQ(board.Map(), MapBytes(c.map));
  }
}

// A body whose first block lies beyond the end of Text: Text grows with "*"
// blocks up to it.
TEST(TextStoreTest, StoringBeyondTheEndGrowsTextWithStarBlocks) {
  BoardDir board;
  Bytes text(3 * 512, 'o');
  std::vector<int16_t> map = FreeMap(10);
  for (size_t b = 0; b < 7; ++b) map[b] = kEndOfChain;
  board.WriteStore(map, text);
  ASSERT_TRUE(board.OpenStore());
  board.store.NextFreeHint = -1;
  EXPECT_EQ(board.store.WriteMessageText(TextOf({Repeat(80, 'd')})), 7);
  Bytes want = text;
  want.insert(want.end(), 4 * 512, '*');
  Bytes block7 = Block(Stream({Repeat(80, 'd')}));
  want.insert(want.end(), block7.begin(), block7.end());
  EXPECT_EQ(board.Text(), want);

  // Blocks below the end are left alone; numbers outside 0 to 10000 do nothing.
  qvn::TextStoreSteps steps(board.store);
  steps.ExtendText(2);
  steps.ExtendText(-1);
  steps.ExtendText(10001);
  EXPECT_EQ(board.Text(), want);
  EXPECT_EQ(board.ErrLog(), "");
}

// Another program marks the block the store is about to fill as in use:
// nothing is written, and the refusal goes to ErrLog and the console.
TEST(TextStoreTest, StoringRefusesABlockInUse) {
  BoardDir board;
  Bytes text(18 * 512, 'o');
  board.WriteStore(FreeMap(20), text);
  ASSERT_TRUE(board.OpenStore());
  std::vector<int16_t> map = FreeMap(20);
  map[17] = kEndOfChain;
  board.dir.Write(BoardDir::kMapFile, MapBytes(map));
  board.store.NextFreeHint = 17;
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"d"})), -1);
  EXPECT_EQ(board.Text(), text);
  EXPECT_EQ(board.Map(), MapBytes(map));
  EXPECT_NE(board.ErrLog().find("\r\nOverwrite error sector=17!\r\n"), std::string::npos)
      << board.ErrLog();
  EXPECT_EQ(board.console, "Overwrite error sector=17!\n");
}

TEST(TextStoreTest, BlankTextsAndAFullStoreStoreNothing) {
  struct TestCase {
    const char* name;
    std::vector<int16_t> map;
    int16_t line_count;
    std::string console;
  };
  std::vector<int16_t> free_past_10000(10005, kEndOfChain);
  for (size_t n = 10001; n < free_past_10000.size(); ++n) free_past_10000[n] = kFreeBlock;
  const TestCase cases[] = {
      {"no lines", FreeMap(4), 0, "\x02Message blank!\n"},
      {"every entry in use", std::vector<int16_t>(10001, kEndOfChain), 1,
       "\x02Sorry, out of room!\n"},
      {"empty map", {}, 1, "\x02Sorry, out of room!\n"},
      {"free entries only past block 10000", free_past_10000, 1, "\x02Sorry, out of room!\n"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore(c.map, Block("old"));
    ASSERT_TRUE(board.OpenStore());
    qvn::MessageText text = TextOf({"hello"});
    text.LineCount = c.line_count;
    EXPECT_EQ(board.store.WriteMessageText(text), -1);
    EXPECT_EQ(board.console, c.console);
    EXPECT_EQ(board.Map(), MapBytes(c.map));
    EXPECT_EQ(board.Text(), Block("old"));
  }
}

TEST(TextStoreTest, ConsecutiveBodiesFollowTheHint) {
  BoardDir board;
  std::vector<int16_t> map = FreeMap(8);
  map[0] = kEndOfChain;
  map[2] = kEndOfChain;
  board.WriteStore(map, Bytes(3 * 512, 'o'));
  ASSERT_TRUE(board.OpenStore());
  board.store.NextFreeHint = -1;
  std::vector<std::string> two_blocks = Lines(7, 80);

  EXPECT_EQ(board.store.WriteMessageText(TextOf(two_blocks)), 1) << "the first free block";
  EXPECT_EQ(board.store.NextFreeHint, 4);
  // A block freed below the hint is not taken by the next body of the run.
  board.store.FreeMessageText(0);
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"second"})), 4);
  EXPECT_EQ(board.store.NextFreeHint, 5);
  EXPECT_EQ(MapEntries(board.Map()),
            (std::vector<int16_t>{kFreeBlock, 3, kEndOfChain, kEndOfChain, kEndOfChain, kFreeBlock,
                                  kFreeBlock, kFreeBlock}));

  // A hint whose block is taken meanwhile makes the store search from block 0.
  board.store.NextFreeHint = 3;
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"third"})), 0);
  EXPECT_EQ(board.store.NextFreeHint, 5);
  qvn::MessageText text;
  board.store.ReadMessageText(1, text);
  two_blocks.push_back("");
  EXPECT_EQ(LinesOf(text), two_blocks);
}

// Reading keeps the blocks after the body for the next one; a body stored
// between two readings is read as stored, never as the blocks read before.
TEST(TextStoreTest, ABodyStoredAfterAReadingIsReadAsStored) {
  BoardDir board;
  std::vector<int16_t> map = FreeMap(8);
  map[0] = kEndOfChain;
  Bytes stored = Block(Stream({"first"}), '!');
  stored.resize(4 * 512, 'o');
  board.WriteStore(map, stored);
  ASSERT_TRUE(board.OpenStore());
  qvn::MessageText text;
  board.store.ReadMessageText(0, text);
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{"first", ""}));
  board.store.NextFreeHint = -1;
  ASSERT_EQ(board.store.WriteMessageText(TextOf({"second"})), 1);
  board.store.ReadMessageText(1, text);
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{"second", ""}));
  board.store.ReadMessageText(0, text);
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{"first", ""}));
}

TEST(TextStoreTest, TheHintWrapsToTheStartWhenNothingIsFreeAbove) {
  BoardDir board;
  board.WriteStore({kFreeBlock, kEndOfChain, kFreeBlock});
  ASSERT_TRUE(board.OpenStore());
  board.store.NextFreeHint = 2;
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"x"})), 2);
  EXPECT_EQ(board.store.NextFreeHint, 0);
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"y"})), 0);
  EXPECT_EQ(board.store.NextFreeHint, -1);
}

// A body that cannot get all its blocks gives back those it took.
TEST(TextStoreTest, RunningOutOfRoomPartWayFreesTheBody) {
  struct TestCase {
    const char* name;
    size_t map_entries;
    std::vector<std::string> lines;
  };
  std::vector<std::string> one_over = Lines(12, 80);
  one_over.push_back(Repeat(51, 'f'));
  const TestCase cases[] = {
      {"1621 bytes want four blocks, the map has three", 3, Lines(20, 80)},
      {"1025 bytes want three blocks, the map has two", 2, one_over},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore(FreeMap(c.map_entries));
    ASSERT_TRUE(board.OpenStore());
    EXPECT_EQ(board.store.WriteMessageText(TextOf(c.lines)), -1);
    EXPECT_EQ(board.console, "\x02Sorry, out of room!\n");
    EXPECT_EQ(board.Map(), MapBytes(FreeMap(c.map_entries)));
    EXPECT_EQ(board.store.FreeCount(), static_cast<int>(c.map_entries));
    EXPECT_EQ(board.store.NextFreeHint, 0) << "the hint is left as the search set it";
  }
}

// Another program takes a block between the search and the write: the write
// is abandoned, the other body's block and entry stay, ours go back.
TEST(TextStoreTest, AnOverwriteErrorAbandonsTheWrite) {
  BoardDir board;
  board.WriteStore(FreeMap(4), Bytes(2 * 512, 'o'));
  ASSERT_TRUE(board.OpenStore());
  std::vector<int16_t> theirs = {kFreeBlock, kEndOfChain, kFreeBlock, kFreeBlock};
  board.dir.Write(BoardDir::kMapFile, MapBytes(theirs));
  Bytes text_before = board.Text();

  EXPECT_EQ(board.store.WriteMessageText(TextOf(Lines(7, 80))), -1);
  EXPECT_EQ(board.Map(), MapBytes(theirs));
  Bytes text_after = board.Text();
  EXPECT_EQ(Bytes(text_after.begin() + 512, text_after.end()),
            Bytes(text_before.begin() + 512, text_before.end()))
      << "block 1 keeps the other body's bytes";
  EXPECT_NE(board.ErrLog().find("Overwrite error sector=1!"), std::string::npos);
  EXPECT_EQ(board.store.MapEntry(1), kEndOfChain) << "the store took in the entry it met";
  EXPECT_EQ(board.store.WriteMessageText(TextOf({"next"})), 0);
}

TEST(TextStoreTest, FreeMessageTextWalksTheChainOnce) {
  struct TestCase {
    const char* name;
    std::vector<int16_t> map;
    int16_t first;
    std::vector<int16_t> after;
  };
  const int16_t F = kFreeBlock, E = kEndOfChain;
  const TestCase cases[] = {
      {"chain 5, 9", {E, E, E, E, E, 9, E, E, E, E}, 5, {E, E, E, E, E, F, E, E, E, F}},
      {"cycle 1, 2, 1", {E, 2, 1}, 1, {E, F, F}},
      {"next past 10000", {20000, E}, 0, {F, E}},
      {"next past the map", {5, E}, 0, {F, E}},
      {"already free", {F, E}, 0, {F, E}},
      {"first -1", {E, E}, -1, {E, E}},
      {"first past the map", {E, E}, 7, {E, E}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    board.WriteStore(c.map);
    ASSERT_TRUE(board.OpenStore());
    board.store.FreeMessageText(c.first);
    EXPECT_EQ(MapEntries(board.Map()), c.after);
  }
}

// On a full disk Text cannot grow: a body that needs a new block stores
// nothing and gives its blocks back; blocks Text already holds are rewritten
// in place, so bodies still fit there.
TEST(TextStoreTest, AFullDiskStoresOnlyIntoBlocksTextHolds) {
  struct TestCase {
    const char* name;
    int text_blocks;
    int64_t bytes_until_full;
    int16_t result;
    std::vector<int16_t> map;
  };
  const int16_t F = kFreeBlock, E = kEndOfChain;
  const TestCase cases[] = {
      {"no room for block 0", 0, 0, -1, {F, F, F, F}},
      {"room for block 0, not for block 1", 0, 512 + 100, -1, {F, F, F, F}},
      {"both blocks inside Text", 3, 0, 0, {1, E, F, F}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    Bytes text(static_cast<size_t>(c.text_blocks) * 512, 'o');
    board.WriteStore({1, 0, F, F}, text);
    ASSERT_TRUE(board.OpenStore());
    dos::SimulateDiskFullAfter(c.bytes_until_full);
    board.store.FreeMessageText(0);  // a cycle, freed once around
    EXPECT_EQ(board.store.WriteMessageText(TextOf(Lines(12, 80))), c.result);
    dos::SimulateDiskFullAfter(-1);
    dos::DiscardIoResult();
    EXPECT_EQ(board.console, c.result == -1 ? "\x02Sorry, out of room!\n" : "");
    EXPECT_EQ(MapEntries(board.Map()), c.map);
    for (int16_t b = 0; b < 4; ++b) EXPECT_EQ(board.store.MapEntry(b), c.map[b]) << "entry " << b;
    EXPECT_EQ(board.store.FreeCount(), static_cast<int>(std::count(c.map.begin(), c.map.end(), F)));
  }
}

}  // namespace
}  // namespace qvntest::msgbase
