/*
 * Translates a conference entry between its 378-byte record and a FidoConfEntry, and a node
 * address between its text and three numbers. The record holds the address as text, so the editor
 * parses it after decoding and formats it again before encoding.
 */
#include "common/fidoconf.h"

#include "common/bytes.h"
#include "common/util.h"

namespace qvn {

FidoConfEntry DecodeFidoConfEntry(std::span<const uint8_t> r) {
  using namespace fidoconf_fields;
  FidoConfEntry e;
  e.Conference = kConference.Get(r);
  e.ShortName = kShortName.Get(r);
  e.BaseName = kBaseName.Get(r);
  e.TearLine = kTearLine.Get(r);
  e.Origin = kOrigin.Get(r);
  e.FidoNode = kFidoNode.Get(r);
  e.MessageDirectory = kMessageDirectory.Get(r);
  return e;
}

void EncodeFidoConfEntry(const FidoConfEntry& e, std::span<uint8_t> r, bool clear_room) {
  using namespace fidoconf_fields;
  kConference.Put(r, e.Conference);
  kShortName.Put(r, e.ShortName, clear_room);
  kBaseName.Put(r, e.BaseName, clear_room);
  kTearLine.Put(r, e.TearLine, clear_room);
  kOrigin.Put(r, e.Origin, clear_room);
  kFidoNode.Put(r, e.FidoNode, clear_room);
  kMessageDirectory.Put(r, e.MessageDirectory, clear_room);
}

FidoNodeNumbers ParseFidoNode(std::string_view text) {
  FidoNodeNumbers n;
  size_t i = 0;
  auto collect = [&](char stop) {
    size_t start = i;
    while (i < text.size() && text[i] != stop) ++i;
    return text.substr(start, i - start);
  };
  n.Zone = TextToInt(collect(':'));
  ++i;  // the colon
  if (i > text.size()) return n;
  n.Net = TextToInt(collect('/'));
  ++i;  // the slash
  // Without a slash i is now one past the size, where substr would throw; i equal to the size just
  // gives an empty part. "2:5020" has i at 7 here, past its 6 characters, and returns with Node 0.
  if (i > text.size()) return n;
  n.Node = TextToInt(text.substr(i));
  return n;
}

std::string FormatFidoNode(int16_t zone, int16_t net, int16_t node) {
  return IntToText(zone) + ":" + IntToText(net) + "/" + IntToText(node);
}

}  // namespace qvn
