// Two FidoNet nodes on 127.0.0.1 with Debian's binkd and crashmail, as a
// sysop sets them up beside the board:
//
//   node 1 (1:234/56)   the board; crashmail keeps its echo areas TESTECHO
//                       and NEWECHO as the *.msg directories of General Chat
//                       and Technical Corner; binkd polls node 2 and runs the
//                       mailer hook of packaging/examples after a session
//                       that brought packets; cron runs the same hook
//   node 2 (1:234/100)  crashmail only; its binkd listens
//
// Mail is written on both sides (crashwrite on node 2, a local post on the
// board) and followed to the other side: every message arrives once, with
// its names, date and text as sent, nothing comes back, nothing is imported
// twice. Every program runs in a temporary folder, the daemon is stopped by
// its process id, and every command is bounded in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/util.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "qvnmail/storedmsg.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char* const kBoardNode = "1:234/56";
const char* const kRemoteNode = "1:234/100";
// The sample board's tear and origin lines, as its FIDOCONFS.DAT gives them.
const char* const kBoardTear = "--- Quorvane/2 QvnMail";
const char* const kBoardOrigin = " * Origin: The Sample Board, Springfield (1:234/56)";

// The program's path: on the PATH or in the system folders binkd lies in.
std::string FindTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

using qvntest::Quoted;

// A TCP port on 127.0.0.1 that nobody listens on now.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a fixed field up to its first NUL, as FTS-0001 defines it.
std::string FieldText(const std::string& bytes, size_t at, size_t width) {
  if (bytes.size() <= at) return std::string();
  std::string field = bytes.substr(at, width);
  return field.substr(0, field.find('\0'));
}

// A message as one side wrote it.
struct Sent {
  std::string From, To, Subject;
  Lines Text;           // the lines given to the writer
  int32_t Written = 0;  // a local post's date
};

// A stored message (*.msg) of an area: its fields up to their NUL, and its
// body split into lines at CR, up to the terminating NUL.
struct Stored {
  std::string Name, From, To, Subject, DateText;
  Lines Body;
};

Stored ReadStored(const fs::path& path) {
  std::string bytes = ReadFile(path);
  Stored s;
  s.Name = path.filename().string();
  s.From = FieldText(bytes, 0, 36);
  s.To = FieldText(bytes, 36, 36);
  s.Subject = FieldText(bytes, 72, 72);
  s.DateText = FieldText(bytes, 144, 20);
  std::string body = bytes.size() > 190 ? bytes.substr(190) : std::string();
  body = body.substr(0, body.find('\0'));
  std::string line;
  for (char c : body) {
    if (c == '\r') {
      s.Body.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) s.Body.push_back(line);
  return s;
}

// The messages of an area, the marker 1.msg left out.
std::vector<Stored> ReadArea(const fs::path& dir) {
  std::vector<Stored> messages;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 && lower.ends_with(".msg") && lower != "1.msg")
      messages.push_back(ReadStored(e.path()));
  }
  return messages;
}

// The lines a reader sees: kludges (0x01) and SEEN-BY lines left out, and
// the empty lines at the end.
Lines ShownLines(const Lines& lines) {
  Lines shown;
  for (const std::string& l : lines)
    if (!(l.starts_with('\x01') || l.starts_with("SEEN-BY:"))) shown.push_back(l);
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

// One object of QvnMsg's JSON export (--raw): a field is a string, decoded
// to the stored bytes, a number, true, false or null (as written), or a list
// of strings. With --raw a stored byte of 0x80 or above comes as the UTF-8 of
// the code point of its value.
struct JsonValue {
  std::string text;
  Lines list;
};
using JsonObject = std::map<std::string, JsonValue>;

bool ParseJsonString(std::string_view in, size_t& at, std::string& out) {
  if (at >= in.size() || in[at] != '"') return false;
  for (++at; at < in.size(); ++at) {
    char c = in[at];
    if (c == '"') {
      ++at;
      return true;
    }
    uint8_t lead = static_cast<uint8_t>(c);
    if ((lead & 0xE0) == 0xC0 && at + 1 < in.size()) {
      unsigned code = (lead & 0x1Fu) << 6 | (static_cast<uint8_t>(in[++at]) & 0x3Fu);
      if (code > 0xFF) return false;
      out += static_cast<char>(code);
      continue;
    }
    if (lead >= 0x80) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at >= in.size()) return false;
    switch (in[at]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        // The export escapes control bytes only: \u00XX is the byte XX.
        if (at + 4 >= in.size()) return false;
        unsigned long code = std::stoul(std::string(in.substr(at + 1, 4)), nullptr, 16);
        if (code > 0xFF) return false;
        out += static_cast<char>(code);
        at += 4;
        break;
      }
      default:
        out += in[at];
    }
  }
  return false;
}

