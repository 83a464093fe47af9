// The check: one pass over the map, one over each header file, and each text
// block looked at once, with a bitset of the blocks the headers reach.
#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>

#include "basecheck/basecheck.h"
#include "common/bytes.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"

namespace qvn::basecheck {

namespace {

constexpr uint8_t kCr = 0x0D;
// A body ends at its end marker or with the CR that ends line 100.
constexpr int kLineEndsPerBody = kMaxLines;

std::string Num(long long v) { return std::to_string(v); }

std::string BlockRanges(int first, int last) {
  return first == last ? "block " + Num(first) : "blocks " + Num(first) + "-" + Num(last);
}

class Checker {
 public:
  Checker(const LoadedBase& base, CheckReport& report) : base_(base), r_(report) {}

  void Run() {
    CheckSizes();
    for (size_t i = 0; i < base_.Boards.size(); ++i) CheckBoard(i);
    CheckLeaks();
    for (auto [block, value] : edits_) r_.MapEdits.push_back({block, value, ""});
    for (const EchoDirectory& e : base_.Echo) CheckEcho(e);
  }

 private:
  void Add(Fault kind, std::string line, bool mendable) {
    r_.Findings.push_back(Finding{kind, std::move(line), mendable});
  }

  // The map as the repair leaves its length: entries past block 10000 name
  // no block, and a short map reads as lengthened with free entries.
  int16_t Entry(int block) const {
    return static_cast<size_t>(block) < map_.size() ? map_[static_cast<size_t>(block)] : kFreeBlock;
  }

  void CheckSizes() {
    map_ = DecodeBlockMap(base_.Map);
    text_blocks_ = static_cast<int64_t>(base_.Text.size() / kBlockSize);
    if (base_.Map.size() % 2 != 0)
      Add(Fault::MapPartialEntry,
          "BlockMap: " + Num(static_cast<long long>(base_.Map.size())) +
              " bytes, its last entry is cut short",
          false);
    if (map_.size() < kMaxBlocks) {
      Add(Fault::MapShort,
          "BlockMap: " + Num(static_cast<long long>(map_.size())) + " entries, the format has " +
              Num(kMaxBlocks) + " (blocks " + Num(static_cast<long long>(map_.size())) +
              "-10000 can never be used)",
          true);
      r_.LengthenMap = true;
    } else if (map_.size() > kMaxBlocks) {
      // A map read only as far as the format goes says how long it is.
      long long entries = base_.MapSizeOnDisk >= 0 ? static_cast<long long>(base_.MapSizeOnDisk / 2)
                                                   : static_cast<long long>(map_.size());
      Add(Fault::MapLong,
          "BlockMap: " + Num(entries) + " entries, the format has " + Num(kMaxBlocks) +
              " (the entries past block 10000 name no block)",
          false);
    }
    if (base_.Text.size() % kBlockSize != 0)
      Add(Fault::TextPartialBlock,
          "Text: " + Num(static_cast<long long>(base_.Text.size())) +
              " bytes, its last block is cut short",
          false);
    if (text_blocks_ > static_cast<int64_t>(kMaxBlocks))
      Add(Fault::TextLong,
          "Text: " +
              Num(base_.TextSizeOnDisk >= 0
                      ? static_cast<long long>(base_.TextSizeOnDisk /
                                               static_cast<int64_t>(kBlockSize))
                      : static_cast<long long>(text_blocks_)) +
              " blocks, the format has " + Num(kMaxBlocks),
          false);

    // Blocks the map holds in use although Text has no such block.
    size_t mapped = std::min(map_.size(), kMaxBlocks);
    for (size_t b = 0; b < mapped; ++b) {
      if (map_[b] == kFreeBlock) {
        ++r_.Free;
        continue;
      }
      ++r_.InUse;
    }
    for (size_t b = static_cast<size_t>(std::max<int64_t>(text_blocks_, 0)); b < mapped;) {
      if (map_[b] == kFreeBlock) {
        ++b;
        continue;
      }
      size_t last = b;
      while (last + 1 < mapped && map_[last + 1] != kFreeBlock) ++last;
      Add(Fault::InUseBeyondText,
          "BlockMap: " + BlockRanges(static_cast<int>(b), static_cast<int>(last)) +
              " in use beyond the end of Text (" + Num(text_blocks_) + " blocks)",
          true);
      b = last + 1;
    }
  }

