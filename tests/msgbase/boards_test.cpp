/*
 * Checks how message headers are decoded, stored, deleted and trimmed to a board's limit. The
 * tests build raw records, write them to a temporary board directory, run the code under test on
 * them and compare the files byte for byte. A header's TextStart names the first block of its
 * text, so the deletion tests look at both the header file and the block map. Setups that need
 * texts store them first, because only the store can tell which block number goes into the header.
 */
#include "msgbase/boards.h"

#include <gtest/gtest.h>

#include <map>

#include "common/bytes.h"
#include "common/config.h"
#include "platform/dosfile.h"
#include "tests/msgbase/fixture.h"

namespace qvntest::msgbase {
namespace {

namespace o = qvn::header_fields;
using qvn::kEndOfChain;
using qvn::kFreeBlock;
using qvn::kMessageHeaderSize;

// A header record whose every byte tells which record it is, so that a moved
// record can be recognised byte for byte; TextStart and Number set.
Bytes HeaderRecord(int id, int16_t text_start) {
  Bytes b(kMessageHeaderSize);
  // The pattern goes in first, as the fields below overwrite parts of it. It starts at 7 for id 1
  // and at 14 for id 2; since 7 is odd, ids less than 256 apart differ in each pattern byte.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(id * 7 + i);
  o::kFrom.Put(b, "From " + std::to_string(id), false);
  o::kTextStart.Put(b, text_start);
  o::kNumber.Put(b, static_cast<uint16_t>(id));
  return b;
}

// Lays the records end to end, as they stand in a file. An empty list gives empty bytes, which is
// what the file must hold once all its headers are deleted.
Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 0x5A filler stays in the bytes that the two fields do not set, so a decode and encode that
// loses such bytes shows up in a comparison.
Bytes BoardRecordBytes(const std::string& file_name, int16_t limit) {
  Bytes b(qvn::kBoardRecordSize, 0x5A);
  qvn::board_fields::kMessageLimit.Put(b, limit);
  qvn::board_fields::kFileName.Put(b, file_name, false);
  return b;
}

// Sets the fields in the raw configuration bytes. A board path has to end in its separator,
// because file names are appended to it directly.
qvn::SystemConfig BoardConfig(const std::string& board_path, int16_t conference_count) {
  qvn::SystemConfig config;
  qvn::config_fields::kBoardPath.Put(config.Bytes, board_path);
  qvn::config_fields::kConferenceCount.Put(config.Bytes, conference_count);
  return config;
}

// The record is filled with 0xEE before the fields are put in, so bytes outside the named fields
// can be seen to survive the round trip.
TEST(MessageHeaderTest, DecodesTheNamedFieldsAndEncodesOverTheRecord) {
  Bytes raw(kMessageHeaderSize, 0xEE);  // board-program fields and rooms
  o::kFrom.Put(raw, "Sysop", false);
  o::kTo.Put(raw, "All", false);
  o::kSubject.Put(raw, "Hello", false);
  o::kUserNote.Put(raw, "", false);
  o::kWritten.Put(raw, -123456789);
  o::kOriginBoard.Put(raw, "Some Board", false);
  o::kOriginDetail.Put(raw, "Detail", false);
  o::kTextStart.Put(raw, -1);
  o::kNumber.Put(raw, 65535);
  o::kFromNetwork.Put(raw, 1);
  raw[o::kSenderName.at] = 40;  // a corrupt length byte: taken as 30

  qvn::MessageHeader h = qvn::DecodeMessageHeader(raw);
  EXPECT_EQ(h.From, "Sysop");
  EXPECT_EQ(h.To, "All");
  EXPECT_EQ(h.Subject, "Hello");
  EXPECT_EQ(h.UserNote, "");
  EXPECT_EQ(h.Written, -123456789);
  EXPECT_EQ(h.OriginBoard, "Some Board");
  EXPECT_EQ(h.OriginDetail, "Detail");
  EXPECT_EQ(h.TextStart, -1);
  EXPECT_EQ(h.Number, 65535);
  EXPECT_EQ(h.FromNetwork, 1);
  // The length byte says 40 but the field holds 30 characters, so the decoded name is the 30
  // filler bytes after it.
  EXPECT_EQ(h.SenderName, std::string(30, '\xEE'));

  // This includes the corrupt length byte 40: writing the decoded 30 characters back as a new
  // value would turn it into 30 and fail the comparison.
  auto same = qvn::EncodeMessageHeader(h);
  EXPECT_EQ(Bytes(same.begin(), same.end()), raw) << "an unchanged header keeps every byte";

  // The new name is cut after 30 characters, at "thirty". Only From and TextStart may differ from
  // the raw record afterwards.
  h.From = "A much longer name than thirty characters";
  h.TextStart = 17;
  auto changed = qvn::EncodeMessageHeader(h);
  Bytes want = raw;
  o::kFrom.Put(want, "A much longer name than thirty");
  o::kTextStart.Put(want, 17);
  EXPECT_EQ(Bytes(changed.begin(), changed.end()), want);

  // Input shorter than a record is accepted: length 3 and "ABC" give From, and fields beyond the
  // input read as zero. TextStart is therefore 0 here, not -1.
  qvn::MessageHeader short_record = qvn::DecodeMessageHeader(Bytes{3, 'A', 'B', 'C'});
  EXPECT_EQ(short_record.From, "ABC");
  EXPECT_EQ(short_record.TextStart, 0);
}

TEST(BoardRecordTest, DecodesLimitAndFileName) {
  Bytes raw = BoardRecordBytes("GENERAL", 250);
  qvn::BoardRecord r = qvn::DecodeBoardRecord(raw);
  EXPECT_EQ(r.MessageLimit, 250);
  EXPECT_EQ(r.FileName, "GENERAL");
  auto same = qvn::EncodeBoardRecord(r);
  EXPECT_EQ(Bytes(same.begin(), same.end()), raw);
}

// Conference 1 has the plain names BoardDir and .BUL. Other numbers, 0 included, are appended in
// decimal: conference 12 gives BoardDir.12 and the four-character extension BU12. The case of the
// board's name is kept.
TEST(BoardFileNamesTest, NamesByConference) {
  struct TestCase {
    std::string board_path, name;
    int conference;
    std::string board_dir, header_file;
  };
  const TestCase cases[] = {
      {"", "GENERAL", 1, "BoardDir", "GENERAL.BUL"},
      {"C:\\QV\\BOARDS\\", "Tech", 2, "C:\\QV\\BOARDS\\BoardDir.2", "C:\\QV\\BOARDS\\Tech.BU2"},
      {"B\\", "X", 12, "B\\BoardDir.12", "B\\X.BU12"},
      {"", "Z", 0, "BoardDir.0", "Z.BU0"},
  };
  for (const TestCase& c : cases) {
    EXPECT_EQ(qvn::BoardDirFileName(c.board_path, c.conference), c.board_dir);
    EXPECT_EQ(qvn::HeaderFileName(c.board_path, c.name, c.conference), c.header_file);
  }
}

TEST(HeaderFileTest, OpensOnlyExistingWritableFiles) {
  BoardDir board;
  qvn::HeaderFile headers;
  EXPECT_FALSE(headers.Open("boards/general.bul"));
  EXPECT_FALSE(board.dir.Exists("boards/general.bul")) << "never created";
  board.dir.Write("boards/general.bul", HeaderRecord(1, -1));
  dos::SetReadOnly(board.dir / "boards/general.bul", true);
  // The path differs from the stored one in case and separator, so the refusal must come from the
  // read-only mark; the same path opens once that mark is gone.
  EXPECT_FALSE(headers.Open("Boards\\GENERAL.BUL"));
  EXPECT_EQ(dos::TakeIoResult(), 0);
  dos::SetReadOnly(board.dir / "boards/general.bul", false);
  ASSERT_TRUE(headers.Open("Boards\\GENERAL.BUL"));
  EXPECT_TRUE(headers.IsOpen());
  EXPECT_EQ(headers.Count(), 1);
  headers.Close();
  EXPECT_FALSE(headers.IsOpen());
}

// Headers are numbered from 1, and Count takes in whole records only.
TEST(HeaderFileTest, ReadsWritesAndAppendsWholeRecords) {
  BoardDir board;
  Bytes tail(100, 0x77);  // a partial record at the end is not a header
  board.dir.Write("general.bul", Concat({HeaderRecord(1, 0), HeaderRecord(2, 5), tail}));
  qvn::HeaderFile headers;
  ASSERT_TRUE(headers.Open("GENERAL.BUL"));
  EXPECT_EQ(headers.Count(), 2);

  for (int32_t k : {0, -1, 3}) {
    auto missing = headers.Read(k);
    ASSERT_FALSE(missing.ok()) << k;
    EXPECT_EQ(missing.error().code, dos::kReadPastEnd) << k;
  }
  auto read = headers.Read(2);
  ASSERT_TRUE(read.ok());
  qvn::MessageHeader h = *read;
  EXPECT_EQ(h.TextStart, 5);
  EXPECT_EQ(Bytes(h.Bytes.begin(), h.Bytes.end()), HeaderRecord(2, 5));

  // With two headers, Write accepts 1 to 3: an existing header or the one right after the last.
  // Writing 4 would leave a gap.
  EXPECT_FALSE(headers.Write(4, h));
  EXPECT_FALSE(headers.Write(0, h));
  h.Number = 3;
  // Header 3 starts at byte 680, just where the 100 stray bytes begin, and its 340 bytes cover
  // them completely.
  ASSERT_TRUE(headers.Write(3, h)) << "appending replaces the partial record";
  EXPECT_EQ(headers.Count(), 3);
  Bytes third = HeaderRecord(2, 5);
  o::kNumber.Put(third, 3);
  EXPECT_EQ(board.dir.Read("general.bul"), Concat({HeaderRecord(1, 0), HeaderRecord(2, 5), third}));

  qvn::MessageHeader first = qvn::DecodeMessageHeader(HeaderRecord(9, 9));
  ASSERT_TRUE(headers.Write(1, first));
  EXPECT_EQ(board.dir.Read("general.bul"), Concat({HeaderRecord(9, 9), HeaderRecord(2, 5), third}));
}

TEST(HeaderFileTest, NumberAfterCountsOnFromTheRecordBefore) {
  BoardDir board;
  Bytes tail(100, 0x77);  // a partial record: no header to count on from
  board.dir.Write("general.bul", Concat({HeaderRecord(7, 0), HeaderRecord(41, 5), tail}));
  qvn::HeaderFile headers;
  ASSERT_TRUE(headers.Open("GENERAL.BUL"));
  struct TestCase {
    int32_t after;
    uint16_t number;
  };
  // A whole record gives its own Number plus one, so 41 in record 2 leads to 42. Positions below 1
  // and the partial third record have no header to count from and give 1.
  const TestCase cases[] = {{-1, 1}, {0, 1}, {1, 8}, {2, 42}, {3, 1}};
  for (const TestCase& c : cases) EXPECT_EQ(headers.NumberAfter(c.after), c.number) << c.after;
}

TEST(HeaderFileTest, ReadNextGoesThroughTheFileInOrder) {
  BoardDir board;
  board.dir.Write("general.bul", Concat({HeaderRecord(1, 0), HeaderRecord(2, 0), Bytes(10, 1)}));
  qvn::HeaderFile headers;
  ASSERT_TRUE(headers.Open("General.Bul"));
  EXPECT_EQ(headers.Position(), 0);
  EXPECT_FALSE(headers.AtEnd());
  // Position is taken after the read, so it is already the 1-based number of the header just
  // returned.
  std::vector<std::pair<int32_t, uint16_t>> seen;
  while (auto h = headers.ReadNext()) seen.emplace_back(headers.Position(), h->Number);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, uint16_t>>{{1, 1}, {2, 2}}));
  // The ten bytes left over are no whole header, so they neither keep the file from its end nor
  // move the position.
  EXPECT_TRUE(headers.AtEnd());
  EXPECT_EQ(headers.Position(), 2);

