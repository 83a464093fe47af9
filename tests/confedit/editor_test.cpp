/*
 * Runs the whole conference editor without a terminal and checks it from outside: by the table it
 * leaves on disk, its exit code and message, and the screens it showed. Each test writes a table,
 * scripts keys into an EditorRun, calls Run once, and then examines the copies of the screen taken
 * at its marks. Marks and actions belong to the key pressed next, so they must be set at the right
 * place among the keys. The helpers at the top build expected records and read texts, colours and
 * the active field off a screen by fixed positions.
 */
#include "confedit/editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fidoconf.h"
#include "confedit/form.h"
#include "platform/boardlock.h"
#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn::confedit {
namespace {

using dos::screen::CharKey;
using dos::screen::ExtendedKey;
using dos::screen::Key;
using qvntest::Bytes;
namespace scan = dos::screen::scan;

// Keys with a scan code and keys with a character code are built differently: Tab, Enter, Esc and
// Backspace are the characters 9, 13, 27 and 8, while Shift-Tab comes as a scan code.
const Key kF1 = ExtendedKey(scan::kF1), kF10 = ExtendedKey(scan::kF10),
          kPgUp = ExtendedKey(scan::kPgUp), kPgDn = ExtendedKey(scan::kPgDn),
          kAltI = ExtendedKey(scan::kAltI), kAltD = ExtendedKey(scan::kAltD),
          kAltE = ExtendedKey(scan::kAltE), kUp = ExtendedKey(scan::kUp),
          kDown = ExtendedKey(scan::kDown), kShiftTab = ExtendedKey(scan::kShiftTab),
          kCtrlLeft = ExtendedKey(scan::kCtrlLeft), kCtrlRight = ExtendedKey(scan::kCtrlRight),
          kHome = ExtendedKey(scan::kHome), kEnd = ExtendedKey(scan::kEnd),
          kIns = ExtendedKey(scan::kIns), kTab = CharKey(9), kEnter = CharKey(13),
          kEsc = CharKey(27), kBackspace = CharKey(8);

// The record starts as zeros, so the room behind each text is zero. A table compared with it byte
// by byte must have no leftovers there.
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

// The short name and the directory take the first four letters of the base name: "Bravo" gives
// "Brav" and "C:\FIDO\Brav\". Tests that edit the base name must remember that the editor does not
// change the other two along with it.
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
  // Parsing and formatting again gives the plain form of the address: "02:250/017" becomes
  // "2:250/17", and an empty one becomes "0:0/0".
  qvn::FidoNodeNumbers n = qvn::ParseFidoNode(e.FidoNode);
  e.FidoNode = qvn::FormatFidoNode(n.Zone, n.Net, n.Node);
  return Record(e);
}

// An entry that was inserted but never shown is saved in this form, without the address "0:0/0".
const Bytes kZeroRecord(qvn::kFidoConfEntrySize, 0);

// A blank entry once it has been on the screen: at 261 the length 5, then "0:0/0". Everything else
// stays zero.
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
  // The simulated full disk applies to the whole process, so it is lifted here even when a test
  // ends early on a failed assertion.
  ~EditorRun() { dos::SimulateDiskFullAfter(-1); }

  void WriteTable(const Bytes& bytes) { dir_.Write("FIDOCONFS.DAT", bytes); }
  Bytes Table() const { return dir_.Read("FIDOCONFS.DAT"); }
  const qvntest::TempDir& Dir() const { return dir_; }

  // `added_` counts the keys scripted so far and is thus the index of the next one. Mark and
  // Before depend on it, so every key has to pass through here.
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
    // The cast keeps characters above 0x7F from turning negative on their way to a key code.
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
    // Nothing is copied yet; the index is only noted, and Run takes the copy when the editor asks
    // for that key. A key must follow the mark, or that moment need not come.
    marks_.insert(added_);
    return added_;
  }
  // Runs `action` when the editor waits for the next key pressed.
  void Before(std::function<void()> action) { actions_[added_] = std::move(action); }

  int Run() {
    // The hook only counts. TheFrameGrowsOnlyWhenTheEditorStarts relies on the number.
    s_.SetPauseHook([this](int) { ++pauses_; });
    // Called with the index of the key about to be read. The screen is copied before the action
    // runs, so a shot shows the state the action found.
    keys_.SetBeforeEachKey([this](size_t i) {
      if (marks_.count(i)) shots_[i] = s_;
      if (actions_.count(i)) actions_[i]();
    });
    exit_code_ = RunConfEdit(s_, keys_, message_);
    return exit_code_;
  }
  // Throws when the editor never got as far as the mark, which fails the test instead of comparing
  // an empty screen.
  const dos::screen::TextScreen& Shot(size_t mark) { return shots_.at(mark); }
  const std::string& Message() const { return message_; }
  const dos::screen::TextScreen& Screen() const { return s_; }
  dos::screen::ScriptedKeys& Keys() { return keys_; }
  // Together with KeysLeft this tells how the editor ended: no keys left and not closed means that
  // it stopped by itself on the last scripted key.
  bool KeysRanOut() const { return keys_.Closed(); }
  size_t KeysLeft() const { return keys_.Remaining(); }
  // Pauses of growing frames over the whole run.
  int Pauses() const { return pauses_; }

 private:
  qvntest::TempDir dir_;
  dos::screen::TextScreen s_;
  dos::screen::ScriptedKeys keys_;
  size_t added_ = 0;
  std::set<size_t> marks_;
  std::map<size_t, std::function<void()>> actions_;
  std::map<size_t, dos::screen::TextScreen> shots_;
  std::string message_;
  // Stays -1 until Run has returned.
  int exit_code_ = -1;
  int pauses_ = 0;
};

// Columns and rows count from 1 as on the screen, while the string starts at 0; hence the column
// minus 1.
std::string TextAt(const dos::screen::TextScreen& s, int column, int row, int length) {
  return s.RowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}
std::string Counter(const dos::screen::TextScreen& s) {
  // The counter starts in column 6 of row 16 and is cut at its first blank, so "Conference:2/5"
  // comes back without the frame line behind it.
  std::string row = s.RowText(16).substr(5, 20);
  return row.substr(0, row.find(' '));
}
// Leaves out the frame columns 1 and 80 and trims both ends, since messages are centred and their
// first column depends on their length.
std::string MessageLine(const dos::screen::TextScreen& s) {
  std::string row = s.RowText(24).substr(1, 78);
  size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}
