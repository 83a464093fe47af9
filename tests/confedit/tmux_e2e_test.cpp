// ConfEdit in a real terminal: tmux runs the built program at 80 x 25, keys
// are typed into it, and the table it saves is compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/fidoconf.h"
#include "tests/support/testsupport.h"

namespace {

// Returns what the command writes to its standard output; a command whose errors matter has to
// redirect them itself. The status is the one pclose gives, a wait status and not a plain exit
// code, so only its 0 can be read directly, as success.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = ::pclose(p);
  if (status) *status = s;
  return out;
}

// A tmux server with the editor running in its pane. Each action is a tmux command of its own, and
// sending a key returns before the editor has reacted to it, so a test has to wait for the effect
// on the screen before it looks or goes on.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& dir, int rows = 25)
      : socket_("qvnconfedit" + std::to_string(::getpid())) {
    // The shell stays after the editor ends, so that its last line can be
    // seen; the session goes when the test does. The $? is the inner
    // shell's, escaped from the one that starts tmux.
    std::string command = "env LANG=C.UTF-8 TERM=xterm-256color '" +
                          qvntest::ProgramPath("ConfEdit") + "'; echo \\$? > exit.code; sleep 60";
    int status = 0;
    Shell(Tmux() + " new-session -d -x 80 -y " + std::to_string(rows) + " -c '" + dir + "' \"" +
              command + "\" 2>&1",
          &status);
    // Tells only that tmux made the session. The editor may still be starting, so a test waits for
    // its output as well.
    started_ = status == 0;
  }
  ~TmuxSession() { Shell(Tmux() + " kill-server >/dev/null 2>&1"); }

  bool Started() const { return started_; }
  // With colours the capture keeps the escape sequences, so a text that changes colour midway is
  // no longer found in one piece; searches for such a text need the plain capture.
  std::string Screen(bool colours = false) {
    return Shell(Tmux() + " capture-pane -p" + (colours ? " -e" : "") + " 2>/dev/null");
  }
  // Keys by tmux's names (Tab, F10, M-i), or a text typed as it stands.
  void Keys(const std::string& names) { Shell(Tmux() + " send-keys " + names); }
  // With -l a word such as Tab is typed letter by letter and not taken for a key's name. The
  // single quotes keep backslashes as they are, so the text itself must not contain one of these
  // quotes.
  void Text(const std::string& text) { Shell(Tmux() + " send-keys -l '" + text + "'"); }
  // Bytes as the terminal would send them (a mouse report).
  void Bytes(const std::string& bytes) {
    // send-keys -H takes each byte as hex digits: Esc [ < becomes 1b 5b 3c. The loop runs over
    // unsigned char, because a negative value would print as more than two digits and not fit the
    // buffer.
    std::string hex;
    char b[4];
    for (unsigned char c : bytes) {
      std::snprintf(b, sizeof b, " %02x", c);
      hex += b;
    }
    Shell(Tmux() + " send-keys -H" + hex);
  }
  // A left click (press and release) on a cell, counted from 1.
  void Click(int column, int row, int button = 0) {
    // The SGR form of a mouse report is button, column and row, closed by M for a press and m for
    // a release. Click(30, 12) sends 0;30;12 with M and then again with m; button 2 is the right
    // one.
    std::string at =
        std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
    Bytes("\x1b[<" + at + "M\x1b[<" + at + "m");
  }
  // A tmux format of the pane ("#{mouse_all_flag}").
  std::string Display(const std::string& format) {
    // The newline that ends the output is taken off, so that the value can be compared as it
    // stands.
    std::string out = Shell(Tmux() + " display -p '" + format + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Waits (a bounded while) until the screen shows `text`, or no longer does.
  bool WaitFor(const std::string& text, bool shown = true) {
    // 300 looks with 50 ms between them give at least 15 seconds. The first look that matches ends
    // the wait, so a text that was on the screen before the key proves nothing: wait for something
    // the key changes.
    for (int i = 0; i < 300; ++i) {
      if ((Screen().find(text) != std::string::npos) == shown) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitGone(const std::string& text) { return WaitFor(text, false); }

 private:
  // The empty configuration keeps the user's own tmux settings out of the test, and the socket of
  // its own keeps kill-server away from a tmux the user has running. The process id in the name
  // separates test programs that run at the same time.
  std::string Tmux() const { return "tmux -f /dev/null -L " + socket_; }
  std::string socket_;
  bool started_ = false;
};

// Row `row` (from 1) of a captured screen.
std::string Line(const std::string& screen, int row) {
  // Steps over row - 1 newlines, and a row the capture does not have comes back empty. Positions
  // in the result are bytes and not columns, since a frame character takes three bytes.
  size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = screen.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

// Being there is not enough: the shell creates exit.code empty and only then writes the number. As
// that happens after the editor has ended, a test that has waited for exit.code can read the
// finished table too.
bool WaitForFile(const qvntest::TempDir& dir, const std::string& name) {
  for (int i = 0; i < 300; ++i) {
    if (dir.Exists(name) && !dir.ReadText(name).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ConfEditInTmux, TypesPagesInsertsDeletesAndSavesTheTable) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  TmuxSession tmux(dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/1")) << tmux.Screen();

  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("\u250c\u2500"), std::string::npos) << screen;  // the frame
  EXPECT_NE(screen.find("\u2524  Base Editing  \u251c"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press [F1] for Help, [F10] to Save"), std::string::npos);
  EXPECT_NE(screen.find("Message Directory:"), std::string::npos);
  std::string coloured = tmux.Screen(true);
  size_t help = coloured.find("The Name of The Message Base");
  ASSERT_NE(help, std::string::npos);
  // The search runs back from the help text, because a colour sequence stands before the text it
  // colours.
  EXPECT_NE(coloured.rfind("93", help), std::string::npos);  // yellow

  // Tab goes through the fields in the order of the form: base name, conference, short name,
  // directory, tear line, origin, then zone, net and node. The last three are saved as one text,
  // 2:250/17.
  tmux.Text("Fido Net Chat");
  tmux.Keys("Tab");
  tmux.Text("2");
  tmux.Keys("Tab");
  tmux.Text("CHAT");
  tmux.Keys("Tab");
  tmux.Text("C:\\FIDO\\CHAT\\");
  tmux.Keys("Tab");
  tmux.Text("QvnMail");
  tmux.Keys("Tab");
  tmux.Text("My BBS");
  tmux.Keys("Tab");
  tmux.Text("2");
  tmux.Keys("Tab");
  tmux.Text("250");
  tmux.Keys("Tab");
  tmux.Text("17");
  // M-i is tmux's name for Alt-I. Two new entries make 1 + 2 = 3, and the first stays the current
  // one.
  tmux.Keys("M-i");
  ASSERT_TRUE(tmux.WaitFor("How many Conferences:")) << tmux.Screen();
  tmux.Text("2");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Conference:1/3")) << tmux.Screen();
  tmux.Keys("NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:2/3")) << tmux.Screen();
  // No Tab comes before this, though the node was the last field filled: the cursor is at the base
  // name again by now, and that is where the saved table must have the text.
  tmux.Text("Second");
  tmux.Keys("NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:3/3")) << tmux.Screen();
  // Alt-D on the last entry leaves none behind it to show, so the editor goes back to the one
  // before: 3/3 becomes 2/2.
  tmux.Keys("M-d");
  ASSERT_TRUE(tmux.WaitFor("Conference:2/2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Second"), std::string::npos);
  tmux.Keys("PPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:1/2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Fido Net Chat"), std::string::npos);
  tmux.Keys("F10");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");

  // Starts as zeros and is then encoded in place, one record in the first half and one in the
  // second; the deleted third entry must not add to the length.
  qvntest::Bytes expected(2 * qvn::kFidoConfEntrySize, 0);
  qvn::FidoConfEntry first;
  first.Conference = 2;
  first.ShortName = "CHAT";
  first.BaseName = "Fido Net Chat";
  first.TearLine = "QvnMail";
  first.Origin = "My BBS";
  first.FidoNode = "2:250/17";
  first.MessageDirectory = "C:\\FIDO\\CHAT\\";
  qvn::EncodeFidoConfEntry(first, std::span<uint8_t>(expected).first(qvn::kFidoConfEntrySize));
  qvn::FidoConfEntry second;
  second.BaseName = "Second";
  // The address of this entry was never typed, and it is saved as zeros in the usual form, not as
  // an empty text.
  second.FidoNode = "0:0/0";
  qvn::EncodeFidoConfEntry(second, std::span<uint8_t>(expected).last(qvn::kFidoConfEntrySize));
  EXPECT_EQ(dir.Read("FIDOCONFS.DAT"), expected);
}

// command -v gives 0 only if the shell finds tmux. The skip stays in each test, because GTEST_SKIP
// returns only from the function it stands in.
bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One record for each name, in order. The entries differ in nothing but the base name, so a page
// can be told only by its name or by the counter.
qvntest::Bytes Table(const std::vector<std::string>& names) {
  qvntest::Bytes table;
  for (const std::string& name : names) {
    qvntest::Bytes record(qvn::kFidoConfEntrySize, 0);
    qvn::FidoConfEntry e;
    e.BaseName = name;
    e.Conference = 1;
    e.FidoNode = "2:250/17";
    qvn::EncodeFidoConfEntry(e, record);
    table.insert(table.end(), record.begin(), record.end());
  }
  return table;
}

TEST(ConfEditInTmux, CtrlCAsksOnRow22AndYLeavesTheTableAsItWas) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  const qvntest::Bytes table = Table({"Alpha", "Beta"});
  dir.Write("FIDOCONFS.DAT", table);
  TmuxSession tmux(dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/2")) << tmux.Screen();
  tmux.Text("Changed ");
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Leave without saving? (Y/N)")) << tmux.Screen();
  // Column 7: after the frame line (three bytes in UTF-8) and five blanks.
  EXPECT_EQ(Line(tmux.Screen(), 22).find("Leave without saving? (Y/N)"), 8u) << tmux.Screen();
  tmux.Text("n");
  ASSERT_TRUE(tmux.WaitGone("Leave without saving?")) << tmux.Screen();
  // The cursor stood behind the name that was loaded, so the typing was added to Alpha, and after
  // N the change is still in the field.
  EXPECT_NE(tmux.Screen().find("AlphaChanged"), std::string::npos) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Leave without saving? (Y/N)")) << tmux.Screen();
  tmux.Text("y");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  // Giving up changes ends with 1; the next test, with none to give up, ends with 0.
  EXPECT_EQ(dir.ReadText("exit.code"), "1\n");
  EXPECT_EQ(dir.Read("FIDOCONFS.DAT"), table);
  EXPECT_TRUE(tmux.WaitFor("FIDOCONFS.DAT not saved: the changes were given up.")) << tmux.Screen();
}

TEST(ConfEditInTmux, CtrlCWithNothingChangedLeavesAtOnce) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  const qvntest::Bytes table = Table({"Alpha", "Beta"});
  dir.Write("FIDOCONFS.DAT", table);
  TmuxSession tmux(dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/2")) << tmux.Screen();
  // Paging alone must not count as a change. If it did, Ctrl-C would bring up the question, no key
  // here would answer it, and the wait for exit.code would run out.
  tmux.Keys("NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:2/2")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");
  EXPECT_EQ(dir.Read("FIDOCONFS.DAT"), table);
}

TEST(ConfEditInTmux, ClicksMoveTheCursorAndThePointerAloneDoesNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  dir.Write("FIDOCONFS.DAT", Table({"Alpha", "Beta", "Gamma"}));
  TmuxSession tmux(dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/3")) << tmux.Screen();
  // Presses and releases are asked for, pointer movement is not.
  EXPECT_EQ(tmux.Display("#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag}"), "101");
  // Movement a terminal might still send moves nothing.
  tmux.Bytes("\x1b[<35;30;12M\x1b[<35;30;13M\x1b[<35;40;13M");
  tmux.Click(30, 12);  // Tear Line
  // The help line changes with the field, which shows the test where the cursor has gone.
  ASSERT_TRUE(tmux.WaitFor("Tearline for the Message Base")) << tmux.Screen();
  tmux.Text("Tear");
  tmux.Click(60, 20);  // off the fields: Enter, on to Origin
  ASSERT_TRUE(tmux.WaitFor("Origin Line for the Message Base")) << tmux.Screen();
  tmux.Bytes("\x1b[<65;40;12M");  // wheel down: PgDn
  ASSERT_TRUE(tmux.WaitFor("Conference:2/3")) << tmux.Screen();
  tmux.Bytes("\x1b[<64;40;12M");  // wheel up: PgUp
  ASSERT_TRUE(tmux.WaitFor("Conference:1/3")) << tmux.Screen();
  tmux.Click(40, 12, 2);  // right button: Esc, refused in the form
  tmux.Keys("F10");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");
  qvntest::Bytes saved = dir.Read("FIDOCONFS.DAT");
  ASSERT_EQ(saved.size(), 3 * qvn::kFidoConfEntrySize);
  qvn::FidoConfEntry first =
      qvn::DecodeFidoConfEntry(std::span<const uint8_t>(saved).first(qvn::kFidoConfEntrySize));
  EXPECT_EQ(first.TearLine, "Tear");
  // The cursor had been in Origin, but nothing was typed there: no mouse report may end up in a
  // field as text.
  EXPECT_EQ(first.Origin, "");
}

TEST(ConfEditInTmux, PagesThroughAHundredEntriesAndSaysWhatItSaved) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= 100; ++i) names.push_back("Echo " + std::to_string(i));
  dir.Write("FIDOCONFS.DAT", Table(names));
  TmuxSession tmux(dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/100")) << tmux.Screen();
  // Keys passes its argument on without quotes, so options work too: -N 99 repeats the key 99
  // times, from entry 1 to entry 100.
  tmux.Keys("-N 99 NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:100/100")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Echo 100"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2524  Base Editing  \u251c"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 25).find("\u2514"), std::string::npos) << screen;
  tmux.Keys("F10");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");
  // The editor's screen is gone and one line tells what was written.
  ASSERT_TRUE(tmux.WaitFor("FIDOCONFS.DAT saved: 100 entries")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Base Editing"), std::string::npos);
}

// The 80 x 24 most terminals open at: the editor is shown without row 2,
// which holds nothing but the frame's sides; everything below moves up one,
// clicks included. One row fewer is too small, and said so.
TEST(ConfEditInTmux, WorksInEightyByTwentyFour) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  qvntest::TempDir dir;
  dir.Write("FIDOCONFS.DAT", Table({"Alpha", "Beta"}));
  TmuxSession tmux(dir.Path(), 24);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("Conference:1/2")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // Row 1 stays, and from there on each row is one less than in the full screen: Base Name goes
  // from 8 to 7, the counter from 16 to 15, the key reminder from 25 to 24.
  EXPECT_NE(Line(screen, 1).find("\u2524  Base Editing  \u251c"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 7).find("Base Name:"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 15).find("Conference:1/2"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 23).find("The Name of The Message Base"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 24).find("Press [F1] for Help, [F10] to Save"), std::string::npos)
      << screen;
  // The program has to add the left-out row again, 11 + 1 = 12. Taken as it comes, row 11 would be
  // the Message Directory and the wait below would fail.
  tmux.Click(30, 11);  // the Tear Line, on the terminal's row 11
  ASSERT_TRUE(tmux.WaitFor("Tearline for the Message Base")) << tmux.Screen();
  tmux.Text("Tear");
  tmux.Keys("F10");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");
  qvntest::Bytes saved = dir.Read("FIDOCONFS.DAT");
  ASSERT_EQ(saved.size(), 2 * qvn::kFidoConfEntrySize);
  EXPECT_EQ(qvn::DecodeFidoConfEntry(std::span<const uint8_t>(saved).first(qvn::kFidoConfEntrySize))
                .TearLine,
            "Tear");

  // A directory of its own, because the first one already holds an exit.code that would end the
  // wait at once.
  qvntest::TempDir small;
  TmuxSession too_small(small.Path(), 23);
  ASSERT_TRUE(too_small.Started());
  ASSERT_TRUE(WaitForFile(small, "exit.code")) << too_small.Screen();
  EXPECT_EQ(small.ReadText("exit.code"), "1\n");
  EXPECT_TRUE(too_small.WaitFor("at least 80 columns and 24 rows")) << too_small.Screen();
}

TEST(ConfEditOutsideATerminal, SaysSoAndTouchesNoFile) {
  qvntest::TempDir dir;
  qvntest::RunResult r = qvntest::RunProgram(dir.Path(), "ConfEdit");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("must be run in a terminal"), std::string::npos) << r.output;
  // The check for a terminal has to come before the table is created, or a file would be left
  // here.
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace
