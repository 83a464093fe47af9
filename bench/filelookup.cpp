// Name lookups in a large board directory: files created with upper-case
// names (as copied from DOS) and looked up by lower-case names, through
// dos::File::Open and WritableFileExists. Each directory is listed once and the
// listing kept, so the time per lookup should stay flat as the directory grows
// from 1,000 to 30,000 files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/util.h"
#include "platform/dosfile.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Name(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

double MicrosecondsEach(Clock::time_point start, int count) {
  std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  return spent.count() / count;
}

struct Figures {
  double create, open, exists, missing;
};

// All in a fresh directory of `count` files; returns microseconds per file.
bool Measure(const std::filesystem::path& dir, int count, Figures& f) {
  std::string prefix = dir.string() + "/";
  auto start = Clock::now();
  for (int i = 1; i <= count; ++i) {
    dos::File file;
    if (!file.Create(prefix + Name("%d.MSG", i))) return false;
  }
  f.create = MicrosecondsEach(start, count);

  // Start from a cold cache, as a program run does.
  dos::ForgetDirectoryCache();
  start = Clock::now();
  for (int i = 1; i <= count; ++i) {
    dos::File file;
    if (!file.Open(prefix + Name("%d.msg", i), dos::OpenMode::ReadWrite)) return false;
  }
  f.open = MicrosecondsEach(start, count);

  start = Clock::now();
  for (int i = 1; i <= count; ++i)
    if (!qvn::WritableFileExists(prefix + Name("%d.msg", i))) return false;
  f.exists = MicrosecondsEach(start, count);

  // Names that are not there, right after the directory changed: the
  // costliest path, since a miss may mean the listing is behind.
  start = Clock::now();
  for (int i = 1; i <= count; ++i)
    if (qvn::WritableFileExists(prefix + Name("%d.pkt", i))) return false;
  f.missing = MicrosecondsEach(start, count);
  return true;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "qvnbench.XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path root = buf.data();

  std::printf("Lookups by lower-case name among upper-case files, microseconds per file\n");
  std::printf("%8s %10s %10s %12s %10s\n", "files", "Create", "Open", "Writable", "missing");
  int status = 0;
  for (int count : {1000, 10000, 30000}) {
    fs::path dir = root / std::to_string(count);
    fs::create_directory(dir);
    Figures f{};
    if (!Measure(dir, count, f)) {
      std::printf("%8d failed with DOS error %d\n", count, dos::LastDosError());
      status = 1;
      break;
    }
    std::printf("%8d %10.2f %10.2f %12.2f %10.2f\n", count, f.create, f.open, f.exists, f.missing);
    fs::remove_all(dir);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return status;
}