std::string FieldText(const dos::screen::TextScreen& s, int column, int row, int width) {
  std::string t = TextAt(s, column, row, width);
  // For an empty field find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is
  // an empty string.
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
// The number (1 to 9) of the field whose cells carry the cursor colours.
int ActiveField(const dos::screen::TextScreen& s) {
  struct Place {
    int column, row;
  } places[] = {{22, 8},  {22, 9},  {22, 10}, {22, 11}, {22, 12},
                {22, 13}, {22, 14}, {26, 14}, {32, 14}};
  // 0 means that no field has the cursor colours and -1 that several have them. Comparing with a
  // field number therefore also checks that only one field is highlighted.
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
  const dos::screen::TextScreen& s = run.Shot(start);
  EXPECT_EQ(Counter(s), "Conference:1/1");
  EXPECT_EQ(TextAt(s, 33, 1, 14), " Base Editing ");
  // The field with the cursor white on blue over its 57 places, the others
  // blue on light grey, all empty.
  EXPECT_EQ(TextAt(s, 22, 8, 57), std::string(57, ' '));
  EXPECT_EQ(s.At(22, 8).attr, 0x1F);
  // The field covers 57 places from column 22, so 78 is its last one and 79 already has the colour
  // of the form.
  EXPECT_EQ(s.At(78, 8).attr, 0x1F);
  EXPECT_EQ(s.At(79, 8).attr, 0x01);
  for (int row = 9; row <= 13; ++row) EXPECT_EQ(s.At(22, row).attr, 0x71) << row;
  EXPECT_EQ(s.At(22, 9).attr, 0x71);
  EXPECT_EQ(s.At(23, 9).attr, 0x01);  // Conference is one place wide
  EXPECT_EQ(s.At(36, 10).attr, 0x71);
  // The short name has 15 places, 22 to 36.
  EXPECT_EQ(s.At(37, 10).attr, 0x01);
  for (int column : {22, 24, 26, 30, 32, 35}) EXPECT_EQ(s.At(column, 14).attr, 0x71) << column;
  EXPECT_EQ(s.At(25, 14), (dos::screen::Cell{':', 0x09}));
  // The help line of the first field, centred on row 24 in yellow on black.
  EXPECT_EQ(TextAt(s, 26, 24, 28), "The Name of The Message Base");
  EXPECT_EQ(s.At(26, 24).attr, 0x0E);
  EXPECT_EQ(s.Cursor(),
            (dos::screen::CursorState{22, 8, true, dos::screen::CursorShape::Underline}));

  // Nothing was typed, but the entry has been shown, so its empty address is stored as "0:0/0".
  EXPECT_EQ(run.Table(), BlankShown());
  // Beside the table only the board's lock file, which the save took.
  EXPECT_EQ(run.Dir().List(), (std::vector<std::string>{"FIDOCONFS.DAT", "QVNMAIL.LCK"}));
}

// The end of input is not taken as a wish to save: the exit code is 1 and the typed text is
// dropped.
TEST(ConfEdit, InputThatEndsBeforeF10SavesNothingButTheNewEmptyTable) {
  EditorRun run;
  run.Type("lost");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_NE(run.Message().find("not saved"), std::string::npos);
  EXPECT_TRUE(run.Table().empty());  // created at once, as the board expects
}

TEST(ConfEdit, ATypedEntryIsStoredFieldByField) {
  EditorRun run;
  // The order of the fields is base name, conference, short name, message directory, tear line,
  // origin, then zone, net and node on one row. Tab after each text leads through all nine.
  run.Type("Fido Net Chat").Press(kTab).Type("3").Press(kTab).Type("CHAT").Press(kTab);
  run.Type("C:\\FIDO\\CHAT\\").Press(kTab).Type("QvnMail 1.0").Press(kTab);
  run.Type("Somewhere BBS").Press(kTab).Type("2").Press(kTab).Type("250").Press(kTab);
  size_t before_node = run.Mark();
  run.Type("17").Press(kF10);
  ASSERT_EQ(run.Run(), 0) << run.Message();
  const dos::screen::TextScreen& s = run.Shot(before_node);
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
  // The comparison covers the whole record, so the bytes behind each text must be zero as well.
  EXPECT_EQ(run.Table(), Record(e));
}

TEST(ConfEdit, AShortTrailingPartIsNoEntryAndGoesAtTheSave) {
  EditorRun run;
  Bytes file = Record(Entry("Chat"));
  // One whole record of 378 bytes and 22 bytes more, too few for a second one. They don't count as
  // an entry and are not written back.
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
  // Puts "ter of old" behind the length 4, so the stored name reads "Chat" while the older, longer
  // text is still in the bytes.
  for (int i = 4; old[i]; ++i) first[19 + i] = static_cast<uint8_t>(old[i]);
  Bytes second = Record(Entry("Games", 2, "2:250/9"));
  second[100 + 60] = 'z';  // behind the tear line's text
  run.WriteTable(Join({first, second}));
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  // Only the address text changes; every leftover byte stays.
  Bytes expected_first = first;
  // The address shrinks from 10 characters to 8. The last two bytes of the old text, "17", stay
  // behind it as leftovers, which is why only the length and eight characters are set here.
  expected_first[261] = 8;
  for (int i = 0; i < 8; ++i) expected_first[262 + i] = static_cast<uint8_t>("2:250/17"[i]);
  // The first entry is on the screen at the start and the second never is, so the second must come
  // back byte for byte.
  EXPECT_EQ(run.Table(), Join({expected_first, second}));
}

// The entries are already in the form the editor stores, so showing one changes nothing and any
// difference in the saved table comes from the keys of the test.
std::vector<Bytes> ThreeEntries() {
  return {Shown(Entry("Alpha")), Shown(Entry("Bravo", 2)), Shown(Entry("Charlie", 3))};
}

TEST(ConfEdit, AltIInsertsBlankEntriesAfterTheOneShown) {
  EditorRun run;
  std::vector<Bytes> t = ThreeEntries();
  // Its leading zero works as a marker: had the editor shown this entry, the address would have
  // been saved as "2:250/17".
  Bytes third_unshown = Record(Entry("Charlie", 3, "02:250/17"));  // never shown: kept as is
  run.WriteTable(Join({t[0], t[1], third_unshown}));
  // On arrival the cursor stands behind the text, so the ! makes "Bravo!". The edit is still only
  // in the form when Alt-I is pressed and must not be lost.
  run.Press(kPgDn).Type("!");
  run.Press(kAltI);
  size_t prompt = run.Mark();
  run.Type("2");
  size_t typed = run.Mark();
  run.Press(kEnter);
  size_t after = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0) << run.Message();

  const dos::screen::TextScreen& p = run.Shot(prompt);
  EXPECT_EQ(TextAt(p, 7, 22, 21), "How many Conferences:");
  EXPECT_EQ(dos::screen::AttrBackground(p.At(29, 22).attr), dos::screen::kBlue);
  EXPECT_EQ(dos::screen::AttrBackground(p.At(30, 22).attr), dos::screen::kBlue);
  EXPECT_EQ(p.Cursor().column, 29);
  EXPECT_EQ(p.Cursor().row, 22);
  EXPECT_EQ(run.Shot(typed).At(29, 22), (dos::screen::Cell{'2', 0x1F}));
  const dos::screen::TextScreen& a = run.Shot(after);
  // Three entries and two new ones make five, and the editor stays on the second.
  EXPECT_EQ(Counter(a), "Conference:2/5");
  EXPECT_EQ(TextAt(a, 7, 22, 31), std::string(31, ' '));
  EXPECT_EQ(FieldText(a, 22, 8, 57), "Bravo!");  // still on the same entry and field
  // The cursor is behind the six characters: 22 + 6 = 28.
  EXPECT_EQ(a.Cursor().column, 28);
  EXPECT_EQ(a.Cursor().row, 8);

  qvn::FidoConfEntry edited = Entry("Bravo!", 2);
  edited.ShortName = "Brav";
  edited.MessageDirectory = "C:\\FIDO\\Brav\\";
  // The new entries follow the one shown and push the third back. They were never shown, so they
  // are plain zero records.
  EXPECT_EQ(run.Table(), Join({t[0], Shown(edited), kZeroRecord, kZeroRecord, third_unshown}));
}

