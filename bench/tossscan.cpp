// Toss and Scan speed: boards of N incoming and N local messages of
// realistic size, timed against reading the same input with cat (Toss) and
// against writing the same output bytes (Scan). Prints its figures; it
// passes or fails nothing.
//
//   bench_tossscan [N ...]     (default 1000 10000 30000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"
#include "common/util.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/console.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void Write(const fs::path& p, const boardkit::Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// About 1.5 KB: kludges, a paragraph of soft-wrapped lines, a few quoted
// lines, tear, origin, SEEN-BY and PATH.
std::string RealisticBody(int n) {
  std::string t = "AREA:GENERAL\r\x01MSGID: 1:234/100 " + std::to_string(0x5f000000 + n) +
                  "\r\x01REPLY: 1:234/200 6a1b2c3d\r\x01PID: GoldED+ 1.1.5\r\x01TZUTC: 0100\r"
                  "\x01"
                  "CHRS: CP437 2\rHello everybody,\r\r";
  for (int i = 0; i < 9; ++i)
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

void MakeBoard(const fs::path& dir) {
  fs::remove_all(dir);
  boardkit::ConfigFields config;
  config.MessageTextPath = "MSGS\\";
  config.BoardPath = "MSGS\\";
  Write(dir / "CONFIG.BBS", boardkit::MakeConfig(config));
  boardkit::ConfEntry e{1,          "GENERAL",    "General", "Bench", "The Bench Board",
                        "1:234/56", "FIDO\\GEN\\"};
  Write(dir / "FIDOCONFS.DAT", boardkit::MakeConfEntry(e));
  Write(dir / "MSGS" / "GENERAL.BUL", {});
  fs::create_directories(dir / "FIDO" / "GEN");
  fs::current_path(dir);
  qvn::CreateEmptyTextStore("MSGS\\");
}

double Seconds(const std::string& command) {
  auto start = Clock::now();
  int rc = std::system(command.c_str());
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (rc != 0) std::fprintf(stderr, "command failed (%d): %s\n", rc, command.c_str());
  return s;
}

uintmax_t DirectoryBytes(const fs::path& dir, uintmax_t& files) {
  uintmax_t total = 0;
  files = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".MSG" && e.path().filename() != "1.MSG") {
      total += e.file_size();
      ++files;
    }
  return total;
}

void Bench(int n, const fs::path& root, const std::string& qvnmail) {
  // Toss: N incoming messages.
  fs::path board = root / ("toss-" + std::to_string(n));
  MakeBoard(board);
  for (int i = 0; i < n; ++i) {
    boardkit::StoredMessage m;
    m.From = "Sender " + std::to_string(i);
    m.To = "All";
    m.Subject = "Subject number " + std::to_string(i);
    m.DateTime = "14 Mar 26  10:20:30";
    m.Text = RealisticBody(i);
    Write(board / "FIDO" / "GEN" / (std::to_string(i + 2) + ".MSG"),
          boardkit::MakeStoredMessage(m));
  }
  std::string cd = "cd '" + board.string() + "' && ";
  Seconds(cd + "cat FIDO/GEN/*.MSG >/dev/null");  // warm the cache
  double cat = Seconds(cd + "cat FIDO/GEN/*.MSG >/dev/null");
  double toss = Seconds(cd + "'" + qvnmail + "' toss >/dev/null");

  // Scan: N local messages (the store fills up; the later ones have no text).
  board = root / ("scan-" + std::to_string(n));
  MakeBoard(board);
  {
    qvn::TextStore store;
    qvn::HeaderFile headers;
    store.Open("MSGS\\");
    headers.Open("MSGS\\GENERAL.BUL");
    store.NextFreeHint = -1;
    qvn::MessageText text;
    for (int k = 1; k <= 12; ++k)
      text.Lines[++text.LineCount] = "A local line of text number " + std::to_string(k) +
                                     " written by a caller of the board, long enough.";
    std::string sink;  // the store's "out of room" lines
    dos::SetConsoleForTesting(&sink, false, false);
    for (int i = 0; i < n; ++i) {
      qvn::MessageHeader h;
      h.From = "Caller " + std::to_string(i);
      h.To = "All";
      h.Subject = "Local " + std::to_string(i);
      h.Written = qvn::PackDateTime(2026, 12, 1, 10, 0, 0);
      h.TextStart = store.WriteMessageText(text);
      h.Number = static_cast<uint16_t>(i + 1);
      h.SenderName = h.From;
      headers.Write(i + 1, h);
    }
    dos::SetConsoleForTesting(nullptr, false, false);
    headers.Close();
    store.Close();
  }
  cd = "cd '" + board.string() + "' && ";
  double scan = Seconds(cd + "'" + qvnmail + "' scan >/dev/null");
  uintmax_t files = 0;
  uintmax_t bytes = DirectoryBytes(board / "FIDO" / "GEN", files);
  // The same bytes written as the same number of files.
  fs::path ref = root / ("write-" + std::to_string(n));
  fs::remove_all(ref);
  fs::create_directories(ref);
  boardkit::Bytes chunk(files ? bytes / files : 0, 'x');
  auto start = Clock::now();
  for (uintmax_t i = 0; i < files; ++i) Write(ref / (std::to_string(i + 2) + ".MSG"), chunk);
  double write = std::chrono::duration<double>(Clock::now() - start).count();

  std::printf(
      "%7d  toss %8.0f msg/s %7.1f us/msg  cat %6.3f s  toss/cat %5.2f  |  "
      "scan %8.0f msg/s %7.1f us/msg  write %6.3f s  scan/write %5.2f\n",
      n, n / toss, 1e6 * toss / n, cat, toss / cat, n / scan, 1e6 * scan / n, write, scan / write);
  std::fflush(stdout);
  fs::remove_all(root / ("toss-" + std::to_string(n)));
  fs::remove_all(board);
  fs::remove_all(ref);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 30000};
  fs::path root = fs::temp_directory_path() / ("qvn-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::string qvnmail = std::string(QVN_BIN_DIR) + "/QvnMail";
  std::printf(
      "QvnMail toss and scan, one message directory, ~1.5 KB messages; store of 10001 blocks\n");
  for (int n : sizes) Bench(n, root, qvnmail);
  fs::current_path("/");
  fs::remove_all(root);
  return 0;
}
