// Times BaseCheck on a full store (10001 blocks, every one in use) and four
// boards of 10000 headers each: loading the files, the check, the repair
// plan for a base with leaked blocks, and the program run as a sysop runs
// it. Prints figures; nothing passes or fails here.
//
//   bench_basecheck [directory]   (default: a fresh directory under /tmp)
#include "basecheck/basecheck.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "boardkit/boardkit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, so a step shorter than 1 ms still shows in the one-decimal columns.
double Millis(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Truncates first, so the second round's files replace those of the first instead of adding to
// them.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

constexpr int kBoards = 4, kHeadersPerBoard = 10000, kBlocks = 10001;

// Headers 1 .. 5000 of the boards hold two-block bodies, the rest none.
void MakeBoard(const std::string& dir, int leaked) {
  boardkit::ConfigFields config;
  WriteFile(dir + "CONFIG.BBS", boardkit::MakeConfig(config));
  std::vector<uint8_t> text(static_cast<size_t>(kBlocks) * 512, 'a');
  std::vector<int16_t> map(kBlocks, -2);
  std::vector<uint8_t> boarddir;
  // Runs on across the boards and is not reset, so no two headers share a block.
  int block = 0;
  for (int board = 0; board < kBoards; ++board) {
    std::string name = "BOARD" + std::to_string(board);
    std::vector<uint8_t> record = boardkit::MakeBoardRecord(name);
    boarddir.insert(boarddir.end(), record.begin(), record.end());
    std::vector<uint8_t> headers;
    for (int k = 1; k <= kHeadersPerBoard; ++k) {
      boardkit::Header h{"Sysop", "All", "Bench", 0, -1, static_cast<uint16_t>(k), 0};
      // A body needs this block and the next, both below kBlocks - leaked. With leaked 0 the last
      // pair is 9998 and 9999, giving 5000 bodies; with leaked 1000 the limit is 9001, the last
      // pair is 8998 and 8999, giving 4500.
      if (block + 1 < kBlocks - leaked) {
        h.TextStart = static_cast<int16_t>(block);
        map[static_cast<size_t>(block)] = static_cast<int16_t>(block + 1);
        map[static_cast<size_t>(block + 1)] = -1;
        // A carriage return every 64 bytes gives eight to a block.
        for (size_t i = 0; i < 512; i += 64) text[static_cast<size_t>(block) * 512 + i] = 0x0D;
        // The zero byte comes after 812 bytes of the body: 512 in the first block and 300 in the
        // second.
        text[static_cast<size_t>(block + 1) * 512 + 300] = 0;
        block += 2;
      }
      std::vector<uint8_t> r = boardkit::MakeHeader(h);
      headers.insert(headers.end(), r.begin(), r.end());
    }
    WriteFile(dir + name + ".BUL", headers);
  }
  // Marks the blocks past the last pair like chain ends, though no header points at them: block
  // 10000 alone with leaked 0, and 9000 to 10000 with leaked 1000.
  for (int n = block; n < kBlocks; ++n) map[static_cast<size_t>(n)] = -1;  // leaked or in use
  std::vector<uint8_t> raw;
  // Low byte first whatever the host's byte order: -1 becomes FF FF and block 300 becomes 2C 01.
  for (int16_t e : map) {
    raw.push_back(static_cast<uint8_t>(e & 0xFF));
    raw.push_back(static_cast<uint8_t>((e >> 8) & 0xFF));
  }
  WriteFile(dir + "BlockMap", raw);
  WriteFile(dir + "Text", text);
  WriteFile(dir + "BoardDir", boarddir);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    // A writable array, because mkdtemp replaces the X's in place.
    char templ[] = "/tmp/bench_basecheck.XXXXXX";
    if (::mkdtemp(templ) == nullptr) return 1;
    dir = templ;
  }
  dir += "/";
  // The shell command below names no folder, so the program it starts inherits this one.
  if (::chdir(dir.c_str()) != 0) return 1;

  std::printf("%8s %8s %8s %10s %10s %10s %12s\n", "headers", "blocks", "leaked", "load ms",
              "check ms", "plan ms", "program ms");
  for (int leaked : {0, 1000}) {
    MakeBoard(dir, leaked);
    // Started after MakeBoard, so writing the files is not counted.
    auto t0 = Clock::now();
    auto base = qvn::basecheck::LoadBase("", "", 1);
    double load = Millis(t0);
    if (!base.ok()) {
      std::fprintf(stderr, "%s\n", base.error().reason.c_str());
      return 1;
    }
    t0 = Clock::now();
    qvn::basecheck::CheckReport report = qvn::basecheck::CheckBase(*base);
    double check = Millis(t0);
    t0 = Clock::now();
    qvn::basecheck::RepairPlan plan = qvn::basecheck::PlanRepair(*base, report, "");
    double planned = Millis(t0);
    t0 = Clock::now();
    std::string command = std::string(QVN_BIN_DIR) + "/BaseCheck >/dev/null 2>&1";
    // Waits for the program to end, so the time includes starting the shell and the process.
    int rc = std::system(command.c_str());
    double program = Millis(t0);
    // std::system returns a wait status, which WEXITSTATUS turns into the exit code: 256 means
    // exit 1.
    std::printf("%8d %8d %8d %10.1f %10.1f %10.1f %12.1f   (%zu findings, exit %d)\n",
                report.Headers, report.InUse, report.Leaked, load, check, planned, program,
                report.FindingCount(), WEXITSTATUS(rc));
  }
  // Only a folder made here is removed; one named by the caller keeps its files.
  if (argc <= 1 && std::system(("rm -rf " + dir).c_str()) != 0)
    std::fprintf(stderr, "%s could not be removed\n", dir.c_str());
  return 0;
}
