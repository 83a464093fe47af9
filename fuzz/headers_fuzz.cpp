// The board directory and header file readers: input parts are a board
// directory and a header file. Every record must encode back to its bytes;
// then the board is trimmed to its MessageLimit on disk.
#include <algorithm>
#include <cstdint>
#include <string>

#include "boardkit/boardkit.h"
#include "common/config.h"
#include "fuzz/fuzzboard.h"
#include "msgbase/boards.h"
#include "msgbase/textstore.h"

namespace {

using qvnfuzz::AsString;

template <size_t N, typename Decode, typename Encode>
void CheckRoundTrips(std::string_view part, Decode decode, Encode encode, const char* what) {
  for (size_t at = 0; at < part.size(); at += N) {
    std::string record(part.substr(at, N));
    record.resize(N, '\0');  // a short record reads as padded with zeros
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(record.data()), N);
    FUZZ_CHECK(AsString(encode(decode(bytes))) == record,
               std::string(what) + " at " + std::to_string(at) + ": encode after decode");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = qvnfuzz::SplitParts(qvnfuzz::AsText(data, size), 2);
  CheckRoundTrips<qvn::kBoardRecordSize>(parts[0], qvn::DecodeBoardRecord, qvn::EncodeBoardRecord,
                                         "board record");
  CheckRoundTrips<qvn::kMessageHeaderSize>(parts[1], qvn::DecodeMessageHeader,
                                           qvn::EncodeMessageHeader, "header");

  // One board, its header file under a name of our own: a name from the
  // input could point outside the scratch board.
  std::string board_bytes(parts[0].substr(0, qvn::kBoardRecordSize));
  board_bytes.resize(qvn::kBoardRecordSize, '\0');
  qvn::BoardRecord board = qvn::DecodeBoardRecord(
      std::span(reinterpret_cast<const uint8_t*>(board_bytes.data()), board_bytes.size()));
  board.FileName = "Fuzz";

  qvnfuzz::Board& dir = qvnfuzz::Board::Get();
  dir.Clear();
  boardkit::Bytes config = boardkit::MakeConfig({});
  dir.Write("CONFIG.BBS", AsString(config));
  dir.Write("BOARDDIR", AsString(qvn::EncodeBoardRecord(board)));
  dir.Write("FUZZ.bul", parts[1]);
  FUZZ_CHECK(qvn::CreateEmptyTextStore("", 64), "an empty text store");
  qvn::SystemConfig loaded;
  FUZZ_CHECK(qvn::LoadSystemConfig(loaded, qvn::kReleaseText23).ok(), "CONFIG.BBS loads");
  qvn::TextStore store;
  FUZZ_CHECK(store.Open(""), "the text store opens");
  FUZZ_CHECK(qvn::TrimBoards(loaded, store).ok(), "TrimBoards ends normally");
  store.Close();

  // c headers and a limit of m: from c >= m on, header 1 and the last m - 2
  // stay (at least header 1 stays).
  const auto c = static_cast<int64_t>(parts[1].size() / qvn::kMessageHeaderSize);
  const int64_t m = board.MessageLimit;
  const int64_t kept = c >= m && c >= 2 ? std::max<int64_t>(1, m - 1) : c;
  std::string after = dir.Read("FUZZ.bul").value_or("");
  FUZZ_CHECK(static_cast<int64_t>(after.size() / qvn::kMessageHeaderSize) == kept,
             "headers after trimming: " + std::to_string(after.size() / qvn::kMessageHeaderSize) +
                 ", expected " + std::to_string(kept));
  if (kept >= 1) {
    const size_t n = qvn::kMessageHeaderSize;
    FUZZ_CHECK(after.substr(0, n) == parts[1].substr(0, n), "header 1 stays as it was");
    const size_t tail = static_cast<size_t>(kept - 1) * n;
    FUZZ_CHECK(after.substr(n, tail) == parts[1].substr(static_cast<size_t>(c) * n - tail, tail),
               "the newest headers stay in order");
  }
  return 0;
}
