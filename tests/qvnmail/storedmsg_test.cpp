#include "qvnmail/storedmsg.h"

#include <gtest/gtest.h>

#include "boardkit/boardkit.h"
#include "common/util.h"
#include "platform/readonce.h"
#include "qvnmail/qvnmail.h"
#include "tests/support/testsupport.h"

namespace qvn::qvnmail {
namespace {

using qvntest::TempDir;

struct DateCase {
  std::string text;
  int year, month, day, hour, minute, second;
};

TEST(DateText, ParsesTheFieldsOfTheDateText) {
  const DateCase cases[] = {
      {"05 Jan 92  09:03:07", 1992, 1, 5, 9, 3, 6},  // seconds are kept halved
      {"27 dec 91  23:59:58", 1991, 12, 27, 23, 59, 58},
      {" 5 Jan 92  09:03:07", 1992, 1, 0, 9, 3, 6},      // a day with a leading space gives 0
      {"12 Xyz 99  01:02:04", 1999, 0, 12, 1, 2, 4},     // unknown month gives 0
      {"14 Mar 26  10:20:30", 2026, 3, 14, 10, 20, 30},  // below 80: this century
      {"", 2000, 0, 0, 0, 0, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateText(c.text),
              PackDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
}

TEST(DateText, FormatsNineteenCharacters) {
  EXPECT_EQ(FormatDateText(PackDateTime(1992, 1, 5, 9, 3, 7)), "05 Jan 92  09:03:06");
  EXPECT_EQ(FormatDateText(PackDateTime(2005, 12, 31, 23, 59, 58)), "31 Dec 05  23:59:58");
  EXPECT_EQ(FormatDateText(PackDateTime(2001, 0, 1, 0, 0, 0)).size(), 19u);
  int32_t packed = PackDateTime(2026, 12, 20, 21, 4, 10);
  EXPECT_EQ(ParseDateText(FormatDateText(packed)), packed);
}

TEST(FirstWord, OnlyTheFirstWordOfTheCommandLineCounts) {
  struct TestCase {
    std::vector<std::string> args;
    std::string word;
  };
  const TestCase cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"toss", "scan"}, "toss"},  // the second word is ignored
      {{" \ttoss scan"}, "toss"},  // blanks and tabs separate words
      {{"to\x01ss"}, "to"},        // so does any byte of 0x20 or below
      {{std::string(300, 'x')}, std::string(255, 'x')},
  };
  for (const TestCase& c : cases) EXPECT_EQ(FirstWord(c.args), c.word);
}

// The fixed texts of a stored message end at their first NUL: a tosser's
// leftovers behind it are not part of the name.
TEST(StoredHeader, FixedTextsEndAtTheirFirstNul) {
  struct Case {
    std::string stored, read;
  } cases[] = {
      {std::string("Remote Poster 101\0\x91garbage", 26), "Remote Poster 101"},
      {std::string(36, 'F'), std::string(36, 'F')},  // a full room without a NUL
      {std::string("\0left", 5), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    StoredHeaderBytes bytes{};
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin());       // from
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + 36);  // to
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + 72);  // subject
    std::copy_n(c.stored.begin(), std::min<size_t>(20, c.stored.size()), bytes.begin() + 144);
    StoredMessageHeader h = DecodeStoredHeader(bytes);
    EXPECT_EQ(h.FromUserName, c.read);
    EXPECT_EQ(h.ToUserName, c.read);
    EXPECT_EQ(h.Subject, c.read);
    EXPECT_EQ(h.DateTime, c.read.substr(0, 20));
  }
}

// One rule for every mode: what a message file is, its number, and the case
// new files are written in.
TEST(MessageFiles, NamesAndTheirNumbers) {
  struct Case {
    const char* name;
    int number;  // 0: no message file; -1: one above what the board counts
  } cases[] = {{"2.MSG", 2},         {"12.msg", 12},    {"7.Msg", 7},      {"1.MSG", 1},
               {"32767.MSG", 32767}, {"32768.MSG", -1}, {"65539.msg", -1}, {"4294967300.MSG", -1},
               {"07.MSG", 0},        {"0.MSG", 0},      {"-3.MSG", 0},     {"README.MSG", 0},
               {"12.MSG.bak", 0},    {"12.TXT", 0},     {".MSG", 0},       {"1 2.MSG", 0}};
  for (const Case& c : cases) EXPECT_EQ(MessageFileNumber(c.name), c.number) << c.name;
}

