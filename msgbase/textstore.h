// The message text store: the bodies of all messages of all boards in one
// file "Text" of 512-byte blocks, chained through the map "BlockMap". The
// board program uses the same two files, so their layout is fixed.
//
// Text (in the directory MessageTextPath):
//   OFFSET     SIZE DESCRIPTION
//   512 * n     512 block n (0 to 10000); bytes after a body's end marker
//                   carry no meaning; blocks the file had to skip over when
//                   it grew are 512 bytes of "*"
//
// BlockMap (same directory):
//   OFFSET     SIZE DESCRIPTION
//   2 * n         2 entry of block n, signed 16-bit: -2 free, -1 last block
//                   of a body, 0 to 10000 the next block of the same body
//
// The store never creates or lengthens BlockMap: its length decides how many
// blocks can ever be handed out.
//
// A body is the byte stream: line 1, CR, line 2, CR, ..., last line, CR, one
// byte 0x00; it fills the blocks of its chain in order, and each next block
// is the first free block above the previous one.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"
#include "platform/result.h"

namespace qvn {

inline constexpr int16_t kFreeBlock = -2, kEndOfChain = -1, kMaxBlockNumber = 10000;
inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kMaxBlocks = kMaxBlockNumber + 1;
inline constexpr int kMaxLines = 100;
inline constexpr size_t kMaxLineLength = 80;

// A message body in memory: line slots 1 to 100 (slot 0 is unused), each at
// most 80 characters, and the number of lines in use.
struct MessageText {
  std::array<std::string, kMaxLines + 1> Lines;
  int16_t LineCount = 0;
  void Clear();
};

// The open store. The caller opens it before the first operation and closes
// it when done; the operations themselves never open, create or truncate the
// files.
//
// BlockMap is kept in memory from Open to Close so that no search rereads
// it; every change is written through to the file at once, so the files on
// disk are at every step what they would be without the copy. Nothing else
// may change BlockMap while the store is open, with one exception that the
// store guards against: WriteMessageText reads the entries of the blocks it
// is about to fill from the file itself and refuses blocks no longer free.
//
// A call that fails gives back the DOS error number and a reason that names
// the file.
class TextStore {
 public:
  // Opens the existing files path + "Text" and path + "BlockMap" for reading
  // and writing and reads the map. An error when either cannot be opened (or
  // the map cannot be read); nothing is left open then, and the failure is
  // not left pending. Opened ReadOnly, for a program that only shows texts,
  // the store writes nothing: a last block still marked free ends its body
  // all the same, and stays marked free.
  [[nodiscard]] dos::Result<void> Open(std::string_view message_text_path,
                                       dos::OpenMode mode = dos::OpenMode::ReadWrite);
  void Close();
  bool IsOpen() const;
  // Flushes Text, then BlockMap, to the disk: a power cut after this keeps
  // every text stored so far and the chains that hold it.
  // The deferred map entries are written only once Text is on the disk.
  [[nodiscard]] dos::Result<void> Sync();

  // Whether a failed reading says so on the console ("(Error N reading
  // message)"); a program that writes its own words about it turns it off
  // and asks LastReadError().
  bool ReportReadErrors = true;

  // Where the next body should start if that block is still free; -1: none.
  // The caller sets -1 before its first write of a run.
  int16_t NextFreeHint = -1;

