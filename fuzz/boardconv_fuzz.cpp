// BoardConv on one conference whose board directory is the input. A second
// run must leave the converted file exactly as it is.
#include <cstdint>
#include <string>

#include "boardconv/boardconv.h"
#include "boardkit/boardkit.h"
#include "convert/layouts.h"
#include "fuzz/fuzzboard.h"
#include "platform/program.h"

using qvnfuzz::AsString;

// The target works out by itself which layout the input has and what the file must hold after the
// run, then compares.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view old_dir = qvnfuzz::AsText(data, size);
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  boardkit::ConfigFields fields;
  fields.BoardPath = "Boards/";
  fields.DataPath = "Data/";
  boardkit::Bytes config = boardkit::MakeConfig(fields);
  board.Write("CONFIG.BBS", AsString(config));
  board.Write("Boards/BoardDir", old_dir);
  // Clear leaves nothing behind, so the folder DataPath names is made anew for each input; Boards
  // comes with the write above.
  board.MakeDir("Data");

  int code = dos::ExitCodeOf(qvn::boardconv::Run({}));
  FUZZ_CHECK(code == 0, "exit code " + std::to_string(code));
  std::string after = board.Read("Boards/BoardDir").value_or("<missing>");

  const size_t n = qvn::kOldBoardRecordSize, m = qvn::kBoardRecordSize;
  bool all_copies = size > 0 && size % m == 0;
  // The loop runs only when size is a multiple of m, which keeps each span inside data, and it
  // ends at the first record without a name copy.
  for (size_t at = 0; all_copies && at < size; at += m)
    all_copies = qvn::HasBoardNameCopy(
        std::span<const uint8_t, qvn::kBoardRecordSize>(data + at, qvn::kBoardRecordSize));
  // A size that is a multiple of both n and m fits either layout, so there the name copies decide.
  // An empty file counts as old and must stay empty.
  bool new_layout = size > 0 && size % m == 0 && (size % n != 0 || all_copies);
  if (new_layout) {
    FUZZ_CHECK(after == old_dir, "a converted file is left alone");
  } else {
    std::string expected;
    // A size of n + 1 gives two converted records, the second from one byte and n - 1 zeros.
    for (size_t at = 0; at < size; at += n) {
      std::string record(old_dir.substr(at, n));
      record.resize(n, '\0');  // a partial record at the end converts as padded
      expected +=
          AsString(qvn::ConvertBoardRecord(std::span<const uint8_t, qvn::kOldBoardRecordSize>(
              reinterpret_cast<const uint8_t*>(record.data()), n)));
    }
    FUZZ_CHECK(after == expected, "the converted records");
  }

  FUZZ_CHECK(dos::ExitCodeOf(qvn::boardconv::Run({})) == 0, "a second run ends normally");
  FUZZ_CHECK(board.Read("Boards/BoardDir") == after, "a second run changes nothing");
  return 0;
}
