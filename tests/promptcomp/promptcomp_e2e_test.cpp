// PromptComp run as a program in a temporary board directory: the bytes of
// PROMPTS.DAT and the exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

using qvntest::RunProgram;
using qvntest::TempDir;
using namespace std::string_literals;

constexpr size_t kRecord = 81;

// The records of PROMPTS.DAT laid out by hand: a length byte, the text, zeros.
std::string Records(const std::vector<std::string>& prompts) {
  std::string out;
  for (const std::string& p : prompts) {
    std::string r(kRecord, '\0');
    r[0] = static_cast<char>(p.size());
    r.replace(1, p.size(), p);
    out += r;
  }
  return out;
}

const char* const kPromptLines[] = {
    "; Quorvane/2 prompts", "", "|U7Enter your name|U1: ", "",
    "; file section",       "", " ;Download |ab",          "Last|",
};
const std::vector<std::string> kExpected = {
    "\x01"
    "Enter your name\x12: ",
    "", " ;Download |AB", "Last|"};

std::string Joined(const char* line_end) {
  std::string text;
  for (const char* line : kPromptLines) text += std::string(line) + line_end;
  return text;
}

TEST(PromptCompProgram, CompilesPromptsWithAnyLineEnds) {
  for (const char* line_end : {"\r\n", "\n"}) {
    TempDir dir;
    dir.Write("Prompts.Txt", Joined(line_end));
    dir.Write("prompts.dat", std::string(1000, 'x'));  // replaced
    auto run = RunProgram(dir.Path(), "PromptComp");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(qvntest::ToString(dir.Read("prompts.dat")), Records(kExpected));
  }
}

TEST(PromptCompProgram, EmptyFileGivesOneEmptyRecord) {
  for (std::string text : {""s, "\x1a"s}) {
    TempDir dir;
    dir.Write("PROMPTS.TXT", text);
    auto run = RunProgram(dir.Path(), "PromptComp");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(qvntest::ToString(dir.Read("PROMPTS.DAT")), Records({""}));
  }
}

TEST(PromptCompProgram, LastLineWithoutLineEndAndCtrlZ) {
  TempDir dir;
  dir.Write("PROMPTS.TXT",
            "one\r\ntwo\r\n\x1a"
            "ignored\r\n");
  auto run = RunProgram(dir.Path(), "PromptComp");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(qvntest::ToString(dir.Read("PROMPTS.DAT")), Records({"one", "two"}));
  dir.Write("PROMPTS.TXT", "one\r\ntwo");
  run = RunProgram(dir.Path(), "PromptComp");
  EXPECT_EQ(qvntest::ToString(dir.Read("PROMPTS.DAT")), Records({"one", "two"}));
}

TEST(PromptCompProgram, MissingTextFileStopsWith2AndKeepsTheOldData) {
  TempDir dir;
  dir.Write("PROMPTS.DAT", "old records");
  auto run = RunProgram(dir.Path(), "PromptComp");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.output.find("PROMPTS.TXT"), std::string::npos) << run.output;
  EXPECT_EQ(dir.ReadText("PROMPTS.DAT"), "old records");
}

TEST(PromptCompProgram, ReadOnlyDataFileStopsWith5) {
  TempDir dir;
  dir.Write("PROMPTS.TXT", "one\r\n");
  dir.Write("PROMPTS.DAT", "old records");
  ASSERT_EQ(::chmod((dir / "PROMPTS.DAT").c_str(), 0444), 0);
  auto run = RunProgram(dir.Path(), "PromptComp");
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(dir.ReadText("PROMPTS.DAT"), "old records");
}

// The real pipe and colour code test pattern (LF line ends, UTF-8, ANSI
// sequences, Renegade-style |nn codes, lines of up to 1504 characters). It has
// no U codes and no lower-case letter in a code, so every line comes out as
// its first 80 bytes.
TEST(PromptCompProgram, RealPipeCodePatternFile) {
  std::string corpus = qvntest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no shared corpus here";
  std::string source = corpus + "/text/pipe-bl-color-test-patterns.utf8.txt";
  TempDir dir;
  // A copy: a link in the board directory would be refused.
  std::filesystem::copy_file(source, dir / "PROMPTS.TXT");
  auto run = RunProgram(dir.Path(), "PromptComp");
  EXPECT_EQ(run.exit_code, 0) << run.output;

  std::string text = dir.ReadText("PROMPTS.TXT");
  std::vector<std::string> expected;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    expected.push_back(text.substr(start, std::min<size_t>(end - start, 80)));
    start = end + 1;
  }
  ASSERT_EQ(expected.size(), 46u);
  EXPECT_EQ(qvntest::ToString(dir.Read("PROMPTS.DAT")), Records(expected));
}

}  // namespace
