/*
 * Feeds short ANSI sources to CompileScreen and compares the result byte for byte with expected
 * screen code, so copied text, translated sequences and dropped ones are all pinned down. Separate
 * tests cover what a table row cannot show: that colour state does not pass from one call to the
 * next, that a source ending inside a sequence is an error, and how ParameterValue turns one
 * parameter into a number.
 */
#include "menulib/screencode.h"

#include <gtest/gtest.h>

#include <string>

namespace qvn {
namespace {

// Source bytes and the screen code they compile to. "\x1b" is ESC, "\x04" the
// command byte.
struct TestCase {
  const char* name;
  std::string source;
  // A std::string, because code can hold zero bytes: a move of 256 compiles to the operand 0,
  // where a C string would end.
  std::string code;
};

using namespace std::string_literals;

// The command byte, the command's letter and its operand bytes.
std::string Cmd(char letter, std::initializer_list<int> operands = {}) {
  std::string out = {'\x04', letter};
  // Keeps the low byte, so operands can be written as unsigned values such as 0xff even where char
  // is signed.
  for (int b : operands) out += static_cast<char>(b);
  return out;
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// The operand of an m command is foreground + 8 for bold + 16 * background + 128 for blink, in PC
// colour order, where red is 4 and blue 1: 1;33;44 gives 6 + 8 + 16 = 0x1e. In the
// sixteenth-parameter case, 14 zeros put the 1 in fifteenth place and the 31 one too far, hence 7
// + 8 = 0x0f. ESC followed by A is spelled as a list of characters because the literal "\x1bA"
// would take the A as another hex digit.
const TestCase kCases[] = {
    {"plain text and line ends", "Main menu\r\n[F]iles\r\n", "Main menu\r\n[F]iles\r\n"},
    {"control and high bytes copied", "\x04\x1a\x0d\x0a\xb0\xdb\xff"s,
     "\x04\x1a\x0d\x0a\xb0\xdb\xff"s},
    {"empty screen", "", ""},
    {"cursor up", "\x1b[3A", Cmd('A', {3})},
    {"cursor down", "\x1b[12B", Cmd('B', {12})},
    {"cursor right", "\x1b[40C", Cmd('C', {40})},
    {"cursor left", "\x1b[2D", Cmd('D', {2})},
    {"cursor move without parameter is 1", "\x1b[A", Cmd('A', {1})},
    {"cursor move of 0 is 1", "\x1b[0A", Cmd('A', {1})},
    {"low 8 bits of 300", "\x1b[300C", Cmd('C', {0x2c})},
    {"low 8 bits of 256", "\x1b[256C", Cmd('C', {0})},
    {"negative move", "\x1b[-1C", Cmd('C', {0xff})},
    {"position with f", "\x1b[5;10f", Cmd('H', {5, 10})},
    {"position with H", "\x1b[25;80H", Cmd('H', {25, 80})},
    {"home", "\x1b[H", Cmd('H', {1, 1})},
    {"position with row only", "\x1b[7H", Cmd('H', {7, 1})},
    {"position with column only", "\x1b[;9H", Cmd('H', {1, 9})},
    {"erase display", "\x1b[2J", Cmd('J')},
    {"erase display parameters ignored", "\x1b[J\x1b[1;2;3J", Cmd('J') + Cmd('J')},
    {"erase line", "\x1b[K", Cmd('K')},
    {"save and restore", "\x1b[s\x1b[u\x1b[U", Cmd('s') + Cmd('u') + Cmd('u')},
    {"bold yellow on blue", "\x1b[1;33;44m", Cmd('m', {0x1e})},
    {"reset alone", "\x1b[m", Cmd('m', {0x07})},
    {"0 cancels what came before", "\x1b[1;0;31m", Cmd('m', {0x04})},
    {"blink stays on", "\x1b[5m\x1b[31m", Cmd('m', {0x87}) + Cmd('m', {0x84})},
    {"state carried within a file", "\x1b[1m\x1b[44m\x1b[32m",
     Cmd('m', {0x0f}) + Cmd('m', {0x1f}) + Cmd('m', {0x1a})},
    {"colour order", "\x1b[30m\x1b[31m\x1b[32m\x1b[33m\x1b[34m\x1b[35m\x1b[36m\x1b[37m",
     Cmd('m', {0}) + Cmd('m', {4}) + Cmd('m', {2}) + Cmd('m', {6}) + Cmd('m', {1}) + Cmd('m', {5}) +
         Cmd('m', {3}) + Cmd('m', {7})},
    {"white background blinking", "\x1b[5;47;30m", Cmd('m', {0xf0})},
    {"other renditions ignored", "\x1b[2;4;7;8;39;49;38;2;100;22m", Cmd('m', {0x07})},
    {"invalid parameter is 0", "\x1b[?5A", Cmd('A', {1})},
    {"first letter ends the sequence", "\x1b[1;1xm", "m"},
    {"invalid parameter resets", "\x1b[1;?1m", Cmd('m', {0x07})},
    {"leading blanks skipped", "\x1b[ 3A", Cmd('A', {3})},
    {"trailing blank makes it invalid", "\x1b[3 A", Cmd('A', {1})},
    {"lower-case final letters dropped", "\x1b[2j\x1b[k\x1b[1a", ""},
    {"upper-case final letters dropped", "\x1b[5M\x1b[1S\x1b[2F\x1b[1E", ""},
    {"private mode dropped", "\x1b[?7h\x1b[?33h", ""},
    {"cursor report dropped", "A\x1b[6nB", "AB"},
    {"ESC without [ keeps the next byte", std::string{'\x1b', 'A'}, "A"},
    {"ESC ESC keeps one ESC", "\x1b\x1b[2J", "\x1b[2J"},
    {"line end inside a sequence", "\x1b[1\r\n;31m", Cmd('m', {0x04})},
    {"ESC inside a sequence is parameter text", "\x1b[\x1b[5A", Cmd('A', {1})},
    {"final letter ends at first letter", "\x1b[=1;2x", ""},
    {"parameter kept to 8 characters", "\x1b[000000023456A", Cmd('A', {2})},
    {"8-character parameter read", "\x1b[00000012A", Cmd('A', {12})},
    {"sixteenth parameter ignored", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;31m", Cmd('m', {0x0f})},
    {"fifteenth parameter applied", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;1;31m", Cmd('m', {0x0c})},
    // Eight parameters "00000;" take 48 characters: "31" fills the 50 and the
    // ";1" behind it is lost; in the second case the "1" is the 51st.
    {"parameter text kept to 50 characters", "\x1b[" + Repeat("00000;", 8) + "31;1m",
     Cmd('m', {0x04})},
    {"51st character lost", "\x1b[" + Repeat("00000;", 8) + "3;1m", Cmd('m', {0x07})},
};

TEST(ScreenCode, CompilesSourceToCode) {
  for (const TestCase& c : kCases) {
    CompiledScreen compiled = CompileScreen(c.source);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(compiled.error, 0) << c.name;
    EXPECT_EQ(compiled.code, c.code) << c.name;
  }
}

TEST(ScreenCode, RenditionStartsAfreshForEveryScreen) {
  // 7 + 8 + 128 + 4 * 16 = 0xcf. If bold, blink and the red background lasted into the next call,
  // its green would come out as 0xca instead of 0x02.
  EXPECT_EQ(CompileScreen("\x1b[1;5;41m").code, Cmd('m', {0xcf}));
  EXPECT_EQ(CompileScreen("\x1b[32m").code, Cmd('m', {0x02}));
}

TEST(ScreenCode, SourceEndingInsideASequenceIsReadPastEnd) {
  // The cuts fall after ESC, after the bracket, inside a parameter and after a separator. In the
  // last source a complete sequence comes first and must not hide the unfinished one.
  for (std::string source : {"abc\x1b", "abc\x1b[", "abc\x1b[1;31", "\x1b[2J\x1b[0;"}) {
    CompiledScreen compiled = CompileScreen(source);
    EXPECT_EQ(compiled.error, 100) << source;
  }
}

// Calls ParameterValue directly because compiled cursor commands show only the low byte of a
// value. Invalid text gives 0, the same as a real 0, and the last row shows that a bad character
// still counts after the digits have passed the 32-bit limit.
TEST(ScreenCode, ParameterValues) {
  struct ValueCase {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},
               {"0", 0},
               {"7", 7},
               {"007", 7},
               {"  12", 12},
               {"12 ", 0},
               {"?7", 0},
               {"1x", 0},
               {"-3", -3},
               {"+4", 4},
               {"-", 0},
               {"99999999", 99999999},
               // Longer than the compiler passes on: saturated, never wrapped.
               {"2147483647", 2147483647},
               {"2147483648", 2147483647},
               {"99999999999999999999", 2147483647},
               {"-2147483648", INT32_MIN},
               {"-99999999999999999999", INT32_MIN},
               {"12345678901x", 0}};
  for (const ValueCase& c : cases) EXPECT_EQ(ParameterValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qvn
