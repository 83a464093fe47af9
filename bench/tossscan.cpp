// Toss and Scan speed against the floor and against a peer. Toss is timed
// beside `cat` of the same stored-message files and beside the peer library
// (sdmtool) listing and reading the same area; Scan beside a plain writer of
// the same bytes (open, one write, close per file), beside a writer of the
// same bytes as unnamed files linked under their names (nothing flushed) and
// beside the peer writing as many messages; and, per file, beside the power-cut
// simulator's durable reference writer (fsbench "v+", run once in the same
// folder, where the simulator is beside the checkout). Every program runs in
// a fresh board; each case is run several times and the median printed, with
// system calls per message, and the flushes of the run, counted by one extra
// run under strace where strace is installed. Prints its figures; it passes
// or fails nothing. `make bench` runs it on tmpfs and on the disk.
//
//   bench_tossscan [--runs K] [CASE ...]     (default: 1000 2500 30000/27500)
//
// A CASE N is a directory holding 1.msg and N new messages 2.msg .. N+1.msg
// with HIGHMARK.DAT at 1; a CASE F/M is a directory of F files 1.msg ..
// F.msg with HIGHMARK.DAT at M, so F - M of them are new: it shows whether
// anything grows with the directory. Scan exports as many local messages
// into the directory as it held before the new ones arrived. The message
// files are named in lower case, as Linux mail software and the peer write
// them. The board is put in /dev/shm where it exists (else the temporary
// directory); QVN_BENCH_DIR names another place. QVN_BENCH_WRAP is put
// before every QvnMail command line (a profiler: "perf record -g -o P.$$").
//
// Figures to check the next change against (15 shared cores under a load
// of 13 to 20, median of 7; ratios are medians of paired runs, noisy by 10
// to 20% here):
//   tmpfs             Toss us/msg  Toss/cat  calls/msg   Scan us/msg  Scan/unnamed  calls/msg
//   1000                   20.6      0.84       9.5          26.5         1.10         5.4
//   2500                   20.3      0.80       9.2          27.6         1.15         5.2
//   30000 files/27500      35.2      1.74       9.2          40.2         2.04         5.2
//   ext4 (/work)      Toss us/msg  Toss/cat              Scan us/msg  Scan/durable
//   2500                   37.7      1.47                    70.9         1.25  (fsbench v+ 56.7 us
//   a file)
// Toss per message: open, status (the read-only bit), read, close, the
// guard read of the chain's map stretch, the text, the map, the header, the
// mark. Scan: the unnamed file's open, its status (the folder's group),
// write, the link under its final name, close (the texts come 64 KB of the
// store at a time); per entry three flushes (the exports and the mark in
// flight, the high-water mark, the names), and the two stamps of the run
// installed whole (two flushes each). What is left above the unnamed writer
// on tmpfs is reading and building the messages and, in the 30,000-file
// case, the one listing of the directory, some 0.4 us a name in the kernel.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/console.h"
#include "platform/dosfile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------- files

