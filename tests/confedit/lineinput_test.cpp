/*
 * Drives LineInput with scripted keys and checks the text it returns, the cursor it leaves, the
 * cells it paints and the settings it takes from LineInputState. Most tests go through Type, which
 * puts the cursor at the field, queues the keys, runs one input and gathers the outcome. The state
 * belongs to the test and outlives the call, so a test can follow what one input passes on to the
 * next. A key list has to end in a key that ends the input: Enter or, where the state allows it,
 * Esc.
 */
#include "confedit/lineinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn::confedit {
namespace {

using dos::screen::CharKey;
using dos::screen::ExtendedKey;
using dos::screen::Key;
namespace scan = dos::screen::scan;

const Key kEnter = CharKey(13), kEsc = CharKey(27), kBackspace = CharKey(8);
const Key kLeft = ExtendedKey(scan::kLeft), kRight = ExtendedKey(scan::kRight),
          kHome = ExtendedKey(scan::kHome), kEnd = ExtendedKey(scan::kEnd),
          kDel = ExtendedKey(scan::kDel), kIns = ExtendedKey(scan::kIns);

// The cast goes through uint8_t so that a byte above 0x7F does not turn negative where char is
// signed.
std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  return keys;
}

// Takes the left list by value, so a chain of sums builds on its own copy. The right operand has
// to be written std::vector<Key>{...}, because a bare braced list cannot stand after a +.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What one input left behind, copied out because the key source, and usually the screen, end with
// the call to Type.
struct Outcome {
  std::string result;
  bool escaped = false;
  int cursor_column = 0;
  size_t keys_left = 0;
};

// The editor's call: the field at column 29, row 22, white on blue.
Outcome Type(const std::vector<Key>& keys, LineInputState& state, int width = 2,
             const std::string& initial = "", dos::screen::TextScreen* shown = nullptr) {
  dos::screen::TextScreen local;
  dos::screen::TextScreen& s = shown ? *shown : local;
  s.SetCursor(29, 22);
  dos::screen::ScriptedKeys source;
  for (Key k : keys) source.Add(k);
  Outcome o;
  // A text no case expects, so an input that never writes its result is not mistaken for one that
  // returns an empty field.
  o.result = "unset";
  LineInput(s, source, state, o.result, initial, width, dos::screen::kWhite, dos::screen::kBlue);
  o.escaped = state.Escaped;
  o.cursor_column = s.CursorColumn();
  o.keys_left = source.Remaining();
  EXPECT_FALSE(source.Closed());
  return o;
}

// Cursor columns are those of the screen. The field of two places starts at 29, so the cursor ends
// at 29, 30 or 31, the last being just past the field. In "insert pushes the end out", Home goes
// back to 29, the 3 goes in before 12, the 2 falls off the end, and 31 is left with the cursor at
// 30.
TEST(LineInput, EditingKeys) {
  struct TestCase {
    const char* name;
    std::vector<Key> keys;
    std::string result;
    int cursor_column;
  } cases[] = {
      {"enter at once", {kEnter}, "", 29},
      {"two characters fill the field", Typed("12") + std::vector<Key>{kEnter}, "12", 31},
      {"a third is ignored", Typed("123") + std::vector<Key>{kEnter}, "12", 31},
      {"backspace removes the last", Typed("12") + std::vector<Key>{kBackspace, kEnter}, "1", 30},
      {"insert pushes the end out",
       Typed("12") + std::vector<Key>{kHome} + Typed("3") + std::vector<Key>{kEnter}, "31", 30},
      {"overwrite replaces",
       Typed("12") + std::vector<Key>{kIns, kHome} + Typed("3") + std::vector<Key>{kEnter}, "32",
       30},
      {"trailing spaces go, leading stay", Typed(" 7 ") + std::vector<Key>{kEnter}, " 7", 31},
      {"left, backspace and home at the start do nothing",
       std::vector<Key>{kLeft, kBackspace, kHome} + Typed("5") + std::vector<Key>{kEnter}, "5", 30},
      {"right stops at the last place",
       Typed("1") + std::vector<Key>{kRight, kRight} + Typed("2") + std::vector<Key>{kEnter}, "12",
       31},
      {"end goes after the last non-blank", Typed("5") + std::vector<Key>{kHome, kEnd, kEnter}, "5",
       30},
      {"end in a blank field goes to the origin", {kEnd, kEnter}, "", 29},
      {"del past the field does nothing", Typed("12") + std::vector<Key>{kDel, kEnter}, "12", 31},
      {"del closes the gap", Typed("12") + std::vector<Key>{kHome, kDel, kEnter}, "2", 29},
      {"backspace in the middle", Typed("12") + std::vector<Key>{kLeft, kBackspace, kEnter}, "2",
       29},
      {"tab, control bytes, high bytes and other extended keys are ignored",
       std::vector<Key>{CharKey(9), CharKey(1), CharKey(0xC4), ExtendedKey(scan::kF1),
                        ExtendedKey(scan::kUp)} +
           Typed("4") + std::vector<Key>{kEnter},
       "4", 30},
      {"esc does not end the input by default",
       Typed("3") + std::vector<Key>{kEsc} + Typed("4") + std::vector<Key>{kEnter}, "34", 31},
  };
  for (const auto& c : cases) {
    // A fresh state for each row, so that nothing one input changes in it reaches the next.
    LineInputState state;
    Outcome o = Type(c.keys, state);
    EXPECT_EQ(o.result, c.result) << c.name;
    EXPECT_EQ(o.cursor_column, c.cursor_column) << c.name;
    EXPECT_FALSE(o.escaped) << c.name;
    // Enter is the last key of each row, so none left means that no earlier key ended the input;
    // the Esc row depends on this.
    EXPECT_EQ(o.keys_left, 0u) << c.name;
  }
}