TEST(ConfEdit, AltIInsertsOnlyAPositiveCountThatFitsTheHundred) {
  struct TestCase {
    int count;
    std::string typed;
    int expected_count;
  } cases[] = {{99, "2", 99}, {98, "2", 100}, {3, "ab", 3}, {3, "0", 3},
               {3, "-1", 3},  {3, "", 3},     {1, "12", 13}};
  for (const auto& c : cases) {
    EditorRun run;
    Bytes table;
    for (int i = 0; i < c.count; ++i) {
      // The rows are in the form they have after being shown, so the save changes only their
      // number.
      Bytes r = BlankShown();
      table.insert(table.end(), r.begin(), r.end());
    }
    run.WriteTable(table);
    run.Press(kAltI).Type(c.typed).Press(kEnter);
    size_t after = run.Mark();
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0) << c.typed;
    EXPECT_EQ(Counter(run.Shot(after)), "Conference:1/" + std::to_string(c.expected_count))
        << c.count << " + " << c.typed;
    EXPECT_EQ(run.Table().size(), static_cast<size_t>(c.expected_count) * 378) << c.typed;
  }
}

// The entry behind the deleted one moves into its place and keeps the position number; only when
// the last one goes does the editor step back, from 3/3 to 2/2. A table's only entry is not
// removed. In each case the cursor returns to the first field.
TEST(ConfEdit, AltDRemovesTheEntryShown) {
  struct TestCase {
    int entries;
    int page_downs;  // to reach the entry deleted
    std::string shown_after;
    std::string counter_after;
    std::vector<std::string> saved;
  } cases[] = {
      {3, 2, "Bravo", "Conference:2/2", {"Alpha", "Bravo"}},
      {3, 0, "Bravo", "Conference:1/2", {"Bravo", "Charlie"}},
      {3, 1, "Charlie", "Conference:2/2", {"Alpha", "Charlie"}},
      {1, 0, "Alpha", "Conference:1/1", {"Alpha"}},
  };
  for (const auto& c : cases) {
    EditorRun run;
    std::vector<Bytes> t = ThreeEntries();
    t.resize(static_cast<size_t>(c.entries));
    run.WriteTable(Join(t));
    run.Repeat(kPgDn, c.page_downs).Press(kAltD);
    size_t after = run.Mark();
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0);
    const dos::screen::TextScreen& s = run.Shot(after);
    EXPECT_EQ(FieldText(s, 22, 8, 57), c.shown_after) << c.page_downs;
    EXPECT_EQ(Counter(s), c.counter_after) << c.page_downs;
    EXPECT_EQ(ActiveField(s), 1);
    Bytes saved = run.Table();
    ASSERT_EQ(saved.size(), c.saved.size() * 378);
    for (size_t i = 0; i < c.saved.size(); ++i)
      EXPECT_EQ(
          qvn::DecodeFidoConfEntry(std::span<const uint8_t>(saved).subspan(i * 378, 378)).BaseName,
          c.saved[i]);
  }
}

TEST(ConfEdit, PagingShowsTheNextEntryAndKeepsTheEdits) {
  EditorRun run;
  std::vector<Bytes> t = ThreeEntries();
  run.WriteTable(Join(t));
  size_t first = run.Mark();
  run.Press(kPgUp);  // the first entry: only a beep
  size_t still_first = run.Mark();
  // The Conference field refuses the X, so paging from here leaves the entry unchanged.
  run.Press(kTab).Type("X").Press(kPgDn);
  size_t second = run.Mark();
  run.Press(kPgDn).Press(kPgDn);  // the second press is on the last entry
  size_t last = run.Mark();
  run.Press(kPgUp).Press(kF10);
  ASSERT_EQ(run.Run(), 0);

  // Beeps add up over the whole run, so each check compares two shots instead of expecting a fixed
  // number.
  EXPECT_EQ(run.Shot(still_first).BeepCount(), run.Shot(first).BeepCount() + 1);
  EXPECT_EQ(Counter(run.Shot(still_first)), "Conference:1/3");
  const dos::screen::TextScreen& s = run.Shot(second);
  EXPECT_EQ(Counter(s), "Conference:2/3");
  EXPECT_EQ(FieldText(s, 22, 8, 57), "Bravo");
  EXPECT_EQ(TextAt(s, 22, 9, 1), "2");
  // Paging moves the cursor to the first field, behind its text: 22 plus the five letters of
  // "Bravo".
  EXPECT_EQ(s.Cursor().column, 27);
  EXPECT_EQ(s.Cursor().row, 8);
  EXPECT_EQ(ActiveField(s), 1);
  EXPECT_EQ(Counter(run.Shot(last)), "Conference:3/3");
  EXPECT_EQ(run.Shot(last).BeepCount(), s.BeepCount() + 1);
  // The X typed into the Conference field is no number character: refused,
  // and entry 1 is written as it was.
  EXPECT_EQ(run.Table(), Join(t));
}