TEST(MessageFiles, NewFilesFollowTheDirectorysCase) {
  struct Case {
    std::vector<std::string> present;
    std::string next;
  } cases[] = {
      {{}, "4.msg"},
      {{"1.MSG"}, "4.msg"},  // the marker alone says nothing
      {{"1.MSG", "2.MSG", "3.MSG"}, "4.MSG"},
      {{"2.msg", "3.msg"}, "4.msg"},
      {{"2.MSG", "3.msg"}, "4.msg"},  // as many of each: lower
      {{"2.MSG", "3.MSG", "5.msg"}, "4.MSG"},
      {{"07.MSG", "README.MSG", "2.msg"}, "4.msg"},  // strays count for nothing
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.present) dir.Write("d/" + name, "m");
    dos::ForgetDirectoryCache();
    MessageDirectoryListing listing = ListMessageDirectory(dir.Path() + "/d/", true);
    EXPECT_EQ(listing.NameFor("", 4), c.next) << ::testing::PrintToString(c.present);
  }
  TempDir dir;
  for (const char* name : {"3.msg", "2.MSG", "2.msg", "07.MSG", "65539.MSG", "9.$$$", "x.txt"})
    dir.Write(std::string("d/") + name, "m");
  dos::ForgetDirectoryCache();
  MessageDirectoryListing listing = ListMessageDirectory(dir.Path() + "/d/", true);
  EXPECT_EQ(listing.numbers, (std::vector<int>{2, 3}));
  ASSERT_EQ(listing.files.size(), 3u);
  EXPECT_EQ(listing.files[0].name, "2.MSG");
  EXPECT_EQ(listing.files[1].name, "2.msg");
  EXPECT_EQ(listing.files[2].name, "3.msg");
  EXPECT_EQ(listing.strays, (std::vector<std::string>{"07.MSG"}));
  EXPECT_EQ(listing.too_high, (std::vector<std::string>{"65539.MSG"}));
  EXPECT_EQ(listing.temporaries, (std::vector<int>{9}));
}

class StoredMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    dos::ForgetDirectoryCache();
  }
  // The message file `name` of the directory `directory` (any case), as
  // Toss reads it: by the name its listing gives, into a buffer for the
  // header and 16,384 bytes of text.
  StoredMessageParts Read(const std::string& directory, int number) {
    MessageDirectoryListing listing = ListMessageDirectory(directory, true);
    dos::Directory dir;
    EXPECT_TRUE(dir.Open(directory));
    for (const ListedMessageFile& file : listing.files) {
      if (file.number != number) continue;
      auto read = dos::ReadFileOnce(dir, file.name, buffer_);
      EXPECT_TRUE(read.ok()) << file.name;
      if (read.ok()) return DecodeStoredMessage(buffer_, read->size);
    }
    ADD_FAILURE() << number << ".MSG is not in " << directory;
    return {};
  }
  TempDir dir_;
  std::array<uint8_t, kStoredHeaderSize + kMaxBodyBytes> buffer_{};
};

TEST_F(StoredMessageTest, ReadsHeaderFieldsAndBody) {
  boardkit::StoredMessage m;
  m.From = std::string(36, 'F');      // a full field without a NUL
  m.To = std::string("Bob\0xyz", 7);  // a tosser's leftovers behind the NUL
  m.Subject = "Hello";
  m.Text = "Line one\r";
  dir_.Write("Fido/12.msg", boardkit::MakeStoredMessage(m));
  StoredMessageParts read = Read("FIDO\\", 12);
  EXPECT_EQ(read.header.FromUserName, std::string(36, 'F'));
  EXPECT_EQ(read.header.ToUserName, "Bob");
  EXPECT_EQ(read.header.Subject, "Hello");
  EXPECT_EQ(read.header.DateTime, "01 Jan 26  12:00:00");
  EXPECT_EQ(std::string(read.body.begin(), read.body.end()), std::string("Line one\r\0", 10));
}

TEST_F(StoredMessageTest, ShortOrMissingFilesReadAsNuls) {
  boardkit::StoredMessage m;
  m.To = "Bob";
  dir_.Write("2.MSG", boardkit::MakeStoredMessage(m));
  dir_.Write("3.MSG", std::string("Al"));
  Read("", 2);  // the buffer holds a whole header before the short one
  StoredMessageParts read = Read("", 3);
  EXPECT_EQ(read.header.FromUserName, "Al");
  EXPECT_EQ(read.header.ToUserName, "");
  EXPECT_TRUE(read.body.empty());
  EXPECT_FALSE(dos::ReadFileOnce(dos::ResolvePath("4.MSG"), buffer_).ok());
  // Nothing read at all: NULs, and no text.
  read = DecodeStoredMessage(buffer_, 0);
  EXPECT_EQ(read.header.FromUserName, "");
  EXPECT_EQ(read.header.TimesRead, 0);
  EXPECT_TRUE(read.body.empty());
}

