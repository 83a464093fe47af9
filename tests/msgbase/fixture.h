// A temporary board directory for the message base tests: a text store in
// a mixed-case folder, console output caught, ErrLog in the directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "msgbase/textstore.h"
#include "tests/support/testsupport.h"

namespace qvntest::msgbase {

using qvntest::Bytes;

// BlockMap bytes for the given entries.
Bytes MapBytes(const std::vector<int16_t>& entries);
std::vector<int16_t> MapEntries(const Bytes& bytes);
// `count` entries of -2.
std::vector<int16_t> FreeMap(size_t count);
// A block of 512 bytes: `data` followed by `fill`.
Bytes Block(const std::string& data, uint8_t fill = 0);

class BoardDir {
 public:
  // The store files are "msgtext/text" and "msgtext/BLOCKMAP"; the store is
  // opened through the prefix "MsgText/".
  static constexpr const char* kStorePrefix = "MsgText/";
  static constexpr const char* kTextFile = "msgtext/text";
  static constexpr const char* kMapFile = "msgtext/BLOCKMAP";

  BoardDir();
  ~BoardDir();

  void WriteStore(const std::vector<int16_t>& map, const Bytes& text = {});
  dos::Result<void> OpenStore() { return store.Open(kStorePrefix); }
  Bytes Text() const { return dir.Read(kTextFile); }
  Bytes Map() const { return dir.Read(kMapFile); }
  std::string ErrLog() const { return dir.Exists("ErrLog") ? dir.ReadText("ErrLog") : ""; }

  qvntest::TempDir dir;
  qvn::TextStore store;
  std::string console;
};

}  // namespace qvntest::msgbase

namespace qvn {

// The store's single steps, which its public calls combine: the search for a
// free block, one map entry, the growth of Text.
class TextStoreSteps {
 public:
  explicit TextStoreSteps(TextStore& store) : store_(store) {}
  int16_t FindFreeBlock(int16_t after) { return store_.FindFreeBlock(after); }
  void SetMapEntry(int16_t block, int16_t value) { store_.StoreMapEntry(block, value); }
  void ExtendText(int16_t block) { store_.GrowText(block); }

 private:
  TextStore& store_;
};

}  // namespace qvn

namespace qvntest::msgbase {

// A text of the given lines.
qvn::MessageText TextOf(const std::vector<std::string>& lines);
std::vector<std::string> LinesOf(const qvn::MessageText& text);

}  // namespace qvntest::msgbase
