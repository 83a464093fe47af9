/*
 * Feeds terminal output to MouseModeTracker and terminal input to MouseReportDecoder, whole or in
 * pieces, and compares what comes out with tables of expected results. Both objects carry an
 * unfinished sequence from one Feed to the next, so a table case gets a fresh one and its pieces
 * must go in in order. The decoder's pieces pass through Render, which lets a case state its
 * result as one string. MouseModeSequence closes the circle: the bytes it makes are fed back to a
 * tracker, which must then agree about the modes.
 */
#include "platform/pty/mouseproto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

struct TrackerCase {
  const char* name;
  std::vector<std::string> output;  // fed piece by piece
  MouseModeSet modes;
  // False while a sequence, a title string or a UTF-8 character is still open: "\xe2\x94" ends
  // inside a character, and the "\x80" that follows completes it.
  bool at_boundary;
  // What the last Feed returned. A full reset counts as well, although ESC c names no mouse mode.
  bool last_piece_had_mouse_mode;
};

TEST(MouseModeTracker, FollowsTheModesTheOutputSets) {
  // An ESC ends a title string and starts a sequence of its own, so a mode set there counts, while
  // the same text without its ESC is only title. CAN drops the sequence begun before it, and the
  // "00h" after it is plain text.
  const TrackerCase cases[] = {
      {"one mode", {"\x1b[?1000h"}, kMouseNormal, true, true},
      {"two modes in one sequence", {"ab\x1b[?1000;1006hcd"}, kMouseNormal | kMouseSgr, true, true},
      {"set then reset", {"\x1b[?1002h\x1b[?1006h\x1b[?1002l"}, kMouseSgr, true, true},
      {"sequence cut in two", {"\x1b[?10", "03h"}, kMouseAnyMotion, true, true},
      {"cut before the final byte", {"\x1b[?1000"}, 0, false, false},
      {"other private modes", {"\x1b[?1049h\x1b[?25l"}, 0, true, false},
      {"not a private mode", {"\x1b[1000h"}, 0, true, false},
      {"full reset clears all",
       {"\x1b[?1000;1006h",
        "\x1b"
        "c"},
       0,
       true,
       true},
      {"inside a title string", {"\x1b]0;\x1b[?1000h\x07"}, kMouseNormal, true, true},
      {"text of a title string", {"\x1b]0;[?1000h\x07"}, 0, true, false},
      {"title string not ended", {"\x1b]0;title"}, 0, false, false},
      {"cancelled by CAN",
       {"\x1b[?10\x18"
        "00h"},
       0,
       true,
       false},
      {"UTF-8 character cut", {"\xe2\x94"}, 0, false, false},
      {"UTF-8 character whole", {"\xe2\x94", "\x80"}, 0, true, false},
      {"other sequences around", {"\x1b(B\x1b[1;31m\x1b[?9h\x1b[0m"}, kMouseX10, true, true},
  };
  for (const TrackerCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseModeTracker tracker;
    bool changed = false;
    // Overwritten on purpose: of "\x1b[?10" and "03h" only the second finishes the sequence, and
    // its answer is the one compared.
    for (const std::string& piece : c.output) changed = tracker.Feed(piece);
    EXPECT_EQ(tracker.Modes(), c.modes);
    EXPECT_EQ(tracker.AtBoundary(), c.at_boundary);
    EXPECT_EQ(changed, c.last_piece_had_mouse_mode);
  }
}

TEST(MouseModeSequence, ResetsComeFirst) {
  EXPECT_EQ(MouseModeSequence(0, kMouseNormal | kMouseSgr), "\x1b[?1000h\x1b[?1006h");
  // The first argument is the modes in force, the second those wanted. SGR is on and unwanted, so
  // 1006l goes out before 1000h.
  EXPECT_EQ(MouseModeSequence(kMouseSgr, kMouseNormal), "\x1b[?1006l\x1b[?1000h");
  EXPECT_EQ(MouseModeSequence(0, 0), "");
  // Every mode the tracker knows turns off, and the tracker agrees.
  MouseModeTracker tracker;
  // Sets the modes without any output, so only the resets fed next can bring them back to 0.
  tracker.SetModes(kAllMouseModes);
  tracker.Feed(MouseModeSequence(kAllMouseModes, 0));
  EXPECT_EQ(tracker.Modes(), 0);
}

