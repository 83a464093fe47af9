/*
 * Checks three functions behind the editor's form: KeyCode folds a key into one integer,
 * ParseFieldInteger accepts or refuses a field's text, and RangeMessage words the refusal of a
 * number out of range. The first two run over tables, so a new case is one more row.
 */
#include "confedit/form.h"

#include <gtest/gtest.h>

namespace qvn::confedit {
namespace {

TEST(FormKeys, ExtendedKeysAre128PlusScanAndHighCharactersStayApart) {
  struct TestCase {
    dos::screen::Key key;
    int code;
  } cases[] = {
      {dos::screen::ExtendedKey(59), 187},      {dos::screen::ExtendedKey(68), 196},
      {dos::screen::ExtendedKey(73), 201},      {dos::screen::ExtendedKey(81), 209},
      {dos::screen::ExtendedKey(23), 151},      {dos::screen::ExtendedKey(32), 160},
      {dos::screen::CharKey('a'), 'a'},         {dos::screen::CharKey(13), 13},
      {dos::screen::CharKey(0xC4), 256 + 0xC4},  // a typed ─ is no F10
  };
  for (const auto& c : cases) EXPECT_EQ(KeyCode(c.key), c.code) << c.code;
}

TEST(FormNumbers, OnlyPlainIntegersPass) {
  struct TestCase {
    const char* text;
    bool ok;
    long value;
  } cases[] = {{"0", true, 0},         {"17", true, 17}, {"-5", true, -5},  {"007", true, 7},
               {"99999", true, 99999}, {"-", false, 0},  {"1.5", false, 0}, {"1e2", false, 0},
               {"--1", false, 0},      {"5-", false, 0}, {"E", false, 0}};
  for (const auto& c : cases) {
    // Starts at -1, which no row expects, and is compared only for accepted texts: what a refused
    // text leaves in it is not tested.
    long value = -1;
    EXPECT_EQ(ParseFieldInteger(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(FormNumbers, RangeMessageNamesBothEnds) {
  EXPECT_EQ(RangeMessage(0, 32767),
            "Error value must be in the range 0 to 32767 - press any key & correct");
}

}  // namespace
}  // namespace qvn::confedit
