// MouseClick end to end: the real program on a pseudo-terminal that plays the
// user's terminal, with SHELL naming a small script.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/pty/control.h"
#include "platform/pty/mouseproto.h"
#include "platform/pty/pty.h"
#include "tests/support/testsupport.h"

extern char** environ;

namespace {

constexpr int kWaitMs = 10000;  // a deadline against hanging, not a speed goal

// The user's terminal with MouseClick running on it.
class UserTerminal {
 public:
  // Runs MouseClick with SHELL naming a script of these lines, or `shell`.
  UserTerminal(const qvntest::TempDir& dir, const std::string& script,
               const std::string& shell = "") {
    dir.Write("shell.sh", "#!/bin/sh\n" + script);
    ::chmod((dir / "shell.sh").c_str(), 0755);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      for (const char* drop : {"MOUSECLICK_SESSION=", "XDG_RUNTIME_DIR=", "SHELL=", "TMPDIR="})
        if (entry.rfind(drop, 0) == 0) entry.clear();
      if (!entry.empty()) env.push_back(entry);
    }
    env.push_back("SHELL=" + (shell.empty() ? dir / "shell.sh" : shell));
    env.push_back("TMPDIR=" + dir.Path());
    env.push_back("MOUSECLICK=" + qvntest::ProgramPath("MouseClick"));
    dos::WindowSize size{25, 80};
    started_ = pty.Start({qvntest::ProgramPath("MouseClick")}, env, nullptr, &size);
  }

  bool Started() const { return started_; }

  // Reads until `text` has arrived after what earlier waits took.
  bool WaitFor(const std::string& text) {
    for (;;) {
      std::size_t at = output.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (pty.Read(output, kWaitMs) != dos::ReadStatus::kData) return false;
    }
  }

  // Reads the rest and waits for the program's end; its exit code.
  int Finish() {
    std::optional<int> code = pty.WaitExit(kWaitMs);
    while (pty.Read(output, 200) == dos::ReadStatus::kData) {
    }
    return code.value_or(-1);
  }

  void Send(const std::string& bytes) { ASSERT_TRUE(pty.WriteAll(bytes)); }

  // The output without the mouse mode sequences.
  std::string Text() const {
    static const std::regex modes("\x1b\\[\\?[0-9;]*[hl]");
    return std::regex_replace(output, modes, "");
  }
  // The mouse modes the terminal has after all the output.
  dos::MouseModeSet ModesNow() const {
    dos::MouseModeTracker tracker;
    tracker.Feed(output);
    return tracker.Modes();
  }
  // The terminal is in its usual line mode, not raw.
  bool Cooked() const {
    const termios& t = pty.Settings().values;
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) && (t.c_oflag & OPOST) &&
           (t.c_iflag & ICRNL);
  }

  dos::PseudoTerminal pty;
  std::string output;

 private:
  bool started_ = false;
  std::size_t seen_ = 0;
};

const std::string kMouseOn = "\x1b[?1000h\x1b[?1006h";

bool ControlDirectoryLeft(const qvntest::TempDir& dir) {
  for (const std::string& name : dir.List())
    if (name.rfind("mouseclick.", 0) == 0) return true;
  return false;
}