void Write(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A set-up step of the message base that failed leaves the figures of a
// board other than the one meant.
void WarnIfFailed(const dos::Result<void>& step) {
  if (!step.ok()) std::printf("WARNING: %s\n", step.error().reason.c_str());
}

std::vector<uint8_t> MarkBytes(int mark) {
  return {static_cast<uint8_t>(mark & 0xFF), static_cast<uint8_t>((mark >> 8) & 0xFF)};
}

int ReadMark(const fs::path& p) {
  std::string b = ReadAll(p);
  if (b.size() != 2) return -1;
  return static_cast<int16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
}

std::string MsgName(int n) { return std::to_string(n) + ".msg"; }

// ------------------------------------------------------------- messages

// About 1.5 KB on disk, as echo mail arrives: kludges, a paragraph sent with
// soft returns, quotes, tear, origin, SEEN-BY and PATH. The length varies a
// little from message to message.
std::string IncomingBody(int n) {
  std::string t = "AREA:GENERAL\r\x01MSGID: 1:234/100 " + std::to_string(0x5f000000 + n) +
                  "\r\x01REPLY: 1:234/200 6a1b2c3d\r\x01PID: GoldED+ 1.1.5\r\x01TZUTC: 0100\r"
                  "\x01"
                  "CHRS: CP437 2\rHello everybody,\r\r";
  int lines = 8 + n % 3;
  for (int i = 0; i < lines; ++i)
    t += "this is the line number " + std::to_string(i) +
         " of a paragraph that the editor sent with soft returns\x8D";
  t += "\r\rJS> What do you think about the new nodelist segment?\rJS> It arrived late again.\r"
       "JS> And the diff was broken.\r\rI think it is fine now; the hub fixed its script.\r\r";
  t += "--- GoldED+/LNX 1.1.5\r * Origin: A Board Somewhere, Some Town (1:234/100)\r";
  t += "SEEN-BY: 234/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\r";
  t += "SEEN-BY: 234/26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47\r";
  t += "\x01PATH: 234/100 1\r";
  return t;
}

std::vector<uint8_t> IncomingMessage(int n) {
  boardkit::StoredMessage m;
  m.From = "Sender " + std::to_string(n);
  m.To = "All";
  m.Subject = "Subject number " + std::to_string(n);
  m.DateTime = "14 Mar 26  10:20:30";
  m.OrigNet = 234;
  m.OrigNode = 100;
  m.DestNet = 234;
  m.Text = IncomingBody(n);
  m.TrailingNul = n % 4 != 0;  // some mail software leaves it off
  return boardkit::MakeStoredMessage(m);
}

// The marker 1.msg that mail software leaves in an echo directory.
std::vector<uint8_t> MarkerMessage() {
  boardkit::StoredMessage m;
  m.From = "QvnMail";
  m.To = "All";
  m.Subject = "Purge marker";
  m.Text = "";
  return boardkit::MakeStoredMessage(m);
}

// ---------------------------------------------------------------- board

void MakeBoardTemplate(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "MSGS");
  boardkit::ConfigFields config;
  config.MessageTextPath = "MSGS\\";
  config.BoardPath = "MSGS\\";
  Write(dir / "CONFIG.BBS", boardkit::MakeConfig(config));
  boardkit::ConfEntry e{1,          "GENERAL",    "General", "Bench", "The Bench Board",
                        "1:234/56", "FIDO\\GEN\\"};
  Write(dir / "FIDOCONFS.DAT", boardkit::MakeConfEntry(e));
  Write(dir / "MSGS" / "GENERAL.BUL", {});
  fs::path here = fs::current_path();
  fs::current_path(dir);
  dos::ForgetDirectoryCache();
  WarnIfFailed(qvn::CreateEmptyTextStore("MSGS\\"));
  fs::current_path(here);
}

// N local messages of about 1.2 KB of text each, written after any stamp.
void AddLocalMessages(const fs::path& dir, int n) {
  fs::path here = fs::current_path();
  fs::current_path(dir);
  dos::ForgetDirectoryCache();
  qvn::TextStore store;
  qvn::HeaderFile headers;
  WarnIfFailed(store.Open("MSGS\\"));
  WarnIfFailed(headers.Open("MSGS\\GENERAL.BUL"));
  store.NextFreeHint = -1;
  std::string sink;  // the store's "out of room" lines
  dos::SetConsoleForTesting(&sink, false, false);
  for (int i = 0; i < n; ++i) {
    qvn::MessageText text;
    text.Lines[++text.LineCount] = "Hello All,";
    text.Lines[++text.LineCount] = "";
    text.Lines[++text.LineCount] = "> Has anybody got the new nodelist segment yet?";
    text.Lines[++text.LineCount] = "";
    int lines = 13 + i % 3;
    for (int k = 1; k <= lines; ++k)
      text.Lines[++text.LineCount] = "A local line of text number " + std::to_string(k) +
                                     " written by caller " + std::to_string(i) +
                                     " of the board, long enough.";
    text.Lines[++text.LineCount] = "";
    text.Lines[++text.LineCount] = "Regards, the caller";
    qvn::MessageHeader h;
    h.From = "Caller " + std::to_string(i);
    h.To = "All";
    h.Subject = "Local " + std::to_string(i);
    h.Written = qvn::PackDateTime(2026, 12, 1, 10, 0, 0);
    h.TextStart = store.WriteMessageText(text);
    h.Number = static_cast<uint16_t>(i + 1);
    h.SenderName = h.From;
    WarnIfFailed(headers.Write(i + 1, h));
  }
  dos::SetConsoleForTesting(nullptr, false, false);
  headers.Close();
  store.Close();
  fs::current_path(here);
  if (!sink.empty()) std::printf("WARNING: the store refused local texts: %s\n", sink.c_str());
}