// Pieces as text: plain bytes in brackets, reports as <button,column,row,M|m>.
std::string Render(const std::vector<InputPiece>& pieces) {
  std::string out;
  for (const InputPiece& p : pieces) {
    if (!p.is_report) {
      // A plain piece gets brackets of its own, so the text also shows where the decoder divided
      // its output.
      out += "[" + p.bytes + "]";
      continue;
    }
    // The closing letter is the one SGR reports use. A legacy release is written with m too,
    // though its bytes hold no such letter.
    out += "<" + std::to_string(p.report.button) + "," + std::to_string(p.report.column) + "," +
           std::to_string(p.report.row) + (p.report.release ? ",m>" : ",M>");
  }
  return out;
}

struct DecoderCase {
  const char* name;
  std::vector<std::string> input;
  std::string pieces;  // all pieces of all inputs, rendered
  // True when the input ends in bytes that may still grow into a report; they are then absent from
  // the rendered pieces.
  bool holding;
};

TEST(MouseReportDecoder, SplitsInputIntoBytesAndReports) {
  // The legacy form adds 32 to its three values: space, '!' and '"' are 32, 33 and 34, giving
  // button 0, column 1, row 2. Button 3 ('#', 35) means release. Bytes that turn out to be no
  // report come back unchanged as text, as with six digits in a field or a byte below 32.
  const DecoderCase cases[] = {
      {"press between typed bytes", {"ab\x1b[<0;5;3Mcd"}, "[ab]<0,5,3,M>[cd]", false},
      {"release", {"\x1b[<0;5;3m"}, "<0,5,3,m>", false},
      {"two reports", {"\x1b[<2;1;1M\x1b[<35;9;9M"}, "<2,1,1,M><35,9,9,M>", false},
      {"legacy form", {"\x1b[M !\""}, "<0,1,2,M>", false},
      {"legacy release", {"\x1b[M#!!"}, "<3,1,1,m>", false},
      {"cut in two", {"\x1b[<0;1", ";1Mx"}, "<0,1,1,M>[x]", false},
      {"cut after its escape", {"x\x1b[", "<0;2;2M"}, "[x]<0,2,2,M>", false},
      {"lone escape is held", {"a\x1b"}, "[a]", true},
      {"escape then a typed key", {"\x1b", "x"}, "[\x1bx]", false},
      {"escape then a cursor key's rest", {"\x1b", "[A"}, "[\x1b[A]", false},
      {"escape then another escape", {"\x1b", "\x1b"}, "[\x1b]", true},
      {"cursor key", {"\x1b[A\x1bOB"}, "[\x1b[A\x1bOB]", false},
      {"not a report", {"\x1b[<0;5x"}, "[\x1b[<0;5x]", false},
      {"escape before a report", {"\x1b\x1b[<0;1;1M"}, "[\x1b]<0,1,1,M>", false},
      {"too many digits", {"\x1b[<0;123456;1M"}, "[\x1b[<0;123456;1M]", false},
      {"missing field", {"\x1b[<0;1M"}, "[\x1b[<0;1M]", false},
      {"control byte in legacy form", {"\x1b[M\x01!!"}, "[\x1b[M\x01!!]", false},
      {"held at the end", {"\x1b[<0;1"}, "", true},
  };
  for (const DecoderCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseReportDecoder decoder;
    std::string rendered;
    for (const std::string& piece : c.input) rendered += Render(decoder.Feed(piece));
    EXPECT_EQ(rendered, c.pieces);
    EXPECT_EQ(decoder.Holding(), c.holding);
  }
}

