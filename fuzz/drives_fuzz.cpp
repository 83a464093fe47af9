// The drive table on a whole DRIVES.CFG (QVN_DRIVES is not set by the
// runner). A table that loads maps each of its drives onto its directory; a
// table that does not load is left empty.
#include <cstdint>
#include <string>

#include "fuzz/fuzzboard.h"
#include "platform/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  board.Write("Drives.Cfg", qvnfuzz::AsText(data, size));

  dos::Result<void> loaded = dos::LoadDriveTable();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> root = dos::DriveRoot(letter);
    if (!loaded.ok()) {
      FUZZ_CHECK(!root.has_value(), std::string("a failed load leaves drive ") + letter);
      continue;
    }
    std::string path = std::string(1, letter) + ":\\QVN\\MSGS\\";
    FUZZ_CHECK(dos::DriveLetterOf(path) == letter, path);
    std::string mapped = dos::MapDrive(path);
    if (root.has_value())
      FUZZ_CHECK(mapped.compare(0, root->size(), *root) == 0,
                 path + " maps to " + mapped + ", not under " + *root);
    else
      FUZZ_CHECK(mapped == path, "an unmapped drive's path stays as it is");
    // Lower case names the same drive.
    std::string lower = std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":\\QVN\\MSGS\\";
    FUZZ_CHECK(dos::MapDrive(lower) == mapped || !root.has_value(), lower);
  }
  FUZZ_CHECK(dos::LoadDriveTable().ok() == loaded.ok(), "a second load differs");
  dos::ClearDriveTable();
  return 0;
}