// A board made afresh from its template for every run, around a message
// directory that keeps its files: the directory gets back exactly the files
// it started with (new ones removed, the marker and the mark restored).
struct Board {
  fs::path root, tmpl, msgdir;
  std::set<std::string> names;                          // files the directory starts with
  std::map<std::string, std::vector<uint8_t>> restore;  // rewritten before every run

  void Reset() const {
    std::vector<fs::path> extra;
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename() != "FIDO") extra.push_back(e.path());
    for (const auto& e : fs::directory_iterator(root / "FIDO"))
      if (e.path() != msgdir) extra.push_back(e.path());
    for (const auto& e : fs::directory_iterator(msgdir))
      if (!names.count(e.path().filename().string())) extra.push_back(e.path());
    for (const auto& p : extra) fs::remove_all(p);
    for (const auto& e : fs::directory_iterator(tmpl))
      fs::copy(e.path(), root / e.path().filename(), fs::copy_options::recursive);
    for (const auto& [name, bytes] : restore) Write(msgdir / name, bytes);
  }
  // Message files added to the directory since the reset.
  std::vector<std::string> NewFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(msgdir)) {
      std::string name = e.path().filename().string();
      if (!names.count(name) && e.is_regular_file()) out.push_back(name);
    }
    return out;
  }
};

// A board whose message directory holds 1.msg and 2.msg .. files.msg, with
// HIGHMARK.DAT at `mark`.
Board MakeBoard(const fs::path& root, const fs::path& tmpl, int files, int mark) {
  Board b{root, tmpl, root / "FIDO" / "GEN", {}, {}};
  fs::remove_all(root);
  fs::create_directories(b.msgdir);
  b.restore[MsgName(1)] = MarkerMessage();
  b.restore["HIGHMARK.DAT"] = MarkBytes(mark);
  for (const auto& [name, bytes] : b.restore) b.names.insert(name);
  for (int n = 2; n <= files; ++n) {
    Write(b.msgdir / MsgName(n), IncomingMessage(n));
    b.names.insert(MsgName(n));
  }
  b.Reset();
  return b;
}

// ------------------------------------------------------------- running

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && fs::exists(fs::path(dir) / program)) return true;
  return false;
}

// Runs `command` in `dir` through the shell, which execs it at once; the
// time includes starting the shell, the same for every program measured.
double Run(const fs::path& dir, const std::string& command) {
  std::string wrapped = command;
  if (const char* w = std::getenv("QVN_BENCH_WRAP");
      w && command.find("QvnMail") != std::string::npos)
    wrapped = std::string(w) + " " + command;
  std::string line = "cd " + Quote(dir) + " && export LC_ALL=C && exec " + wrapped;
  auto start = Clock::now();
  int rc = std::system(line.c_str());
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (rc != 0) std::printf("WARNING: command failed (%d): %.200s\n", rc, line.c_str());
  return s;
}

struct CallCount {
  double calls = 0, errors = 0;
};
using Syscalls = std::map<std::string, CallCount>;

// Parses the summary of `strace -c`.
Syscalls ParseStraceSummary(const fs::path& file) {
  Syscalls out;
  std::ifstream in(file);
  std::string line;
  int rules = 0;
  while (std::getline(in, line)) {
    if (line.rfind("------", 0) == 0) {
      if (++rules == 2) break;
      continue;
    }
    if (rules != 1) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // % time, seconds, usecs/call, calls, [errors,] syscall
    if (w.size() < 5) continue;
    CallCount& c = out[w.back()];
    c.calls += std::atof(w[3].c_str());
    if (w.size() >= 6) c.errors += std::atof(w[4].c_str());
  }
  return out;
}