// Each page is left with an edit and only the last key saves, so the edits have to be kept in
// memory when paging. The final PgUp leaves the third entry before F10, which must not matter.
TEST(ConfEdit, EditsOfEveryEntryAreWrittenAtF10) {
  EditorRun run;
  run.WriteTable(Join(ThreeEntries()));
  run.Press(kEnd).Type("1").Press(kPgDn).Press(kEnd).Type("2").Press(kPgDn);
  run.Press(kEnd).Type("3").Press(kPgUp).Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  Bytes saved = run.Table();
  ASSERT_EQ(saved.size(), 3u * 378);
  const char* names[] = {"Alpha1", "Bravo2", "Charlie3"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(
        qvn::DecodeFidoConfEntry(std::span<const uint8_t>(saved).subspan(i * 378, 378)).BaseName,
        names[i]);
}

// Leaving the field triggers the check. An empty field passes and is stored as 0, although a typed
// 0 is out of range. "-" and "e" can be typed because they may be part of a number, so they are
// refused only here.
TEST(ConfEdit, ConferenceFieldChecksItsRangeWhenLeft) {
  struct TestCase {
    std::string typed;
    std::string message;  // "" when accepted
    int16_t stored;
  } cases[] = {
      {"", "", 0},
      {"3", "", 3},
      {"0", "Error value must be in the range 1 to 5 - press any key & correct", 0},
      {"6", "Error value must be in the range 1 to 5 - press any key & correct", 0},
      {"-", "Invalid number - press any key ... and make correction!", 0},
      {"e", "Invalid number - press any key ... and make correction!", 0},
  };
  for (const auto& c : cases) {
    EditorRun run;
    run.Press(kTab).Type(c.typed).Press(kTab);
    size_t after = run.Mark();
    if (!c.message.empty()) {
      // The key that ends the message is used up by it: the x does not get into the field, which
      // still shows the refused text.
      run.Type("x");  // any key ends the message
      size_t dismissed = run.Mark();
      // Emptying the field makes it acceptable again. Without this, F10 would run into the same
      // check and the editor would not end.
      run.Press(kBackspace).Press(kF10);
      ASSERT_EQ(run.Run(), 0) << c.typed;
      const dos::screen::TextScreen& d = run.Shot(dismissed);
      EXPECT_EQ(MessageLine(d), "The Main Conference in which the Message Base is Located");
      EXPECT_EQ(ActiveField(d), 2);
      EXPECT_EQ(TextAt(d, 22, 9, 1), c.typed) << "the text stays for correction";
    } else {
      run.Press(kF10);
      ASSERT_EQ(run.Run(), 0) << c.typed;
    }
    const dos::screen::TextScreen& s = run.Shot(after);
    if (c.message.empty()) {
      EXPECT_EQ(ActiveField(s), 3) << c.typed;
      EXPECT_EQ(s.BeepCount(), 0) << c.typed;
    } else {
      EXPECT_EQ(MessageLine(s), c.message) << c.typed;
      // The column of a centred text: 40 less half its length, rounded up. The range message has
      // 65 characters and gives column 7.
      EXPECT_EQ(s.At(40 - (static_cast<int>(c.message.size()) + 1) / 2, 24).attr, 0x0E);
      EXPECT_EQ(s.BeepCount(), 1) << c.typed;
      EXPECT_EQ(ActiveField(s), 2) << c.typed;
      EXPECT_EQ(s.Cursor().row, 9);
    }
    EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).Conference, c.stored) << c.typed;
  }
}

TEST(ConfEdit, ANetAboveItsRangeKeepsTheEditorOpenAtF10) {
  EditorRun run;
  // Seven tabs lead from the first field to the net, the eighth. F10 has to pass the field's check
  // as Tab does, so 99999 stops it.
  run.Repeat(kTab, 7).Type("99999").Press(kF10);
  size_t refused = run.Mark();
  run.Type("x").Repeat(kBackspace, 5).Type("250").Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  const dos::screen::TextScreen& s = run.Shot(refused);
  EXPECT_EQ(MessageLine(s),
            "Error value must be in the range 0 to 32767 - press any key & correct");
  EXPECT_EQ(ActiveField(s), 8);
  // Zone and node were left empty and count as 0 in the address.
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).FidoNode, "0:250/0");
}

TEST(ConfEdit, EscAtAMessagePutsThePreviousValueBack) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha", 3)));
  // The 9 is outside 1 to 5, so Tab brings up the message. Esc there does more than end it: it
  // brings back the 3 the field had before the edit.
  run.Press(kTab).Press(kBackspace).Type("9").Press(kTab).Press(kEsc);
  size_t restored = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  const dos::screen::TextScreen& s = run.Shot(restored);
  EXPECT_EQ(TextAt(s, 22, 9, 1), "3");
  EXPECT_EQ(ActiveField(s), 2);
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).Conference, 3);
}

TEST(ConfEdit, F1ShowsTheHelpBoxAndAnyKeyBringsTheFormBack) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha")));
  // Ins switches to overwrite mode before the help is opened, so the test can see that the mode
  // and its cursor shape survive the box.
  run.Press(kTab).Press(kTab).Press(kIns);
  size_t before = run.Mark();
  run.Press(kF1);
  size_t help = run.Mark();
  run.Press(kPgDn);  // read by the help box, not by the form
  size_t back = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  const dos::screen::TextScreen& h = run.Shot(help);
  EXPECT_EQ(h.At(1, 5).ch, 0xDA);
  EXPECT_EQ(h.At(80, 20).ch, 0xD9);
  EXPECT_NE(h.RowText(10).find("Alt-I Insert Entries"), std::string::npos);
  EXPECT_FALSE(h.CursorVisible());
  const dos::screen::TextScreen& b = run.Shot(back);
  // Every cell is compared, text and colour, so nothing of the help box may remain.
  EXPECT_TRUE(b.Cells() == run.Shot(before).Cells());
  EXPECT_EQ(b.Cursor(), run.Shot(before).Cursor());
  EXPECT_EQ(b.Cursor().shape, dos::screen::CursorShape::Block);  // still in overwrite mode
  EXPECT_EQ(Counter(b), "Conference:1/1");
}

