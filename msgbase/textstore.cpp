#include "msgbase/textstore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "common/bytes.h"
#include "common/bytescan.h"
#include "common/errlog.h"
#include "common/util.h"
#include "platform/console.h"
#include "platform/wholefile.h"

namespace qvn {

namespace {

// A body is at most 100 lines of 80 characters, their CRs and the end
// marker: 8101 bytes, 16 blocks.
constexpr size_t kMaxBodyBytes = kMaxLines * (kMaxLineLength + 1) + 1;
constexpr size_t kMaxBodyBlocks = (kMaxBodyBytes + kBlockSize - 1) / kBlockSize;

constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kEndMarker = 0x00;

bool InBlockRange(int block) { return block >= 0 && block <= kMaxBlockNumber; }

// The bytes a stored line stops at: the end marker, CR and LF. Text
// rarely holds another byte below CR + 1, so most words of it are passed
// over at once.
constexpr ByteSet kLineControls = [] {
  ByteSet set{};
  set[kEndMarker] = set[kLf] = set[kCr] = 1;
  return set;
}();
constexpr uint8_t kLineControlBound = kCr + 1;
static_assert(SetLiesBelow(kLineControls, kLineControlBound, TopBit::kCounts));

// The first end marker, CR or LF in [p, end), or `end`.
const uint8_t* FindLineControl(const uint8_t* p, const uint8_t* end) {
  return p + FindInSet<TopBit::kCounts>({p, end}, kLineControls, kLineControlBound);
}

}  // namespace

std::vector<int16_t> DecodeBlockMap(std::span<const uint8_t> bytes) {
  std::vector<int16_t> entries(bytes.size() / 2);
  for (size_t n = 0; n < entries.size(); ++n) entries[n] = GetS16(bytes, 2 * n);
  return entries;
}

std::vector<uint8_t> EncodeBlockMap(std::span<const int16_t> entries) {
  std::vector<uint8_t> bytes(entries.size() * 2);
  for (size_t n = 0; n < entries.size(); ++n) PutS16(bytes, 2 * n, entries[n]);
  return bytes;
}

void MessageText::Clear() {
  for (std::string& line : Lines) line.clear();
  LineCount = 0;
}

// The check after one file step of a reading: the last read error := the
// step's DOS error number (0 when it worked), and a console line when it
// failed.
bool TextStore::CheckReadStep(int16_t code) {
  last_read_error_ = code;
  if (code != 0 && ReportReadErrors)
    dos::ConsoleWriteLine("(Error " + IntToText(code) + " reading message)");
  return code == 0;
}

bool TextStore::CheckReadStep(bool ok) {
  int16_t code = 0;
  if (!ok) code = dos::LastDosError() != 0 ? dos::LastDosError() : int16_t{dos::kReadPastEnd};
  return CheckReadStep(code);
}

dos::Error TextStore::Failure(const char* what, const char* file) const {
  return dos::FailureOf(what, path_ + file);
}

dos::Result<void> TextStore::Open(std::string_view message_text_path, dos::OpenMode mode) {
  Close();
  path_ = message_text_path;
  read_only_ = mode == dos::OpenMode::ReadOnly;
  const char* failed = kTextFileName;
  bool ok = text_.Open(path_ + kTextFileName, mode);
  if (ok) {
    failed = kBlockMapFileName;
    ok = map_file_.Open(path_ + kBlockMapFileName, mode);
  }
  const char* step = "cannot be opened";
  if (ok) {
    step = "cannot be read";
    // Entries past block 10000 name no block; they are never read.
    int64_t entries = std::min<int64_t>(map_file_.Size() / 2, static_cast<int64_t>(kMaxBlocks));
    std::vector<uint8_t> raw(static_cast<size_t>(entries) * 2);
    ok = raw.empty() || map_file_.ReadAt(0, raw);
    text_blocks_ = text_.Size() / static_cast<int64_t>(kBlockSize);
    if (ok) {
      map_.resize(static_cast<size_t>(entries));
      for (size_t n = 0; n < map_.size(); ++n) {
        map_[n] = kEndOfChain;
        NoteEntry(n, GetS16(raw, 2 * n));
      }
    }
  }
  if (ok) return {};
  int16_t code = dos::LastDosError();
  dos::Error error = Failure(step, failed);
  Close();
  // Close set the latest error back to 0; the failure stays the latest one.
  dos::SetIoResult(code);
  return error;
}

void TextStore::Close() {
  CloseAndClear(text_);
  CloseAndClear(map_file_);
  // Deferred entries not flushed are dropped: their blocks stay free.
  defer_ = false;
  deferred_.clear();
  deferred_low_ = SIZE_MAX;
  deferred_high_ = 0;
  map_.clear();
  text_blocks_ = 0;
  ahead_first_ = -1;
  ahead_blocks_ = 0;
  free_.fill(0);
  free_count_ = 0;
}

dos::Result<void> TextStore::Sync() {
  if (!text_.Sync()) return Failure("cannot be flushed", kTextFileName);
  QVN_TRY(FlushMap());
  if (!map_file_.Sync()) return Failure("cannot be flushed", kBlockMapFileName);
  return {};
}

uint32_t TextStore::ChainDigest(int16_t first) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](uint8_t byte) {
    h ^= byte;
    h *= 0x100000001B3ull;
  };
  std::array<uint8_t, kBlockSize> block;
  int16_t b = first;
  for (size_t steps = 0; steps < kMaxBlocks; ++steps) {
    std::optional<int16_t> next = MapEntry(b);
    if (!next.has_value() || *next == kFreeBlock || *next < kEndOfChain) return 0;
    if (!text_.ReadAt(static_cast<int64_t>(b) * static_cast<int64_t>(kBlockSize), block)) return 0;
    mix(static_cast<uint8_t>(b));
    mix(static_cast<uint8_t>(static_cast<uint16_t>(b) >> 8));
    for (uint8_t byte : block) mix(byte);
    if (*next == kEndOfChain) {
      uint32_t digest = static_cast<uint32_t>(h ^ (h >> 32));
      return digest == 0 ? 1 : digest;
    }
    b = *next;
  }
  return 0;
}