  // A block a chain can use: named by the format, and present in Text.
  bool UsableBlock(int b) const {
    return b >= 0 && b < static_cast<int>(kMaxBlocks) && b < text_blocks_;
  }

  // Where the body's reading ends in block b, given `line_ends` CRs before
  // it: true when its end marker or the CR of line 100 lies in the block.
  bool BodyEndsIn(int b, int& line_ends) const {
    const uint8_t* data = base_.Text.data() + static_cast<size_t>(b) * kBlockSize;
    const void* nul = std::memchr(data, 0, kBlockSize);
    const uint8_t* end = nul != nullptr ? static_cast<const uint8_t*>(nul) : data + kBlockSize;
    line_ends += static_cast<int>(std::count(data, end, kCr));
    return nul != nullptr || line_ends >= kLineEndsPerBody;
  }

  std::string Place(size_t board, int32_t record) const {
    const HeaderFileData& f = base_.Boards[board];
    size_t at = (static_cast<size_t>(record) - 1) * kMessageHeaderSize;
    uint16_t number = header_fields::kNumber.Get(std::span<const uint8_t>(f.Bytes).subspan(at));
    return f.Name + " header " + Num(record) + " (message " + Num(number) + ")";
  }

  void CheckBoard(size_t board) {
    const HeaderFileData& f = base_.Boards[board];
    ++r_.Boards;
    if (!f.Present) return;
    size_t records = f.Bytes.size() / kMessageHeaderSize;
    if (f.Bytes.size() % kMessageHeaderSize != 0) {
      Add(Fault::PartialRecord,
          f.Name + ": " + Num(static_cast<long long>(f.Bytes.size())) +
              " bytes, a partial record of " +
              Num(static_cast<long long>(f.Bytes.size() % kMessageHeaderSize)) +
              " bytes after header " + Num(static_cast<long long>(records)),
          true);
      r_.BoardsCut.push_back(board);
    }
    uint16_t previous_number = 0;
    for (size_t k = 1; k <= records; ++k) {
      ++r_.Headers;
      size_t at = (k - 1) * kMessageHeaderSize;
      uint16_t number = header_fields::kNumber.Get(std::span<const uint8_t>(f.Bytes).subspan(at));
      if (k > 1 && number <= previous_number)
        Add(Fault::NumberNotRising,
            Place(board, static_cast<int32_t>(k)) + ": message number does not rise (header " +
                Num(static_cast<long long>(k - 1)) + " has message " + Num(previous_number) + ")",
            false);
      previous_number = number;
      WalkChain(board, static_cast<int32_t>(k),
                header_fields::kTextStart.Get(std::span<const uint8_t>(f.Bytes).subspan(at)));
    }
  }