// N changes nothing and stays in the third field; Y empties all fields of the entry and goes back
// to the first. The colon and slash of the address belong to the form and remain on the screen.
TEST(ConfEdit, AltEAsksAndOnYesEmptiesEveryField) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha", 2)));
  run.Press(kTab).Press(kTab).Press(kAltE);
  size_t asked = run.Mark();
  run.Type("n");
  size_t kept = run.Mark();
  run.Press(kAltE).Type("y");
  size_t erased = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(MessageLine(run.Shot(asked)), "Erase all entries!  Are you sure? (Y/N)");
  EXPECT_EQ(FieldText(run.Shot(kept), 22, 8, 57), "Alpha");
  EXPECT_EQ(ActiveField(run.Shot(kept)), 3);
  const dos::screen::TextScreen& e = run.Shot(erased);
  for (int row = 8; row <= 13; ++row) EXPECT_EQ(FieldText(e, 22, row, 57), "") << row;
  EXPECT_EQ(TextAt(e, 22, 14, 14), "   :     /    ");
  EXPECT_EQ(ActiveField(e), 1);
  EXPECT_EQ(e.Cursor().column, 22);
  EXPECT_EQ(e.Cursor().row, 8);
  qvn::FidoConfEntry saved = qvn::DecodeFidoConfEntry(run.Table());
  EXPECT_EQ(saved.Conference, 0);
  EXPECT_EQ(saved.BaseName, "");
  EXPECT_EQ(saved.ShortName, "");
  EXPECT_EQ(saved.MessageDirectory, "");
  EXPECT_EQ(saved.TearLine, "");
  EXPECT_EQ(saved.Origin, "");
  // The emptied parts are read as zeros when the address is put together for the save.
  EXPECT_EQ(saved.FidoNode, "0:0/0");
}

TEST(ConfEdit, EscAndUnusedKeysAreRefusedWithABeep) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha")));
  run.Press({kEsc, ExtendedKey(scan::kF2), CharKey(1), CharKey(0xC4)});
  size_t after = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  // One beep for each of the four keys: Esc, F2, Ctrl-A and a character above 0x7F. None of them
  // moves the cursor or changes the text.
  EXPECT_EQ(run.Shot(after).BeepCount(), 4);
  EXPECT_EQ(FieldText(run.Shot(after), 22, 8, 57), "Alpha");
  EXPECT_EQ(run.Table(), Shown(Entry("Alpha")));
}

// The editor starts in insert mode. After Ins the X replaces the a, giving "Xbc"; after the second
// Ins the Y is put in behind it, giving "XYbc".
TEST(ConfEdit, InsAndOverwriteModesWithTheirCursorShapes) {
  EditorRun run;
  run.Type("abc").Press(kHome).Press(kIns);
  size_t overwrite = run.Mark();
  run.Type("X").Press(kIns);
  size_t insert = run.Mark();
  run.Type("Y").Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Shot(overwrite).Cursor().shape, dos::screen::CursorShape::Block);
  EXPECT_EQ(run.Shot(insert).Cursor().shape, dos::screen::CursorShape::Underline);
  EXPECT_EQ(FieldText(run.Shot(insert), 22, 8, 57), "Xbc");
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).BaseName, "XYbc");
}

// The nine fields form a ring: Up from the first reaches the ninth and Tab from there the first.
// Zone, net and node share row 14 but count as three steps, so Down from the zone goes to the net
// and not to another row.
TEST(ConfEdit, FieldMovementFollowsTheTable) {
  struct TestCase {
    std::vector<Key> keys;
    int field;
  } cases[] = {
      {{kUp}, 9},
      {{kDown}, 2},
      {{kShiftTab}, 9},
      {{kCtrlLeft}, 9},
      {{kTab}, 2},
      {{kEnter}, 2},
      {{kCtrlRight}, 2},
      {{kTab, kTab, kTab, kTab, kTab, kShiftTab}, 5},  // Origin's previous field: Tear Line
      {{kTab, kTab, kTab, kTab, kTab, kUp}, 5},
      {{kUp, kTab}, 1},
      {{kUp, kUp}, 8},
      {{kUp, kDown}, 1},
      {{kTab, kTab, kTab, kTab, kTab, kTab, kDown}, 8},
  };
  for (const auto& c : cases) {
    EditorRun run;
    for (Key k : c.keys) run.Press(k);
    size_t at = run.Mark();
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0);
    const dos::screen::TextScreen& s = run.Shot(at);
    EXPECT_EQ(ActiveField(s), c.field) << c.keys.size();
    const int rows[] = {8, 9, 10, 11, 12, 13, 14, 14, 14};
    const int columns[] = {22, 22, 22, 22, 22, 22, 22, 26, 32};
    EXPECT_EQ(s.Cursor().row, rows[c.field - 1]);
    // The fields are empty, so the cursor stands on the first place of each.
    EXPECT_EQ(s.Cursor().column, columns[c.field - 1]);
    EXPECT_EQ(s.BeepCount(), 0);
  }
}

// The field shows 57 of the 80 stored characters. Passing through must not cut the text, but any
// edit works on the 57 visible ones and drops the rest: Backspace at the end leaves 56, and
// overwriting the first character leaves x and 56 more.
TEST(ConfEdit, AStoredTextLongerThanItsFieldStaysWholeUnlessEdited) {
  const std::string long_name(80, 'L');
  struct TestCase {
    std::vector<Key> keys;
    std::string saved;
  } cases[] = {
      {{kEnd, kTab}, long_name},
      {{kEnd, kBackspace}, std::string(56, 'L')},
      {{kHome, kIns, CharKey('x')}, "x" + std::string(56, 'L')},
  };
  for (const auto& c : cases) {
    EditorRun run;
    run.WriteTable(Record(Entry(long_name)));
    size_t start = run.Mark();
    for (Key k : c.keys) run.Press(k);
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0);
    const dos::screen::TextScreen& s = run.Shot(start);
    EXPECT_EQ(TextAt(s, 22, 8, 57), std::string(57, 'L'));
    EXPECT_EQ(s.At(79, 8).ch, 0x20);  // nothing beyond the field
    // Behind the last visible character: 22 + 57 = 79.
    EXPECT_EQ(s.Cursor().column, 79);
    EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).BaseName, c.saved);
  }
}

TEST(ConfEdit, ClosingKeysWhoseCloseWasRefusedLeaveNoRequestBehind) {
  EditorRun run;
  run.WriteTable(Join(ThreeEntries()));
  run.Repeat(kTab, 7).Repeat(kBackspace, 3).Type("99999");
  run.Press(kF10).Type("x");   // refused: no quit stays pending
  run.Press(kAltD).Type("x");  // refused: no deletion stays pending
  // The field is valid again, so PgDn can close the form. A quit or deletion still pending would
  // take effect at this point, and the counter would not read 2/3.
  run.Repeat(kBackspace, 5).Type("7").Press(kPgDn);
  size_t paged = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(Counter(run.Shot(paged)), "Conference:2/3");
  Bytes saved = run.Table();
  ASSERT_EQ(saved.size(), 3u * 378);
  EXPECT_EQ(qvn::DecodeFidoConfEntry(saved).FidoNode, "2:7/17");
}

