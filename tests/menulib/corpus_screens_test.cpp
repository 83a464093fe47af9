// Real ANSI screens drawn by others, compiled as menu screens: nothing
// crashes, every byte outside the escape sequences is copied, and every cursor
// and colour sequence becomes its command.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menulib/menulibrary.h"
#include "menulib/screencode.h"
#include "tests/support/testsupport.h"

namespace qvn {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ';')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// A parameter as an ANSI terminal reads it; -1 when it is not a plain number.
int Number(const std::string& p) {
  if (p.empty()) return 0;
  int v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// What an ANSI terminal does with a sequence, written down apart from the
// compiler: the command bytes, or "" for a sequence the board drops. Returns
// false when the sequence uses the compiler's limits, which the tables of the
// unit tests cover instead.
bool ExpectedCommand(const std::string& params, char letter, std::array<int, 4>& sgr,
                     std::string& command) {
  std::vector<std::string> parts = Split(params);
  if (params.size() > 50 || parts.size() > 15) return false;
  for (const std::string& p : parts)
    if (p.size() > 8) return false;
  auto operand = [&](size_t i) {
    int v = i < parts.size() ? Number(parts[i]) : 0;
    return static_cast<char>((v <= 0 ? 1 : v) & 0xFF);
  };
  const std::string lead = "\x04";
  command.clear();
  if (std::string("ABCD").find(letter) != std::string::npos) {
    command = lead + letter + operand(0);
  } else if (letter == 'H' || letter == 'f') {
    command = lead + 'H' + operand(0) + operand(1);
  } else if (letter == 'J' || letter == 'K' || letter == 's') {
    command = lead + letter;
  } else if (letter == 'u' || letter == 'U') {
    command = lead + 'u';
  } else if (letter == 'm') {
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // sgr: foreground, background, bold, blink
    for (const std::string& p : parts) {
      int v = Number(p);
      if (v <= 0)
        sgr = {7, 0, 0, 0};
      else if (v == 1)
        sgr[2] = 1;
      else if (v == 5)
        sgr[3] = 1;
      else if (v >= 30 && v <= 37)
        sgr[0] = kPc[v - 30];
      else if (v >= 40 && v <= 47)
        sgr[1] = kPc[v - 40];
    }
    command = lead + 'm' + static_cast<char>(sgr[0] + 8 * sgr[2] + 128 * sgr[3] + 16 * sgr[1]);
  }
  return true;
}

TEST(CorpusScreens, EveryRealScreenCompiles) {
  std::string corpus = qvntest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no shared corpus here";
  int screens = 0, walked = 0, fitting = 0, sequences = 0;
  for (const auto& entry : fs::directory_iterator(corpus + "/ansi")) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::string source = ReadFile(entry.path());
    CompiledScreen compiled = CompileScreen(source);
    ASSERT_EQ(compiled.error, 0) << name;
    ++screens;

    const std::string& code = compiled.code;
    std::array<int, 4> sgr = {7, 0, 0, 0};
    size_t s = 0, c = 0;
    while (s < source.size() && !HasFailure()) {
      if (source[s] != '\x1b' || source[s + 1] != '[') {
        // An ordinary byte, or a lone ESC whose next byte is copied.
        size_t literal = source[s] == '\x1b' ? s + 1 : s;
        ASSERT_LT(c, code.size()) << name << " at " << s;
        EXPECT_EQ(code[c], source[literal]) << name << " at " << s;
        s = literal + 1;
        ++c;
        continue;
      }
      size_t f = s + 2;
      while (!Letter(source[f])) ++f;
      std::string command;
      bool plain = ExpectedCommand(source.substr(s + 2, f - s - 2), source[f], sgr, command);
      if (!plain) break;  // beyond the limits: the rest of this file is not walked
      EXPECT_EQ(code.substr(c, command.size()), command) << name << " at " << s;
      c += command.size();
      s = f + 1;
      ++sequences;
    }
    if (s >= source.size()) {
      EXPECT_EQ(c, code.size()) << name;
      ++walked;
    }

    // A screen that fits its record comes back whole from it; a bigger one is
    // refused by MenuKiln (its end-to-end test shows how).
    if (code.size() <= kMaxCodeLength) {
      ++fitting;
      EXPECT_EQ(DecodeMenuRecord(EncodeMenuRecord(name, code)).code, code) << name;
    }
  }
  EXPECT_GT(screens, 0);
  EXPECT_GT(sequences, 0);
  EXPECT_GT(walked, 0);
  std::printf(
      "%d real screens compiled, %d walked to their end, %d fit a menu record, %d sequences "
      "checked\n",
      screens, walked, fitting, sequences);
}

}  // namespace
}  // namespace qvn