  // An empty file is at its end at once.
  board.dir.Write("empty.bul", "");
  // The same object is opened again without a Close in between.
  ASSERT_TRUE(headers.Open("EMPTY.BUL"));
  EXPECT_TRUE(headers.AtEnd());
  EXPECT_FALSE(headers.ReadNext().ok());
}

// A board of five headers whose texts are one-block bodies in blocks 0..4.
struct FiveHeaders {
  FiveHeaders() {
    board.WriteStore(FreeMap(8));
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(board.OpenStore());
    std::vector<Bytes> records;
    for (int id = 1; id <= 5; ++id) {
      // The call returns the first block of the stored text. On the free map these are blocks 0 to
      // 4, so header id points to block id - 1; the deletion test relies on that.
      int16_t start = board.store.WriteMessageText(TextOf({"text " + std::to_string(id)}));
      records.push_back(HeaderRecord(id, start));
    }
    board.dir.Write("Boards/general.bul", Concat(records));
  }
  BoardDir board;
};

TEST(HeaderFileTest, DeleteHeadersClosesTheGapAndFreesTheTexts) {
  struct TestCase {
    const char* name;
    int32_t first, count;
    std::vector<int> kept;  // ids of the headers left, in file order
  };
  // A range is cut at the last header: first 4, count 10 removes 4 and 5. A first outside 1 to 5
  // or a count below 1 removes nothing and still succeeds.
  const TestCase cases[] = {
      {"two in the middle", 2, 2, {1, 4, 5}},
      {"the first", 1, 1, {2, 3, 4, 5}},
      {"the last", 5, 1, {1, 2, 3, 4}},
      {"a range past the end", 4, 10, {1, 2, 3}},
      {"all", 1, 5, {}},
      {"first past the end", 6, 1, {1, 2, 3, 4, 5}},
      {"first 0", 0, 2, {1, 2, 3, 4, 5}},
      {"count 0", 2, 0, {1, 2, 3, 4, 5}},
      {"count below 0", 3, -2, {1, 2, 3, 4, 5}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh board, since a deletion changes both the header file and the map.
    FiveHeaders five;
    BoardDir& board = five.board;
    qvn::HeaderFile headers;
    ASSERT_TRUE(headers.Open("BOARDS/GENERAL.BUL"));
    ASSERT_TRUE(headers.DeleteHeaders(c.first, c.count, board.store).ok());
    EXPECT_EQ(headers.Count(), static_cast<int32_t>(c.kept.size()));
    headers.Close();

    std::vector<Bytes> want;
    // The expected map starts out free and gets an entry for each kept header. When 2 and 3 go,
    // blocks 0, 3 and 4 stay in use and 1 and 2 are free.
    std::vector<int16_t> map = FreeMap(8);
    for (int id : c.kept) {
      want.push_back(HeaderRecord(id, static_cast<int16_t>(id - 1)));
      map[static_cast<size_t>(id - 1)] = kEndOfChain;
    }
    EXPECT_EQ(board.dir.Read("Boards/general.bul"), Concat(want));
    EXPECT_EQ(MapEntries(board.Map()), map) << "exactly the removed headers' texts are free";
    EXPECT_EQ(board.ErrLog(), "");
  }
}

TEST(HeaderFileTest, DeleteHeadersDropsAPartialRecordAndTakesNoStaleError) {
  FiveHeaders five;
  BoardDir& board = five.board;
  Bytes file = board.dir.Read("Boards/general.bul");
  board.dir.Write("Boards/general.bul", Concat({file, Bytes(7, 9)}));
  qvn::HeaderFile headers;
  ASSERT_TRUE(headers.Open("Boards/general.bul"));
  dos::SetIoResult(dos::kAccessDenied);  // left by some earlier step
  // Deleting header 5 must also drop the seven stray bytes: 1707 bytes become 1360, four headers
  // of 340. The pending error set above must not make the call fail.
  ASSERT_TRUE(headers.DeleteHeaders(5, 1, board.store).ok());
  headers.Close();
  EXPECT_EQ(board.dir.Read("Boards/general.bul"), Bytes(file.begin(), file.end() - 340));
  EXPECT_EQ(board.ErrLog(), "") << "only the positionings' own results are checked";
}

// The kept headers go in place of the file as a whole before any text is
// freed: on a full disk the new file cannot be written, and the headers and
// their texts stay exactly as they were.
TEST(HeaderFileTest, DeleteHeadersOnAFullDiskChangesNothing) {
  FiveHeaders five;
  BoardDir& board = five.board;
  Bytes before = board.dir.Read("Boards/general.bul");
  Bytes map_before = board.Map();
  qvn::HeaderFile headers;
  ASSERT_TRUE(headers.Open("Boards/general.bul"));
  // Headers 1, 4 and 5 need 1020 bytes in the new file, but only 340 more fit on the disk, so
  // writing fails after the first.
  dos::SimulateDiskFullAfter(340);
  auto result = headers.DeleteHeaders(2, 2, board.store);
  // The limit is lifted before the checks, so that a failing ASSERT does not leave the test with
  // it still set.
  dos::SimulateDiskFullAfter(-1);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().reason.find("not trimmed"), std::string::npos) << result.error().reason;
  EXPECT_EQ(headers.Count(), 5);
  headers.Close();
  EXPECT_EQ(board.dir.Read("Boards/general.bul"), before);
  EXPECT_EQ(board.Map(), map_before);
  EXPECT_EQ(board.dir.List("Boards"), (std::vector<std::string>{"general.bul"}))
      << "no temporary is left";
}