// The table is refused before a key is read, which the F10 still waiting in the script shows.
// Loading only the first hundred would lose the last entry at the next save.
TEST(ConfEdit, MoreThanAHundredEntriesAreRefusedAndLeftAlone) {
  EditorRun run;
  Bytes table;
  for (int i = 0; i < 101; ++i) {
    Bytes r = Record(Entry("Base" + std::to_string(i)));
    table.insert(table.end(), r.begin(), r.end());
  }
  run.WriteTable(table);
  run.Press(kF10);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_NE(run.Message().find("101 entries"), std::string::npos) << run.Message();
  EXPECT_NE(run.Message().find("100"), std::string::npos);
  EXPECT_EQ(run.KeysLeft(), 1u);
  EXPECT_EQ(run.Table(), table);
}

TEST(ConfEdit, AHundredEntriesLoadAndSave) {
  EditorRun run;
  Bytes table;
  for (int i = 0; i < 100; ++i) {
    Bytes r = BlankShown();
    table.insert(table.end(), r.begin(), r.end());
  }
  run.WriteTable(table);
  // The table is full, so even one more entry is refused and the count stays at 100.
  run.Press(kAltI).Type("1").Press(kEnter);
  size_t after = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(Counter(run.Shot(after)), "Conference:1/100");
  EXPECT_EQ(run.Table(), table);
}

TEST(ConfEdit, AReadOnlyTableIsNotReplacedAndTheUserIsTold) {
  EditorRun run;
  Bytes table = Record(Entry("Alpha"));
  run.WriteTable(table);
  ASSERT_TRUE(dos::SetReadOnly("FIDOCONFS.DAT", true));
  run.Type("!").Press(kF10);
  // The editor does not end on a failed save; it asks for a choice. This shot shows the question
  // before Esc answers it.
  size_t failed = run.Mark();
  run.Press(kEsc);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(MessageLine(run.Shot(failed)), "Not saved - F10 tries again, Esc quits without saving");
  // Why, on the screen, before the user has to choose.
  EXPECT_NE(
      run.Shot(failed).RowText(23).find("FIDOCONFS.DAT is read-only (access denied, error 5)"),
      std::string::npos)
      << run.Shot(failed).RowText(23);
  EXPECT_NE(run.Message().find("read-only"), std::string::npos) << run.Message();
  EXPECT_EQ(run.Table(), table);
  // Beside the table only the board's lock file, which the save took.
  EXPECT_EQ(run.Dir().List(), (std::vector<std::string>{"FIDOCONFS.DAT", "QVNMAIL.LCK"}));
}

// The edit has to outlive the failed save, since the second F10 writes it without anything being
// typed again.
TEST(ConfEdit, F10TriesTheSaveAgainOnceTheTableCanBeWritten) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha")));
  ASSERT_TRUE(dos::SetReadOnly("FIDOCONFS.DAT", true));
  run.Type("!").Press(kF10);
  // Runs after the first save has failed and just before the second F10 is read.
  run.Before([] { dos::SetReadOnly("FIDOCONFS.DAT", false); });
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0) << run.Message();
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).BaseName, "Alpha!");
}

TEST(ConfEdit, AFullDiskLeavesTheOldTableWhole) {
  EditorRun run;
  Bytes table = Join(ThreeEntries());
  run.WriteTable(table);
  run.Type("!");
  // Set only when F10 is about to be read, so loading is not affected. The three entries need 1134
  // bytes, and the save breaks off after 500.
  run.Before([] { dos::SimulateDiskFullAfter(500); });
  run.Press(kF10).Press(kEsc);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_NE(run.Message().find("disk full"), std::string::npos) << run.Message();
  dos::SimulateDiskFullAfter(-1);
  EXPECT_EQ(run.Table(), table);
  // Beside the table only the board's lock file, which the save took.
  EXPECT_EQ(run.Dir().List(), (std::vector<std::string>{"FIDOCONFS.DAT", "QVNMAIL.LCK"}));
}

TEST(ConfEdit, ATableInAnyLetterCaseIsReadAndReplacedUnderItsName) {
  EditorRun run;
  // Written directly because WriteTable uses the upper-case name. The listing below shows that the
  // save replaces this file and does not add a second one beside it.
  run.Dir().Write("FidoConfs.dat", Record(Entry("Alpha")));
  run.Press(kEnd).Type("!").Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Dir().List(), (std::vector<std::string>{"FidoConfs.dat", "QVNMAIL.LCK"}));
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Dir().Read("FidoConfs.dat")).BaseName, "Alpha!");
}

}  // namespace
}  // namespace qvn::confedit

