/*
 * Checks how prompt text becomes records, from single steps up to a whole run. The line tests
 * compare ConvertPrompt, PromptLines and EncodePromptRecord with expected values held in memory.
 * The last test calls Run in a temporary directory with a limited disk, a setting that outlives
 * the call and so has to be undone.
 */
#include "promptcomp/promptcomp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "tests/support/testsupport.h"

namespace qvn::promptcomp {
namespace {

using namespace std::string_literals;

// A code is a pipe and the two characters behind it, read from left to right. In "||U1|07" the
// first pipe takes "|U" as its code, so the 1 is plain text and no U1 is seen. The limit of 80
// counts output: after 78 dashes "|ab" has room for "|A" alone.
TEST(PromptComp, ConvertsOneLine) {
  struct TestCase {
    const char* name;
    std::string line;
    std::string prompt;
  } cases[] = {
      {"plain text", "Enter your name: ", "Enter your name: "},
      {"U code in a line", "Hello |U1World", "Hello \x12World"},
      {"every U code", "|U1|U2|U3|U4|U5|U6|U7|U8|U9", "\x12\x13\x10\x15\x0f\x06\x01\x04\x05"},
      {"lower-case u", "|u9x", "\x05x"},
      {"other code upper-cased", "|Ab and |zz", "|AB and |ZZ"},
      {"U0 and UX unchanged", "|U0|UX|ux", "|U0|UX|UX"},
      {"digits and pipes as a code", "||U1|07", "||U1|07"},
      {"only ASCII letters folded", "|\x84\xe1", "|\x84\xe1"},
      {"trailing pipe", "end|", "end|"},
      {"pipe with one character left", "end|u", "end|u"},
      {"code reaching the end", "end|u1", "end\x12"},
      {"100 characters cut to 80", std::string(100, 'x'), std::string(80, 'x')},
      {"expansion cut to 80", std::string(78, '-') + "|ab|U1", std::string(78, '-') + "|A"},
      {"U code behind the cut adds nothing", std::string(80, '-') + "|U1", std::string(80, '-')},
      {"U code as the 80th character", std::string(79, '-') + "|U5z",
       std::string(79, '-') + "\x0f"},
      {"empty line", "", ""},
  };
  for (const TestCase& c : cases) EXPECT_EQ(ConvertPrompt(c.line), c.prompt) << c.name;
}

// Empty lines straight after a comment go with it, while others are prompts of their own. No input
// at all still gives one empty prompt, but a file of comments gives none.
TEST(PromptComp, CommentsAndEmptyLines) {
  struct TestCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> prompts;
  } cases[] = {
      {"no line at all", {}, {""}},
      {"comment dropped", {"; heading", "First", "Second"}, {"First", "Second"}},
      {"blank then semicolon is a prompt", {" ;not a comment"}, {" ;not a comment"}},
      {"empty line after a prompt", {"First", "", "Second"}, {"First", "", "Second"}},
      {"empty lines after a comment",
       {"First", "; group two", "", "", "Second", ""},
       {"First", "Second", ""}},
      {"empty first line", {"", "; x", "", "First"}, {"", "First"}},
      {"only comments", {"; a", "", "; b"}, {}},
  };
  for (const TestCase& c : cases) EXPECT_EQ(PromptLines(c.lines), c.prompts) << c.name;
}

TEST(PromptComp, RecordHoldsLengthAndText) {
  auto record = EncodePromptRecord("Hi\x12");
  std::string bytes(record.begin(), record.end());
  // The length counts the converted colour byte as one character: 1 + 3 + 77 zeros make 81 bytes.
  EXPECT_EQ(bytes, "\x03Hi\x12"s + std::string(77, '\0'));
}

// A full disk stops the run with 101; the old PROMPTS.DAT stays as it was and
// no temporary is left.
TEST(PromptComp, DiskFullStopsWith101AndKeepsTheOldFile) {
  qvntest::TempDir dir;
  dir.Write("prompts.txt", "one\r\ntwo\r\nthree\r\nfour\r\n");
  const std::string old = "\x03old"s + std::string(78, '\0');
  dir.Write("Prompts.Dat", old);
  dir.Enter();
  // Four prompts need four records; the limit falls 40 bytes into the third, so the write breaks
  // off inside a record.
  dos::SimulateDiskFullAfter(2 * kPromptRecordSize + 40);
  dos::Result<void> result = qvn::promptcomp::Run({});
  // Reset before the first ASSERT, which could leave the test early and keep the limit on for
  // later tests.
  dos::SimulateDiskFullAfter(-1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(dos::ExitCodeOf(result), 101);
  EXPECT_NE(result.error().reason.find("PROMPTS.DAT"), std::string::npos);
  EXPECT_EQ(qvntest::ToString(dir.Read("Prompts.Dat")), old);
  // PROMPTS.TXT and PROMPTS.DAT, no temporary; no lock file either, as the
  // directory holds no CONFIG.BBS: it is no board's home.
  EXPECT_FALSE(dir.Exists("QVNMAIL.LCK"));
  EXPECT_EQ(dir.List(".").size(), 2u);
}

}  // namespace
}  // namespace qvn::promptcomp