  // Fills `text` with the body whose chain starts at `first`. The body ends
  // at its end marker or with line 100; a chain that ends (or comes back on
  // itself) before that leaves LineCount 0. A failed file step sets
  // LastReadError, writes "(Error N reading message)" and ends the reading with
  // LineCount 0. A last block still marked free is marked as the last block.
  void ReadMessageText(int16_t first, MessageText& text);
  // The DOS error number of the last file step of a reading (0: it worked).
  int16_t LastReadError() const { return last_read_error_; }
  // Stores `text` and returns its first block, or -1 when nothing was stored
  // ("\x02Message blank!" or "\x02Sorry, out of room!" on the console; an
  // overwrite error goes to ErrLog; a failed write, as on a full disk,
  // counts as no room). The blocks are written first, then the chain's map
  // entries in one write, so a kill at any moment leaves them free or the
  // body whole; -1 leaves the map as it was. Lines are stored up to 80
  // characters and at most 100 of them; the rest of the last block is
  // written as zeros.
  int16_t WriteMessageText(const MessageText& text);
  // With deferral on, WriteMessageText and FreeMessageTexts change the map
  // in the store's copy only; FlushMap writes every entry changed since, in
  // one write. A run that stores many bodies before any header points to
  // them so leaves nothing in the map until it is ready: killed before, its
  // blocks are all still free. Turning it off flushes what is deferred.
  void DeferMapWrites(bool on);
  [[nodiscard]] dos::Result<void> FlushMap();
  // A 32-bit digest of the chain starting at `first` as the store holds it:
  // its blocks' numbers and bytes, never 0; 0 when `first` is no block in
  // use or the chain cannot be read. Tells a body this run stored from one
  // another program put in the same blocks.
  uint32_t ChainDigest(int16_t first);
  // Marks every block of the chain starting at `first` free.
  void FreeMessageText(int16_t first);
  // Marks every block of every chain free, in one write of the map.
  void FreeMessageTexts(std::span<const int16_t> firsts);

  // The map entry of `block` as the store holds it (kept in step with the
  // file); nothing when the entry lies outside the map.
  std::optional<int16_t> MapEntry(int16_t block) const;
  // Number of entries of the map that are in use (at most 10001).
  int MapLength() const { return static_cast<int>(map_.size()); }
  // Number of free entries in the map.
  int FreeCount() const { return free_count_; }

 private:
  // The store's own steps, which the unit tests drive one at a time.
  friend class TextStoreSteps;

  // The first free block above `after`, or -1.
  int16_t FindFreeBlock(int16_t after);
  // Grows Text with "*" blocks so that `block` exists (numbers outside 0 to
  // 10000 do nothing).
  bool GrowText(int16_t block);
  bool WriteText(int64_t block, std::span<const uint8_t> data);
  // Writes one map entry; a block whose entry lies outside the map is left
  // alone (false).
  bool StoreMapEntry(int16_t block, int16_t value);
  // The error of the file step on `file` that just failed.
  dos::Error Failure(const char* what, const char* file) const;
  void NoteEntry(size_t block, int16_t value);
  bool CheckReadStep(int16_t code);
  bool CheckReadStep(bool ok);
  const uint8_t* ReadAhead(int16_t first, size_t count);

  std::string path_;  // the directory prefix the store was opened with
  dos::File text_;
  dos::File map_file_;
  int64_t text_blocks_ = 0;   // whole blocks in Text
  std::vector<int16_t> map_;  // entries 0 .. MapLength() - 1
  // Deferred map changes: entries changed in the copy only, and their span.
  bool defer_ = false;
  std::vector<bool> deferred_;
  size_t deferred_low_ = SIZE_MAX, deferred_high_ = 0;
  void NoteDeferred(size_t block, int16_t value);
  // Bit n: entry n is -2; searched a 64-bit word at a time.
  std::array<uint64_t, (kMaxBlocks + 63) / 64> free_{};
  int free_count_ = 0;
  int16_t last_read_error_ = 0;
  bool read_only_ = false;
  // Blocks ahead_first_ .. ahead_first_ + ahead_blocks_ - 1 of Text as read
  // last, for the next bodies (a run exports bodies stored one after the
  // other); forgotten at every write to Text.
  std::vector<uint8_t> ahead_;
  int16_t ahead_first_ = -1;
  size_t ahead_blocks_ = 0;
};

inline constexpr const char* kTextFileName = "Text";
inline constexpr const char* kBlockMapFileName = "BlockMap";

// The entries of BlockMap bytes as they stand, without the store's own
// repairs (an odd last byte is no entry); and the bytes of entries.
std::vector<int16_t> DecodeBlockMap(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeBlockMap(std::span<const int16_t> entries);

// Creates path + "Text" empty and path + "BlockMap" with `blocks` entries of
// -2, replacing files of those names. No program of the board calls this; it
// is for tests, the demo board and the benchmark.
[[nodiscard]] dos::Result<void> CreateEmptyTextStore(std::string_view path, int blocks = 10001);

}  // namespace qvn