// TrimBoards over a board path with mixed-case names.
class TrimBoardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config = BoardConfig("Boards\\", 1);
    // 400 blocks are enough for all the cases of a test together, even if no freed block were used
    // again.
    board.WriteStore(FreeMap(400));
    ASSERT_TRUE(board.OpenStore());
  }

  // A header file of `count` headers with one-block texts; returns the ids.
  void MakeBoard(const std::string& file, int count) {
    std::vector<Bytes> records;
    for (int id = 1; id <= count; ++id) {
      int16_t start = board.store.WriteMessageText(TextOf({file + std::to_string(id)}));
      records.push_back(HeaderRecord(id, start));
      // Ids and StoredIds look the blocks up by this exact name. The map's keys are
      // case-sensitive, unlike the board's file names, so a test must spell the file the same way
      // each time.
      starts[file].push_back(start);
    }
    board.dir.Write("boards/" + file, Concat(records));
  }
  // The ids of the headers in a header file, in order.
  std::vector<int> Ids(const std::string& file) {
    std::vector<int> ids;
    Bytes b = board.dir.Read("boards/" + file);
    for (size_t at = 0; at + kMessageHeaderSize <= b.size(); at += kMessageHeaderSize) {
      // The Number read here serves to rebuild the whole expected record, so a header that was
      // moved but damaged, or that points to another text, is reported.
      int id = qvn::Get16(b, at + o::kNumber.at);
      EXPECT_EQ(Bytes(b.begin() + static_cast<long>(at),
                      b.begin() + static_cast<long>(at + kMessageHeaderSize)),
                HeaderRecord(id, starts[file][static_cast<size_t>(id - 1)]));
      ids.push_back(id);
    }
    return ids;
  }
  // The ids whose texts are still stored.
  std::vector<int> StoredIds(const std::string& file) {
    std::vector<int> ids;
    // Element i belongs to header i + 1. This must be asked before another board is stored,
    // because a freed block may be taken again.
    for (size_t i = 0; i < starts[file].size(); ++i)
      if (board.store.MapEntry(starts[file][i]) != kFreeBlock)
        ids.push_back(static_cast<int>(i + 1));
    return ids;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
  }

  BoardDir board;
  qvn::SystemConfig config;
  std::map<std::string, std::vector<int16_t>> starts;
};