TEST(MouseClickProgram, LeftClicksTypeTheCellReport) {
  qvntest::TempDir dir;
  UserTerminal user(dir, "stty -echo\necho ready\nexec cat -v\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor(kMouseOn));
  ASSERT_TRUE(user.WaitFor("ready\r\n"));
  user.Send("\x1b[<0;1;1M\r");
  // A right press and release, movement and a left release type nothing.
  user.Send("\x1b[<2;10;10M\x1b[<2;10;10m\x1b[<35;20;5M\x1b[<0;1;1m\r");
  user.Send("\x1b[<0;80;25M\r");
  ASSERT_TRUE(user.WaitFor("^O80;25R"));
  user.Send("\x04");
  EXPECT_EQ(user.Finish(), 0);
  EXPECT_EQ(user.Text(), "ready\r\n^O1;1R\r\n\r\n^O80;25R\r\n");
  EXPECT_EQ(user.ModesNow(), 0);
  EXPECT_TRUE(user.Cooked());
  EXPECT_FALSE(ControlDirectoryLeft(dir));
}

TEST(MouseClickProgram, AnEscPressedAloneStillReachesTheProgram) {
  qvntest::TempDir dir;
  // Not in line mode, so that cat shows each key as it comes.
  UserTerminal user(dir, "stty -echo -icanon\necho ready\nexec cat -v\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor("ready\r\n"));
  user.Send("\x1b");
  // Nothing follows: after its short wait the session types the Esc.
  ASSERT_TRUE(user.WaitFor("^["));
  user.Send("\x1b[<0;3;4M");
  ASSERT_TRUE(user.WaitFor("^O3;4R"));
  EXPECT_EQ(user.Text(), "ready\r\n^[^O3;4R");
  ::kill(user.pty.Pid(), SIGTERM);
  user.Finish();
}

TEST(MouseClickProgram, ResetInsideTheSessionStopsTheReports) {
  qvntest::TempDir dir;
  UserTerminal user(dir,
                    "stty -echo\n"
                    "echo ready\n"
                    "cat -v\n"
                    "\"$MOUSECLICK\" reset\n"
                    "echo \"reset exit $?\"\n"
                    "exec cat -v\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor(kMouseOn));
  ASSERT_TRUE(user.WaitFor("ready\r\n"));
  user.Send("\x1b[<0;5;3M\r");
  ASSERT_TRUE(user.WaitFor("^O5;3R\r\n"));
  user.Send("\x04");
  ASSERT_TRUE(user.WaitFor("reset exit 0\r\n"));
  EXPECT_EQ(user.ModesNow(), 0);  // the pointer is hidden
  user.Send("\x1b[<0;5;3Mx\r");
  ASSERT_TRUE(user.WaitFor("x\r\n"));
  user.Send("\x04");
  EXPECT_EQ(user.Finish(), 0);
  EXPECT_EQ(user.Text(), "ready\r\n^O5;3R\r\nreset exit 0\r\nx\r\n");
}

// How often the output turns mode `number` on.
std::size_t TimesTurnedOn(const std::string& output, const std::string& number) {
  const std::string on = "\x1b[?" + number + "h";
  std::size_t count = 0;
  for (std::size_t at = output.find(on); at != std::string::npos; at = output.find(on, at + 1))
    ++count;
  return count;
}

TEST(MouseClickProgram, ASecondCopyTakesOverAndOneResetStopsBoth) {
  qvntest::TempDir dir;
  dir.Write("inner.sh",
            "#!/bin/sh\n"
            "stty -echo\n"
            "echo inner ready\n"
            "cat -v\n"
            "\"$MOUSECLICK\" reset\n"
            "echo \"reset exit $?\"\n");
  ::chmod((dir / "inner.sh").c_str(), 0755);
  UserTerminal user(dir,
                    "stty -echo\n"
                    "SHELL=\"" +
                        dir / "inner.sh" +
                        "\" \"$MOUSECLICK\"\n"
                        "echo outer back\n"
                        "exec cat -v\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor("inner ready\r\n"));
  user.Send("\x1b[<0;2;3M\r");
  ASSERT_TRUE(user.WaitFor("^O2;3R\r\n"));
  user.Send("\x04");
  ASSERT_TRUE(user.WaitFor("outer back\r\n"));
  EXPECT_EQ(user.ModesNow(), 0);
  user.Send("\x1b[<0;2;3Mx\r");
  ASSERT_TRUE(user.WaitFor("x\r\n"));
  user.Send("\x04");
  EXPECT_EQ(user.Finish(), 0);
  EXPECT_EQ(user.Text(), "inner ready\r\n^O2;3R\r\nreset exit 0\r\nouter back\r\nx\r\n");
  // Turned on by each copy's install, and never again by the first copy once
  // the second let go: the reset reached the first copy before that.
  EXPECT_EQ(TimesTurnedOn(user.output, "1000"), 2u);
}

TEST(MouseClickProgram, WindowSizeIsPassedOn) {
  qvntest::TempDir dir;
  UserTerminal user(dir, "stty -echo\nstty size\nread line\nstty size\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor("25 80\r\n"));
  ASSERT_TRUE(user.pty.SetWindowSize({40, 100}));
  user.Send("\r");
  ASSERT_TRUE(user.WaitFor("40 100\r\n"));
  EXPECT_EQ(user.Finish(), 0);
}

TEST(MouseClickProgram, ASignalGivesTheTerminalBack) {
  qvntest::TempDir dir;
  UserTerminal user(dir, "stty -echo\nexec cat -v\n");
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  ASSERT_TRUE(user.WaitFor(kMouseOn));
  ASSERT_TRUE(ControlDirectoryLeft(dir));
  ::kill(user.pty.Pid(), SIGTERM);
  EXPECT_EQ(user.Finish(), 128 + SIGTERM);
  EXPECT_EQ(user.ModesNow(), 0);
  EXPECT_TRUE(user.Cooked());
  EXPECT_FALSE(ControlDirectoryLeft(dir));
}

TEST(MouseClickProgram, AShellThatCannotStartIsReported) {
  qvntest::TempDir dir;
  const std::string missing = dir / "no-such-shell";
  UserTerminal user(dir, "", missing);
  ASSERT_TRUE(user.Started()) << user.pty.Error();
  EXPECT_EQ(user.Finish(), 1);
  EXPECT_EQ(user.Text(), "MouseClick: cannot start " + missing + ": No such file or directory\r\n");
  EXPECT_TRUE(user.Cooked());
  EXPECT_FALSE(ControlDirectoryLeft(dir));
}

TEST(MouseClickProgram, InstallingNeedsATerminal) {
  qvntest::TempDir dir;
  qvntest::RunResult run = qvntest::RunProgram(dir.Path(), "MouseClick");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "MouseClick: standard input and output must be a terminal\n");
}

TEST(MouseClickProgram, ResetOutsideASessionIsANoOp) {
  qvntest::TempDir dir;
  dir.Write("file", "");
  const std::string cases[] = {"", dir / "gone/control", dir / "file", "relative"};
  for (const std::string& value : cases) {
    SCOPED_TRACE(value);
    if (value.empty())
      ::unsetenv(dos::kMouseSessionVariable);
    else
      ::setenv(dos::kMouseSessionVariable, value.c_str(), 1);
    qvntest::RunResult run = qvntest::RunProgram(dir.Path(), "MouseClick", "off");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
  }
  ::unsetenv(dos::kMouseSessionVariable);
}

}  // namespace
