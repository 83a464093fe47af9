#include "mouseclick/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn::mouseclick {
namespace {

// A click report: the control byte 0x0F and the rest.
std::string Lead(const std::string& rest) { return "\x0F" + rest; }

constexpr char kOwnOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kOwnOff[] = "\x1b[?1000l\x1b[?1006l";

// Collects what the session sends; `unread` is what the program has not read.
class FakeIo : public dos::PtyIo {
 public:
  void ToTerminal(std::string_view bytes) override { terminal.append(bytes); }
  void ToProgram(std::string_view bytes) override { program.append(bytes); }
  std::size_t ProgramInputPending() override { return unread; }

  std::string TakeTerminal() { return std::exchange(terminal, {}); }
  std::string TakeProgram() { return std::exchange(program, {}); }

  std::string terminal;
  std::string program;
  std::size_t unread = 0;
};

class ClickSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    session.TerminalReady(io);
    ASSERT_EQ(io.TakeTerminal(), kOwnOn);  // installed: the pointer is shown
  }
  std::string Type(const std::string& bytes) {
    session.FromTerminal(bytes, io);
    return io.TakeProgram();
  }
  std::string Show(const std::string& bytes) {
    session.FromProgram(bytes, io);
    return io.TakeTerminal();
  }

  ClickSession session;
  FakeIo io;
};

struct ClickCase {
  const char* name;
  std::string terminal_input;
  std::string typed;
};

TEST_F(ClickSessionTest, LeftPressesTypeTheirReports) {
  const ClickCase cases[] = {
      {"top-left cell", "\x1b[<0;1;1M", Lead("1;1R")},
      {"column 80, row 25", "\x1b[<0;80;25M", Lead("80;25R")},
      {"with control held", "\x1b[<16;3;4M", Lead("3;4R")},
      {"legacy report form", "\x1b[M !!", Lead("1;1R")},
      {"between typed keys", "a\x1b[<0;2;7Mb", "a" + Lead("2;7R") + "b"},
      {"far right: cut to 10", "\x1b[<0;9000;9000M", Lead("8191;8191")},
      {"release", "\x1b[<0;1;1m", ""},
      {"right press", "\x1b[<2;10;10M", ""},
      {"middle press", "\x1b[<1;10;10M", ""},
      {"movement", "\x1b[<35;20;5M", ""},
      {"drag", "\x1b[<32;20;5M", ""},
      {"wheel", "\x1b[<64;20;5M", ""},
      {"keys pass unchanged", "ls\r\x1b[A\x03", "ls\r\x1b[A\x03"},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Type(c.terminal_input), c.typed);
  }
  EXPECT_EQ(io.terminal, "");
}

TEST_F(ClickSessionTest, AReportCutOffWaitsForItsRest) {
  EXPECT_EQ(Type("x\x1b[<0;4"), "x");
  EXPECT_TRUE(session.HoldingTerminalInput());
  EXPECT_EQ(Type(";2M"), Lead("4;2R"));
  // Nothing more came: the held bytes were typed keys after all.
  EXPECT_EQ(Type("\x1b[<"), "");
  session.FlushTerminalInput(io);
  EXPECT_EQ(io.TakeProgram(), "\x1b[<");
  EXPECT_FALSE(session.HoldingTerminalInput());
}

TEST_F(ClickSessionTest, AReportSplitRightAfterItsEscIsStillAClick) {
  EXPECT_EQ(Type("a\x1b"), "a");
  EXPECT_TRUE(session.HoldingTerminalInput());
  EXPECT_EQ(Type("[<0;10;5M"), Lead("10;5R"));
  // The Esc key: nothing follows, and the flush after the short wait types it.
  EXPECT_EQ(Type("\x1b"), "");
  session.FlushTerminalInput(io);
  EXPECT_EQ(io.TakeProgram(), "\x1b");
  EXPECT_EQ(Type("\x1b"), "");
  EXPECT_EQ(Type("[A"), "\x1b[A");  // a cursor key split the same way
}

