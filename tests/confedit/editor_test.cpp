#include "confedit/editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fidoconf.h"
#include "confedit/form.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace confedit {
namespace {

using qvntest::Bytes;
using screen::CharKey;
using screen::ExtendedKey;
using screen::Key;
namespace scan = screen::scan;

const Key kF1 = ExtendedKey(scan::kF1), kF10 = ExtendedKey(scan::kF10),
          kPgUp = ExtendedKey(scan::kPgUp), kPgDn = ExtendedKey(scan::kPgDn),
          kAltI = ExtendedKey(scan::kAltI), kAltD = ExtendedKey(scan::kAltD),
          kAltE = ExtendedKey(scan::kAltE), kUp = ExtendedKey(scan::kUp),
          kDown = ExtendedKey(scan::kDown), kShiftTab = ExtendedKey(scan::kShiftTab),
          kCtrlLeft = ExtendedKey(scan::kCtrlLeft), kCtrlRight = ExtendedKey(scan::kCtrlRight),
          kHome = ExtendedKey(scan::kHome), kEnd = ExtendedKey(scan::kEnd),
          kIns = ExtendedKey(scan::kIns), kTab = CharKey(9), kEnter = CharKey(13),
          kEsc = CharKey(27), kBackspace = CharKey(8);

Bytes Record(const qvn::FidoConfEntry& e) {
  Bytes b(qvn::kFidoConfEntrySize, 0);
  qvn::EncodeFidoConfEntry(e, b);
  return b;
}

Bytes Join(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

qvn::FidoConfEntry Entry(const std::string& base, int16_t conference = 1,
                         const std::string& node = "2:250/17") {
  qvn::FidoConfEntry e;
  e.Conference = conference;
  e.ShortName = base.substr(0, 4);
  e.BaseName = base;
  e.TearLine = "QvnMail";
  e.Origin = "The Board";
  e.FidoNode = node;
  e.MessageDirectory = "C:\\FIDO\\" + base.substr(0, 4) + "\\";
  return e;
}

// An entry as the editor stores it after showing it: its address rebuilt.
Bytes Shown(qvn::FidoConfEntry e) {
  qvn::FidoNodeNumbers n = qvn::ParseFidoNode(e.FidoNode);
  e.FidoNode = qvn::FormatFidoNode(n.Zone, n.Net, n.Node);
  return Record(e);
}

const Bytes kZeroRecord(qvn::kFidoConfEntrySize, 0);

Bytes BlankShown() {
  Bytes b = kZeroRecord;
  b[261] = 5;
  for (int i = 0; i < 5; ++i) b[262 + i] = static_cast<uint8_t>("0:0/0"[i]);
  return b;
}

// ConfEdit run headless in a temporary board directory: keys from a script,
// the screen kept as it stood whenever the editor waited at a marked key.
class EditorRun {
 public:
  EditorRun() {
    dir_.Enter();
    dos::ForgetDirectoryCache();
  }
  ~EditorRun() { dos::SimulateDiskFullAfter(-1); }

  void WriteTable(const Bytes& bytes) { dir_.Write("FIDOCONFS.DAT", bytes); }
  Bytes Table() const { return dir_.Read("FIDOCONFS.DAT"); }
  const qvntest::TempDir& Dir() const { return dir_; }

  EditorRun& Press(Key k) {
    keys_.Add(k);
    ++added_;
    return *this;
  }
  EditorRun& Press(std::initializer_list<Key> ks) {
    for (Key k : ks) Press(k);
    return *this;
  }
  EditorRun& Type(const std::string& text) {
    for (char c : text) Press(CharKey(static_cast<uint8_t>(c)));
    return *this;
  }
  EditorRun& Repeat(Key k, int times) {
    for (int i = 0; i < times; ++i) Press(k);
    return *this;
  }
  // Remembers the screen as it stands when the editor waits for the next
  // key pressed; returns the mark.
  size_t Mark() {
    marks_.insert(added_);
    return added_;
  }
  // Runs `action` when the editor waits for the next key pressed.
  void Before(std::function<void()> action) { actions_[added_] = std::move(action); }

  int Run() {
    keys_.SetBeforeEachKey([this](size_t i) {
      if (marks_.count(i)) shots_[i] = s_;
      if (actions_.count(i)) actions_[i]();
    });
    exit_code_ = RunConfEdit(s_, keys_, message_);
    return exit_code_;
  }
  const screen::TextScreen& Shot(size_t mark) { return shots_.at(mark); }
  const std::string& Message() const { return message_; }
  const screen::TextScreen& Screen() const { return s_; }
  bool KeysRanOut() const { return keys_.Closed(); }
  size_t KeysLeft() const { return keys_.Remaining(); }

 private:
  qvntest::TempDir dir_;
  screen::TextScreen s_;
  screen::ScriptedKeys keys_;
  size_t added_ = 0;
  std::set<size_t> marks_;
  std::map<size_t, std::function<void()>> actions_;
  std::map<size_t, screen::TextScreen> shots_;
  std::string message_;
  int exit_code_ = -1;
};

std::string TextAt(const screen::TextScreen& s, int column, int row, int length) {
  return s.RowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}
std::string Counter(const screen::TextScreen& s) {
  std::string row = s.RowText(16).substr(5, 20);
  return row.substr(0, row.find(' '));
}
std::string MessageLine(const screen::TextScreen& s) {
  std::string row = s.RowText(24).substr(1, 78);
  size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}
std::string FieldText(const screen::TextScreen& s, int column, int row, int width) {
  std::string t = TextAt(s, column, row, width);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
// The number (1 to 9) of the field whose cells carry the cursor colours.
int ActiveField(const screen::TextScreen& s) {
  struct Place {
    int column, row;
  } places[] = {{22, 8}, {22, 9}, {22, 10}, {22, 11}, {22, 12},
                {22, 13}, {22, 14}, {26, 14}, {32, 14}};
  int active = 0;
  for (int i = 0; i < 9; ++i)
    if (s.At(places[i].column, places[i].row).attr == 0x1F) active = active ? -1 : i + 1;
  return active;
}

TEST(ConfEdit, WithoutATableShowsOneBlankEntryAndF10WritesIt) {
  EditorRun run;
  size_t start = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0) << run.Message();
  const screen::TextScreen& s = run.Shot(start);
  EXPECT_EQ(Counter(s), "Conference:1/1");
  EXPECT_EQ(TextAt(s, 33, 1, 14), " Base Editing ");
  // The field with the cursor white on blue over its 57 places, the others
  // blue on light grey, all empty.
  EXPECT_EQ(TextAt(s, 22, 8, 57), std::string(57, ' '));
  EXPECT_EQ(s.At(22, 8).attr, 0x1F);
  EXPECT_EQ(s.At(78, 8).attr, 0x1F);
  EXPECT_EQ(s.At(79, 8).attr, 0x01);
  for (int row = 9; row <= 13; ++row) EXPECT_EQ(s.At(22, row).attr, 0x71) << row;
  EXPECT_EQ(s.At(22, 9).attr, 0x71);
  EXPECT_EQ(s.At(23, 9).attr, 0x01);  // Conference is one place wide
  EXPECT_EQ(s.At(36, 10).attr, 0x71);
  EXPECT_EQ(s.At(37, 10).attr, 0x01);
  for (int column : {22, 24, 26, 30, 32, 35}) EXPECT_EQ(s.At(column, 14).attr, 0x71) << column;
  EXPECT_EQ(s.At(25, 14), (screen::Cell{':', 0x09}));
  // The help line of the first field, centred on row 24 in yellow on black.
  EXPECT_EQ(TextAt(s, 26, 24, 28), "The Name of The Message Base");
  EXPECT_EQ(s.At(26, 24).attr, 0x0E);
  EXPECT_EQ(s.Cursor(), (screen::CursorState{22, 8, true, screen::CursorShape::Underline}));

  EXPECT_EQ(run.Table(), BlankShown());
  EXPECT_EQ(run.Dir().List(), std::vector<std::string>{"FIDOCONFS.DAT"});
}

TEST(ConfEdit, InputThatEndsBeforeF10SavesNothingButTheNewEmptyTable) {
  EditorRun run;
  run.Type("lost");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_NE(run.Message().find("not saved"), std::string::npos);
  EXPECT_TRUE(run.Table().empty());  // created at once, as the board expects
}

TEST(ConfEdit, ATypedEntryIsStoredFieldByField) {
  EditorRun run;
  run.Type("Fido Net Chat").Press(kTab).Type("3").Press(kTab).Type("CHAT").Press(kTab);
  run.Type("C:\\FIDO\\CHAT\\").Press(kTab).Type("QvnMail 1.0").Press(kTab);
  run.Type("Somewhere BBS").Press(kTab).Type("2").Press(kTab).Type("250").Press(kTab);
  size_t before_node = run.Mark();
  run.Type("17").Press(kF10);
  ASSERT_EQ(run.Run(), 0) << run.Message();
  const screen::TextScreen& s = run.Shot(before_node);
  EXPECT_EQ(ActiveField(s), 9);
  EXPECT_EQ(TextAt(s, 22, 14, 3), "2  ");
  EXPECT_EQ(TextAt(s, 26, 14, 5), "250  ");
  EXPECT_EQ(MessageLine(s), "FidoNet Node Number");
  EXPECT_EQ(s.Cursor().column, 32);
  EXPECT_EQ(s.Cursor().row, 14);

  qvn::FidoConfEntry e;
  e.Conference = 3;
  e.ShortName = "CHAT";
  e.BaseName = "Fido Net Chat";
  e.TearLine = "QvnMail 1.0";
  e.Origin = "Somewhere BBS";
  e.FidoNode = "2:250/17";
  e.MessageDirectory = "C:\\FIDO\\CHAT\\";
  EXPECT_EQ(run.Table(), Record(e));
}

TEST(ConfEdit, AShortTrailingPartIsNoEntryAndGoesAtTheSave) {
  EditorRun run;
  Bytes file = Record(Entry("Chat"));
  file.resize(400, 0x55);
  run.WriteTable(file);
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Table(), Shown(Entry("Chat")));
}

TEST(ConfEdit, EntriesNeverShownKeepTheirBytesAndShownOnesOnlyTheirAddress) {
  EditorRun run;
  // Leftovers behind a shorter string, and an address with a leading zero.
  Bytes first = Record(Entry("Chat", 1, "02:250/017"));
  const char* old = "Chatter of old";
  first[18] = 4;
  for (int i = 4; old[i]; ++i) first[19 + i] = static_cast<uint8_t>(old[i]);
  Bytes second = Record(Entry("Games", 2, "2:250/9"));
  second[100 + 60] = 'z';  // behind the tear line's text
  run.WriteTable(Join({first, second}));
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  // Only the address text changes; every leftover byte stays.
  Bytes expected_first = first;
  expected_first[261] = 8;
  for (int i = 0; i < 8; ++i) expected_first[262 + i] = static_cast<uint8_t>("2:250/17"[i]);
  EXPECT_EQ(run.Table(), Join({expected_first, second}));
}

}  // namespace
}  // namespace confedit