// A report arrives whole whatever reads cut it: every split into two and
// three pieces, and byte by byte, between typed bytes.
TEST(MouseReportDecoder, PutsAReportTogetherFromAnyPieces) {
  struct SplitCase {
    const char* name;
    std::string report;
    std::string rendered;
  } cases[] = {
      {"SGR press", "\x1b[<0;10;5M", "<0,10,5,M>"},
      {"SGR release", "\x1b[<0;80;25m", "<0,80,25,m>"},
      {"legacy press", "\x1b[M *%", "<0,10,5,M>"},
  };
  for (const SplitCase& c : cases) {
    const std::string input = "a" + c.report + "b";
    const std::string expected = "[a]" + c.rendered + "[b]";
    const size_t n = input.size();
    std::vector<std::vector<std::string>> splits;
    // Cuts start at 1 and stop before n, so no piece is empty. The legacy input has 8 bytes: 7
    // cuts in two, 21 in three, and one split byte by byte.
    for (size_t i = 1; i < n; ++i) {
      splits.push_back({input.substr(0, i), input.substr(i)});
      for (size_t j = i + 1; j < n; ++j)
        splits.push_back({input.substr(0, i), input.substr(i, j - i), input.substr(j)});
    }
    std::vector<std::string> bytes;
    for (char ch : input) bytes.emplace_back(1, ch);
    splits.push_back(bytes);
    for (const std::vector<std::string>& pieces : splits) {
      // The cut itself goes into the trace, with the escapes made printable, since one case name
      // covers many splits.
      std::string trace = c.name;
      for (const std::string& p : pieces) trace += " | " + testing::PrintToString(p);
      SCOPED_TRACE(trace);
      MouseReportDecoder decoder;
      std::string rendered;
      for (const std::string& piece : pieces) rendered += Render(decoder.Feed(piece));
      // Adjacent plain pieces are one text.
      std::string joined;
      // Drops both brackets of a "][" pair, the second through the loop's own ++k, so "[a][b]"
      // reads "[ab]". This works because the typed bytes here contain no brackets.
      for (size_t k = 0; k < rendered.size(); ++k) {
        if (rendered.compare(k, 2, "][") == 0) {
          ++k;
          continue;
        }
        joined += rendered[k];
      }
      EXPECT_EQ(joined, expected);
      EXPECT_FALSE(decoder.Holding());
    }
  }
}

TEST(MouseReportDecoder, AnEscThatStaysAloneGoesThroughAtTheFlush) {
  MouseReportDecoder decoder;
  EXPECT_EQ(Render(decoder.Feed("q\x1b")), "[q]");
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(decoder.Flush(), "\x1b");
  EXPECT_FALSE(decoder.Holding());
  // The flush ended the sequence, so the rest is typed text. The first bracket is Render's, the
  // second belongs to the input.
  EXPECT_EQ(Render(decoder.Feed("[<0;1;1M")), "[[<0;1;1M]");
}

TEST(MouseReportDecoder, FlushGivesUpTheHeldBytes) {
  MouseReportDecoder decoder;
  // Nothing comes out while the bytes may still become a report.
  EXPECT_TRUE(decoder.Feed("\x1b[<0;12").empty());
  EXPECT_EQ(decoder.Flush(), "\x1b[<0;12");
  EXPECT_FALSE(decoder.Holding());
  EXPECT_EQ(Render(decoder.Feed(";4M")), "[;4M]");
}

struct ButtonCase {
  uint16_t button;
  bool release;
  bool left_press;
};

TEST(MouseReport, OnlyTheLeftButtonGoingDownIsALeftPress) {
  // Shift adds 4 and control 16, which must not hide the left button's 0. Movement adds 32 and the
  // wheel starts at 64, and those must not pass for it: 35 is 32 plus 3, movement with no button
  // held.
  const ButtonCase cases[] = {
      {0, false, true},   {4, false, true},   {16, false, true},  // with shift, with control
      {0, true, false},   {1, false, false},  {2, false, false},  // release, middle, right
      {32, false, false}, {35, false, false},                     // drag, plain movement
      {64, false, false}, {65, false, false},                     // wheel
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "button=" << c.button << " release=" << c.release);
    MouseReport report;
    report.button = c.button;
    report.release = c.release;
    EXPECT_EQ(report.IsLeftPress(), c.left_press);
  }
}

}  // namespace
}  // namespace dos
