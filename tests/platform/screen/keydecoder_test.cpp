/*
 * Runs terminal bytes through KeyDecoder and compares the PC keys that come out, for the keyboard,
 * CP437 characters and the mouse. The bytes come from a StringBytes, which can also hold a pause,
 * since an ESC alone and an ESC that opens a sequence differ only in what follows and how soon.
 * Both Decode helpers read until Next returns false; the test of cut input counts keys itself, so
 * that it can stop early. The last test looks up single characters in the CP437 table.
 */
#include "platform/screen/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos::screen {
namespace {

// Takes the source by reference so that a test can put pauses between its bytes first.
std::vector<Key> Decode(StringBytes& bytes) {
  KeyDecoder decoder(bytes);
  std::vector<Key> keys;
  Key k;
  while (decoder.Next(k)) keys.push_back(k);
  return keys;
}

std::vector<Key> Decode(const std::string& bytes) {
  // A named object, because the other overload takes a non-const reference and no temporary binds
  // to that.
  StringBytes input(bytes);
  return Decode(input);
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  // The bytes arrive without a pause, so ESC joins what follows where the pair means something:
  // ESC i is Alt+I, but ESC 1 gives two keys. A column too large for a click key becomes 255. In
  // the old form 0x2a is 42, less 32 column 10, and 0x25 is row 5; the '#' report after it is a
  // release and adds no key.
  struct TestCase {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"a", {CharKey('a')}},
      {"\r", {CharKey(13)}},
      {"\t", {CharKey(9)}},
      {"\x7f", {CharKey(8)}},
      {"\x08", {CharKey(8)}},
      {"\x1bOP", {ExtendedKey(scan::kF1)}},
      {"\x1b[11~", {ExtendedKey(scan::kF1)}},
      {"\x1b[[A", {ExtendedKey(scan::kF1)}},
      {"\x1b[21~", {ExtendedKey(scan::kF10)}},
      {"\x1b[5~", {ExtendedKey(scan::kPgUp)}},
      {"\x1b[6~", {ExtendedKey(scan::kPgDn)}},
      {"\x1b[2~", {ExtendedKey(scan::kIns)}},
      {"\x1b[3~", {ExtendedKey(scan::kDel)}},
      {"\x1b[1~", {ExtendedKey(scan::kHome)}},
      {"\x1b[4~", {ExtendedKey(scan::kEnd)}},
      {"\x1b[H", {ExtendedKey(scan::kHome)}},
      {"\x1bOF", {ExtendedKey(scan::kEnd)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {ExtendedKey(scan::kUp), ExtendedKey(scan::kDown), ExtendedKey(scan::kRight),
        ExtendedKey(scan::kLeft)}},
      {"\x1bOA", {ExtendedKey(scan::kUp)}},
      {"\x1b[1;5D\x1b[1;5C", {ExtendedKey(scan::kCtrlLeft), ExtendedKey(scan::kCtrlRight)}},
      {"\x1b[Z", {ExtendedKey(scan::kShiftTab)}},
      {"\x1bi", {ExtendedKey(scan::kAltI)}},
      {"\x1b"
       "d",
       {ExtendedKey(scan::kAltD)}},
      {"\x1b"
       "E",
       {ExtendedKey(scan::kAltE)}},
      {"\x1b", {CharKey(27)}},
      {"\x1b\x1b[21~", {CharKey(27), ExtendedKey(scan::kF10)}},
      {"\x1b"
       "1",
       {CharKey(27), CharKey('1')}},
      {"\x1b[99~x", {CharKey('x')}},                    // an unknown key is dropped
      {"\x1b[99999999999999999999~x", {CharKey('x')}},  // so is an absurd number
      {"\x1b[<0;99999999999999999999;5M", {MouseClickKey(255, 5)}},
      {"\xe2\x94\x80", {CharKey(0xC4)}},  // ─ typed: its CP437 byte
      {"\xc3\xa9", {CharKey(0x82)}},      // é
      {"\xe2\x82\xac", {}},               // € has no CP437 byte
      // Mouse, SGR reports: the left button a click on its cell, the right
      // Esc, the wheel PgUp and PgDn; releases give nothing.
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {MouseClickKey(10, 5)}},
      {"\x1b[<4;80;25M", {MouseClickKey(80, 25)}},  // with Shift
      {"\x1b[<2;10;5M\x1b[<2;10;5m", {CharKey(27)}},
      {"\x1b[<1;10;5M", {}},  // the middle button
      {"\x1b[<64;10;5M\x1b[<65;10;5M", {ExtendedKey(scan::kPgUp), ExtendedKey(scan::kPgDn)}},
      // Pointer movement, with or without a button held, gives nothing.
      {"\x1b[<35;10;5M\x1b[<35;10;4M\x1b[<35;30;6M\x1b[<32;12;5M", {}},
      // The old report form: button, column, row each plus 32.
      {"\x1b[M \x2a\x25\x1b[M#\x2a\x25", {MouseClickKey(10, 5)}},
  };
  for (const auto& c : cases) {
    std::vector<Key> keys = Decode(c.bytes);
    // Must stop here on a mismatch, as the loop below indexes both lists by the same count.
    ASSERT_EQ(keys.size(), c.keys.size()) << testing::PrintToString(c.bytes);
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(keys[i], c.keys[i]) << testing::PrintToString(c.bytes) << " key " << i;
  }
}

TEST(KeyDecoder, AnEscFollowedByAPauseIsTheEscKey) {
  StringBytes input("\x1b");
  // Without the pause these bytes would be Alt+I, as in the table above.
  input.AddPause();
  input.Add("i");
  std::vector<Key> keys = Decode(input);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], CharKey(27));
  EXPECT_EQ(keys[1], CharKey('i'));
}

TEST(KeyDecoder, CutSequencesAndTheEndOfInputNeverHang) {
  // The inputs stop inside a CSI sequence, a mouse report of either form, a UTF-8 character and an
  // SS3 sequence.
  for (std::string bytes : {"\x1b[", "\x1b[1;", "\x1b[<0;1", "\xe2\x94", "\x1bO", "\x1b[M "}) {
    StringBytes input(bytes);
    KeyDecoder decoder(input);
    Key k;
    // The longest input has six bytes, so ten keys would mean a decoder that goes on after its
    // input ended. The limit turns that into a failed check. How many keys a cut sequence gives is
    // left open.
    int keys = 0;
    while (decoder.Next(k) && keys < 10) ++keys;
    EXPECT_LT(keys, 10) << testing::PrintToString(bytes);
  }
}

TEST(Cp437FromUnicode, FindsTheByteOfEveryGlyph) {
  EXPECT_EQ(Cp437FromUnicode(U'A'), 'A');
  EXPECT_EQ(Cp437FromUnicode(U'\u2524'), 0xB4);
  EXPECT_EQ(Cp437FromUnicode(U'\u00A0'), 0xFF);
  // The result is wider than a byte, so -1 for no glyph stays distinct from 0xFF, the no-break
  // space.
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);
}

}  // namespace
}  // namespace dos::screen
