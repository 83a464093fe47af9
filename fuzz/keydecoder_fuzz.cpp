// The terminal key decoder fed in pieces: the part marker stands for a pause
// in the typing, where a pending escape sequence times out.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzboard.h"
#include "platform/screen/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qvnfuzz::AsText(data, size);
  dos::screen::StringBytes bytes;
  std::string all;
  for (;;) {
    size_t at = input.find(qvnfuzz::kPartMarker);
    std::string piece(input.substr(0, at));
    bytes.Add(piece);
    all += piece;
    if (at == std::string_view::npos) break;
    bytes.AddPause();
    input.remove_prefix(at + qvnfuzz::kPartMarker.size());
  }

  dos::screen::KeyDecoder decoder(bytes);
  std::vector<dos::screen::Key> keys;
  dos::screen::Key key;
  while (decoder.Next(key)) {
    keys.push_back(key);
    // Every key takes at least one byte of the input.
    FUZZ_CHECK(keys.size() <= all.size(), "more keys than bytes");
  }

  // Plain ASCII without Esc and the delete keys is its own keys, NULs left out.
  bool plain = true;
  std::string expected;
  for (char c : all) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 0x7F || b == 0x1B || b == 0x08) plain = false;
    if (b != 0) expected += c;
  }
  if (plain) {
    FUZZ_CHECK(keys.size() == expected.size(), "plain bytes give one key each");
    for (size_t i = 0; i < keys.size(); ++i)
      FUZZ_CHECK(keys[i] == dos::screen::CharKey(static_cast<uint8_t>(expected[i])),
                 "key " + std::to_string(i));
  }
  return 0;
}
