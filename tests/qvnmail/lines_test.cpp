// Breaking imported bodies into lines, and the control-line filter.
#include <gtest/gtest.h>

#include <vector>

#include "qvnmail/controllines.h"
#include "qvnmail/qvnmail.h"

namespace qvn::qvnmail {
namespace {

std::vector<std::string> Lines(const MessageText& t) {
  return std::vector<std::string>(t.Lines.begin() + 1, t.Lines.begin() + 1 + t.LineCount);
}

// The body is passed with its size, so a zero byte inside it does not end it.
std::vector<std::string> Build(const std::string& body) {
  MessageText text;
  BuildMessageLines(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()), text);
  return Lines(text);
}

struct LinesCase {
  const char* name;
  std::string body;
  std::vector<std::string> lines;
};

// The 50 a's, a space and "b... cc" would make 94 characters, so the joined line breaks again at
// the space after the a's. In "JS>" the quote marker is the third character and keeps the break;
// in "abcde>" it is the sixth, and the lines join. A final line end leaves two empty lines behind
// the text.
TEST(BuildMessageLines, Table) {
  const std::string a50(50, 'a'), b40(40, 'b');
  const LinesCase cases[] = {
      {"empty body: two empty lines", "", {"", ""}},
      {"CR ends lines; a final empty line follows", "AB\rC\r", {"AB", "C", "", ""}},
      {"CR LF: the LF becomes a space", "A\r\nB\r\n", {"A", " B", " ", ""}},
      {"NUL bytes are skipped, not the end", std::string("A\0B\r", 4), {"AB", "", ""}},
      {"soft returns join a paragraph, re-wrapped at the last space",
       a50 + "\x8D" + b40 + " cc\r",
       {a50, b40 + " cc", "", ""}},
      {"a soft return before a quote stays a break",
       "Hello\x8DJS> a quote\r",
       {"Hello", "JS> a quote", "", ""}},
      {"a soft return before a kludge stays a break",
       "Hi\n\x01PATH: 1/2\r",
       {"Hi", "\x01PATH: 1/2", "", ""}},
      {"a quote marker further than five places joins",
       "Hi\x8D"
       "abcde> x\r",
       {"Hi abcde> x", "", ""}},
      {"80 characters without a space are split, nothing lost",
       std::string(85, 'x') + "\r",
       {std::string(80, 'x'), std::string(5, 'x'), "", ""}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.body), c.lines);
  }
}

TEST(BuildMessageLines, WrapsEveryLongLineAtItsLastSpace) {
  std::string body;
  // The forty words have 230 characters and 40 joining spaces, so the paragraph has to wrap
  // several times.
  for (int i = 0; i < 40; ++i) body += "word" + std::to_string(i) + "\x8D";
  body += "\r";
  for (const std::string& line : Build(body)) EXPECT_LE(line.size(), 79u) << line;
}

TEST(BuildMessageLines, CutsAfterLine98) {
  std::string body;
  for (int i = 1; i <= 120; ++i) body += "L" + std::to_string(i) + "\r";
  std::vector<std::string> lines = Build(body);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[97], "L98");
  EXPECT_EQ(lines[98], "");
  EXPECT_EQ(lines[99], "");
}

// When the step that reaches line 99 is a wrap, line 99 keeps the wrapped
// tail and the one byte of that step, not the rest of the word.
TEST(BuildMessageLines, AWrapIntoLine99KeepsOneByteOfItsStep) {
  std::string body;
  for (int i = 1; i <= 97; ++i) body += "L" + std::to_string(i) + "\r";
  body += std::string(76, 'a') + " bcd" + "efgh more words\r";
  std::vector<std::string> lines = Build(body);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[97], std::string(76, 'a'));
  EXPECT_EQ(lines[98], "bcde");
  EXPECT_EQ(lines[99], "");
}

