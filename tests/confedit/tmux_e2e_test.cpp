// ConfEdit in a real terminal: tmux runs the built program at 80 x 25, keys
// are typed into it, and the table it saves is compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/fidoconf.h"
#include "tests/support/testsupport.h"

namespace {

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

class TmuxSession {
 public:
  explicit TmuxSession(const std::string& dir)
      : socket_("qvnconfedit" + std::to_string(::getpid())) {
    std::string command = "env LANG=C.UTF-8 TERM=xterm-256color '" +
                          qvntest::ProgramPath("ConfEdit") + "'; echo $? > exit.code";
    int status = 0;
    Shell(Tmux() + " new-session -d -x 80 -y 25 -c '" + dir + "' \"" + command + "\" 2>&1",
          &status);
    started_ = status == 0;
  }
  ~TmuxSession() { Shell(Tmux() + " kill-server >/dev/null 2>&1"); }

  bool Started() const { return started_; }
  std::string Screen(bool colours = false) {
    return Shell(Tmux() + " capture-pane -p" + (colours ? " -e" : "") + " 2>/dev/null");
  }
  // Keys by tmux's names (Tab, F10, M-i), or a text typed as it stands.
  void Keys(const std::string& names) { Shell(Tmux() + " send-keys " + names); }
  void Text(const std::string& text) { Shell(Tmux() + " send-keys -l '" + text + "'"); }
  // Waits (a bounded while) until the screen shows `text`.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux() const { return "tmux -f /dev/null -L " + socket_; }
  std::string socket_;
  bool started_ = false;
};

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
  EXPECT_NE(coloured.rfind("93", help), std::string::npos);  // yellow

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
  tmux.Keys("M-i");
  ASSERT_TRUE(tmux.WaitFor("How many Conferences:")) << tmux.Screen();
  tmux.Text("2");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Conference:1/3")) << tmux.Screen();
  tmux.Keys("NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:2/3")) << tmux.Screen();
  tmux.Text("Second");
  tmux.Keys("NPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:3/3")) << tmux.Screen();
  tmux.Keys("M-d");
  ASSERT_TRUE(tmux.WaitFor("Conference:2/2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Second"), std::string::npos);
  tmux.Keys("PPage");
  ASSERT_TRUE(tmux.WaitFor("Conference:1/2")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Fido Net Chat"), std::string::npos);
  tmux.Keys("F10");
  ASSERT_TRUE(WaitForFile(dir, "exit.code")) << tmux.Screen();
  EXPECT_EQ(dir.ReadText("exit.code"), "0\n");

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
  second.FidoNode = "0:0/0";
  qvn::EncodeFidoConfEntry(second, std::span<uint8_t>(expected).last(qvn::kFidoConfEntrySize));
  EXPECT_EQ(dir.Read("FIDOCONFS.DAT"), expected);
}

TEST(ConfEditOutsideATerminal, SaysSoAndTouchesNoFile) {
  qvntest::TempDir dir;
  qvntest::RunResult r = qvntest::RunProgram(dir.Path(), "ConfEdit");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("must be run in a terminal"), std::string::npos) << r.output;
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace
