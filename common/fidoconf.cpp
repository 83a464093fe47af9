#include "common/fidoconf.h"

#include "common/bytes.h"
#include "common/util.h"

namespace qvn {

FidoConfEntry DecodeFidoConfEntry(std::span<const uint8_t> r) {
  using namespace fidoconf_offsets;
  FidoConfEntry e;
  e.Conference = GetS16(r, kConference);
  e.ShortName = GetPString(r, kShortName, 15);
  e.BaseName = GetPString(r, kBaseName, 80);
  e.TearLine = GetPString(r, kTearLine, 80);
  e.Origin = GetPString(r, kOrigin, 80);
  e.FidoNode = GetPString(r, kFidoNode, 35);
  e.MessageDirectory = GetPString(r, kMessageDirectory, 80);
  return e;
}

void EncodeFidoConfEntry(const FidoConfEntry& e, std::span<uint8_t> r, bool clear_room) {
  using namespace fidoconf_offsets;
  PutS16(r, kConference, e.Conference);
  PutPString(r, kShortName, 15, e.ShortName, clear_room);
  PutPString(r, kBaseName, 80, e.BaseName, clear_room);
  PutPString(r, kTearLine, 80, e.TearLine, clear_room);
  PutPString(r, kOrigin, 80, e.Origin, clear_room);
  PutPString(r, kFidoNode, 35, e.FidoNode, clear_room);
  PutPString(r, kMessageDirectory, 80, e.MessageDirectory, clear_room);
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
  if (i > text.size()) return n;
  n.Node = TextToInt(text.substr(i));
  return n;
}

std::string FormatFidoNode(int16_t zone, int16_t net, int16_t node) {
  return IntToText(zone) + ":" + IntToText(net) + "/" + IntToText(node);
}

}  // namespace qvn
