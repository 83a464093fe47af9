// AreaConv on one conference whose old file-area directory is the input.
#include <cstdint>
#include <string>

#include "areaconv/areaconv.h"
#include "boardkit/boardkit.h"
#include "convert/layouts.h"
#include "fuzz/fuzzboard.h"
#include "platform/program.h"

using qvnfuzz::AsString;

// Runs AreaConv on a board whose old directory file is the raw input, then compares the files it
// leaves with records converted here directly through ConvertAreaRecord. That checks the file
// handling around the conversion, not the field layout itself. The board is cleared first so that
// files from an earlier input cannot affect this one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view old_dir = qvnfuzz::AsText(data, size);
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  boardkit::ConfigFields fields;
  fields.AreaListPath = "Old/";
  fields.DataPath = "Data/";
  boardkit::Bytes config = boardkit::MakeConfig(fields);
  board.Write("CONFIG.BBS", AsString(config));
  board.Write("Old/AreaDir", old_dir);
  board.Write("Old/AREA1", "area list 1");
  board.MakeDir("Data");

  int code = dos::ExitCodeOf(qvn::areaconv::Run({}));
  FUZZ_CHECK(code == 0, "exit code " + std::to_string(code));

  const size_t n = qvn::kOldAreaRecordSize, m = qvn::kAreaRecordSize;
  // A 399-byte input counts as converted. One of 95361 bytes (239 * 399) fits both record sizes
  // and is expected to be converted, as is an empty one.
  if (size > 0 && size % m == 0 && size % n != 0) {
    // Already in the new layout: left where and as it is.
    FUZZ_CHECK(board.Read("Old/AreaDir") == std::string(old_dir), "a converted file is kept");
    return 0;
  }
  FUZZ_CHECK(!board.Read("Old/AreaDir").has_value(), "the old directory file is gone");
  std::string expected;
  // An input of 250 bytes gives two records, the second made of 11 bytes and 228 zeros.
  for (size_t at = 0; at < size; at += n) {
    std::string record(old_dir.substr(at, n));
    record.resize(n, '\0');  // a partial record at the end converts as padded
    expected += AsString(qvn::ConvertAreaRecord(std::span<const uint8_t, qvn::kOldAreaRecordSize>(
        reinterpret_cast<const uint8_t*>(record.data()), n)));
  }
  FUZZ_CHECK(board.Read("Data/AreaDir") == expected, "the converted records");
  // With empty input the new directory file must exist and be empty, while AREA1 must not appear
  // in Data.
  bool has_records = size > 0;
  FUZZ_CHECK(board.Read("Data/AREA1").has_value() == has_records, "the list file moves along");
  return 0;
}