struct RoomCase {
  std::size_t unread;
  std::string typed;
};

TEST_F(ClickSessionTest, AFullKeyboardBufferLosesTheReportsTail) {
  const RoomCase cases[] = {
      {0, Lead("80;25R")}, {8, Lead("80;25R")}, {12, Lead("80")}, {15, ""}, {400, ""}};
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unread=" << c.unread);
    io.unread = c.unread;
    EXPECT_EQ(Type("\x1b[<0;80;25M"), c.typed);
  }
}

TEST_F(ClickSessionTest, OutputPassesUnchanged) {
  const std::string output = "hello \xe2\x94\x80\x1b[1;31mred\x1b[0m\x1b[?25l\r\n";
  EXPECT_EQ(Show(output), output);
}

TEST_F(ClickSessionTest, AProgramThatReadsTheMouseTakesItsReportsOver) {
  // The program asks for the legacy form: our SGR mode must go.
  EXPECT_EQ(Show("\x1b[?1000h"), std::string("\x1b[?1000h") + "\x1b[?1006l");
  EXPECT_EQ(Type("\x1b[M !!\x1b[M#!!"), "\x1b[M !!\x1b[M#!!");
  EXPECT_EQ(Type("\x1b[<0;1;1M"), "\x1b[<0;1;1M");
  // When it lets go, this copy's handler is back.
  EXPECT_EQ(Show("\x1b[?1000l"), std::string("\x1b[?1000l") + kOwnOn);
  EXPECT_EQ(Type("\x1b[<0;1;1M"), Lead("1;1R"));
}

TEST_F(ClickSessionTest, AProgramAskingForTheSameModesChangesNothing) {
  // A second MouseClick inside the session turns on what we have on.
  EXPECT_EQ(Show(kOwnOn), kOwnOn);
  EXPECT_EQ(Type("\x1b[<0;5;5M"), "\x1b[<0;5;5M");
  // It ends by turning them off; ours come back.
  EXPECT_EQ(Show(kOwnOff), std::string(kOwnOff) + kOwnOn);
}

TEST_F(ClickSessionTest, ResetStopsTheReports) {
  session.ResetRequested(io);
  EXPECT_FALSE(session.Installed());
  EXPECT_EQ(io.TakeTerminal(), kOwnOff);  // the pointer is hidden
  // Reports still in flight are swallowed, not typed as garbage.
  EXPECT_EQ(Type("a\x1b[<0;1;1Mb"), "ab");
  // A program in front that reads the mouse still gets it.
  EXPECT_EQ(Show(kOwnOn), kOwnOn);
  EXPECT_EQ(Type("\x1b[<0;1;1M"), "\x1b[<0;1;1M");
  EXPECT_EQ(Show(kOwnOff), kOwnOff);
  EXPECT_EQ(Type("\x1b[<0;1;1M"), "");
}

TEST_F(ClickSessionTest, ModesChangeOnlyBetweenTheProgramsSequences) {
  EXPECT_EQ(Show("\x1b[?10"), "\x1b[?10");
  session.ResetRequested(io);
  EXPECT_EQ(io.TakeTerminal(), "");  // would land inside the program's sequence
  EXPECT_EQ(Show("49h"), std::string("49h") + kOwnOff);
}

TEST_F(ClickSessionTest, TakingTheTerminalBackRestoresTheProgramsModes) {
  Show("\x1b[?1002h\x1b[?1006h");
  // After a stop the terminal has no mouse mode: the program's come back.
  session.TerminalReady(io);
  EXPECT_EQ(io.TakeTerminal(), "\x1b[?1002h\x1b[?1006h");
}

TEST_F(ClickSessionTest, AFullResetOfTheTerminalIsFollowedByOurModes) {
  EXPECT_EQ(Show("\x1b"
                 "c"),
            std::string("\x1b"
                        "c") +
                kOwnOn);
}

}  // namespace
}  // namespace qvn::mouseclick
