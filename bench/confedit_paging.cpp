// How fast ConfEdit pages: the real program on a pseudo-terminal that plays
// an 80 x 25 xterm, a table of 100 entries, PgDn from the first entry to the
// last and F10. The time of a run with F10 alone is taken off, so the figure
// is the paging itself. Usage: bench_confedit_paging [PATH-TO-ConfEdit]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fidoconf.h"
#include "platform/pty/pty.h"

namespace {

constexpr int kEntries = 100;
constexpr int kWaitMs = 60000;

std::string MakeBoard() {
  char name[] = "/tmp/qvnpagingXXXXXX";
  if (::mkdtemp(name) == nullptr) return "";
  std::vector<uint8_t> table(kEntries * qvn::kFidoConfEntrySize, 0);
  for (int i = 0; i < kEntries; ++i) {
    qvn::FidoConfEntry e;
    e.BaseName = "Echo area " + std::to_string(i + 1);
    e.Conference = 1;
    e.FidoNode = "2:250/" + std::to_string(i + 1);
    qvn::EncodeFidoConfEntry(
        e, std::span<uint8_t>(table).subspan(static_cast<size_t>(i) * qvn::kFidoConfEntrySize,
                                             qvn::kFidoConfEntrySize));
  }
  std::ofstream(std::string(name) + "/FIDOCONFS.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(table.data()),
             static_cast<std::streamsize>(table.size()));
  return name;
}

// Seconds from sending `keys` (once the form is up) to the program's end;
// negative when it did not run as expected.
double TimeRun(const std::string& program, const std::string& keys) {
  std::string dir = MakeBoard();
  if (dir.empty()) return -1;
  dos::PseudoTerminal pty;
  dos::WindowSize size{25, 80};
  double seconds = -1;
  if (pty.Start({"/bin/sh", "-c", "cd '" + dir + "' && exec '" + program + "'"},
                {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}, nullptr, &size)) {
    std::string out;
    while (out.find("The Name of The Message Base") == std::string::npos)
      if (pty.Read(out, kWaitMs) != dos::ReadStatus::kData) break;
    auto start = std::chrono::steady_clock::now();
    if (pty.WriteAll(keys)) {
      while (pty.Read(out, kWaitMs) == dos::ReadStatus::kData) {
      }
      std::optional<int> code = pty.WaitExit(kWaitMs);
      auto end = std::chrono::steady_clock::now();
      if (code == 0) seconds = std::chrono::duration<double>(end - start).count();
    }
  }
  std::filesystem::remove_all(dir);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : std::string(QVN_BIN_DIR) + "/ConfEdit";
  const std::string kPgDn = "\x1b[6~", kF10 = "\x1b[21~";
  std::string pages;
  for (int i = 1; i < kEntries; ++i) pages += kPgDn;
  double alone = TimeRun(program, kF10);
  double paged = TimeRun(program, pages + kF10);
  if (alone < 0 || paged < 0) {
    std::printf("ConfEdit paging: the program did not run (%s)\n", program.c_str());
    return 1;
  }
  double paging = paged - alone;
  if (paging < 0) paging = 0;
  std::printf("ConfEdit paging through %d entries: %.3f s, %.2f ms per page\n", kEntries, paging,
              1000.0 * paging / (kEntries - 1));
  return 0;
}