double Total(const Syscalls& s) {
  double t = 0;
  for (const auto& [name, c] : s) t += c.calls;
  return t;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Settings {
  int runs = 7;
  fs::path work;
  std::string qvnmail, peer, writer, fsbench;
  bool strace = false;
  // The durable reference (fsbench's "v+": unnamed files, one syncfs, the
  // links, one more syncfs), in seconds per file; 0 when not measured.
  double durable_per_file = 0;
};

// One program measured in one case: its times, its system calls (from the
// strace run) and the number of messages it handled (what the per-message
// figures are divided by).
struct Measure {
  bool present = false;
  std::vector<double> times;
  std::optional<Syscalls> calls;
  int messages = 0;
  double Seconds() const { return Median(times); }
  double PerMessage() const { return messages ? Seconds() / messages : 0; }
  double CallsPerMessage() const { return calls && messages ? Total(*calls) / messages : -1; }
};

// The untimed first run of a program, under strace where it is installed;
// what the program says goes to `out`.
std::optional<Syscalls> FirstRun(const Settings& s, const fs::path& dir, const std::string& command,
                                 const fs::path& out, const std::string& tag) {
  if (!s.strace) {
    Run(dir, command + " >" + Quote(out) + " 2>&1");
    return std::nullopt;
  }
  fs::path summary = s.work / ("strace-" + tag + ".txt");
  Run(dir, "strace -c -f -o " + Quote(summary) + " " + command + " >" + Quote(out) + " 2>&1");
  return ParseStraceSummary(summary);
}

struct CaseResult {
  std::string label;
  int fresh = 0;  // messages tossed and exported
  double toss_bytes = 0, scan_bytes = 0;
  Measure toss, cat, peer_list, scan, writer, unnamed, peer_write;
};

// The "total K" line of the peer's listing: the messages it read.
int PeerListed(const fs::path& out) {
  std::ifstream in(out);
  std::string line;
  int total = 0;
  while (std::getline(in, line))
    if (line.rfind("total ", 0) == 0) total = std::atoi(line.c_str() + 6);
  return total;
}

void CheckToss(const Board& b, int fresh, int last, const std::string& when) {
  std::error_code ec;
  uintmax_t size = fs::file_size(b.root / "MSGS" / "GENERAL.BUL", ec);
  int mark = ReadMark(b.msgdir / "HIGHMARK.DAT");
  if (ec || size != static_cast<uintmax_t>(fresh) * qvn::kMessageHeaderSize || mark != last)
    std::printf(
        "WARNING: %s: toss left %ju header bytes and mark %d, expected %d headers, mark %d\n",
        when.c_str(), ec ? 0 : size, mark, fresh, last);
}

void CheckWritten(const Board& b, int fresh, const std::string& who) {
  size_t got = b.NewFiles().size();
  if (got != static_cast<size_t>(fresh))
    std::printf("WARNING: %s wrote %zu files, expected %d\n", who.c_str(), got, fresh);
}

double AverageSize(const Board& b, const std::vector<std::string>& names) {
  uintmax_t total = 0;
  for (const auto& n : names) total += fs::file_size(b.msgdir / n);
  return names.empty() ? 0 : static_cast<double>(total) / static_cast<double>(names.size());
}

CaseResult RunCase(const Settings& s, int files, int mark, const std::string& label) {
  CaseResult r;
  r.label = label;
  r.fresh = files - mark;
  std::string tag = std::to_string(files) + "-" + std::to_string(mark);
  fs::path out = s.work / "output.txt";
  bool peer = !s.peer.empty();

  // Toss: the new messages mark + 1 .. files into an empty board.
  fs::path tmpl = s.work / "toss-template";
  MakeBoardTemplate(tmpl);
  Board toss = MakeBoard(s.work / "toss-board", tmpl, files, mark);
  std::vector<std::string> fresh_names;
  for (int n = mark + 1; n <= files; ++n) fresh_names.push_back(MsgName(n));
  r.toss_bytes = AverageSize(toss, fresh_names);
  std::string cat = "cat";
  for (const auto& n : fresh_names) cat += " " + n;
  cat += " >/dev/null";
  std::string toss_cmd = Quote(s.qvnmail) + " toss";
  std::string list_cmd = Quote(s.peer) + " list " + Quote(toss.msgdir) + " echo";
  r.toss.present = r.cat.present = true;
  r.peer_list.present = peer;
  r.toss.messages = r.cat.messages = r.fresh;

  r.toss.calls = FirstRun(s, toss.root, toss_cmd, out, "toss-" + tag);
  CheckToss(toss, r.fresh, files, "strace run");
  std::string said = ReadAll(out);
  if (said.find("out of room") != std::string::npos)
    std::printf("WARNING: the text store ran out of room: the case is too large for it\n");
  toss.Reset();
  r.cat.calls = FirstRun(s, toss.msgdir, cat, "/dev/null", "cat-" + tag);
  if (peer) {
    r.peer_list.calls = FirstRun(s, toss.msgdir, list_cmd, out, "peerlist-" + tag);
    r.peer_list.messages = PeerListed(out);
    toss.Reset();
  }
  for (int i = 0; i < s.runs; ++i) {
    r.toss.times.push_back(Run(toss.root, toss_cmd + " >/dev/null 2>&1"));
    CheckToss(toss, r.fresh, files, "run " + std::to_string(i + 1));
    toss.Reset();
    r.cat.times.push_back(Run(toss.msgdir, cat));
    if (peer) {
      r.peer_list.times.push_back(Run(toss.msgdir, list_cmd + " >/dev/null"));
      toss.Reset();
    }
  }
  fs::remove_all(toss.root);

  // Scan: as many local messages into the directory as it held before the
  // new ones arrived (1.msg .. mark.msg, the mark at mark).
  // The board has been scanned before, as every run after the first finds
  // it: its SCANMARK.DAT is there.
  MakeBoardTemplate(tmpl);
  fs::create_directories(tmpl / "FIDO" / "GEN");
  Run(tmpl, Quote(s.qvnmail) + " scan >/dev/null 2>&1");
  fs::remove_all(tmpl / "FIDO");
  AddLocalMessages(tmpl, r.fresh);
  Board scan = MakeBoard(s.work / "scan-board", tmpl, mark, mark);
  std::string scan_cmd = Quote(s.qvnmail) + " scan";
  fs::path index = s.work / "writer-index.txt", blob = s.work / "writer-blob";
  std::string writer_cmd = Quote(s.writer) + " " + Quote(index) + " " + Quote(blob);
  std::string unnamed_cmd = Quote(s.writer) + " --unnamed " + Quote(index) + " " + Quote(blob);
  std::string write_cmd =
      Quote(s.peer) + " write " + Quote(scan.msgdir) + " " + std::to_string(r.fresh) + " echo";
  r.scan.present = r.writer.present = r.unnamed.present = true;
  r.peer_write.present = peer;
  r.scan.messages = r.writer.messages = r.unnamed.messages = r.peer_write.messages = r.fresh;

  // The first run gives the bytes for the plain writer.
  r.scan.calls = FirstRun(s, scan.root, scan_cmd, out, "scan-" + tag);
  CheckWritten(scan, r.fresh, "scan (first run)");
  {
    std::vector<std::string> names = scan.NewFiles();
    r.scan_bytes = AverageSize(scan, names);
    std::ofstream ix(index);
    std::ofstream bl(blob, std::ios::binary);
    for (const auto& n : names) {
      std::string bytes = ReadAll(scan.msgdir / n);
      ix << n << ' ' << bytes.size() << '\n';
      bl << bytes;
    }
  }
  scan.Reset();
  r.writer.calls = FirstRun(s, scan.msgdir, writer_cmd, out, "writer-" + tag);
  CheckWritten(scan, r.fresh, "the plain writer");
  scan.Reset();
  r.unnamed.calls = FirstRun(s, scan.msgdir, unnamed_cmd, out, "unnamed-" + tag);
  CheckWritten(scan, r.fresh, "the unnamed writer");
  scan.Reset();
  if (peer) {
    r.peer_write.calls = FirstRun(s, scan.msgdir, write_cmd, out, "peerwrite-" + tag);
    if (ReadAll(out).find("wrote " + std::to_string(r.fresh)) == std::string::npos)
      std::printf("WARNING: the peer did not write %d messages\n", r.fresh);
    scan.Reset();
  }
  for (int i = 0; i < s.runs; ++i) {
    r.scan.times.push_back(Run(scan.root, scan_cmd + " >/dev/null 2>&1"));
    CheckWritten(scan, r.fresh, "scan (run " + std::to_string(i + 1) + ")");
    scan.Reset();
    r.writer.times.push_back(Run(scan.msgdir, writer_cmd));
    scan.Reset();
    r.unnamed.times.push_back(Run(scan.msgdir, unnamed_cmd));
    scan.Reset();
    if (peer) {
      r.peer_write.times.push_back(Run(scan.msgdir, write_cmd + " >/dev/null"));
      scan.Reset();
    }
  }
  fs::remove_all(scan.root);
  fs::remove_all(tmpl);
  return r;
}

// --------------------------------------------------------------- output

std::string Cell(double v, const char* format, bool present = true) {
  if (!present || v < 0) return "n/a";
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// The median of the ratios of paired runs (run i of both programs, made one
// right after the other), time per message against time per message: it
// holds steadier than a ratio of medians while other work comes and goes.
std::string Ratio(const Measure& a, const Measure& b) {
  if (!a.present || !b.present || a.times.size() != b.times.size() || !a.messages || !b.messages)
    return "n/a";
  std::vector<double> ratios;
  for (size_t i = 0; i < a.times.size(); ++i)
    if (b.times[i] > 0) ratios.push_back((a.times[i] / a.messages) / (b.times[i] / b.messages));
  return ratios.empty() ? "n/a" : Cell(Median(ratios), "%.2f");
}

void PrintMode(const std::vector<CaseResult>& results, bool toss, double durable_per_file) {
  const char* name = toss ? "Toss" : "Scan";
  const char* ref = toss ? "cat" : "writer";
  std::printf("\n%s%s\n", name,
              toss ? ": the new messages of the directory into an empty board"
                   : ": local messages exported into the directory");
  std::printf("%-22s %6s %8s %8s %7s %9s %8s %9s %9s %8s %9s\n", "case", "msgs", "s", "msg/s",
              "us/msg", "calls/msg", (std::string(ref) + " s").c_str(), "calls/msg", "peer s",
              "us/msg", "calls/msg");
  for (const CaseResult& r : results) {
    const Measure& m = toss ? r.toss : r.scan;
    const Measure& f = toss ? r.cat : r.writer;
    const Measure& p = toss ? r.peer_list : r.peer_write;
    std::printf("%-22s %6d %8.4f %8.0f %7.1f %9s %8.4f %9s %9s %8s %9s\n", r.label.c_str(),
                m.messages, m.Seconds(), m.messages / m.Seconds(), 1e6 * m.PerMessage(),
                Cell(m.CallsPerMessage(), "%.2f").c_str(), f.Seconds(),
                Cell(f.CallsPerMessage(), "%.2f").c_str(),
                Cell(p.Seconds(), "%.4f", p.present).c_str(),
                Cell(1e6 * p.PerMessage(), "%.1f", p.present).c_str(),
                Cell(p.CallsPerMessage(), "%.2f", p.present).c_str());
  }
  std::printf("%-22s %12s %12s %14s %14s   (medians of paired runs)\n", "case",
              (std::string(name) + "/" + ref).c_str(), (std::string(name) + "/peer").c_str(),
              toss ? "" : "Scan/unnamed", toss ? "" : "Scan/durable");
  for (const CaseResult& r : results) {
    const Measure& m = toss ? r.toss : r.scan;
    std::printf(
        "%-22s %12s %12s %14s %14s\n", r.label.c_str(), Ratio(m, toss ? r.cat : r.writer).c_str(),
        Ratio(m, toss ? r.peer_list : r.peer_write).c_str(),
        toss ? "" : Ratio(m, r.unnamed).c_str(),
        toss ? ""
             : Cell(durable_per_file > 0 ? m.PerMessage() / durable_per_file : -1, "%.2f").c_str());
  }
  if (toss)
    std::printf("(goal: Toss/cat at most 1.0 on tmpfs, 2.0 on a disk)\n");
  else
    std::printf(
        "(goal: Scan/unnamed at most 1.2 on tmpfs; Scan/durable at most 1.3 on a disk.\n"
        " unnamed: the same files written unnamed and linked, nothing flushed; durable:\n"
        " the simulator's reference, unnamed files, one syncfs, the links, one more)\n");
}

// The flushes of a run (fsync, fdatasync, syncfs), from its strace summary.
void PrintFlushes(const std::vector<CaseResult>& results) {
  std::printf(
      "\nFlushes in one run (the board has one entry; each whole-file install of a\n"
      "state file is one fsync of the file and one of its folder)\n");
  std::printf("%-22s %-6s %7s %9s %7s %7s\n", "case", "mode", "fsync", "fdatasync", "syncfs",
              "total");
  for (const CaseResult& r : results) {
    for (const auto& [mode, m] : {std::pair{"toss", &r.toss}, std::pair{"scan", &r.scan}}) {
      if (!m->calls) continue;
      auto count = [&](const char* call) {
        auto it = m->calls->find(call);
        return it == m->calls->end() ? 0.0 : it->second.calls;
      };
      std::printf("%-22s %-6s %7.0f %9.0f %7.0f %7.0f\n", r.label.c_str(), mode, count("fsync"),
                  count("fdatasync"), count("syncfs"),
                  count("fsync") + count("fdatasync") + count("syncfs"));
    }
  }
}

// Runs the simulator's fsbench in the bench folder, prints what it says and
// keeps its durable reference (the "v+" line) per file.
void RunDurableReference(Settings& s) {
  if (s.fsbench.empty() || !fs::is_regular_file(s.fsbench)) {
    std::printf("durable reference: n/a (the simulator's fsbench is not beside the checkout)\n");
    return;
  }
  fs::path dir = s.work / "fsbench", out = s.work / "fsbench.txt";
  fs::create_directories(dir);
  Run(s.work, Quote(s.fsbench) + " " + Quote(dir) + " >" + Quote(out));
  std::ifstream in(out);
  std::string line;
  std::printf("durable reference (the simulator's fsbench, %d files):\n", 2500);
  while (std::getline(in, line)) {
    std::printf("  %s\n", line.c_str());
    if (line.find("v+ ") == std::string::npos) continue;
    // "  v+  as v, + syncfs after the links   MEDIAN  (MIN..MAX)"
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() >= 2) s.durable_per_file = std::atof(w[w.size() - 2].c_str()) / 1e3 / 2500;
  }
  fs::remove_all(dir);
}

// The type of the file system that holds `p` (from /proc/mounts).
std::string FileSystemType(const fs::path& p) {
  std::error_code ec;
  const std::string path = fs::weakly_canonical(p, ec).string();
  std::ifstream mounts("/proc/mounts");
  std::string device, point, type, rest, best, best_type = "unknown";
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    bool under =
        path == point || point == "/" ||
        (path.rfind(point, 0) == 0 && path.size() > point.size() && path[point.size()] == '/');
    if (under && point.size() >= best.size()) {
      best = point;
      best_type = type;
    }
  }
  return best_type;
}