void TextStore::DeferMapWrites(bool on) {
  // A map that cannot be written leaves the entries deferred; the next
  // FlushMap or Sync says so.
  if (!on) (void)FlushMap();
  defer_ = on;
  if (on && deferred_.size() != map_.size()) deferred_.assign(map_.size(), false);
}

void TextStore::NoteDeferred(size_t block, int16_t value) {
  NoteEntry(block, value);
  deferred_[block] = true;
  deferred_low_ = std::min(deferred_low_, block);
  deferred_high_ = std::max(deferred_high_, block);
}

dos::Result<void> TextStore::FlushMap() {
  if (deferred_low_ > deferred_high_) return {};
  std::vector<uint8_t> raw(2 * (deferred_high_ - deferred_low_ + 1));
  for (size_t n = deferred_low_; n <= deferred_high_; ++n)
    PutS16(raw, 2 * (n - deferred_low_), map_[n]);
  if (!map_file_.WriteAt(2 * static_cast<int64_t>(deferred_low_), raw))
    return Failure("cannot be written", kBlockMapFileName);
  for (size_t n = deferred_low_; n <= deferred_high_; ++n) deferred_[n] = false;
  deferred_low_ = SIZE_MAX;
  deferred_high_ = 0;
  return {};
}

bool TextStore::IsOpen() const { return text_.IsOpen() && map_file_.IsOpen(); }

std::optional<int16_t> TextStore::MapEntry(int16_t block) const {
  if (block < 0 || static_cast<size_t>(block) >= map_.size()) return std::nullopt;
  return map_[static_cast<size_t>(block)];
}

bool TextStore::StoreMapEntry(int16_t block, int16_t value) {
  if (block < 0 || static_cast<size_t>(block) >= map_.size()) return false;
  std::array<uint8_t, 2> raw;
  PutS16(raw, 0, value);
  if (!map_file_.WriteAt(2 * static_cast<int64_t>(block), raw)) return false;
  // The copy follows the file: only a write that worked changes it.
  NoteEntry(static_cast<size_t>(block), value);
  return true;
}

void TextStore::NoteEntry(size_t block, int16_t value) {
  bool was_free = map_[block] == kFreeBlock, now_free = value == kFreeBlock;
  map_[block] = value;
  uint64_t bit = uint64_t{1} << (block % 64);
  if (now_free)
    free_[block / 64] |= bit;
  else
    free_[block / 64] &= ~bit;
  free_count_ += static_cast<int>(now_free) - static_cast<int>(was_free);
}

int16_t TextStore::FindFreeBlock(int16_t after) {
  if (after < -1) after = -1;
  if (after >= kMaxBlockNumber) return -1;
  int16_t found = -1;
  // A full store answers at once; otherwise at most 157 words are looked at.
  size_t n = static_cast<size_t>(after + 1);
  if (free_count_ > 0 && n < map_.size()) {
    size_t word = n / 64;
    uint64_t bits = free_[word] & (~uint64_t{0} << (n % 64));
    while (bits == 0 && ++word < free_.size()) bits = free_[word];
    if (bits != 0)
      found = static_cast<int16_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
  }
  return found;
}

