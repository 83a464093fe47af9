// What the fuzz targets share: a scratch board directory (on tmpfs where the
// machine has one) that file-based readers work in, splitting one input into
// the several files of a board, and the check that stops the run with a
// message when something that must hold does not.
//
// Everything here that touches the project's file layer sits in this one
// place, so that a change of that layer is mended once for all targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvnfuzz {

// Separates the files of one input; in each target's dictionary.
inline constexpr std::string_view kPartMarker = "@@QVN@@";

// The input as bytes.
std::string_view AsText(const uint8_t* data, size_t size);
// Bytes as a string, for comparing and writing them.
std::string AsString(std::span<const uint8_t> bytes);

// Splits `input` at the part marker into exactly `count` parts; missing ones
// are empty, and the last part takes the rest (markers included).
std::vector<std::string_view> SplitParts(std::string_view input, size_t count);

// The scratch board: one directory for the whole fuzzing process, made the
// current directory (the programs work there) and removed when it ends.
class Board {
 public:
  // The board, created and entered on first use.
  static Board& Get();

  // Removes every file and folder in the board and forgets what the file
  // layer knows of it: each input starts from an empty directory.
  void Clear();
  // Writes a whole file; `rel` is relative to the board, parents are made.
  void Write(const std::string& rel, std::string_view bytes);
  void MakeDir(const std::string& rel);
  // A whole file, or nothing when there is none.
  std::optional<std::string> Read(const std::string& rel) const;
  const std::string& Path() const { return path_; }

 private:
  Board();
  std::string path_;
};

// Prints what did not hold and aborts, which libFuzzer reports as a crash
// with the input saved as its reproducer.
[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& note);

}  // namespace qvnfuzz

#define FUZZ_CHECK(condition, note)                                            \
  do {                                                                         \
    if (!(condition)) ::qvnfuzz::Fail(__FILE__, __LINE__, #condition, (note)); \
  } while (0)
