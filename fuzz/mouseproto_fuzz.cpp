// The terminal's mouse protocol fed in pieces (cut at the part marker): the
// report decoder splits input into plain bytes and reports, the mode tracker
// follows output. Neither may lose a byte or depend on where pieces end.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzboard.h"
#include "platform/pty/mouseproto.h"

namespace {

struct Decoded {
  std::string bytes;    // every piece's bytes in order, the flushed rest included
  std::string reports;  // the reports, written out
};

Decoded Decode(const std::vector<std::string_view>& pieces) {
  dos::MouseReportDecoder decoder;
  Decoded out;
  for (std::string_view piece : pieces)
    for (const dos::InputPiece& p : decoder.Feed(piece)) {
      out.bytes += p.bytes;
      if (p.is_report)
        out.reports += std::to_string(p.report.button) + "," + std::to_string(p.report.column) +
                       "," + std::to_string(p.report.row) + (p.report.release ? "m " : "M ");
    }
  out.bytes += decoder.Flush();
  FUZZ_CHECK(!decoder.Holding(), "bytes held after Flush");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qvnfuzz::AsText(data, size);
  std::vector<std::string_view> pieces;
  std::string all;
  bool piece_ends_in_esc = false;
  for (;;) {
    size_t at = input.find(qvnfuzz::kPartMarker);
    pieces.push_back(input.substr(0, at));
    all += pieces.back();
    if (at == std::string_view::npos) break;
    if (!pieces.back().empty() && pieces.back().back() == '\x1b') piece_ends_in_esc = true;
    input.remove_prefix(at + qvnfuzz::kPartMarker.size());
  }

  Decoded in_pieces = Decode(pieces);
  FUZZ_CHECK(in_pieces.bytes == all, "the decoder gives back every byte");
  // A lone ESC at the end of a piece is the Esc key, so only there may the
  // cuts change what is a report.
  if (!piece_ends_in_esc) {
    Decoded whole = Decode({all});
    FUZZ_CHECK(whole.reports == in_pieces.reports,
               "reports whole: " + whole.reports + " in pieces: " + in_pieces.reports);
  }

  dos::MouseModeTracker whole_tracker, piece_tracker;
  whole_tracker.Feed(all);
  for (std::string_view piece : pieces) piece_tracker.Feed(piece);
  FUZZ_CHECK(whole_tracker.Modes() == piece_tracker.Modes(), "modes depend on the cuts");
  FUZZ_CHECK(whole_tracker.AtBoundary() == piece_tracker.AtBoundary(),
             "the boundary depends on the cuts");
  FUZZ_CHECK((whole_tracker.Modes() & ~dos::kAllMouseModes) == 0, "an unknown mode");
  return 0;
}