bool TextStore::GrowText(int16_t block) {
  if (block < text_blocks_) return true;
  if (!InBlockRange(block)) return true;
  std::vector<uint8_t> fill(
      (static_cast<size_t>(block) + 1 - static_cast<size_t>(text_blocks_)) * kBlockSize, '*');
  return WriteText(text_blocks_, fill);
}

// Blocks first .. first + count - 1 of Text from the read-ahead: 64 KB of
// Text is read from `first` on when they are not all in it. Null when the
// file does not hold them all (the caller's own reads then say why).
const uint8_t* TextStore::ReadAhead(int16_t first, size_t count) {
  constexpr size_t kAheadBlocks = 128;
  auto holds = [&] {
    return ahead_first_ >= 0 && first >= ahead_first_ &&
           static_cast<size_t>(first - ahead_first_) + count <= ahead_blocks_;
  };
  if (!holds()) {
    const size_t blocks = std::min(kAheadBlocks, kMaxBlocks - static_cast<size_t>(first));
    ahead_.resize(kAheadBlocks * kBlockSize);
    size_t got = text_.ReadSomeAt(static_cast<int64_t>(first) * static_cast<int64_t>(kBlockSize),
                                  std::span(ahead_.data(), blocks * kBlockSize));
    ahead_first_ = first;
    ahead_blocks_ = got / kBlockSize;
    if (!holds()) return nullptr;
  }
  return ahead_.data() + static_cast<size_t>(first - ahead_first_) * kBlockSize;
}

bool TextStore::WriteText(int64_t block, std::span<const uint8_t> data) {
  ahead_first_ = -1;
  ahead_blocks_ = 0;
  bool ok = text_.WriteAt(block * static_cast<int64_t>(kBlockSize), data);
  // After a failed write the file says how far it got.
  if (ok)
    text_blocks_ = std::max(text_blocks_, block + static_cast<int64_t>(data.size() / kBlockSize));
  else
    text_blocks_ = text_.Size() / static_cast<int64_t>(kBlockSize);
  return ok;
}