// System calls per message, by call: QvnMail (and how many of them failed),
// the reference program and the peer; calls below 0.05 per message in every
// column are summed as "other".
void PrintCalls(const std::vector<CaseResult>& results, bool toss) {
  const char* name = toss ? "toss" : "scan";
  const char* ref = toss ? "cat" : "writer";
  for (const CaseResult& r : results) {
    const Measure& m = toss ? r.toss : r.scan;
    const Measure& f = toss ? r.cat : r.writer;
    const Measure& p = toss ? r.peer_list : r.peer_write;
    if (!m.calls) continue;
    std::printf("\nSystem calls per message, %s, case %s (%d messages)\n", name, r.label.c_str(),
                r.fresh);
    std::printf("  %-16s %9s %9s %9s %9s\n", "call", name, "failed", ref, "peer");
    auto per = [](const Measure& x, const std::string& call, bool errors) {
      if (!x.calls || !x.messages) return -1.0;
      auto it = x.calls->find(call);
      if (it == x.calls->end()) return 0.0;
      return (errors ? it->second.errors : it->second.calls) / x.messages;
    };
    std::set<std::string> all;
    for (const Measure* x : {&m, &f, &p})
      if (x->calls)
        for (const auto& [call, c] : *x->calls) all.insert(call);
    std::vector<std::pair<double, std::string>> rows;
    double other[4] = {0, 0, 0, 0};
    for (const auto& call : all) {
      double v[4] = {per(m, call, false), per(m, call, true), per(f, call, false),
                     per(p, call, false)};
      if (std::max({v[0], v[2], v[3]}) >= 0.05) {
        rows.emplace_back(-v[0], call);
      } else {
        for (int i = 0; i < 4; ++i) other[i] += std::max(v[i], 0.0);
      }
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [neg, call] : rows)
      std::printf(
          "  %-16s %9s %9s %9s %9s\n", call.c_str(), Cell(per(m, call, false), "%.2f").c_str(),
          Cell(per(m, call, true), "%.2f").c_str(), Cell(per(f, call, false), "%.2f").c_str(),
          Cell(per(p, call, false), "%.2f", p.present).c_str());
    std::printf("  %-16s %9.2f %9.2f %9.2f %9s\n", "other", other[0], other[1], other[2],
                Cell(other[3], "%.2f", p.present && p.calls.has_value()).c_str());
    auto failed = [](const Measure& x) {
      double e = 0;
      for (const auto& [call, c] : *x.calls) e += c.errors;
      return e / x.messages;
    };
    std::printf("  %-16s %9s %9.2f %9s %9s\n", "total", Cell(m.CallsPerMessage(), "%.2f").c_str(),
                failed(m), Cell(f.CallsPerMessage(), "%.2f").c_str(),
                Cell(p.CallsPerMessage(), "%.2f", p.present).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::vector<std::pair<int, int>> cases;  // files (highest number), mark
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      s.runs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    size_t slash = a.find('/');
    int files = 0, mark = 0;
    if (slash == std::string::npos) {
      mark = 1;
      files = std::atoi(a.c_str()) + 1;
    } else {
      files = std::atoi(a.substr(0, slash).c_str());
      mark = std::atoi(a.substr(slash + 1).c_str());
    }
    if (mark < 1 || files <= mark || files > 32767) {
      std::fprintf(stderr, "usage: bench_tossscan [--runs K] [N | FILES/MARK ...]\n");
      return 2;
    }
    cases.emplace_back(files, mark);
  }
  if (cases.empty()) cases = {{1001, 1}, {2501, 1}, {30000, 27500}};

  const char* place = std::getenv("QVN_BENCH_DIR");
  fs::path base = place                          ? fs::path(place)
                  : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                 : fs::temp_directory_path();
  std::random_device random;
  // Absolute: every program runs from a folder of its own.
  s.work = fs::absolute(base) / ("qvn-bench-" + std::to_string(random() % 1000000));
  fs::create_directories(s.work);
  s.qvnmail = std::string(QVN_BIN_DIR) + "/QvnMail";
  s.writer = QVN_PLAIN_WRITER;
  s.fsbench = QVN_FSBENCH;
  std::error_code ec;
  fs::path peer = fs::weakly_canonical(QVN_PEER_TOOL, ec);
  if (!ec && fs::is_regular_file(peer)) s.peer = peer.string();
  s.strace = OnPath("strace");

  std::printf("QvnMail toss and scan beside cat, a plain writer and the peer library\n");
  std::printf("boards in %s (%s); %d runs of each, median; the store holds %zu blocks\n",
              s.work.string().c_str(), FileSystemType(s.work).c_str(), s.runs, qvn::kMaxBlocks);
  std::printf("peer: %s\n", s.peer.empty() ? "absent, its columns n/a" : s.peer.c_str());
  std::printf("system calls: %s\n",
              s.strace ? "strace -c -f, one extra run of each program" : "n/a (no strace)");
  std::string load = ReadAll("/proc/loadavg");
  if (!load.empty())
    std::printf("load average (1, 5, 15 min) at the start: %s\n",
                load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1)).c_str());
  double start = Run(s.work, "true");
  for (int i = 0; i < 4; ++i) start = std::min(start, Run(s.work, "true"));
  std::printf("starting a program through the shell: %.2f ms, in every time below\n", 1e3 * start);
  RunDurableReference(s);
  std::fflush(stdout);

  std::vector<CaseResult> results;
  for (auto [files, mark] : cases) {
    std::string label = mark == 1 ? std::to_string(files - mark)
                                  : std::to_string(files) + " files, mark " + std::to_string(mark);
    results.push_back(RunCase(s, files, mark, label));
    std::printf("case %s: %d messages, toss reads %.0f bytes, scan writes %.0f bytes a message\n",
                label.c_str(), results.back().fresh, results.back().toss_bytes,
                results.back().scan_bytes);
    std::fflush(stdout);
  }
  PrintMode(results, true, s.durable_per_file);
  PrintMode(results, false, s.durable_per_file);
  PrintFlushes(results);
  if (!results.empty() && results.front().toss_bytes > 0 && s.strace) {
    PrintCalls(results, true);
    PrintCalls(results, false);
  }
  if (!s.peer.empty())
    std::printf(
        "\nThe peer lists and reads the whole area, old messages too: its figures are per message"
        " it read,\nand the ratios to it compare time per message.\n");
  fs::remove_all(s.work);
  return 0;
}
