// The repair plan: the new bytes of every file the check found something to
// mend in, and one line per change. Nothing here writes to disk.
#include <algorithm>
#include <map>

#include "basecheck/basecheck.h"
#include "common/bytes.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"

namespace qvn::basecheck {

namespace {

std::string Num(long long v) { return std::to_string(v); }

std::string ValueText(int16_t v) {
  if (v == kFreeBlock) return "free";
  if (v == kEndOfChain) return "end of chain";
  return "block " + Num(v);
}

}  // namespace

RepairPlan PlanRepair(const LoadedBase& base, const CheckReport& report,
                      std::string_view message_text_path) {
  RepairPlan plan;
  std::string store(message_text_path);

  // Text first: the end markers go into blocks their chains keep, so they
  // change nothing a header does not already reach.
  if (!report.EndMarkers.empty()) {
    ChangedFile text{store + kTextFileName, "Text", &base.Text, base.Text, {}};
    std::vector<int> blocks = report.EndMarkers;
    std::sort(blocks.begin(), blocks.end());
    for (int b : blocks) {
      text.New[static_cast<size_t>(b) * kBlockSize + kBlockSize - 1] = 0;
      text.Lines.push_back("Text block " + Num(b) +
                           ": end marker written in its last byte (the body ends there)");
    }
    plan.Files.push_back(std::move(text));
  }

  // Header files next: once a header no longer names a block, that block is
  // at worst leaked until the map follows.
  std::map<size_t, std::vector<const HeaderEdit*>> edits;
  for (const HeaderEdit& e : report.StartsCleared) edits[e.Board].push_back(&e);
  for (size_t b : report.BoardsCut) edits[b];
  for (auto& [board, list] : edits) {
    const HeaderFileData& f = base.Boards[board];
    ChangedFile file{f.Path, f.Name, &f.Bytes, f.Bytes, {}};
    for (const HeaderEdit* e : list) {
      size_t at = (static_cast<size_t>(e->Record) - 1) * kMessageHeaderSize;
      int16_t old = header_fields::kTextStart.Get(std::span<const uint8_t>(file.New).subspan(at));
      uint16_t number = header_fields::kNumber.Get(std::span<const uint8_t>(file.New).subspan(at));
      header_fields::kTextStart.Put(std::span<uint8_t>(file.New).subspan(at), -1);
      file.Lines.push_back(f.Name + " header " + Num(e->Record) + " (message " + Num(number) +
                           "): text start " + Num(old) +
                           " set to -1 (the header stays, without text)");
    }
    if (std::find(report.BoardsCut.begin(), report.BoardsCut.end(), board) !=
        report.BoardsCut.end()) {
      size_t whole = f.Bytes.size() / kMessageHeaderSize * kMessageHeaderSize;
      file.Lines.push_back(
          f.Name + ": partial record of " + Num(static_cast<long long>(f.Bytes.size() - whole)) +
          " bytes cut off (" + Num(static_cast<long long>(whole / kMessageHeaderSize)) +
          " headers stay)");
      file.New.resize(whole);
    }
    plan.Files.push_back(std::move(file));
  }

  // BlockMap last, in one file: chains end where the check cut them, and
  // the blocks no header reaches any more become free.
  if (!report.MapEdits.empty() || report.LengthenMap) {
    std::vector<int16_t> map = DecodeBlockMap(base.Map);
    std::vector<std::string> map_lines;
    if (report.LengthenMap) {
      map_lines.push_back("BlockMap: lengthened from " + Num(static_cast<long long>(map.size())) +
                          " to " + Num(kMaxBlocks) + " entries with free blocks");
      map.resize(kMaxBlocks, kFreeBlock);
    }
    std::vector<MapEdit> sorted = report.MapEdits;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MapEdit& a, const MapEdit& b) { return a.Block < b.Block; });
    for (size_t i = 0; i < sorted.size();) {
      const MapEdit& e = sorted[i];
      int16_t old = map[static_cast<size_t>(e.Block)];
      if (e.Value == kFreeBlock) {
        // Freed blocks are told as ranges.
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1].Value == kFreeBlock &&
               sorted[j + 1].Block == sorted[j].Block + 1)
          ++j;
        for (size_t k = i; k <= j; ++k) map[static_cast<size_t>(sorted[k].Block)] = kFreeBlock;
        int first = e.Block, last = sorted[j].Block;
        map_lines.push_back(
            "BlockMap: " +
            (first == last ? "block " + Num(first) : "blocks " + Num(first) + "-" + Num(last)) +
            " freed (" + Num(last - first + 1) + " leaked)");
        i = j + 1;
        continue;
      }
      if (old != e.Value) {
        map[static_cast<size_t>(e.Block)] = e.Value;
        map_lines.push_back("BlockMap: block " + Num(e.Block) + " was " + ValueText(old) +
                            ", now " + ValueText(e.Value));
      }
      ++i;
    }
    // Written over the bytes as they were, so that whatever the check did
    // not mend (entries past block 10000) stays as it is.
    std::vector<uint8_t> bytes = base.Map;
    if (report.LengthenMap) bytes = EncodeBlockMap(map);
    for (const MapEdit& e : sorted) PutS16(bytes, 2 * static_cast<size_t>(e.Block), e.Value);
    plan.Files.push_back(
        {store + kBlockMapFileName, "BlockMap", &base.Map, std::move(bytes), std::move(map_lines)});
  }
  return plan;
}

void ApplyPlanInMemory(LoadedBase& base, const RepairPlan& plan) {
  for (const ChangedFile& f : plan.Files) {
    if (f.Name == "Text")
      base.Text = f.New;
    else if (f.Name == "BlockMap")
      base.Map = f.New;
    else
      for (HeaderFileData& h : base.Boards)
        if (h.Name == f.Name) h.Bytes = f.New;
  }
}

}  // namespace qvn::basecheck