int16_t TextStore::WriteMessageText(const MessageText& text) {
  if (text.LineCount < 1) {
    dos::ConsoleWriteLine("\x02Message blank!");
    return -1;
  }
  int16_t first;
  if (NextFreeHint >= 0 && MapEntry(NextFreeHint) == kFreeBlock) {
    first = NextFreeHint;
  } else {
    NextFreeHint = FindFreeBlock(-1);
    first = NextFreeHint;
  }
  auto out_of_room = [] {
    dos::ConsoleWriteLine("\x02Sorry, out of room!");
    return int16_t{-1};
  };
  if (first == -1) return out_of_room();

  // The body's byte stream, and zeros after the end marker to the end of its
  // last block (only the blocks the body needs are written, and only they
  // are filled here).
  std::array<uint8_t, kMaxBodyBlocks * kBlockSize> body;
  size_t length = 0;
  int lines = std::min<int>(text.LineCount, kMaxLines);
  for (int j = 1; j <= lines; ++j) {
    const std::string& line = text.Lines[static_cast<size_t>(j)];
    size_t take = std::min(line.size(), kMaxLineLength);
    std::memcpy(body.data() + length, line.data(), take);
    length += take;
    body[length++] = kCr;
  }
  body[length++] = kEndMarker;
  const size_t needed = (length + kBlockSize - 1) / kBlockSize;
  std::memset(body.data() + length, 0, needed * kBlockSize - length);

  // The chain: each next block is the first free one above the previous. A
  // body whose end marker fills its last block exactly needs no block above
  // it. Nothing is written before the whole chain is found.
  std::array<int16_t, kMaxBodyBlocks> chain{};
  chain[0] = first;
  for (size_t i = 1; i < needed; ++i) {
    chain[i] = FindFreeBlock(chain[i - 1]);
    if (chain[i] == -1) return out_of_room();
  }
  const int16_t low = chain[0], high = chain[needed - 1];
  const size_t span_entries = static_cast<size_t>(high - low + 1);

  // The guard against another writer: the chain's stretch of the map as the
  // file holds it now, in one read. A block no longer free belongs to
  // another body: it, its entry and its bytes stay, and nothing is stored.
  std::vector<uint8_t> raw(2 * span_entries);
  if (map_file_.ReadAt(2 * static_cast<int64_t>(low), raw)) {
    // An entry changed in the copy only holds the store's own value.
    for (size_t n = 0; n < span_entries; ++n) {
      size_t block = static_cast<size_t>(low) + n;
      if (defer_ && deferred_[block])
        PutS16(raw, 2 * n, map_[block]);
      else
        NoteEntry(block, GetS16(raw, 2 * n));
    }
  } else {
    for (size_t n = 0; n < span_entries; ++n)
      PutS16(raw, 2 * n, map_[static_cast<size_t>(low) + n]);
  }
  for (size_t i = 0; i < needed; ++i) {
    if (map_[static_cast<size_t>(chain[i])] != kFreeBlock) {
      // Without %I the entry cannot meet the stop: nothing to pass on.
      (void)LogError("Overwrite error sector=%1!", "", IntToText(chain[i]));
      return -1;
    }
  }

  // The text first, one write per run of adjacent blocks (Text grows with
  // "*" blocks up to a run that starts beyond its end) ...
  for (size_t i = 0; i < needed;) {
    size_t j = i;
    while (j + 1 < needed && chain[j + 1] == chain[j] + 1) ++j;
    int16_t start = chain[i];
    bool ok = (start <= text_blocks_ || GrowText(static_cast<int16_t>(start - 1))) &&
              WriteText(start, std::span<const uint8_t>(body.data() + i * kBlockSize,
                                                        (j - i + 1) * kBlockSize));
    // Nothing points to these blocks yet: a failed write (a full disk)
    // leaves the map as it was.
    if (!ok) return out_of_room();
    i = j + 1;
  }
  // ... then the whole chain in the map in one write. A kill before it
  // leaves every block free; entries between the chain's blocks are written
  // with the values just read.
  if (defer_) {
    for (size_t i = 0; i < needed; ++i)
      NoteDeferred(static_cast<size_t>(chain[i]), i + 1 < needed ? chain[i + 1] : kEndOfChain);
    NextFreeHint = FindFreeBlock(NextFreeHint);
    if (NextFreeHint == -1) NextFreeHint = FindFreeBlock(-1);
    return first;
  }
  for (size_t i = 0; i < needed; ++i)
    PutS16(raw, 2 * static_cast<size_t>(chain[i] - low),
           i + 1 < needed ? chain[i + 1] : kEndOfChain);
  if (!map_file_.WriteAt(2 * static_cast<int64_t>(low), raw)) return out_of_room();
  for (size_t i = 0; i < needed; ++i)
    NoteEntry(static_cast<size_t>(chain[i]), i + 1 < needed ? chain[i + 1] : kEndOfChain);

  NextFreeHint = FindFreeBlock(NextFreeHint);
  if (NextFreeHint == -1) NextFreeHint = FindFreeBlock(-1);
  return first;
}