TEST_F(StoredMessageTest, BodyIsCutAt16384Bytes) {
  boardkit::StoredMessage m;
  m.Text = std::string(20000, 'x');
  dir_.Write("2.MSG", boardkit::MakeStoredMessage(m));
  EXPECT_EQ(Read("", 2).body.size(), 16384u);
}

// A stored message written by us: texts NUL-filled to their room, words low
// byte first, a NUL after the text.
TEST_F(StoredMessageTest, WriterPadsFixedTextsAndEndsWithNul) {
  const std::vector<uint8_t> marker = MarkerBytes("Ann", 0x1234);
  std::string expected_from = std::string("Ann") + std::string(33, '\0');
  EXPECT_EQ(std::string(marker.begin(), marker.begin() + 36), expected_from);
  EXPECT_EQ(marker[stored_fields::kReplyTo.at], 0x34);
  EXPECT_EQ(marker[stored_fields::kReplyTo.at + 1], 0x12);
  ASSERT_EQ(marker.size(), 228u);
  EXPECT_EQ(std::string(marker.begin() + kStoredHeaderSize, marker.end()),
            std::string("This is a high water marking message\r\0", 38));
}

// The highest number among a directory's message files, as every mode finds
// it through the one lister.
TEST_F(StoredMessageTest, HighestNumberIgnoresNamesThatAreNotNumbers) {
  for (const char* name : {"1.MSG", "2.msg", "17.MSG", "README.MSG", "99.TXT", "0042.Msg"})
    dir_.Write(std::string("d/") + name, "");
  dir_.MakeDir("d/300.MSG");  // a directory, not a message
  // "0042.Msg" is no message file: a leading zero
  EXPECT_EQ(ListMessageDirectory("d/").Highest(), 17);
  TempDir empty;
  EXPECT_EQ(ListMessageDirectory(empty.Path() + "/").Highest(), 1);
  EXPECT_EQ(ListMessageDirectory("missing/").Highest(), 1);
}

TEST_F(StoredMessageTest, MarksAndStamps) {
  ASSERT_TRUE(ReadHighWaterMark("").ok());
  EXPECT_FALSE(ReadHighWaterMark("")->has_value());
  ASSERT_TRUE(WriteHighWaterMark("", -3).ok());
  EXPECT_EQ(dir_.Read("HIGHMARK.DAT"), boardkit::Int16Bytes(-3));
  EXPECT_EQ(ReadHighWaterMark("")->value(), -3);

  EXPECT_EQ(*ReadLastRunTime(), 0);
  ASSERT_TRUE(WriteLastRunTime(0x5A21B3C4).ok());
  EXPECT_EQ(dir_.Read("FIDODATE.DAT"), boardkit::Int32Bytes(0x5A21B3C4));
  EXPECT_EQ(*ReadLastRunTime(), 0x5A21B3C4);
}

// A state file that is there but unusable is an error naming it, never
// "absent" (which would import or export everything again), and a read-only
// one is read but neither written nor replaced.
TEST_F(StoredMessageTest, UnusableStateFilesAreErrorsNotAbsent) {
  struct Case {
    std::string bytes;
  } cases[] = {{""}, {std::string("\x07", 1)}, {std::string("\x07\x00\x00", 3)}};
  for (const Case& c : cases) {
    dir_.Write("HIGHMARK.DAT", c.bytes);
    dir_.Write("FIDODATE.DAT", c.bytes);
    auto mark = ReadHighWaterMark("");
    ASSERT_FALSE(mark.ok()) << c.bytes.size();
    EXPECT_NE(mark.error().reason.find("HIGHMARK.DAT"), std::string::npos);
    EXPECT_FALSE(ReadLastRunTime().ok()) << c.bytes.size();
  }

  ASSERT_TRUE(WriteHighWaterMark("", 9).ok());
  ASSERT_TRUE(dos::SetReadOnly("HIGHMARK.DAT", true));
  EXPECT_EQ(ReadHighWaterMark("")->value(), 9);
  EXPECT_FALSE(CheckStateFileWritable("HIGHMARK.DAT").ok());
  auto written = WriteHighWaterMark("", 10);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().reason.find("read-only"), std::string::npos);
  EXPECT_EQ(dir_.Read("HIGHMARK.DAT"), boardkit::Int16Bytes(9));
  EXPECT_TRUE(CheckStateFileWritable("FIDODATE.DAT").ok());
}

}  // namespace
}  // namespace qvn::qvnmail
