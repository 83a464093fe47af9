/*
 * Gives the fuzz targets their input as text or parts and one scratch directory per process to
 * keep files in. Board::Get makes that directory and enters it on first use; each run then calls
 * Clear before writing, so nothing of the previous input is left. The directory goes away through
 * RemoveBoard, called by the exit handler on a normal end and by Fail before it aborts.
 */
#include "fuzz/fuzzboard.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/dosfile.h"

namespace qvnfuzz {
namespace fs = std::filesystem;

std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::string AsString(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The views point into input and own nothing. With a count of 2, "a@@QVN@@b@@QVN@@c" gives "a" and
// "b@@QVN@@c"; with 3, "a" gives "a" and two empty parts.
std::vector<std::string_view> SplitParts(std::string_view input, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    size_t at = input.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kPartMarker.size());
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

namespace {

// tmpfs keeps the many small file operations of each run off the disk. The
// runner names a folder of its own, which it removes even after a crash.
fs::path ScratchRoot() {
  std::error_code ec;
  if (const char* root = std::getenv("QVN_FUZZ_SCRATCH"); root != nullptr && *root != '\0')
    return root;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path(ec);
}

void RemoveBoard() {
  std::error_code ec;
  // The process stands in the board, so it steps out before the directory is removed.
  fs::current_path(fs::temp_directory_path(ec), ec);
  fs::remove_all(Board::Get().Path(), ec);
}

}  // namespace

Board::Board() {
  std::random_device random;
  fs::path root = ScratchRoot();
  for (;;) {
    fs::path candidate = root / ("qvnfuzz-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.string();
      break;
    }
    // A name already taken returns false with no error, and the loop draws another number; a real
    // error would repeat for ever, so it ends the process. Fail cannot serve here, as its
    // RemoveBoard calls Get while the static board is still being constructed.
    if (ec) {
      std::fprintf(stderr, "cannot create a scratch board in %s: %s\n", root.c_str(),
                   ec.message().c_str());
      std::abort();
    }
  }
  fs::current_path(path_);
  std::atexit(RemoveBoard);
}

Board& Board::Get() {
  // Never destroyed: the removal at exit still needs its path.
  static Board* board = new Board();
  return *board;
}

void Board::Clear() {
  std::error_code ec;
  // A run may have changed the current directory, so it is set back for each input.
  fs::current_path(path_, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(path_, ec))
    fs::remove_all(entry.path(), ec);
  dos::ForgetDirectoryCache();
}

void Board::MakeDir(const std::string& rel) {
  std::error_code ec;
  fs::create_directories(fs::path(path_) / rel, ec);
}

void Board::Write(const std::string& rel, std::string_view bytes) {
  fs::path p = fs::path(path_) / rel;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(__FILE__, __LINE__, "write", "cannot write the scratch file " + p.string());
}

std::optional<std::string> Board::Read(const std::string& rel) const {
  std::ifstream in(fs::path(path_) / rel, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Fail(const char* file, int line, const char* condition, const std::string& note) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n  %s\n", file, line, condition, note.c_str());
  std::fflush(stderr);
  RemoveBoard();  // abort runs no exit handlers
  std::abort();
}

}  // namespace qvnfuzz
