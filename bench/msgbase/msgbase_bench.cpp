// Times the message base on a store of 10001 blocks: storing N bodies of
// about 1.5 KB (later ones find the store full), reading them back, freeing
// them through DeleteHeaders, and writing the same bytes with plain writes
// for comparison. Prints figures; nothing passes or fails here.
//
//   msgbase_bench [directory]   (default: a fresh directory under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

std::string MakeDir(const char* given) {
  if (given != nullptr) return given;
  char templ[] = "/tmp/msgbase_bench.XXXXXX";
  if (::mkdtemp(templ) == nullptr) std::exit(1);
  return templ;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = MakeDir(argc > 1 ? argv[1] : nullptr) + "/";
  std::string console;
  dos::SetConsoleForTesting(&console, false, false);  // the out-of-room lines

  std::printf("%8s %10s %10s %8s %10s %10s %10s %10s\n", "N", "stored", "write/s", "us/msg",
              "plain us", "ratio", "read us", "free us");
  for (int n : {1000, 10000, 30000}) {
    if (!qvn::CreateEmptyTextStore(dir)) return 1;
    qvn::TextStore store;
    if (!store.Open(dir)) return 1;
    store.NextFreeHint = -1;
    std::vector<int16_t> starts;
    std::vector<qvn::MessageText> texts;
    for (int i = 0; i < n; ++i) texts.push_back(SampleText(i));

    Clock::time_point t = Clock::now();
    for (const qvn::MessageText& text : texts) starts.push_back(store.WriteMessageText(text));
    double write = Seconds(t);
    int stored = 0;
    for (int16_t s : starts) stored += s >= 0;

    // The same bytes written as plain 512-byte blocks, once per stored body.
    dos::File plain;
    plain.Create(dir + "plain");
    std::vector<uint8_t> block(512, 'p');
    t = Clock::now();
    for (int i = 0; i < n; ++i)
      for (int b = 0; b < 4 && (i < stored); ++b) {
        plain.Seek((static_cast<int64_t>(i) * 4 + b) * 512);
        plain.Write(block);
      }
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
      auto raw = qvn::EncodeMessageHeader(h);
      headers_file.Write(raw);
    }
    headers_file.Close();
    qvn::HeaderFile headers;
    headers.Open(dir + "BENCH.BUL");
    t = Clock::now();
    headers.DeleteHeaders(1, headers.Count(), store);
    double free_time = Seconds(t);
    headers.Close();
    store.Close();

    double us = write * 1e6 / n;
    std::printf("%8d %10d %10.0f %8.2f %10.2f %10.2f %10.2f %10.2f\n", n, stored, n / write, us,
                plain_time * 1e6 / n, write / (plain_time > 0 ? plain_time : 1e-9),
                read * 1e6 / (stored > 0 ? stored : 1), free_time * 1e6 / n);
  }
  dos::SetConsoleForTesting(nullptr, false, false);
  std::printf("stored: bodies that found room (the rest met a full store)\n"
              "plain us: the same blocks written with plain writes, per message\n");
  return 0;
}