TEST(LineInput, PaintsTheFieldAndLeavesTheBackgroundBlack) {
  dos::screen::TextScreen s;
  s.WriteAt(29, 22, "xyz", 0x07);
  LineInputState state;
  dos::screen::TextScreen during;
  std::vector<Key> keys = Typed("1") + std::vector<Key>{kEnter};
  s.SetCursor(29, 22);
  dos::screen::ScriptedKeys source;
  for (Key k : keys) source.Add(k);
  // The hook gets the index of the key about to be read. At 1 the digit has been handled and Enter
  // has not, so the copy shows the field in the middle of the input.
  source.SetBeforeEachKey([&](size_t i) {
    if (i == 1) during = s;
  });
  std::string result;
  LineInput(s, source, state, result, "", 2, dos::screen::kWhite, dos::screen::kBlue);
  EXPECT_EQ(during.At(29, 22), (dos::screen::Cell{'1', 0x1F}));
  EXPECT_EQ(during.At(30, 22), (dos::screen::Cell{' ', 0x1F}));
  EXPECT_EQ(during.At(31, 22), (dos::screen::Cell{'z', 0x07}));  // the field is two places
  EXPECT_EQ(during.CursorColumn(), 30);
  EXPECT_EQ(dos::screen::AttrBackground(s.TextAttr()), dos::screen::kBlack);
  EXPECT_EQ(dos::screen::AttrForeground(s.TextAttr()), dos::screen::kWhite);
}

TEST(LineInput, InitialTextIsShownAndEditable) {
  LineInputState state;
  Outcome o =
      Type(std::vector<Key>{kBackspace} + Typed("9") + std::vector<Key>{kEnter}, state, 5, "abc");
  EXPECT_EQ(o.result, "ab9");
  // The input begins behind the initial text, at 29 + 3 = 32. Backspace takes the c and goes to
  // 31, and the 9 brings the cursor back to 32.
  EXPECT_EQ(o.cursor_column, 32);
}

TEST(LineInput, SettingsApplyToTheNextCallOnly) {
  LineInputState state;
  state.AllowEsc = true;
  Outcome escaped = Type(Typed("3") + std::vector<Key>{kEsc}, state);
  EXPECT_EQ(escaped.result, "3");
  EXPECT_TRUE(escaped.escaped);
  EXPECT_FALSE(state.AllowEsc);

  // Upper case, and the allowed characters further down, are each followed by two inputs: the
  // first shows the setting at work, the second that it is gone.
  state.ForceUpperCase = true;
  EXPECT_EQ(Type(Typed("ab") + std::vector<Key>{kEnter}, state, 3).result, "AB");
  // Escaped is a result and not a setting: it was true after the Esc above, and the input ended by
  // Enter has cleared it.
  EXPECT_FALSE(state.Escaped);
  EXPECT_EQ(Type(Typed("ab") + std::vector<Key>{kEnter}, state, 3).result, "ab");

  // The set is emptied first, so that only the ten digits pass: a1b2 gives 12.
  state.AllowedChars.reset();
  for (char c = '0'; c <= '9'; ++c) state.AllowedChars.set(static_cast<uint8_t>(c));
  EXPECT_EQ(Type(Typed("a1b2") + std::vector<Key>{kEnter}, state).result, "12");
  EXPECT_EQ(Type(Typed("a1") + std::vector<Key>{kEnter}, state).result, "a1");
}

}  // namespace
}  // namespace qvn::confedit
