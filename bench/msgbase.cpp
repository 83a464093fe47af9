// Times the message base on a store of 10001 blocks: storing N bodies of
// about 1.5 KB (later ones find the store full), reading them back, freeing
// them through DeleteHeaders, and writing the same bytes with plain writes
// for comparison. Prints figures; nothing passes or fails here.
//
//   bench_msgbase [directory]   (default: a fresh directory under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/boards.h"
#include "msgbase/textstore.h"
#include "platform/console.h"
#include "platform/dosfile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// About 1.5 KB in 24 lines of up to 66 characters, a few of them quoted.
qvn::MessageText SampleText(int n) {
  qvn::MessageText text;
  for (int j = 1; j <= 24; ++j) {
    std::string line = (j % 6 == 0 ? "AB> " : "") + std::string("Message ") + std::to_string(n) +
                       " line " + std::to_string(j) + " of a realistic echomail body";
    while (line.size() < 66) line += " text";
    text.Lines[static_cast<size_t>(j)] = line.substr(0, 66);
  }
  text.LineCount = 24;
  return text;
}

// The folder to work in: the one given, or a new temporary one; nothing when
// none can be made.
std::optional<std::string> MakeDir(const char* given, bool& made) {
  made = given == nullptr;
  if (given != nullptr) return std::string(given);
  char templ[] = "/tmp/bench_msgbase.XXXXXX";
  if (::mkdtemp(templ) == nullptr) return std::nullopt;
  return std::string(templ);
}

}  // namespace

int main(int argc, char** argv) {
  bool made = false;
  std::optional<std::string> folder = MakeDir(argc > 1 ? argv[1] : nullptr, made);
  if (!folder) {
    std::perror("bench_msgbase: cannot make a temporary folder");
    return 1;
  }
  std::string dir = *folder + "/";
  std::string console;
  dos::SetConsoleForTesting(&console, false, false);  // the out-of-room lines

  std::printf("%7s %7s %11s %11s %11s %11s %7s %11s %11s\n", "N", "stored", "msg/s", "us/stored",
              "us/full", "us/plain", "ratio", "us/read", "us/free");
  for (int n : {1000, 10000, 30000}) {
    if (!qvn::CreateEmptyTextStore(dir)) return 1;
    qvn::TextStore store;
    if (!store.Open(dir)) return 1;
    store.NextFreeHint = -1;
    std::vector<qvn::MessageText> texts;
    for (int i = 0; i < n; ++i) texts.push_back(SampleText(i));

    // Each write timed on its own: bodies that found room, and those that
    // met a full store.
    std::vector<int16_t> starts;
    double stored_time = 0, full_time = 0;
    int stored = 0, blocks = 0;
    Clock::time_point all = Clock::now();
    for (const qvn::MessageText& text : texts) {
      Clock::time_point t = Clock::now();
      int free_before = store.FreeCount();
      int16_t start = store.WriteMessageText(text);
      double took = Seconds(t);
      starts.push_back(start);
      if (start >= 0) {
        stored_time += took;
        ++stored;
        blocks += free_before - store.FreeCount();
      } else {
        full_time += took;
      }
    }
    double write = Seconds(all);

    // The same blocks written with one plain write each.
    dos::File plain;
    plain.Create(dir + "plain");
    std::vector<uint8_t> block(qvn::kBlockSize, 'p');
    Clock::time_point t = Clock::now();
    for (int b = 0; b < blocks; ++b) plain.WriteAt(int64_t{b} * 512, block);
    double plain_time = Seconds(t);
    plain.Close();

    qvn::MessageText back;
    t = Clock::now();
    for (int16_t s : starts)
      if (s >= 0) store.ReadMessageText(s, back);
    double read = Seconds(t);

    // Every stored body freed again through one header file and DeleteHeaders.
    dos::File headers_file;
    headers_file.Create(dir + "BENCH.BUL");
    for (int16_t s : starts) {
      qvn::MessageHeader h;
      h.TextStart = s;
      headers_file.Write(qvn::EncodeMessageHeader(h));
    }
    headers_file.Close();
    qvn::HeaderFile headers;
    if (!headers.Open(dir + "BENCH.BUL").ok()) return 1;
    t = Clock::now();
    if (!headers.DeleteHeaders(1, headers.Count(), store).ok()) return 1;
    double free_time = Seconds(t);
    headers.Close();
    store.Close();

    auto per = [](double seconds, int count) { return count > 0 ? seconds * 1e6 / count : 0.0; };
    std::printf("%7d %7d %11.0f %11.2f %11.2f %11.2f %7.2f %11.2f %11.2f\n", n, stored, n / write,
                per(stored_time, stored), per(full_time, n - stored), per(plain_time, stored),
                plain_time > 0 ? stored_time / plain_time : 0.0, per(read, stored),
                per(free_time, n));
  }
  dos::SetConsoleForTesting(nullptr, false, false);
  if (made) std::filesystem::remove_all(dir);
  std::printf(
      "stored: bodies that found room; the rest met a full store (us/full)\n"
      "us/plain: the same blocks written with one plain write each; ratio: us/stored to us/plain\n"
      "us/read: reading a stored body back; us/free: DeleteHeaders of all N headers, per header\n");
  return 0;
}
