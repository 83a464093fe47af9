// The console: CP437 texts as UTF-8 where the locale is UTF-8, control bytes
// never passed on, and progress tails rewritten in place only on a terminal.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/console_terminfo.h"
#include "platform/cp437.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override { dos::SetConsoleForTesting(nullptr, false, false); }
  std::string out_;
};

struct GlyphCase {
  std::string cp437;
  std::string utf8;
  std::string plain;  // without a UTF-8 locale
};

TEST_F(ConsoleTest, StoredTextsShowAsUtf8AndControlBytesNeverReachTheTerminal) {
  const GlyphCase cases[] = {
      {"GENERAL", "GENERAL", "GENERAL"},
      {"Caf\x82 M\x81nchen", "Caf\xC3\xA9 M\xC3\xBCnchen", "Caf\x82 M\x81nchen"},  // é ü
      {"\xC9\xCD\xBB\xBA\xC8\xBC",
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"   // ╔═╗
       "\xE2\x95\x91\xE2\x95\x9A\xE2\x95\x9D",  // ║╚╝
       "\xC9\xCD\xBB\xBA\xC8\xBC"},
      {"23\xE1", "23\xC3\x9F", "23\xE1"},  // ß
      {"\xB0\xB1\xB2\xDB", "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88", "\xB0\xB1\xB2\xDB"},
      // The board's marker byte at a line's start stays as it is.
      {"\x02"
       "Deleting messages",
       "\x02"
       "Deleting messages",
       "\x02"
       "Deleting messages"},
      // Any other control byte is shown as the PC shows it, or as "?": a
      // board name cannot retitle the window, ring the bell or clear the
      // screen.
      {"a\x07\x1B"
       "b",
       "a\xE2\x80\xA2\xE2\x86\x90"
       "b",
       "a??b"},
      {"Gen\x1B]0;OWNED\x07\x1B[2J", "Gen\xE2\x86\x90]0;OWNED\xE2\x80\xA2\xE2\x86\x90[2J",
       "Gen?]0;OWNED??[2J"},
      {"x\x02\x7F\x09", "x\xE2\x98\xBB\xE2\x8C\x82\xE2\x97\x8B", "x???"},
      {"\xFF", "\xC2\xA0", "\xFF"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.utf8);
    out_.clear();
    dos::SetConsoleForTesting(&out_, false, true);
    dos::ConsoleWriteLine(c.cp437);
    EXPECT_EQ(out_, c.utf8 + "\n");
    out_.clear();
    dos::SetConsoleForTesting(&out_, false, false);
    dos::ConsoleWriteLine(c.cp437);
    EXPECT_EQ(out_, c.plain + "\n");
    // A progress tail and a line on stderr are made safe the same way.
    out_.clear();
    dos::ConsoleWrite("> ");
    dos::ConsoleRewriteTail(c.cp437);
    dos::ConsoleFinish();
    std::string shown = c.plain.starts_with("\x02") ? "?" + c.plain.substr(1) : c.plain;
    EXPECT_EQ(out_, "> " + shown + "\n");
    std::string error;
    dos::SetErrorSinkForTesting(&error);
    dos::ConsoleErrorLine("Q: " + c.cp437);
    dos::SetErrorSinkForTesting(nullptr);
    EXPECT_EQ(error, "Q: " + shown + "\n");
  }
}

TEST(LogSafe, ControlBytesAreWrittenOutAndLineEndsJoin) {
  const std::pair<std::string, std::string> cases[] = {
      {"GENERAL", "GENERAL"},
      {"Gen\x1B]0;OWNED\x07\x1B[2J", "Gen\\x1B]0;OWNED\\x07\\x1B[2J"},
      {"a\r\nb", "a  b"},
      {std::string("\x00\x01\x1F\x7F", 4), "\\x00\\x01\\x1F\\x7F"},
      {"C:\\MSGS\\ Caf\x82", "C:\\MSGS\\ Caf\x82"},  // CP437 letters kept as bytes
  };
  for (const auto& [text, logged] : cases) EXPECT_EQ(dos::LogSafe(text), logged) << text;
}

TEST(Cp437, GlyphTableIsOneToOneAndKeepsAscii) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t g = dos::Cp437Glyph(static_cast<uint8_t>(b));
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(g, static_cast<char32_t>(b));
    }
    if (b != 0) {
      EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " repeats a glyph";
    }
  }
  EXPECT_EQ(dos::Cp437Glyph(0x00), U' ');
  EXPECT_EQ(dos::Cp437Glyph(0x02), U'\u263B');  // ☻, as the screen shows it
  EXPECT_EQ(dos::Cp437Glyph(0xC4), U'\u2500');
  EXPECT_EQ(dos::Cp437Glyph(0x7F), U'\u2302');
}