namespace qvn::confedit {
namespace {

// Ctrl-C arrives as the character 3.
const Key kCtrlC = CharKey(3);

// Row 22 inside the frame, without its trailing blanks.
std::string Row22(const dos::screen::TextScreen& s) {
  // Leading blanks are kept, unlike in MessageLine, so the column where a question starts can be
  // checked too.
  std::string row = s.RowText(22).substr(1, 78);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(ConfEdit, CtrlCWithNothingChangedLeavesAtOnceAndWritesNothing) {
  // Paging, typing and taking it back again, an insert count that inserts
  // nothing and Alt-D on the only entry change nothing.
  struct TestCase {
    const char* name;
    std::vector<Key> keys;
  } cases[] = {
      {"at once", {}},
      {"typed and taken back", {CharKey('x'), kBackspace}},
      {"paged there and back", {kPgDn, kPgUp}},
      {"nothing inserted", {kAltI, CharKey('0'), kEnter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRun run;
    // A stored address the editor would rewrite stays as it is on disk.
    Bytes file = Join({Record(Entry("Alpha", 1, "2:250/017")), Record(Entry("Beta"))});
    run.WriteTable(file);
    for (Key k : c.keys) run.Press(k);
    run.Press(kCtrlC);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.KeysLeft(), 0u);
    EXPECT_FALSE(run.KeysRanOut()) << "left on Ctrl-C, not at the end of the keys";
    EXPECT_EQ(run.Message(), "FIDOCONFS.DAT not saved: nothing was changed.");
    EXPECT_EQ(run.Table(), file);
  }
}

TEST(ConfEdit, CtrlCAfterAChangeAsksAndNGoesBackToTheField) {
  EditorRun run;
  Bytes file = Record(Entry("Alpha"));
  run.WriteTable(file);
  // Replaces the 1 in the Conference field by 4. The edit is not yet checked or stored when Ctrl-C
  // is pressed, but it still has to count as a change.
  run.Press(kTab).Press(kBackspace).Type("4").Press(kCtrlC);
  size_t asked = run.Mark();
  run.Type("n");
  size_t back = run.Mark();
  run.Press(kCtrlC);
  size_t asked_again = run.Mark();
  // Tab gets the only beep and leaves the question open; Esc then answers it like N.
  run.Press({kTab, kEsc});  // other keys beep, Esc is N
  size_t after_esc = run.Mark();
  run.Press(kCtrlC).Type("Y");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.KeysLeft(), 0u);
  EXPECT_FALSE(run.KeysRanOut());

  const dos::screen::TextScreen& q = run.Shot(asked);
  // Five blanks from column 2 on put the question at column 7.
  EXPECT_EQ(Row22(q), "     Leave without saving? (Y/N)");
  EXPECT_EQ(q.At(7, 22).attr, 0x0E);
  EXPECT_EQ(q.Cursor().row, 22);
  const dos::screen::TextScreen& b = run.Shot(back);
  EXPECT_EQ(Row22(b), "");  // the question is gone
  EXPECT_EQ(ActiveField(b), 2);
  EXPECT_EQ(TextAt(b, 22, 9, 1), "4");
  // Back where it was before the question, behind the 4.
  EXPECT_EQ(b.Cursor(),
            (dos::screen::CursorState{23, 9, true, dos::screen::CursorShape::Underline}));
  EXPECT_EQ(run.Shot(asked_again).BeepCount(), 0);
  EXPECT_EQ(run.Shot(after_esc).BeepCount(), 1);
  EXPECT_EQ(Row22(run.Shot(after_esc)), "");

  EXPECT_EQ(run.Message(), "FIDOCONFS.DAT not saved: the changes were given up.");
  EXPECT_EQ(run.Table(), file);
}

// Edits, inserted and deleted entries and an emptied form all count as changes, whether they are
// on the page shown or not. Y gives them all up, with exit code 1 and the file byte for byte as it
// was.
TEST(ConfEdit, CtrlCAsksForChangesOfEveryKindAndYLeavesThemAll) {
  struct TestCase {
    const char* name;
    std::vector<Key> keys;
  } cases[] = {
      {"an edit on an earlier page", {CharKey('x'), kPgDn}},
      {"an insert", {kAltI, CharKey('2'), kEnter}},
      {"a deletion", {kAltD}},
      {"Alt-E", {kAltE, CharKey('y')}},
      // A number the form would refuse does not keep the user in.
      {"a bad number in the field", {kTab, kBackspace, CharKey('9')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRun run;
    Bytes file = Join({Record(Entry("Alpha")), Record(Entry("Beta"))});
    run.WriteTable(file);
    for (Key k : c.keys) run.Press(k);
    run.Press(kCtrlC);
    size_t asked = run.Mark();
    run.Type("y");
    EXPECT_EQ(run.Run(), 1);
    EXPECT_NE(Row22(run.Shot(asked)).find("Leave without saving? (Y/N)"), std::string::npos);
    EXPECT_EQ(run.KeysLeft(), 0u);
    EXPECT_EQ(run.Table(), file);
  }
}

TEST(ConfEdit, F10SaysHowManyEntriesWereSaved) {
  EditorRun run;
  run.Press(kAltI).Type("2").Press(kEnter).Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  // The blank entry of a missing table counts as well: 1 + 2 = 3.
  EXPECT_EQ(run.Message(), "FIDOCONFS.DAT saved: 3 entries");
}

// A message directory that names nothing here is said on the help line,
// while the field has the cursor and on the next field's line once it is
// left, and is saved all the same: the table may be set up for another
// machine.
TEST(ConfEdit, AMessageDirectoryThatIsNotHereIsWarnedOfAndSaved) {
  struct Case {
    const char* typed;
    const char* warning;  // "" for none
  } cases[] = {
      {"Q:\\NOWHERE\\",
       "Drive Q: of Q:\\NOWHERE\\ is not mapped here (DRIVES.CFG); saved as typed"},
      {"NOWHERE\\", "No directory NOWHERE\\ here; saved as typed"},
      {"fido\\gen", "fido\\gen does not end with \\ (file names are joined to it); saved as typed"},
      {"FIDO\\GEN\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EditorRun run;
    run.Dir().MakeDir("Fido/Gen");
    qvn::FidoConfEntry entry = Entry("Alpha");
    // Entry fills in a directory; it is emptied so that the field holds just what is typed.
    entry.MessageDirectory.clear();
    run.WriteTable(Record(entry));
    run.Press(kTab).Press(kTab).Press(kTab).Type(c.typed);
    run.Press(kTab);
    size_t left = run.Mark();
    run.Press(kUp);
    size_t back = run.Mark();
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0) << run.Message();
    // Without a warning the line shows the help of the field that has the cursor: the tear line
    // after Tab, the directory after going back up.
    const std::string expected_left = *c.warning ? c.warning : "Tearline for the Message Base";
    EXPECT_EQ(MessageLine(run.Shot(left)), expected_left);
    EXPECT_EQ(MessageLine(run.Shot(back)),
              *c.warning ? c.warning : "FidoNet Import/Export Message Directory");
    EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).MessageDirectory, c.typed);
  }
}

// A save is in the board's run log; in a directory without CONFIG.BBS there
// is no board to log it for.
TEST(ConfEdit, ASaveIsLoggedInTheBoardsHome) {
  // The two passes differ only in whether CONFIG.BBS exists. The save succeeds in both, so a
  // directory that is no board gets no log and no error either.
  for (bool board : {true, false}) {
    EditorRun run;
    if (board) run.Dir().Write("CONFIG.BBS", std::string(5440, '\0'));
    run.Press(kF10);
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(run.Dir().Exists("QVNMAIL.LOG"), board);
    if (board) {
      EXPECT_NE(
          run.Dir().ReadText("QVNMAIL.LOG").find("] ConfEdit: FIDOCONFS.DAT saved: 1 entries\n"),
          std::string::npos);
    }
  }
}

TEST(ConfEdit, TheFrameGrowsOnlyWhenTheEditorStarts) {
  EditorRun run;
  run.WriteTable(Join({Record(Entry("Alpha")), Record(Entry("Beta"))}));
  run.Press(kPgDn);
  size_t paged = run.Mark();
  run.Press({kPgUp, kPgDn, kAltD, kF10});
  ASSERT_EQ(run.Run(), 0);
  // There is one pause between two growing steps and none after the last. The keys page and delete
  // as well, so a frame that grew again would raise the number.
  EXPECT_EQ(run.Pauses(), dos::screen::TextScreen::kGrowSteps - 1);
  // The screen of a later pass is the same whole frame.
  const dos::screen::TextScreen& s = run.Shot(paged);
  EXPECT_EQ(s.At(1, 1), (dos::screen::Cell{0xDA, 0x01}));
  EXPECT_EQ(s.At(80, 25), (dos::screen::Cell{0xD9, 0x01}));
  EXPECT_EQ(TextAt(s, 3, 8, 10), "Base Name:");
  EXPECT_EQ(Counter(s), "Conference:2/2");
}

TEST(ConfEdit, ALeftClickOnAFieldPutsTheCursorThereAfterTheCheck) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha")));
  // The field starts in column 22, so column 25 is its fourth character and the cursor goes
  // exactly there.
  run.Press(dos::screen::MouseClickKey(25, 11));  // in Message Directory, on its 4th character
  size_t on_directory = run.Mark();
  // Beyond the text the cursor goes to its end, column 35, and not to the column clicked.
  run.Press(dos::screen::MouseClickKey(70, 11));  // the same field, past its text
  size_t past_text = run.Mark();
  // The net field, past its text 250: emptied and out of range.
  run.Press(dos::screen::MouseClickKey(30, 14)).Repeat(kBackspace, 3).Type("99999");
  // A click leaves the field as Tab does and so has to pass its check first: 99999 is refused and
  // the cursor stays in the net field.
  run.Press(dos::screen::MouseClickKey(22, 8));
  size_t refused = run.Mark();
  run.Type("x").Repeat(kBackspace, 5).Type("250").Press(dos::screen::MouseClickKey(23, 8));
  size_t on_base = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);