  // Follows one header's chain, claims its blocks, and notes the mends.
  void WalkChain(size_t board, int32_t record, int16_t start) {
    if (start == -1) {
      ++r_.WithoutText;
      return;
    }
    if (!UsableBlock(start)) {
      std::string why = start < 0 || start >= static_cast<int>(kMaxBlocks)
                            ? "out of range"
                            : "beyond the end of Text (" + Num(text_blocks_) + " blocks)";
      Add(Fault::StartOutOfRange, Place(board, record) + ": text start " + Num(start) + " " + why,
          true);
      r_.StartsCleared.push_back({board, record, ""});
      ++r_.WithoutText;
      return;
    }
    chain_.clear();
    int line_ends = 0;
    bool body_ended = false;
    bool faulty = false, took_over = false;
    size_t from_board = 0;
    int32_t from_record = 0;
    int b = start, previous = -1;
    // The cut: a block whose entry becomes the end of the chain, or -1 with
    // `clear_start` when the header keeps no block.
    int cut = -1;
    bool clear_start = false;
    while (true) {
      size_t at = static_cast<size_t>(b);
      bool given_up =
          took_over && owner_board_[at] == from_board && owner_record_[at] == from_record;
      if (reached_[at] && !in_chain_[at] && tail_[at] && (!body_ended || given_up)) {
        // An earlier chain runs on past the end of its body into a block this
        // body still needs: the block goes with the body that reads it, and
        // the earlier chain ends where its body ended (it reads the same).
        faulty = true;
        if (!took_over)
          Add(Fault::CrossLink,
              Place(board, record) + ": block " + Num(b) + " is also in the chain of " +
                  Place(owner_board_[at], owner_record_[at]) +
                  " after the end of its body; it stays with this message",
              true);
        took_over = true;
        from_board = owner_board_[at];
        from_record = owner_record_[at];
        if (pred_[at] >= 0 && !in_chain_[static_cast<size_t>(pred_[at])])
          edits_[pred_[at]] = kEndOfChain;
        // What the earlier chain meant to do with this block is ours now.
        edits_.erase(b);
        reached_[at] = false;
      }
      if (reached_[at]) {
        faulty = true;
        if (in_chain_[static_cast<size_t>(b)]) {
          Add(Fault::Loop,
              Place(board, record) + ": chain loops at block " + Num(previous) +
                  " (back to block " + Num(b) + ")",
              true);
        } else {
          Add(Fault::CrossLink,
              Place(board, record) + ": block " + Num(b) + " is also in the chain of " +
                  Place(owner_board_[static_cast<size_t>(b)],
                        owner_record_[static_cast<size_t>(b)]),
              true);
        }
        if (previous < 0)
          clear_start = true;
        else
          cut = previous;
        break;
      }
      reached_[static_cast<size_t>(b)] = true;
      in_chain_[static_cast<size_t>(b)] = true;
      owner_board_[static_cast<size_t>(b)] = board;
      owner_record_[static_cast<size_t>(b)] = record;
      chain_.push_back(b);
      bool ended_before = body_ended;
      if (!body_ended) body_ended = BodyEndsIn(b, line_ends);
      tail_[at] = ended_before;
      pred_[at] = previous;
      int16_t next = Entry(b);
      if (next == kEndOfChain) break;
      if (next == kFreeBlock) {
        faulty = true;
        std::string where =
            static_cast<size_t>(b) < map_.size() ? "" : " (beyond the end of BlockMap)";
        // The board's reader takes a free block it meets as the body's last
        // one; the repair keeps it so when the body runs into it, and ends
        // the chain before it when the body ended earlier.
        bool keep = previous < 0 || !ended_before;
        if (previous >= 0 && !keep) {
          chain_.pop_back();
          reached_[static_cast<size_t>(b)] = false;
          in_chain_[static_cast<size_t>(b)] = false;
        }
        Add(Fault::ThroughFreeBlock,
            Place(board, record) + ": chain runs through free block " + Num(b) + where, true);
        if (keep)
          cut = b;
        else
          cut = previous;
        break;
      }
      if (!UsableBlock(next)) {
        faulty = true;
        std::string why = next < 0 || next >= static_cast<int>(kMaxBlocks)
                              ? "out of range"
                              : "beyond the end of Text (" + Num(text_blocks_) + " blocks)";
        Add(Fault::EntryOutOfRange,
            Place(board, record) + ": entry of block " + Num(b) + " names block " + Num(next) +
                ", " + why,
            true);
        cut = b;
        break;
      }
      previous = b;
      b = next;
    }
    for (int c : chain_) in_chain_[static_cast<size_t>(c)] = false;

    if (clear_start) {
      r_.StartsCleared.push_back({board, record, ""});
      if (chain_.empty()) ++r_.WithoutText;
      return;
    }
    if (cut >= 0) edits_[cut] = kEndOfChain;
    if (!body_ended) {
      if (!faulty)
        Add(Fault::NoEndMarker,
            Place(board, record) + ": chain ends at block " + Num(chain_.back()) +
                " without the body's end marker (it reads as an empty message)",
            true);
      r_.EndMarkers.push_back(chain_.back());
    }
  }