void TextStore::ReadMessageText(int16_t first, MessageText& text) {
  text.Clear();
  int j = 1;
  int16_t b = first;
  // The chain's blocks are read a run of adjacent ones at a time (a body
  // stored at once lies in one run), through the read-ahead: `run_blocks`
  // holds blocks run_first .. run_first + run_count - 1.
  std::array<uint8_t, kMaxBodyBlocks * kBlockSize> run;
  const uint8_t* run_blocks = run.data();  // the run's bytes: `run` or the read-ahead
  int16_t run_first = -1;
  size_t run_count = 0;
  // A chain that comes back on itself ends the reading like a broken one.
  std::array<uint64_t, (kMaxBlocks + 63) / 64> seen{};
  auto was_seen = [&seen](int16_t block) {
    return (seen[static_cast<size_t>(block) / 64] >> (static_cast<size_t>(block) % 64) & 1) != 0;
  };
  for (;;) {
    // Fetch the next block of the chain.
    if (b < 0 || b > kMaxBlockNumber || was_seen(b)) return;
    seen[static_cast<size_t>(b) / 64] |= uint64_t{1} << (static_cast<size_t>(b) % 64);
    if (run_first < 0 || b < run_first || static_cast<size_t>(b - run_first) >= run_count) {
      // The blocks the map chains on from b, each the one after the last.
      size_t count = 1;
      for (int16_t at = b; count < kMaxBodyBlocks; ++count, ++at) {
        std::optional<int16_t> next = MapEntry(at);
        if (!next.has_value() || *next != at + 1 || !InBlockRange(*next) || was_seen(*next)) break;
      }
      run_blocks = ReadAhead(b, count);
      if (run_blocks == nullptr) {
        const int64_t offset = static_cast<int64_t>(b) * static_cast<int64_t>(kBlockSize);
        // Where the run reaches past the end of Text, the block alone decides.
        if (count > 1 && !text_.ReadAt(offset, std::span(run.data(), count * kBlockSize)))
          count = 1;
        if (count == 1 && !CheckReadStep(text_.ReadAt(offset, std::span(run.data(), kBlockSize))))
          return;
        run_blocks = run.data();
      }
      run_first = b;
      run_count = count;
    }
    const uint8_t* p = run_blocks + static_cast<size_t>(b - run_first) * kBlockSize;
    const uint8_t* const block_end = p + kBlockSize;
    std::optional<int16_t> entry = MapEntry(b);
    // Entries outside the map cannot be read: as a read past the map's end.
    if (!CheckReadStep(entry.has_value() ? int16_t{0} : int16_t{dos::kReadPastEnd})) return;
    if (*entry == kFreeBlock) {
      // An interrupted write left its last block marked free: it ends here.
      if (!read_only_ && !CheckReadStep(StoreMapEntry(b, kEndOfChain))) return;
      entry = kEndOfChain;
    }
    b = *entry;

    // Runs of ordinary bytes between the end marker, CR and LF: as much of
    // each as its line has room for.
    for (;;) {
      const uint8_t* stop = FindLineControl(p, block_end);
      if (stop != p) {
        std::string& line = text.Lines[static_cast<size_t>(j)];
        if (line.size() < kMaxLineLength) {
          size_t take = std::min(static_cast<size_t>(stop - p), kMaxLineLength - line.size());
          line.append(reinterpret_cast<const char*>(p), take);
        }
      }
      if (stop == block_end) break;
      if (*stop == kEndMarker || (*stop == kCr && j == kMaxLines)) {
        text.LineCount = static_cast<int16_t>(j);
        CheckReadStep(true);
        return;
      }
      if (*stop == kCr) ++j;  // a line feed is skipped
      p = stop + 1;
    }
  }
}

void TextStore::FreeMessageText(int16_t first) { FreeMessageTexts(std::span(&first, 1)); }

void TextStore::FreeMessageTexts(std::span<const int16_t> firsts) {
  // Every block of every chain, each once (a chain that comes back on itself
  // or runs past the map ends there).
  std::vector<bool> taken(map_.size());
  size_t low = map_.size(), high = 0;
  for (int16_t b : firsts) {
    for (size_t steps = 0; b >= 0 && steps < kMaxBlocks; ++steps) {
      std::optional<int16_t> next = MapEntry(b);
      if (!next.has_value() || taken[static_cast<size_t>(b)]) break;
      taken[static_cast<size_t>(b)] = true;
      low = std::min(low, static_cast<size_t>(b));
      high = std::max(high, static_cast<size_t>(b));
      b = *next;
    }
  }
  if (low > high) return;
  if (defer_) {
    for (size_t n = low; n <= high; ++n)
      if (taken[n]) NoteDeferred(n, kFreeBlock);
    return;
  }
  // One write for the stretch of the map that holds them; the entries in
  // between keep the values the store holds.
  std::vector<uint8_t> raw(2 * (high - low + 1));
  for (size_t n = low; n <= high; ++n) PutS16(raw, 2 * (n - low), taken[n] ? kFreeBlock : map_[n]);
  if (!map_file_.WriteAt(2 * static_cast<int64_t>(low), raw)) return;
  for (size_t n = low; n <= high; ++n)
    if (taken[n]) NoteEntry(n, kFreeBlock);
}

dos::Result<void> CreateEmptyTextStore(std::string_view path, int blocks) {
  const std::string text_path = std::string(path) + kTextFileName;
  const std::string map_path = std::string(path) + kBlockMapFileName;
  dos::File text, map;
  if (!text.Create(text_path)) return dos::FailureOf("cannot be created", text_path);
  if (!map.Create(map_path)) return dos::FailureOf("cannot be created", map_path);
  std::vector<uint8_t> raw(2 * static_cast<size_t>(std::max(blocks, 0)));
  for (size_t n = 0; n < raw.size(); n += 2) PutS16(raw, n, kFreeBlock);
  if (!map.Write(raw)) return dos::FailureOf("cannot be written", map_path);
  if (!text.Close()) return dos::FailureOf("cannot be written", text_path);
  if (!map.Close()) return dos::FailureOf("cannot be written", map_path);
  return {};
}

}  // namespace qvn
