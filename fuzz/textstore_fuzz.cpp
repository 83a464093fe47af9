// The message text store on a whole small store: input parts are BlockMap,
// Text and the lines of one body. Every chain is read, the body is written
// and read back, and chains are freed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzboard.h"
#include "msgbase/textstore.h"

namespace {

constexpr int kChainsRead = 512;  // enough starts to cover a small store

void CheckText(const qvn::MessageText& text, const std::string& where) {
  FUZZ_CHECK(text.LineCount >= 0 && text.LineCount <= qvn::kMaxLines,
             where + ": LineCount " + std::to_string(text.LineCount));
  for (int j = 1; j <= text.LineCount; ++j) {
    const std::string& line = text.Lines[static_cast<size_t>(j)];
    FUZZ_CHECK(line.size() <= qvn::kMaxLineLength, where + ": line " + std::to_string(j));
    FUZZ_CHECK(line.find_first_of(std::string("\r\0", 2)) == std::string::npos,
               where + ": CR or NUL inside line " + std::to_string(j));
  }
}

// The body to store: the part's lines, with the bytes that end a line or
// the body made blanks, at most 99 lines of at most 80 characters.
qvn::MessageText BodyOf(std::string_view part) {
  qvn::MessageText text;
  while (!part.empty() && text.LineCount < qvn::kMaxLines - 1) {
    size_t end = std::min(part.find('\n'), part.size());
    std::string line(part.substr(0, std::min<size_t>(end, qvn::kMaxLineLength)));
    for (char& c : line)
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    text.Lines[static_cast<size_t>(++text.LineCount)] = line;
    part.remove_prefix(std::min(end + 1, part.size()));
  }
  return text;
}

// The map on disk is what the store holds in memory.
void CheckMapOnDisk(const qvn::TextStore& store) {
  std::string map = qvnfuzz::Board::Get().Read("BlockMap").value_or("");
  for (int b = 0; b < store.MapLength(); ++b) {
    size_t at = static_cast<size_t>(b) * 2;
    FUZZ_CHECK(at + 1 < map.size(), "BlockMap shorter than the map in memory");
    auto on_disk = static_cast<int16_t>(static_cast<uint8_t>(map[at]) |
                                        static_cast<uint8_t>(map[at + 1]) << 8);
    FUZZ_CHECK(store.MapEntry(static_cast<int16_t>(b)) == on_disk,
               "map entry " + std::to_string(b) + " differs from BlockMap");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = qvnfuzz::SplitParts(qvnfuzz::AsText(data, size), 3);
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  board.Write("BlockMap", parts[0]);
  board.Write("Text", parts[1]);

  qvn::TextStore store;
  if (!store.Open("")) return 0;
  FUZZ_CHECK(store.MapLength() <= static_cast<int>(qvn::kMaxBlocks), "map too long");

  qvn::MessageText text;
  for (int b = -1; b < std::min(store.MapLength(), kChainsRead); ++b) {
    store.ReadMessageText(static_cast<int16_t>(b), text);
    CheckText(text, "chain from " + std::to_string(b));
  }

  const int free_before = store.FreeCount();
  qvn::MessageText body = BodyOf(parts[2]);
  store.NextFreeHint = -1;
  int16_t first = store.WriteMessageText(body);
  if (first < 0) {
    FUZZ_CHECK(store.FreeCount() == free_before, "a body not stored leaves no block taken");
  } else {
    FUZZ_CHECK(body.LineCount >= 1, "a blank body was stored");
    store.ReadMessageText(first, text);
    // The body, and the empty line its last CR leaves.
    FUZZ_CHECK(text.LineCount == body.LineCount + 1, "lines read back");
    for (int j = 1; j <= body.LineCount; ++j)
      FUZZ_CHECK(text.Lines[static_cast<size_t>(j)] == body.Lines[static_cast<size_t>(j)],
                 "line " + std::to_string(j) + " read back");
    FUZZ_CHECK(text.Lines[static_cast<size_t>(text.LineCount)].empty(), "last line read back");
    store.FreeMessageText(first);
    FUZZ_CHECK(store.FreeCount() == free_before, "freeing the body gives its blocks back");
  }

  // One chain of the input freed: its first block is free afterwards.
  for (int b = 0; b < store.MapLength(); ++b) {
    auto block = static_cast<int16_t>(b);
    if (store.MapEntry(block) == qvn::kFreeBlock) continue;
    store.FreeMessageText(block);
    FUZZ_CHECK(store.MapEntry(block) == qvn::kFreeBlock, "a freed chain's first block");
    break;
  }
  FUZZ_CHECK(store.FreeCount() >= 0 && store.FreeCount() <= store.MapLength(), "free count");
  CheckMapOnDisk(store);
  store.Close();
  return 0;
}