  void CheckLeaks() {
    size_t mapped = std::min(map_.size(), kMaxBlocks);
    for (size_t b = 0; b < mapped;) {
      if (map_[b] == kFreeBlock || reached_[b]) {
        ++b;
        continue;
      }
      size_t last = b;
      while (last + 1 < mapped && map_[last + 1] != kFreeBlock && !reached_[last + 1]) ++last;
      Add(Fault::Leaked,
          "BlockMap: " + BlockRanges(static_cast<int>(b), static_cast<int>(last)) +
              " leaked (in use, reached by no header)",
          true);
      for (size_t n = b; n <= last; ++n) edits_[static_cast<int>(n)] = kFreeBlock;
      r_.Leaked += static_cast<int>(last - b + 1);
      b = last + 1;
    }
  }

  void CheckEcho(const EchoDirectory& e) {
    std::string place =
        "FIDOCONFS.DAT entry " + Num(e.Entry) + " (" + e.ShortName + ", " + e.Directory + ")";
    if (!e.DirectoryFound) {
      Add(Fault::DirectoryMissing, place + ": " + e.DirectoryProblem, false);
      return;
    }
    int mark = 1;  // Toss starts at 2.MSG without a mark
    if (e.Mark) {
      if (e.Mark->size() != 2) {
        Add(Fault::BadMarkFile,
            place + ": HIGHMARK.DAT holds " + Num(static_cast<long long>(e.Mark->size())) +
                " bytes, not one mark",
            false);
        if (e.Mark->size() < 2) return;
      }
      mark = GetS16(*e.Mark, 0);
    }
    int highest = 1;
    std::vector<int> numbers = e.Numbers;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (!numbers.empty()) highest = std::max(highest, numbers.back());
    if (mark > highest) {
      Add(Fault::MarkAboveHighest,
          place + ": high-water mark " + Num(mark) + " is above the highest message " +
              Num(highest) + ".MSG (Toss would skip mail numbered up to " + Num(mark) + ")",
          false);
      return;
    }
    // Toss imports mark + 1, mark + 2, ... and stops at the first number
    // missing; what lies above a gap is never imported.
    for (int n = std::max(mark, 1) + 1; n < highest; ++n) {
      if (std::binary_search(numbers.begin(), numbers.end(), n)) continue;
      Add(Fault::MessageMissing,
          place + ": " + Num(n) + ".MSG is missing below the highest message " + Num(highest) +
              ".MSG (above the mark " + Num(mark) + "; Toss stops there)",
          false);
      break;
    }
  }

  const LoadedBase& base_;
  CheckReport& r_;
  std::vector<int16_t> map_;
  int64_t text_blocks_ = 0;
  // reached_: a header's chain holds the block; tail_: after the end of
  // that header's body; pred_: the block before it in that chain.
  std::bitset<kMaxBlocks> reached_, in_chain_, tail_;
  std::vector<int> pred_ = std::vector<int>(kMaxBlocks, -1);
  std::vector<size_t> owner_board_ = std::vector<size_t>(kMaxBlocks);
  std::vector<int32_t> owner_record_ = std::vector<int32_t>(kMaxBlocks);
  std::vector<int> chain_;
  std::map<int, int16_t> edits_;  // block -> its new entry
};

}  // namespace

bool CheckReport::HasChanges() const {
  return !StartsCleared.empty() || !BoardsCut.empty() || !MapEdits.empty() || !EndMarkers.empty() ||
         LengthenMap;
}

CheckReport CheckBase(const LoadedBase& base) {
  CheckReport report;
  Checker(base, report).Run();
  return report;
}

std::string SummaryLine(const CheckReport& r) {
  return "Summary: " + Num(r.Boards) + " boards, " + Num(r.Headers) + " headers (" +
         Num(r.WithoutText) + " without text), " + Num(r.InUse) + " blocks in use, " + Num(r.Free) +
         " free, " + Num(r.Leaked) + " leaked, " + Num(static_cast<long long>(r.FindingCount())) +
         " findings";
}

}  // namespace qvn::basecheck
