// QvnMsg's pieces without files: a text to post turned into the store's
// CP437 lines, board text shown as UTF-8, bytes or JSON, dates, and the
// names a command line gives a board.
#include <gtest/gtest.h>

#include "qvnmsg/qvnmsg.h"

namespace qvn::qvnmsg {
namespace {

using Lines = std::vector<std::string>;

// The text to post, as lines: line ends, tabs, UTF-8 and CP437.
TEST(InputLines, TurnsTextIntoStoredLines) {
  // The two flags go straight into InputForm: utf8 says how the input bytes are read, replace
  // whether a character that cannot be stored becomes "?" instead of an error.
  struct TestCase {
    const char* name;
    std::string input;
    bool utf8, replace;
    Lines lines;
    // Rows that leave this out expect a count of 0, so a replacement nobody asked for fails the
    // case.
    int replaced = 0;
  };
  // A final line end closes its line and opens no further one, so "\n\na\n\n" gives four lines,
  // not five. Tabs fill to the next multiple of 8: in "a\tb\t\tc" the a stands at offset 0, b at
  // 8, and the second of two tabs moves c from 16 to 24.
  const TestCase cases[] = {
      {"LF", "one\ntwo\n", true, false, {"one", "two"}},
      {"CR LF, CR and no end", "one\r\ntwo\rthree", true, false, {"one", "two", "three"}},
      {"empty lines kept", "\n\na\n\n", true, false, {"", "", "a", ""}},
      {"empty text", "", true, false, {}},
      {"tab to column 8", "a\tb\t\tc", true, false, {"a       b               c"}},
      {"UTF-8 to CP437", "caf\xC3\xA9 \xE2\x96\x91 \xCE\xB1", true, false, {"caf\x82 \xB0 \xE0"}},
      {"byte-order mark dropped", "\xEF\xBB\xBFhi", true, false, {"hi"}},
      {"C locale: bytes pass", "caf\x82 \xB0", false, false, {"caf\x82 \xB0"}},
      {"replace", "1 \xE2\x82\xAC, \x01 x", true, true, {"1 ?, ? x"}, 2},
      {"C locale replace control", "a\x1B[2Jb", false, true, {"a?[2Jb"}, 1},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    int replaced = 0;
    auto lines = InputLines(c.input, InputForm{c.utf8, c.replace}, replaced);
    // The assertion must stop the case here, since the next line reads the value that a refusal
    // does not have.
    ASSERT_TRUE(lines.ok()) << lines.error().reason;
    EXPECT_EQ(*lines, c.lines);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(InputLines, RefusesWithTheLineAndTheCharacter) {
  struct TestCase {
    const char* name;
    std::string input;
    bool utf8;
    // A fragment looked up inside the reason, so a row may stop in the middle of the message, as
    // "(byte 0xC0" does.
    std::string said;
  };
  // Lines and columns count from 1: in "bad \xE9t\xE9" the first bad byte follows four characters
  // and is reported at column 5. C0 AF is "/" spelled in two bytes, ED A0 80 is U+D800, and E2 82
  // lacks its third byte. U+263A is the picture code page 437 shows for byte 0x01; storing it
  // would put a control byte into the text, so it is refused like a foreign character.
  const TestCase cases[] = {
      {"not in CP437", "fine\nprice 5 \xE2\x82\xAC\n", true,
       "line 2: the character U+20AC is not in code page 437"},
      {"not UTF-8", "ok\nok\nbad \xE9t\xE9\n", true,
       "line 3: not valid UTF-8 (byte 0xE9 at column 5)"},
      {"overlong", "\xC0\xAF", true, "line 1: not valid UTF-8 (byte 0xC0"},
      {"surrogate", "\xED\xA0\x80", true, "line 1: not valid UTF-8"},
      {"cut short", "x\xE2\x82", true, "line 1: not valid UTF-8"},
      {"escape", "a\x1B[2J", false, "line 1: the control character 0x1B"},
      {"NUL", std::string("a\0b", 3), true, "line 1: the control character 0x00"},
      {"C1 in UTF-8", "a\xC2\x9B", true, "line 1: the control character 0x9B"},
      {"CP437 glyph of a control byte", "\xE2\x98\xBA", true, "U+263A is not in code page 437"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    int replaced = 0;
    // Replacement stays off, because with it the unstorable characters would turn into "?" and
    // there would be no error to look at.
    auto lines = InputLines(c.input, InputForm{c.utf8, false}, replaced);
    ASSERT_FALSE(lines.ok());
    EXPECT_EQ(lines.error().exit_code, 1);
    EXPECT_NE(lines.error().reason.find(c.said), std::string::npos) << lines.error().reason;
    EXPECT_NE(lines.error().reason.find("nothing posted"), std::string::npos);
  }
}

TEST(InputField, TakesNoTabOrLineEnd) {
  int replaced = 0;
  auto subject = InputField("Caf\xC3\xA9 news", "--subject", InputForm{true, false}, replaced);
  ASSERT_TRUE(subject.ok());
  EXPECT_EQ(*subject, "Caf\x82 news");
  // InputLines expands a tab to the next column stop, but a field has no columns to fill, so the
  // same character is refused here.
  auto tab = InputField("a\tb", "--subject", InputForm{true, false}, replaced);
  ASSERT_FALSE(tab.ok());
  EXPECT_NE(tab.error().reason.find("--subject: the control character 0x09"), std::string::npos);
  // With replacement on, the line end becomes one "?" and the field stays a single line.
  auto replaced_tab = InputField("a\nb", "--from", InputForm{true, true}, replaced);
  ASSERT_TRUE(replaced_tab.ok());
  EXPECT_EQ(*replaced_tab, "a?b");
}

// Lines as the store holds them: below 80 characters, wrapped at the last
// blank, nothing lost.
TEST(WrapLines, WrapsAtTheLastBlankBeforeColumn80) {
  const std::string word9 = "abcdefgh ";  // nine characters with its blank
  std::string ninety;
  for (int i = 0; i < 10; ++i) ninety += word9;  // 90 characters, blanks at 9, 18, ...
  struct TestCase {
    const char* name;
    std::string line;
    Lines wrapped;
  };
  // In the 90-character line the blanks stand at columns 9, 18 and so on to 72, then 81. Column 72
  // is the last within the first 80, so 71 characters stay, that blank goes, and the remaining 18
  // start at offset 72. Breaking at a leading blank would leave an empty first line, so that row
  // is cut hard at 79: the blank and 78 letters, then the other 7.
  const TestCase cases[] = {
      {"79 characters stay", std::string(79, 'x'), {std::string(79, 'x')}},
      {"80 without a blank", std::string(80, 'x'), {std::string(79, 'x'), "x"}},
      {"200 without a blank",
       std::string(200, 'y'),
       {std::string(79, 'y'), std::string(79, 'y'), std::string(42, 'y')}},
      {"blank at column 80 dropped",
       std::string(79, 'a') + " " + "tail",
       {std::string(79, 'a'), "tail"}},
      {"last blank among the first 80", ninety, {ninety.substr(0, 71), ninety.substr(72)}},
      {"a blank only at the start",
       " " + std::string(85, 'z'),
       {" " + std::string(78, 'z'), std::string(7, 'z')}},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lines wrapped = WrapLines({c.line});
    EXPECT_EQ(wrapped, c.wrapped);
    std::string joined;
    for (const std::string& l : wrapped) {
      EXPECT_LT(l.size(), 80u);
      joined += l;
    }
    // Only the blanks wrapped at are gone.
    size_t blanks = 0;
    // Blanks of the source minus blanks of the result. If wrapping added blanks, the unsigned
    // count would run below zero to a huge number and fail the check too.
    for (char ch : c.line) blanks += ch == ' ' ? 1 : 0;
    for (char ch : joined) blanks -= ch == ' ' ? 1 : 0;
    // Each break may swallow one blank at most: the 90-character line has 10 blanks, its two
    // pieces keep 9, and 1 is allowed.
    EXPECT_LE(blanks, wrapped.size() - 1);
  }
}

// Stored text shown: UTF-8 glyphs for every byte, bytes in the C locale (and
// control bytes made visible on a terminal), the bytes themselves with
// --raw; JSON always UTF-8 with control bytes escaped.
TEST(ShowText, EachFormAsTheLocaleAndTerminalAsk) {
  // Two bytes below 0x20 (0x10 and 0x1B) and two above 0x7F (0x82 and 0x9B), because the forms
  // treat the two groups differently.
  const std::string stored = "\x10--- x \x82\x1B[2J\x9B";
  struct TestCase {
    const char* name;
    OutputForm form;
    std::string shown;
  };
  // The flags are UTF-8, raw and terminal, in that order. On a terminal in the C locale only 0x10
  // and 0x1B become "?", while 0x82 and 0x9B pass unchanged. Raw wins over both other flags.
  const TestCase cases[] = {
      {"UTF-8", {true, false, false}, "\xE2\x96\xBA--- x \xC3\xA9\xE2\x86\x90[2J\xC2\xA2"},
      {"C locale into a pipe", {false, false, false}, stored},
      {"C locale on a terminal", {false, false, true}, "?--- x \x82?[2J\x9B"},
      {"raw on a terminal", {true, true, true}, stored},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowText(stored, c.form), c.shown);
  }
  EXPECT_EQ(JsonString(stored, false), "\"\\u0010--- x \xC3\xA9\\u001B[2J\xC2\xA2\"");
  // With the second argument true, byte 0xE9 comes out as U+00E9; code page 437 would make it
  // U+0398. Byte 0x7F is not escaped, which JSON permits.
  EXPECT_EQ(JsonString("\"q\" \\ \x7F\xE9", true), "\"\\\"q\\\" \\\\ \x7F\xC3\xA9\"");
}

TEST(Dates, IsoWhereTheNumbersMakeADate) {
  // 2026-12-21 07:55:02: date (46 << 9) | (12 << 5) | 21, time 7:55:02.
  const int32_t packed = static_cast<int32_t>((((46u << 9) | (12u << 5) | 21u) << 16) |
                                              ((7u << 11) | (55u << 5) | 1u));
  // The year counts from 1980, so 46 is 2026, and the low five bits count two-second steps, so 1
  // is shown as 02.
  EXPECT_EQ(DateTimeText(packed), "2026-12-21 07:55:02");
  EXPECT_EQ(IsoDateTime(packed), std::optional<std::string>("2026-12-21T07:55:02"));
  // Zero has month 0 and day 0. The plain text prints them as they are, but the ISO form gives no
  // value, since no such date exists.
  EXPECT_EQ(DateTimeText(0), "1980-00-00 00:00:00");
  EXPECT_EQ(IsoDateTime(0), std::nullopt);
  // Year field 45 is 2025, which has no 29 February; 44 below is the leap year 2024. The empty low
  // word is midnight.
  const int32_t feb29_2025 = static_cast<int32_t>(((45u << 9) | (2u << 5) | 29u) << 16);
  EXPECT_EQ(IsoDateTime(feb29_2025), std::nullopt);
  const int32_t feb29_2024 = static_cast<int32_t>(((44u << 9) | (2u << 5) | 29u) << 16);
  EXPECT_EQ(IsoDateTime(feb29_2024), std::optional<std::string>("2024-02-29T00:00:00"));
}

TEST(FindBoard, ByFileNameConferenceOrBaseName) {
  auto board = [](int conference, const char* name, const char* base) {
    BoardInfo b;
    b.Conference = conference;
    b.FileName = name;
    // An empty base name leaves Linked unset, so such a board can be found by its file name alone.
    if (*base != '\0') {
      b.Linked = FidoConfEntry{};
      b.Linked->BaseName = base;
    }
    return b;
  };
  // TECH stands in two conferences on purpose: the bare name is ambiguous, and a prefix such as
  // "2:" has to settle it.
  const std::vector<BoardInfo> boards = {board(1, "GENERAL", "General Chat"), board(1, "TECH", ""),
                                         board(2, "TECH", "")};
  struct TestCase {
    const char* board_name;
    int conference;  // 0: refused
    const char* name;
    const char* said = "";
  };
  // Letter case does not matter, for file names and base names alike. Both kinds of refusal list
  // boards with their conference, in a form that can be typed back as the name.
  const TestCase cases[] = {
      {"general", 1, "GENERAL"},
      {"2:tech", 2, "TECH"},
      {"1:TECH", 1, "TECH"},
      {"general chat", 1, "GENERAL"},
      {"TECH", 0, "", "is in more than one conference; name it as 1:TECH, 2:TECH"},
      {"3:TECH", 0, "", "no board 3:TECH here; the boards are 1:GENERAL, 1:TECH, 2:TECH"},
      {"NOSUCH", 0, "", "no board NOSUCH"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.board_name);
    auto found = FindBoard(boards, c.board_name);
    if (c.conference == 0) {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error().exit_code, 1);
      EXPECT_NE(found.error().reason.find(c.said), std::string::npos) << found.error().reason;
    } else {
      ASSERT_TRUE(found.ok()) << found.error().reason;
      EXPECT_EQ(found->Conference, c.conference);
      EXPECT_EQ(found->FileName, c.name);
    }
  }
}

}  // namespace
}  // namespace qvn::qvnmsg