TEST(Cp437, Utf8EncodingOfEachLength) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'}) dos::AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

TEST_F(ConsoleTest, IntoAFileEachProgressLineEndsWithItsLastTailOnce) {
  dos::SetConsoleForTesting(&out_, false, false);
  dos::ConsoleWrite("General Chat ");
  dos::ConsoleRememberPosition();
  for (const char* tail : {"1", "2", "3 of 3"}) dos::ConsoleRewriteTail(tail);
  dos::ConsoleStartLine();
  dos::ConsoleWrite("Netmail ");
  dos::ConsoleRememberPosition();
  dos::ConsoleRewriteTail("1");
  dos::ConsoleWrite(" done");
  dos::ConsoleStartLine();
  dos::ConsoleStartLine();  // already at the start of a line: nothing
  dos::ConsoleClearScreen();
  dos::ConsoleWriteLine("End");
  dos::ConsoleFinish();
  EXPECT_EQ(out_, "General Chat 3 of 3\nNetmail 1 done\nEnd\n");
}

TEST_F(ConsoleTest, OnATerminalTheTailIsRewrittenInPlace) {
  dos::SetConsoleForTesting(&out_, true, false);
  dos::ConsoleClearScreen();
  dos::ConsoleWrite("Tossing ");
  dos::ConsoleRememberPosition();
  dos::ConsoleRewriteTail("10");
  dos::ConsoleRewriteTail("9");
  dos::ConsoleFinish();
  dos::ConsoleRewriteTail("x");  // no remembered position: the line start
  dos::ConsoleFinish();
  EXPECT_EQ(out_,
            "\x1b[H\x1b[2J"
            "Tossing \r\x1b[8C10\x1b[K\r\x1b[8C9\x1b[K\n"
            "\rx\x1b[K\n");
}

// The same progress as terminfo has the terminal: rewritten in place where
// it can move its cursor and clear a line end (padding left out), written
// once as into a file where it cannot or its type is not known.
TEST_F(ConsoleTest, ProgressFollowsWhatTheTerminalCanDo) {
  struct TestCase {
    const char* term;
    std::string output;
  } cases[] = {
      {"vt100",
       "\x1b[H\x1b[J"
       "Tossing \r\x1b[8C10\x1b[K\r\x1b[8C9\x1b[K\nEnd\n"},
      {"dumb", "Tossing 9\nEnd\n"},
      {"", "Tossing 9\nEnd\n"},
      {"no-such-terminal-type", "Tossing 9\nEnd\n"},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.term);
    out_.clear();
    dos::SetConsoleForTesting(&out_, true, false, c.term);
    dos::ConsoleClearScreen();
    dos::ConsoleWrite("Tossing ");
    dos::ConsoleRememberPosition();
    dos::ConsoleRewriteTail("10");
    dos::ConsoleRewriteTail("9");
    dos::ConsoleWriteLine("");
    dos::ConsoleWriteLine("End");
    EXPECT_EQ(out_, c.output);
  }
}

TEST(LineControls, MoveRightUsesTheParameterFormOrSingleSteps) {
  dos::LineControls ansi = dos::AnsiLineControls();
  EXPECT_EQ(ansi.MoveRight(12), "\x1b[12C");
  EXPECT_EQ(ansi.MoveRight(0), "");
  dos::LineControls steps;
  steps.move_right_1 = "\x1b[C";
  EXPECT_EQ(steps.MoveRight(3), "\x1b[C\x1b[C\x1b[C");
  steps.move_right_n = "\x1b[%p1%{1}%-%dC";  // a form not read here: single steps
  EXPECT_EQ(steps.MoveRight(2), "\x1b[C\x1b[C");
}

TEST_F(ConsoleTest, ALineEndInsideATextEndsTheConsoleLine) {
  dos::SetConsoleForTesting(&out_, false, false);
  dos::ConsoleWrite("one\ntwo ");
  dos::ConsoleRememberPosition();
  dos::ConsoleRewriteTail("tail");
  dos::ConsoleWriteLine("");
  EXPECT_EQ(out_, "one\ntwo tail\n");
}

}  // namespace