// Every byte value inside a run of ordinary bytes, at every place of the
// first three eight-byte words after the run's first byte (and first in the
// line), in bodies with CR and with LF line ends, with 0x8D a soft return and
// in a code page where it is a letter.
TEST(BuildMessageLines, EveryByteValueInARun) {
  const std::string after(30, 'b');
  int failures = 0;
  // Stops after ten failures, as one fault in the byte handling could otherwise report thousands
  // of combinations.
  for (int v = 0; v < 256 && failures < 10; ++v) {
    for (bool letter : {false, true}) {
      for (bool lf_only : {false, true}) {
        if (lf_only && v == 0x0D) continue;  // a body with a CR has CR line ends
        const std::string end = lf_only ? "\n" : "\r";
        // Declares the code page in which 0x8D is a letter. BuildMessageLines does not filter, so
        // this line is also expected as the first line of the result.
        const std::string kludge =
            "\x01"
            "CHRS: CP866 2";
        const bool line_end = v == 0x0D || (v == 0x0A && lf_only);
        // The other kind of line end counts as soft: LF in a body with CR ends becomes a space,
        // and so does 0x8D when no code page makes it a letter.
        const bool soft = (v == 0x0A && !lf_only) || (v == 0x8D && !letter);
        const std::string kept = v == 0 ? "" : soft ? " " : std::string(1, static_cast<char>(v));
        for (size_t at = 0; at <= 24; ++at) {
          // The byte under test stands behind exactly "at" bytes: 3 gives "xaa". The longest line
          // has 24 + 1 + 30 = 55 bytes, so wrapping never disturbs the result.
          const std::string before = at == 0 ? "" : "x" + std::string(at - 1, 'a');
          std::vector<std::string> want;
          if (letter) want.push_back(kludge);
          if (line_end) {
            want.push_back(before);
            want.push_back(after);
          } else {
            want.push_back(before + kept + after);
          }
          want.push_back("");
          want.push_back("");
          std::vector<std::string> got =
              Build((letter ? kludge + end : "") + before + static_cast<char>(v) + after + end);
          if (got != want && ++failures <= 10)
            ADD_FAILURE() << "byte 0x" << std::hex << v << std::dec << " after " << at << " bytes, "
                          << (letter ? "CP866, " : "") << (lf_only ? "LF" : "CR") << " line ends";
        }
      }
    }
  }
}

// The reverse of Lines: the count goes up before the store, so the first string lands in slot 1.
MessageText Text(const std::vector<std::string>& lines) {
  MessageText t;
  for (const std::string& l : lines) t.Lines[++t.LineCount] = l;
  return t;
}

TEST(FilterControlLines, WorkedExample) {
  MessageText t =
      Text({"AREA:GENERAL", "Hello all", "--- Editor 1.0", " * Origin: Some BBS (1:2/3)",
            "\x01USERNOTE: hi there", "SEEN-BY: 2/3 4/5", ""});
  // The result is the user note, taken as it stands behind the colon with its leading space. The
  // text itself is filtered in place, so t must be looked at after the call.
  EXPECT_EQ(FilterControlLines(t), " hi there");
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"Hello all", "\x10--- Editor 1.0",
                                                "\x0F * Origin: Some BBS (1:2/3)", ""}));
}

// The lines before and after filtering, and the user note the call must return, empty where there
// is none.
struct FilterCase {
  const char* name;
  std::vector<std::string> in, out;
  std::string note;
};

// A marker takes one of the 80 places, so a line of 80 dashes loses its last one. "ID: y" stays
// because it is the last line, while "ID: x" goes. Of the two user notes, "two" replaces "one".
TEST(FilterControlLines, Table) {
  const FilterCase cases[] = {
      {"words PID: and AREA: in a text line drop it",
       {"my PID: is", "the AREA: here", "ok"},
       {"ok"},
       ""},
      {"ID: is dropped unless last", {"ID: x", "ID: y"}, {"ID: y"}, ""},
      {"ten dashes and an origin-like line are marked",
       {"----------", " * word"},
       {"\x10----------", "\x0F * word"},
       ""},
      {"an 80-character tear line keeps 79 behind its marker",
       {std::string(80, '-')},
       {"\x10" + std::string(79, '-')},
       ""},
      {"a USERNOTE: in an ordinary line is text", {"USERNOTE: plain"}, {"USERNOTE: plain"}, ""},
      {"the last user note wins; trailing control lines end the text",
       {"a", "\x01USERNOTE: one", "b", "\x01USERNOTE:two", "\x01PATH: 1/2"},
       {"a", "b"},
       "two"},
      {"only control lines leave nothing",
       {"AREA:X",
        "\x01"
        "MSGID: 1"},
       {},
       ""},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageText t = Text(c.in);
    EXPECT_EQ(FilterControlLines(t), c.note);
    EXPECT_EQ(Lines(t), c.out);
  }
}

}  // namespace
}  // namespace qvn::qvnmail