// When a board holds at least as many headers as its limit, headers 2 to count - limit + 2 go.
// With 150 headers and limit 100 these are 2 to 52, which leaves 99. Header 1 stays even for
// limits of 1 and below.
TEST_F(TrimBoardsTest, KeepsTheFirstAndTheNewestHeaders) {
  struct TestCase {
    const char* name;
    int16_t limit;
    int headers;
    std::vector<int> kept;
  };
  std::vector<int> first_and_newest = Range(53, 150);
  first_and_newest.insert(first_and_newest.begin(), 1);
  const TestCase cases[] = {
      {"150 headers, limit 100", 100, 150, first_and_newest},
      {"exactly the limit loses header 2", 10, 10, {1, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"below the limit", 11, 10, Range(1, 10)},
      {"limit 1", 1, 4, {1}},
      {"limit 0", 0, 4, {1}},
      {"limit below 0", -5, 4, {1}},
      {"limit 1, one header", 1, 1, {1}},
      {"empty header file", 0, 0, {}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, because starts would otherwise still hold the blocks of the
    // case before. BOARDDIR is replaced each time, so only the current board is trimmed.
    std::string name = "B" + std::to_string(&c - cases);
    std::string file = "b" + std::to_string(&c - cases) + ".bul";
    MakeBoard(file, c.headers);
    board.dir.Write("boards/BOARDDIR", BoardRecordBytes(name, c.limit));
    ASSERT_TRUE(qvn::TrimBoards(config, board.store).ok());
    EXPECT_EQ(Ids(file), c.kept);
    EXPECT_EQ(StoredIds(file), c.kept);
  }
  EXPECT_EQ(board.ErrLog(), "");
}

// A conference without a directory and a board without a header file are passed over, and the
// boards after them are still trimmed.
TEST_F(TrimBoardsTest, GoesThroughEveryBoardOfEveryConference) {
  config = BoardConfig("Boards\\", 4);
  MakeBoard("general.bul", 5);
  MakeBoard("Tech.BU2", 5);
  MakeBoard("tech.bu3", 5);  // conference 3 has no board directory
  MakeBoard("Last.BU4", 5);
  MakeBoard("Later.BU5", 5);  // beyond ConferenceCount
  board.dir.Write("boards/BoardDir", Concat({BoardRecordBytes("GENERAL", 3),
                                             BoardRecordBytes("MISSING", 1), Bytes(20, 0)}));
  board.dir.Write("boards/boarddir.2", BoardRecordBytes("TECH", 4));
  board.dir.Write("boards/BOARDDIR.4", BoardRecordBytes("LAST", 2));
  board.dir.Write("boards/BoardDir.5", BoardRecordBytes("LATER", 1));
  ASSERT_TRUE(qvn::TrimBoards(config, board.store).ok());
  // With five headers, limit 3 removes 2 to 4, limit 4 removes 2 and 3, and limit 2 removes 2 to
  // 5.
  EXPECT_EQ(Ids("general.bul"), (std::vector<int>{1, 5}));
  EXPECT_EQ(Ids("Tech.BU2"), (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(Ids("tech.bu3"), Range(1, 5));
  EXPECT_EQ(Ids("Last.BU4"), (std::vector<int>{1}));
  EXPECT_EQ(Ids("Later.BU5"), Range(1, 5));
  EXPECT_FALSE(board.dir.Exists("boards/MISSING.BUL"));
  EXPECT_EQ(StoredIds("general.bul"), (std::vector<int>{1, 5}));
}

TEST_F(TrimBoardsTest, ConferenceTwoIsTrimmedEvenWhenTheCountIsOne) {
  config = BoardConfig("Boards\\", 0);
  MakeBoard("tech.bu2", 3);
  // The file must exist even though it is empty: without it the trimming stops before conference
  // 2, as the next test shows.
  board.dir.Write("boards/BoardDir", Bytes{});  // no boards in conference 1
  board.dir.Write("boards/BoardDir.2", BoardRecordBytes("TECH", 1));
  ASSERT_TRUE(qvn::TrimBoards(config, board.store).ok());
  EXPECT_EQ(Ids("tech.bu2"), (std::vector<int>{1}));
}

TEST_F(TrimBoardsTest, WithoutTheFirstBoardDirectoryNothingIsTrimmed) {
  MakeBoard("tech.bu2", 3);
  board.dir.Write("boards/BoardDir.2", BoardRecordBytes("TECH", 1));
  // Taken after MakeBoard, so the map already shows the three texts in use.
  Bytes map = board.Map();
  ASSERT_TRUE(qvn::TrimBoards(config, board.store).ok());
  EXPECT_EQ(Ids("tech.bu2"), Range(1, 3));
  EXPECT_EQ(board.Map(), map);
}

}  // namespace
}  // namespace qvntest::msgbase
