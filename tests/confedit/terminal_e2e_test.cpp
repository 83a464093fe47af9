// ConfEdit on a pseudo-terminal that plays an xterm: which terminal modes the
// program sets, and that it gives every one of them back when it ends, after
// F10 as after a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/pty/mouseproto.h"
#include "platform/pty/pty.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kWaitMs = 10000;  // a deadline against hanging, not a speed goal

struct Session {
  dos::PseudoTerminal pty;
  std::string output;

  bool Start(const qvntest::TempDir& dir) {
    dos::WindowSize size{25, 80};
    return pty.Start({"/bin/sh", "-c",
                      "cd '" + dir.Path() + "' && exec '" + qvntest::ProgramPath("ConfEdit") + "'"},
                     {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}, nullptr, &size);
  }
  bool WaitFor(const std::string& text) {
    while (output.find(text) == std::string::npos)
      if (pty.Read(output, kWaitMs) != dos::ReadStatus::kData) return false;
    return true;
  }
  // Reads until the program has been quiet for a moment.
  void Settle() {
    while (pty.Read(output, 300) == dos::ReadStatus::kData) {
    }
  }
  int Finish() {
    std::optional<int> code = pty.WaitExit(kWaitMs);
    while (pty.Read(output, 200) == dos::ReadStatus::kData) {
    }
    return code.value_or(-1);
  }
  // The DEC private mode sequences written (set, reset, save, restore).
  std::vector<std::string> Modes() const {
    static const std::regex mode("\x1b\\[\\?[0-9;]+[hlsr]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), mode);
         it != std::sregex_iterator(); ++it)
      found.push_back(it->str().substr(2));
    return found;
  }
  bool Cooked() const {
    const termios& t = pty.Settings().values;
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) && (t.c_iflag & ICRNL);
  }
};

size_t Position(const std::vector<std::string>& modes, const std::string& mode) {
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i] == mode) return i;
  return modes.size();
}

TEST(ConfEditTerminal, AltSendsEscapeWhileItRunsAndEveryModeIsGivenBack) {
  struct TestCase {
    const char* how;
    bool by_signal;
    int exit_code;
  } cases[] = {{"F10", false, 0}, {"SIGTERM", true, 128 + SIGTERM}};
  for (const auto& c : cases) {
    qvntest::TempDir dir;
    Session session;
    ASSERT_TRUE(session.Start(dir)) << session.pty.Error();
    ASSERT_TRUE(session.WaitFor("The Name of The Message Base")) << c.how;
    if (c.by_signal)
      ASSERT_EQ(::kill(session.pty.Pid(), SIGTERM), 0);
    else
      ASSERT_TRUE(session.pty.WriteAll("\x1b[21~"));
    EXPECT_EQ(session.Finish(), c.exit_code) << c.how;

    std::vector<std::string> modes = session.Modes();
    // xterm's Meta and Alt keys send Esc and the letter, which is how Alt-I,
    // Alt-D and Alt-E are read; its eight-bit Meta input is never asked for.
    // The keys' own settings are saved first and put back at the end.
    size_t saved = Position(modes, "?1036;1039s"), set = Position(modes, "?1036;1039h"),
           restored = Position(modes, "?1036;1039r");
    EXPECT_LT(saved, set) << c.how;
    EXPECT_LT(set, restored) << c.how;
    EXPECT_LT(restored, modes.size()) << c.how;
    EXPECT_EQ(Position(modes, "?1034h"), modes.size()) << c.how;

    dos::MouseModeTracker mouse;
    mouse.Feed(session.output);
    EXPECT_EQ(mouse.Modes(), 0) << c.how;
    EXPECT_TRUE(session.Cooked()) << c.how;
  }
}

// The terminal's interrupt (a kill -INT, or Ctrl-C where the terminal makes
// a signal of it) asks like the key, and the editor ends only on Y.
TEST(ConfEditTerminal, TheInterruptAsksBeforeLeavingWithoutSaving) {
  qvntest::TempDir dir;
  Session session;
  ASSERT_TRUE(session.Start(dir)) << session.pty.Error();
  ASSERT_TRUE(session.WaitFor("The Name of The Message Base"));
  ASSERT_TRUE(session.pty.WriteAll("Lost"));
  session.Settle();
  ASSERT_EQ(::kill(session.pty.Pid(), SIGINT), 0);
  ASSERT_TRUE(session.WaitFor("Leave without saving? (Y/N)"));
  ASSERT_TRUE(session.pty.WriteAll("y"));
  EXPECT_EQ(session.Finish(), 1);
  EXPECT_NE(session.output.find("FIDOCONFS.DAT not saved: the changes were given up."),
            std::string::npos);
  EXPECT_TRUE(dir.Read("FIDOCONFS.DAT").empty());  // as it was created at the start
  dos::MouseModeTracker mouse;
  mouse.Feed(session.output);
  EXPECT_EQ(mouse.Modes(), 0);
  EXPECT_TRUE(session.Cooked());
}

}  // namespace