  const dos::screen::TextScreen& d = run.Shot(on_directory);
  EXPECT_EQ(ActiveField(d), 4);
  // Drive C: is mapped nowhere in this test, so the help line warns of it.
  EXPECT_EQ(MessageLine(d),
            "Drive C: of C:\\FIDO\\Alph\\ is not mapped here (DRIVES.CFG); saved as typed");
  EXPECT_EQ(d.Cursor().column, 25);
  EXPECT_EQ(d.Cursor().row, 11);
  EXPECT_EQ(run.Shot(past_text).Cursor().column, 22 + 13);  // C:\FIDO\Alph\ is 13 long
  const dos::screen::TextScreen& r = run.Shot(refused);
  EXPECT_EQ(ActiveField(r), 8);
  EXPECT_EQ(MessageLine(r),
            "Error value must be in the range 0 to 32767 - press any key & correct");
  const dos::screen::TextScreen& b = run.Shot(on_base);
  EXPECT_EQ(ActiveField(b), 1);
  EXPECT_EQ(b.Cursor().column, 23);
  // The refused number is the only reason for a beep; the clicks themselves make none.
  EXPECT_EQ(b.BeepCount(), 1);
  EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).FidoNode, "2:250/17");
}

TEST(ConfEdit, ALeftClickOffTheFieldsIsEnterAndTheRightButtonIsEsc) {
  EditorRun run;
  run.WriteTable(Record(Entry("Alpha")));
  // The label belongs to the first field, yet the click does not select it: it acts as Enter and
  // moves on to the second field. The click on an empty place then leads to the third.
  run.Press(dos::screen::MouseClickKey(3, 8));  // on a label
  size_t label = run.Mark();
  run.Press(dos::screen::MouseClickKey(40, 20));  // on nothing
  size_t nothing = run.Mark();
  run.Press(CharKey(27));  // what the right button gives: refused
  size_t right = run.Mark();
  run.Press(kF10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(ActiveField(run.Shot(label)), 2);
  EXPECT_EQ(ActiveField(run.Shot(nothing)), 3);
  EXPECT_EQ(ActiveField(run.Shot(right)), 3);
  EXPECT_EQ(run.Shot(right).BeepCount(), 1);
}

// Another run holds the board's lock: the save waits up to QVN_LOCK_WAIT
// seconds, saying for whom on the message line, and is then refused as a
// failed save is; F10 tries again once it is free, and leaving without a
// save ends with 75 and the table as it was.
TEST(ConfEdit, ALockedBoardIsWaitedForThenToldAndF10TriesAgain) {
  const struct {
    const char* label;
    bool released_before_retry;
    int exit_code;
  } cases[] = {{"lock freed, F10 again", true, 0}, {"still locked, Esc", false, 75}};
  ::setenv("QVN_LOCK_WAIT", "1", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EditorRun run;
    Bytes table = Record(Entry("Alpha"));
    run.WriteTable(table);
    // The lock is taken by this same process, so it has to shut out a second taker even there, and
    // the holder named in the messages is this process's own number.
    auto other_run = dos::TryBoardLock();
    ASSERT_TRUE(other_run.ok()) << other_run.error().reason;
    std::vector<std::string> waiting;
    // Collects the message line each time the screen is presented, since the waiting text appears
    // while no key is being read and a mark cannot catch it.
    run.Keys().SetOnPresent([&] { waiting.push_back(MessageLine(run.Screen())); });
    run.Press(kEnd).Type("!").Press(kF10);
    size_t failed = run.Mark();
    if (c.released_before_retry) {
      // The lock is released only after the first save has given up, so that save must wait its
      // full second and fail before the retry succeeds.
      run.Before([&] { other_run->Release(); });
      run.Press(kF10);
    } else {
      run.Press(kEsc);
    }
    // Leaving while the board is locked gives 75, unlike the 1 of a read-only table or a full
    // disk, so a caller can tell that trying later may help.
    EXPECT_EQ(run.Run(), c.exit_code) << run.Message();
    const std::string holder = "process " + std::to_string(::getpid());
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting.front(), "The board is in use by " + holder + ": waiting up to 1 s to save");
    EXPECT_EQ(MessageLine(run.Shot(failed)),
              "Not saved - F10 tries again, Esc quits without saving");
    const std::string why = "the board is still in use by " + holder + " after 1 s";
    EXPECT_NE(run.Shot(failed).RowText(23).find(why), std::string::npos)
        << run.Shot(failed).RowText(23);
    if (c.released_before_retry) {
      EXPECT_EQ(qvn::DecodeFidoConfEntry(run.Table()).BaseName, "Alpha!");
    } else {
      EXPECT_EQ(run.Table(), table);
      EXPECT_NE(run.Message().find(why), std::string::npos) << run.Message();
    }
    // The lock file stays in the directory in both cases, also after the lock was released, so its
    // mere presence does not mean that the board is locked.
    EXPECT_EQ(run.Dir().List(), (std::vector<std::string>{"FIDOCONFS.DAT", "QVNMAIL.LCK"}));
  }
  ::unsetenv("QVN_LOCK_WAIT");
}

}  // namespace
}  // namespace qvn::confedit
