/*
 * Turns maps, blocks and message texts into bytes or lines and back, and sets up the directory the
 * message base tests run in. BoardDir redirects process-wide state, which its destructor restores.
 */
#include "tests/msgbase/fixture.h"

#include "common/bytes.h"
#include "common/errlog.h"
#include "platform/console.h"
#include "platform/dosfile.h"

namespace qvntest::msgbase {

Bytes MapBytes(const std::vector<int16_t>& entries) {
  Bytes out(entries.size() * 2);
  for (size_t n = 0; n < entries.size(); ++n) qvn::PutS16(out, 2 * n, entries[n]);
  return out;
}

// Entry n stands at byte 2n; an odd last byte is dropped.
std::vector<int16_t> MapEntries(const Bytes& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t n = 0; n < out.size(); ++n) out[n] = qvn::GetS16(bytes, 2 * n);
  return out;
}

std::vector<int16_t> FreeMap(size_t count) { return std::vector<int16_t>(count, qvn::kFreeBlock); }

// The data must fit into one block, as the copy does not check its length.
Bytes Block(const std::string& data, uint8_t fill) {
  Bytes out(qvn::kBlockSize, fill);
  std::copy(data.begin(), data.end(), out.begin());
  return out;
}

BoardDir::BoardDir() {
  dir.Enter();
  dos::SetConsoleForTesting(&console, false, false);
  dos::DiscardIoResult();
}

BoardDir::~BoardDir() {
  // Closed while the directory still exists.
  store.Close();
  dos::SetConsoleForTesting(nullptr, false, false);
  dos::SimulateDiskFullAfter(-1);
  dos::ForgetDirectoryCache();
}

void BoardDir::WriteStore(const std::vector<int16_t>& map, const Bytes& text) {
  dir.Write(kMapFile, MapBytes(map));
  dir.Write(kTextFile, text);
}

// Lines are numbered from 1, so lines[0] goes to slot 1. Lines after the hundredth are dropped.
qvn::MessageText TextOf(const std::vector<std::string>& lines) {
  qvn::MessageText text;
  for (size_t j = 0; j < lines.size() && j < 100; ++j) text.Lines[j + 1] = lines[j];
  text.LineCount = static_cast<int16_t>(std::min<size_t>(lines.size(), 100));
  return text;
}

std::vector<std::string> LinesOf(const qvn::MessageText& text) {
  std::vector<std::string> out;
  for (int j = 1; j <= text.LineCount && j <= 100; ++j) out.push_back(text.Lines[j]);
  return out;
}

}  // namespace qvntest::msgbase