bool ParseJsonLine(std::string_view in, JsonObject& object) {
  size_t at = 0;
  if (in.empty() || in[at++] != '{') return false;
  while (at < in.size() && in[at] != '}') {
    std::string name;
    if (!ParseJsonString(in, at, name) || at >= in.size() || in[at++] != ':') return false;
    JsonValue& v = object[name];
    if (at < in.size() && in[at] == '"') {
      if (!ParseJsonString(in, at, v.text)) return false;
    } else if (at < in.size() && in[at] == '[') {
      ++at;
      while (at < in.size() && in[at] != ']') {
        v.list.emplace_back();
        if (!ParseJsonString(in, at, v.list.back())) return false;
        if (at < in.size() && in[at] == ',') ++at;
      }
      if (at++ >= in.size()) return false;
    } else {
      while (at < in.size() && in[at] != ',' && in[at] != '}') v.text += in[at++];
    }
    if (at < in.size() && in[at] == ',') ++at;
  }
  return at < in.size() && in[at] == '}';
}

// A message of the board as the board holds it.
struct OnBoard {
  std::string From, To, Subject;
  int32_t Written = 0;
  bool FromNetwork = false;
  Lines Text;
};

std::string FirstLine(const Lines& lines) { return lines.empty() ? std::string() : lines.front(); }

class TwoNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"binkd", "crashmail", "crashmaint", "crashwrite"}) {
      tools_[tool] = FindTool(tool);
      if (tools_[tool].empty())
        GTEST_SKIP() << tool << " is not installed: the node test needs Debian's binkd and "
                     << "crashmail (apt-get install binkd crashmail)";
    }
    started_ = std::chrono::steady_clock::now();
    root_ = root_dir_.Path();
    n1_ = root_ / "node1";
    n2_ = root_ / "node2";
    board_ = n1_ / "board";
    hook_ = fs::path(QVN_SOURCE_DIR) / "packaging/examples/qvnmail-hook-binkd-crashmail";

    // The sample board, without the mail it waits with: its General Chat and
    // Technical Corner become crashmail's areas.
    auto made =
        qvntest::RunProgram(root_.string(), "MakeSampleBoard", "create " + Quoted(board_.string()));
    ASSERT_EQ(made.exit_code, 0) << made.output;
    for (const char* area : {"FIDO/GENERAL", "FIDO/TECH"}) {
      fs::remove_all(board_ / area);
      fs::create_directories(board_ / area);
    }
    areas1_ = {{"TESTECHO", board_ / "FIDO/GENERAL"}, {"NEWECHO", board_ / "FIDO/TECH"}};
    areas2_ = {{"TESTECHO", n2_ / "msg/testecho"}, {"NEWECHO", n2_ / "msg/newecho"}};

    // A port found free can be taken by another program before binkd binds
    // it: then binkd ends at once, and another port is tried.
    for (int attempt = 1; attempt <= 3 && daemon_ <= 0; ++attempt) {
      port_ = FreePort();
      ASSERT_GT(port_, 0) << "no free port on 127.0.0.1";
      WriteNode(n1_, kBoardNode, kRemoteNode, areas1_,
                "node 1:234/100@fidonet 127.0.0.1:" + std::to_string(port_) + " nodepass\n" +
                    "exec \"" + hook_.string() + "\" *.pkt\n");
      WriteNode(n2_, kRemoteNode, kBoardNode, areas2_,
                "listen 127.0.0.1:" + std::to_string(port_) + "\n" +
                    "node 1:234/56@fidonet - nodepass\n");
      StartDaemon(attempt == 3);
    }
  }

  void TearDown() override {
    StopDaemon();
    if (!daemon_was_started_) return;
    // QVN_TEST_KEEP=DIR keeps a copy of both nodes for a look.
    if (const char* keep = std::getenv("QVN_TEST_KEEP")) {
      std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(name.begin(), name.end(), '/', '_');
      std::error_code ec;
      fs::create_directories(keep, ec);
      fs::copy(root_, fs::path(keep) / name,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::cout << "node test " << ::testing::UnitTest::GetInstance()->current_test_info()->name()
              << ": " << cycles_ << " cycles, " << remote_count_ << " messages node 2 -> board, "
              << local_count_ << " messages board -> node 2, " << seconds << " s\n";
  }

  // binkd and crashmail settings of one node: {dir} is the node's folder,
  // {me} its address, {peer} the other node's.
  void WriteNode(const fs::path& dir, const std::string& me, const std::string& peer,
                 const std::map<std::string, fs::path>& areas, const std::string& binkd_extra) {
    for (const char* sub : {"in", "out", "tmp", "tinb", "pkt", "msg/bad"})
      fs::create_directories(dir / sub);
    auto fill = [&](std::string text) {
      for (const auto& [key, value] :
           {std::pair{std::string("{dir}"), dir.string()}, {"{me}", me}, {"{peer}", peer}})
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
          text.replace(at, key.size(), value);
      return text;
    };
    WriteFile(dir / "binkd.conf", fill(R"(address {me}@fidonet
sysname "{me}"
location "127.0.0.1"
sysop "Sysop"
nodeinfo 115200,TCP,BINKP
domain fidonet {dir}/out 1
inbound {dir}/in
inbound-nonsecure {dir}/in
temp-inbound {dir}/tinb
log {dir}/binkd.log
loglevel 4
conlog 0
pid-file {dir}/binkd.pid
)") + binkd_extra);
    // Duplicates and loops go to the BAD area, where the checks see them.
    std::string prefs = fill(R"(SYSOP "Sysop"
LOGFILE "{dir}/crashmail.log"
LOGLEVEL 5
DUPEFILE "{dir}/dupes" 200
DUPEMODE BAD
LOOPMODE LOG+BAD
DEFAULTZONE 1
INBOUND "{dir}/in"
OUTBOUND "{dir}/out"
TEMPDIR "{dir}/tmp"
CREATEPKTDIR "{dir}/tmp"
PACKETDIR "{dir}/out"
STATSFILE "{dir}/stats"
MSG_HIGHWATER
AKA {me}
DOMAIN "FidoNet"
NODE {peer} "" "" PACKNETMAIL
AREA "BAD" {me} MSG "{dir}/msg/bad"
)");
    for (const auto& [tag, path] : areas) {
      fs::create_directories(path);
      prefs += fill("AREA \"" + tag + "\" {me} MSG \"" + path.string() +
                    "\"\nEXPORT {peer}\nKEEPNUM 4\n");
    }
    WriteFile(dir / "crashmail.prefs", prefs);
  }

  // Starts node 2's binkd and waits until it listens; where it ends at
  // start, daemon_ stays -1, a test failure only at the `last` attempt.
  void StartDaemon(bool last) {
    std::string log = (n2_ / "binkd.out").string();
    std::string conf = (n2_ / "binkd.conf").string();
    std::string binkd = tools_["binkd"];
    // binkd leaves its server manager in a process of its own: the daemon
    // gets a process group of its own, whose id is its process id, and is
    // stopped through it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setpgid(0, 0);
      // A test that is killed (ctest's timeout) takes the daemon with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      FILE* out = std::freopen(log.c_str(), "w", stdout);
      if (out && ::dup2(::fileno(stdout), 2) >= 0)
        ::execl(binkd.c_str(), "binkd", "-s", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(pid, pid);
    daemon_ = pid;
    daemon_was_started_ = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Listening, and binkd is the one that listens.
    std::string listening = "listen on 127.0.0.1:" + std::to_string(port_);
    while (
        !(ReadFile(n2_ / "binkd.log").find(listening) != std::string::npos && Listening(port_))) {
      if (DaemonEnded()) {
        StopDaemon();
        ASSERT_FALSE(last) << "node 2's binkd ended at start: " << ReadFile(log)
                           << ReadFile(n2_ / "binkd.log");
        return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "node 2's binkd does not listen";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Whether the daemon has ended, leaving it unreaped.
  bool DaemonEnded() {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(daemon_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == daemon_;
  }

  // SIGTERM to the daemon's group, up to five seconds for it to end, then
  // SIGKILL to what is left of the group; the daemon is reaped last, so that
  // its process id (the group's) cannot pass to another process before.
  void StopDaemon() {
    if (daemon_ <= 0) return;
    ::kill(-daemon_, SIGTERM);
    for (int i = 0; i < 250 && !DaemonEnded(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-daemon_, SIGKILL);
    int status = 0;
    ::waitpid(daemon_, &status, 0);
    daemon_ = -1;
  }

  // Runs a shell command in the test's folder, bounded in time, its output
  // appended to the folder's command log; returns its exit code.
  int Run(const std::string& command, const std::string& env = "") {
    std::string log = (root_ / "commands.log").string();
    WriteFile(root_ / "last-command", command + "\n");
    std::string line = "cd " + Quoted(root_.string()) + " && echo '$ '" + Quoted(command) + " >>" +
                       Quoted(log) + " && env " + env + " timeout 30 " + command +
                       " </dev/null >>" + Quoted(log) + " 2>&1";
    int status = std::system(line.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string CommandLog() { return ReadFile(root_ / "commands.log"); }

  // The environment of node 1's mailer and its hook: the built programs,
  // the board and crashmail's settings.
  std::string HookEnv(const std::string& extra = "") {
    return "PATH=" + Quoted(std::string(QVN_BIN_DIR) + ":" + std::getenv("PATH")) +
           " QVN_BOARD=" + Quoted(board_.string()) +
           " CMCONFIGFILE=" + Quoted((n1_ / "crashmail.prefs").string()) + " " + extra;
  }

  std::string Crashmail(const fs::path& node) {
    return Quoted(tools_["crashmail"]) + " SETTINGS " + Quoted((node / "crashmail.prefs").string());
  }

  // Node 2's user writes a message to the area: crashwrite makes a packet,
  // which the next cycle's crashmail run tosses into node 2's area and packs
  // for node 1. crashwrite numbers its packets and MSGIDs by the time and the
  // packets already in its folder, so every packet stays in "written" and a
  // copy is tossed; crashmail names its outbound packets by the time, so
  // one run takes all of a cycle's packets.
  void PostRemote(const std::string& area, const Sent& m) {
    std::string text_file = (n2_ / "text").string();
    std::string text;
    for (const std::string& l : m.Text) text += l + "\n";
    WriteFile(text_file, text);
    fs::path written = n2_ / "written";
    fs::create_directories(written);
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(written)) before.push_back(e.path());
    ASSERT_EQ(Run(Quoted(tools_["crashwrite"]) + " DIR " + Quoted(written.string()) + " FROMNAME " +
                  Quoted(m.From) + " FROMADDR " + kRemoteNode + " TONAME " + Quoted(m.To) +
                  " SUBJECT " + Quoted(m.Subject) + " AREA " + area +
                  " ORIGIN 'Node Two, on the loopback' TEXT " + Quoted(text_file)),
              0)
        << CommandLog();
    int made = 0;
    for (const auto& e : fs::directory_iterator(written)) {
      if (std::find(before.begin(), before.end(), e.path()) != before.end()) continue;
      fs::copy_file(e.path(), n2_ / "pkt" / e.path().filename());
      ++made;
    }
    ASSERT_EQ(made, 1) << "crashwrite made no packet: " << CommandLog();
    remote_[area].push_back(m);
    ++remote_count_;
  }

  // A local message: the sysop posts it with QvnMsg, which dates it now; one
  // with a date of its own comes from the DOS board program, which dates its
  // messages by its own clock (the test writes its header file and store).
  void PostLocal(const std::string& area, const std::string& board, Sent m) {
    if (m.Written != 0) {
      WriteAsTheBoard(board, m);
    } else {
      std::string text;
      for (const std::string& l : m.Text) text += l + "\n";
      WriteFile(root_ / "post.txt", text);
      auto posted = qvntest::RunProgram(board_.string(), "QvnMsg",
                                        "post " + board + " --from " + Quoted(m.From) + " --to " +
                                            Quoted(m.To) + " --subject " + Quoted(m.Subject) + " " +
                                            Quoted((root_ / "post.txt").string()),
                                        "LC_ALL=C");
      ASSERT_EQ(posted.exit_code, 0) << posted.output;
      for (const OnBoard& on : ReadBoard(board))
        if (!on.FromNetwork && FirstLine(on.Text) == FirstLine(m.Text)) m.Written = on.Written;
      ASSERT_NE(m.Written, 0) << "QvnMsg export does not show the post " << FirstLine(m.Text);
    }
    local_[area].push_back(m);
    ++local_count_;
  }

  void WriteAsTheBoard(const std::string& board, const Sent& m) {
    fs::path previous = fs::current_path();
    fs::current_path(board_);
    qvn::TextStore store;
    qvn::HeaderFile headers;
    bool opened = store.Open("MSGS\\") && headers.Open("MSGS\\" + board + ".BUL");
    if (opened) {
      qvn::MessageText text;
      for (const std::string& l : m.Text) text.Lines[++text.LineCount] = l;
      text.Lines[++text.LineCount] = "";
      qvn::MessageHeader h;
      h.From = m.From;
      h.To = m.To;
      h.Subject = m.Subject;
      h.Written = m.Written;
      h.TextStart = store.WriteMessageText(text);
      h.SenderName = m.From;
      int32_t count = headers.Count();
      h.Number = 1;
      if (count > 0)
        if (auto last = headers.Read(count); last.ok())
          h.Number = static_cast<uint16_t>(last->Number + 1);
      opened = h.TextStart >= 0 && headers.Write(count + 1, h).ok();
    }
    headers.Close();
    store.Close();
    fs::current_path(previous);
    ASSERT_TRUE(opened) << "cannot write on the board " << board;
  }

  int HookRuns() {
    std::string log = ReadFile(board_ / "QVNMAIL.LOG");
    int runs = 0;
    for (size_t at = log.find("start: toss"); at != std::string::npos;
         at = log.find("start: toss", at + 1))
      ++runs;
    return runs;
  }

  // One mail cycle: node 2 tosses what its user wrote, node 1 polls node 2 (binkd runs the hook
  // when packets came; otherwise cron's run of the hook follows), polls again to send what the hook
  // packed, and node 2 tosses what it got.
  void Cycle(const std::string& hook_env = "") {
    std::string poll = Quoted(tools_["binkd"]) + " -p -P " + kRemoteNode + " " +
                       Quoted((n1_ / "binkd.conf").string());
    if (!fs::is_empty(n2_ / "pkt")) {
      ASSERT_EQ(Run(Crashmail(n2_) + " TOSSDIR " + Quoted((n2_ / "pkt").string()) + " NOSECURITY"),
                0)
          << CommandLog();
    }
    int before = HookRuns();
    ASSERT_EQ(Run(poll, HookEnv(hook_env)), 0) << CommandLog();
    if (HookRuns() == before) Run(Quoted(hook_.string()), HookEnv(hook_env));
    ASSERT_EQ(Run(poll, HookEnv()), 0) << CommandLog();
    ASSERT_EQ(Run(Crashmail(n2_) + " TOSS"), 0) << CommandLog();
    ++cycles_;
  }

  // The board's messages as QvnMsg exports them.
  std::vector<OnBoard> ReadBoard(const std::string& board) {
    std::string out = (root_ / "export.json").string();
    int code = Run("sh -c " + Quoted("cd " + Quoted(board_.string()) + " && " +
                                     Quoted(qvntest::ProgramPath("QvnMsg")) + " export " + board +
                                     " --json --raw >" + Quoted(out)),
                   "LC_ALL=C");
    EXPECT_EQ(code, 0) << "QvnMsg export " << board << ": " << CommandLog();
    std::vector<OnBoard> messages;
    std::istringstream lines(ReadFile(out));
    std::string line;
    while (std::getline(lines, line)) {
      JsonObject o;
      EXPECT_TRUE(ParseJsonLine(line, o)) << "not a JSON line of QvnMsg export: " << line;
      OnBoard m{o["from"].text,
                o["to"].text,
                o["subject"].text,
                static_cast<int32_t>(
                    std::stol(o["written_dos"].text.empty() ? "0" : o["written_dos"].text)),
                o["network"].text == "true",
                o["lines"].list};
      while (!m.Text.empty() && m.Text.back().empty()) m.Text.pop_back();
      messages.push_back(m);
    }
    return messages;
  }

  // Every message written so far on either side lies once on the other side
  // with its date and text as written, and nothing else lies there: nothing
  // echoed back, nothing imported twice, nothing in a BAD area. `names`
  // compares the from, to and subject of what the board imported too.
  void CheckEveryMessageOnce(const std::string& area, const std::string& board, bool names) {
    SCOPED_TRACE("area " + area + " after cycle " + std::to_string(cycles_));
    std::vector<OnBoard> on_board = ReadBoard(board);
    std::vector<Stored> at_remote = ReadArea(areas2_[area]);
    std::map<std::string, int> board_seen, remote_seen;
    for (const OnBoard& m : on_board)
      ++board_seen[(m.FromNetwork ? "net:" : "local:") + FirstLine(m.Text)];
    for (const Stored& s : at_remote) ++remote_seen[FirstLine(ShownLines(s.Body))];

    size_t network = 0;
    for (const OnBoard& m : on_board) network += m.FromNetwork;
    EXPECT_EQ(network, remote_[area].size()) << "messages imported on the board";
    EXPECT_EQ(on_board.size() - network, local_[area].size()) << "local messages on the board";
    EXPECT_EQ(at_remote.size(), remote_[area].size() + local_[area].size())
        << "messages in node 2's area";

    for (const Sent& sent : remote_[area]) {
      std::string key = FirstLine(sent.Text);
      EXPECT_EQ(remote_seen[key], 1) << "node 2's own copy of " << key;
      EXPECT_EQ(board_seen["net:" + key], 1) << "imported copies of " << key;
      const Stored* own = nullptr;
      for (const Stored& s : at_remote)
        if (FirstLine(ShownLines(s.Body)) == key) own = &s;
      if (own == nullptr) continue;
      // What node 2 sent is what its user wrote, then crashwrite's tear and
      // origin lines.
      Lines own_lines = ShownLines(own->Body);
      EXPECT_EQ(
          Lines(own_lines.begin(), own_lines.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                           own_lines.size(), sent.Text.size()))),
          sent.Text)
          << key;
      EXPECT_EQ(own->From, sent.From) << key;
      EXPECT_EQ(own->Subject, sent.Subject) << key;
      for (const OnBoard& m : on_board) {
        if (!m.FromNetwork || FirstLine(m.Text) != key) continue;
        // The board keeps the tear and origin lines marked (0x10, 0x0F).
        Lines expected;
        for (const std::string& l : ShownLines(own->Body))
          expected.push_back(l.starts_with("---")          ? "\x10" + l
                             : l.starts_with(" * Origin:") ? "\x0F" + l
                                                           : l);
        EXPECT_EQ(m.Text, expected) << key;
        EXPECT_EQ(m.Written, qvn::qvnmail::ParseDateText(own->DateText))
            << key << ": " << own->DateText;
        if (names) {
          EXPECT_EQ(m.From, sent.From.substr(0, 30)) << key;
          EXPECT_EQ(m.To, sent.To.substr(0, 30)) << key;
          EXPECT_EQ(m.Subject, sent.Subject.substr(0, 30)) << key;
        }
      }
    }
    for (const Sent& sent : local_[area]) {
      std::string key = FirstLine(sent.Text);
      EXPECT_EQ(board_seen["local:" + key], 1) << "the board's own " << key;
      EXPECT_EQ(remote_seen[key], 1) << "copies of " << key << " at node 2";
      for (const Stored& s : at_remote) {
        Lines shown = ShownLines(s.Body);
        if (FirstLine(shown) != key) continue;
        EXPECT_EQ(s.From, sent.From) << key;
        EXPECT_EQ(s.To, sent.To) << key;
        EXPECT_EQ(s.Subject, sent.Subject) << key;
        EXPECT_EQ(s.DateText, qvn::qvnmail::FormatDateText(sent.Written)) << key;
        // The lines as posted, then empty lines, the tear and the origin.
        Lines text(shown.begin(), shown.begin() + std::min(shown.size(), sent.Text.size()));
        EXPECT_EQ(text, sent.Text) << key;
        Lines rest(shown.begin() + static_cast<std::ptrdiff_t>(text.size()), shown.end());
        while (!rest.empty() && rest.front().empty()) rest.erase(rest.begin());
        EXPECT_EQ(rest, (Lines{kBoardTear, kBoardOrigin})) << key;
      }
    }
    EXPECT_TRUE(ReadArea(n1_ / "msg/bad").empty()) << "node 1's BAD area";
    EXPECT_TRUE(ReadArea(n2_ / "msg/bad").empty()) << "node 2's BAD area";
  }

  void PackThenMail(int arriving) {
    for (int i = 1; i <= 6; ++i) PostRemote("TESTECHO", Remote(1, i));
    PostLocal("TESTECHO", "GENERAL", Local(1, 1));
    Cycle();
    CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
    ASSERT_EQ(Run(Quoted(tools_["crashmaint"]) + " SETTINGS " +
                  Quoted((n1_ / "crashmail.prefs").string()) + " MAINT PACK"),
              0)
        << CommandLog();
    std::vector<std::string> names;
    for (const Stored& s : ReadArea(areas1_["TESTECHO"])) names.push_back(s.Name);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}))
        << "crashmaint's pack";
    for (int cycle = 2; cycle <= 3; ++cycle) {
      for (int i = 1; i <= (cycle == 2 ? arriving : 2); ++i)
        PostRemote("TESTECHO", Remote(cycle, i));
      PostLocal("TESTECHO", "GENERAL", Local(cycle, 1));
      Cycle();
      CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
    }
  }

  Sent Remote(int cycle, int i) {
    std::string id = std::to_string(cycle) + "." + std::to_string(i);
    return {"Remote Poster " + id,
            i % 2 ? "All" : "Sysop One",
            "Remote subject " + id,
            {"Message R" + id + " from node two.",
             "A second line, and a third one:", "  indented, with 'quotes' and a > sign.",
             "Code page 437: Gr\x81\xE1"
             "e aus K\x94"
             "ln, \xAB\xAC, \xC9\xCD\xBB."},
            0};
  }

  Sent Local(int cycle, int i) {
    std::string id = std::to_string(cycle) + "." + std::to_string(i);
    return {"Sysop One",
            i % 2 ? "All" : "Remote Poster 1.1",
            "Local subject " + id,
            {"Message L" + id + " from the board.", "", "After an empty line.",
             "Code page 437: \x84\x8E \x9C"
             "5 \xF8"
             "C \xE3"
             "r\xFD."},
            0};
  }

  qvntest::TempDir root_dir_;
  fs::path root_, n1_, n2_, board_, hook_;
  std::map<std::string, std::string> tools_;
  std::map<std::string, fs::path> areas1_, areas2_;
  std::map<std::string, std::vector<Sent>> remote_, local_;
  int port_ = -1;
  pid_t daemon_ = -1;
  bool daemon_was_started_ = false;
  int cycles_ = 0, remote_count_ = 0, local_count_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// Five cycles with five messages each way in each, then a cycle with no new
// mail that changes nothing.
TEST_F(TwoNodes, EveryMessageCrossesOnceBothWays) {
  for (int cycle = 1; cycle <= 5; ++cycle) {
    for (int i = 1; i <= 5; ++i) {
      PostRemote("TESTECHO", Remote(cycle, i));
      PostLocal("TESTECHO", "GENERAL", Local(cycle, i));
    }
    Cycle();
    CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
  }
  Cycle();
  CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
  // Every run of the hook did all it was asked: no step ended other than 0.
  std::string log = ReadFile(board_ / "QVNMAIL.LOG");
  for (size_t at = log.find("end: exit code "); at != std::string::npos;
       at = log.find("end: exit code ", at + 1))
    EXPECT_EQ(log.substr(at, 16), "end: exit code 0") << log;
  EXPECT_EQ(CommandLog().find("qvnmail-hook:"), std::string::npos) << CommandLog();
}

// What node 2's users write arrives on the board under their names: the
// from, to and subject fields end at their first NUL (crashmail leaves other
// bytes behind it), cut to the board's 30 characters.
TEST_F(TwoNodes, NamesArriveAsWritten) {
  for (int cycle = 1; cycle <= 2; ++cycle) {
    for (int i = 1; i <= 3; ++i) {
      Sent m = Remote(cycle, i);
      if (i == 3) m.Subject = "A subject longer than the thirty characters of the board";
      PostRemote("TESTECHO", m);
    }
    PostLocal("TESTECHO", "GENERAL", Local(cycle, 1));
    Cycle();
    CheckEveryMessageOnce("TESTECHO", "GENERAL", true);
  }
}

// A board's first Scan into an area that holds no message yet (crashmail
// made the directory, nothing came in): the remote node gets the messages.
TEST_F(TwoNodes, FirstScanIntoANewAreaArrives) {
  for (int i = 1; i <= 2; ++i) PostLocal("NEWECHO", "TECH", Local(1, i));
  Cycle();
  CheckEveryMessageOnce("NEWECHO", "TECH", true);
  PostRemote("NEWECHO", Remote(2, 1));
  PostLocal("NEWECHO", "TECH", Local(2, 1));
  Cycle();
  CheckEveryMessageOnce("NEWECHO", "TECH", true);
}

// crashmaint MAINT PACK, run by the sysop from cron, keeps the newest four
// of the area's seven messages (KEEPNUM 4) and renumbers them 2 to 5, while
// the board's mark stays at 8 (six tossed, one exported). `arriving` new
// messages then come in as 6, 7, ...: with two the area's highest number
// stays below the mark, with three it reaches it. Either way all of them are
// tossed once, and the board's posts still go out once.
TEST_F(TwoNodes, MailAfterACrashmaintPackBelowTheMarkIsTossedOnce) { PackThenMail(2); }

TEST_F(TwoNodes, MailAfterACrashmaintPackUpToTheMarkIsTossedOnce) { PackThenMail(3); }

// Toss killed (kill -9) inside a cycle, at each step of bringing in the
// cycle's four messages: with the second message's text written, after the
// texts were flushed, with the batch recorded as in flight, with the headers
// appended and flushed, and with the mark written before the record. The
// next cycle's run leaves every message on the board once.
class TossKilled : public TwoNodes, public ::testing::WithParamInterface<const char*> {};

TEST_P(TossKilled, InACycleLosesAndDoublesNothing) {
  for (int i = 1; i <= 2; ++i) PostRemote("TESTECHO", Remote(1, i));
  Cycle();
  CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
  for (int i = 1; i <= 4; ++i) PostRemote("TESTECHO", Remote(2, i));
  PostLocal("TESTECHO", "GENERAL", Local(2, 1));
  Cycle(std::string("QVN_TEST_KILL_AT=") + GetParam());
  ASSERT_NE(CommandLog().find("QvnMail toss ended with exit code 137"), std::string::npos)
      << "Toss was not killed at " << GetParam() << ": " << CommandLog();
  for (int i = 1; i <= 2; ++i) PostRemote("TESTECHO", Remote(3, i));
  PostLocal("TESTECHO", "GENERAL", Local(3, 1));
  Cycle();
  CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
}

std::string KillPointName(const ::testing::TestParamInfo<const char*>& point) {
  std::string name;
  for (const char* c = point.param; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, TossKilled,
                         ::testing::Values("append:2", "commit:1", "commit:3", "commit:4"),
                         KillPointName);

// Killed with the batch recorded as in flight and no header of it appended
// yet: the local post that follows takes the header record after the
// batch's base, and the next Toss keeps it there (it is a whole header of
// another writer, not a piece of its own batch).
INSTANTIATE_TEST_SUITE_P(AfterTheRecord, TossKilled, ::testing::Values("commit:2"), KillPointName);

// A DOS board keeps local time and may run hours ahead of the node's clock:
// its posts go out once on the first Scan all the same, whatever their date.
TEST_F(TwoNodes, PostsOfABoardClockAheadGoOutOnce) {
  std::time_t ahead = std::time(nullptr) + 3 * 3600;
  std::tm t{};
  localtime_r(&ahead, &t);
  Sent early = Local(1, 1);
  early.Written =
      qvn::PackDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  PostLocal("TESTECHO", "GENERAL", early);
  PostLocal("TESTECHO", "GENERAL", Local(1, 2));
  PostRemote("TESTECHO", Remote(1, 1));
  Cycle();
  CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
  PostLocal("TESTECHO", "GENERAL", Local(2, 1));
  Cycle();
  CheckEveryMessageOnce("TESTECHO", "GENERAL", false);
}

// The hook itself, with a stand-in crashmail that notes its arguments and
// ends with the code the case gives it: every step runs, in order, whatever
// the one before did; the hook ends with the highest code and names each
// step that failed on stderr. Runs without binkd and crashmail.
TEST(MailerHook, RunsEveryStepAndEndsWithTheHighestCode) {
  struct TestCase {
    const char* name;
    int toss_code, scan_code;  // the stand-in crashmail's exit codes
    bool board;                // QVN_BOARD names a board
    int hook_code;
    std::string crashmail_calls;    // each with the QvnMail runs before it
    std::vector<std::string> said;  // on stderr
  };
  const TestCase cases[] = {
      {"all done", 0, 0, true, 0, "SETTINGS /p TOSS after 0\nSETTINGS /p SCAN after 2\n", {}},
      {"crashmail's toss fails",
       6,
       0,
       true,
       6,
       "SETTINGS /p TOSS after 0\nSETTINGS /p SCAN after 2\n",
       {"qvnmail-hook: crashmail SETTINGS /p TOSS ended with exit code 6"}},
      {"both crashmail runs fail",
       2,
       9,
       true,
       9,
       "SETTINGS /p TOSS after 0\nSETTINGS /p SCAN after 2\n",
       {"TOSS ended with exit code 2", "SCAN ended with exit code 9"}},
      {"no board there", 0, 0, false, 3, "", {}},
  };
  fs::path hook = fs::path(QVN_SOURCE_DIR) / "packaging/examples/qvnmail-hook-binkd-crashmail";
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvntest::TempDir dir;
    dir.Write("bin/crashmail",
              "#!/bin/sh\necho \"$* after $(cat QVNMAIL.LOG 2>/dev/null | grep -c start:)\" "
              ">>\"$CALLS\"\n"
              "case \"$3\" in TOSS) exit $TOSS_CODE;; SCAN) exit $SCAN_CODE;; esac\n");
    ::chmod((dir / "bin/crashmail").c_str(), 0755);
    auto made = qvntest::RunProgram(dir.Path(), "MakeSampleBoard", "create board");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::string env = "PATH=" + Quoted(dir / "bin") + ":" + QVN_BIN_DIR + ":/usr/bin:/bin" +
                      " QVN_BOARD=" + Quoted(c.board ? dir / "board" : dir / "none") +
                      " CMCONFIGFILE=/p CALLS=" + Quoted(dir / "calls") +
                      " TOSS_CODE=" + std::to_string(c.toss_code) +
                      " SCAN_CODE=" + std::to_string(c.scan_code);
    std::string command = "env " + env + " sh " + Quoted(hook.string()) + " >" +
                          Quoted(dir / "out") + " 2>" + Quoted(dir / "err");
    int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.hook_code) << dir.ReadText("err");
    EXPECT_EQ(dir.Exists("calls") ? dir.ReadText("calls") : "", c.crashmail_calls);
    EXPECT_EQ(dir.ReadText("out"), "") << "the hook's steps write nothing to stdout";
    std::string err = dir.ReadText("err");
    for (const std::string& s : c.said) EXPECT_NE(err.find(s), std::string::npos) << err;
    if (c.said.empty() && c.board) {
      EXPECT_EQ(err, "");
    }
    std::string log = c.board ? dir.ReadText("board/QVNMAIL.LOG") : "";
    EXPECT_EQ(c.board, log.find("start: toss") != std::string::npos) << log;
    EXPECT_EQ(c.board, log.find("start: scan") != std::string::npos) << log;
  }
}

}  // namespace
