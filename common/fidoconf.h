// FIDOCONFS.DAT, the FidoNet conference table: one 378-byte entry per message
// base that exchanges echo-mail through stored-message (*.MSG) files.
//
//   OFFSET SIZE DESCRIPTION
//        0    2 Conference (signed 16-bit; QvnMail uses the low byte)
//        2   16 ShortName, string of up to 15: stem of the base's header file
//       18   81 BaseName, string of up to 80
//       99   81 TearLine, string of up to 80
//      180   81 Origin, string of up to 80
//      261   36 FidoNode, string of up to 35: "zone:net/node"
//      297   81 MessageDirectory, string of up to 80, ends with its separator
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace qvn {

inline constexpr size_t kFidoConfEntrySize = 378;
inline constexpr const char* kFidoConfFileName = "FIDOCONFS.DAT";

struct FidoConfEntry {
  int16_t Conference = 0;
  std::string ShortName;
  std::string BaseName;
  std::string TearLine;
  std::string Origin;
  std::string FidoNode;
  std::string MessageDirectory;
};

namespace fidoconf_fields {
inline constexpr S16Field kConference{0};
inline constexpr PStringField<15> kShortName{2};
inline constexpr PStringField<80> kBaseName{18};
inline constexpr PStringField<80> kTearLine{99};
inline constexpr PStringField<80> kOrigin{180};
inline constexpr PStringField<35> kFidoNode{261};
inline constexpr PStringField<80> kMessageDirectory{297};
}  // namespace fidoconf_fields
static_assert(fidoconf_fields::kShortName.at == fidoconf_fields::kConference.End());
static_assert(fidoconf_fields::kBaseName.at == fidoconf_fields::kShortName.End());
static_assert(fidoconf_fields::kTearLine.at == fidoconf_fields::kBaseName.End());
static_assert(fidoconf_fields::kOrigin.at == fidoconf_fields::kTearLine.End());
static_assert(fidoconf_fields::kFidoNode.at == fidoconf_fields::kOrigin.End());
static_assert(fidoconf_fields::kMessageDirectory.at == fidoconf_fields::kFidoNode.End());
static_assert(fidoconf_fields::kMessageDirectory.End() == kFidoConfEntrySize);

FidoConfEntry DecodeFidoConfEntry(std::span<const uint8_t> record);
// Encodes over `record` (378 bytes): each string's length byte and characters
// are written; with `clear_room` the room behind a shorter text is zeroed,
// otherwise the earlier characters there stay as they were.
void EncodeFidoConfEntry(const FidoConfEntry& entry, std::span<uint8_t> record,
                         bool clear_room = true);

struct FidoNodeNumbers {
  int16_t Zone = 0;
  int16_t Net = 0;
  int16_t Node = 0;
};
// Splits "zone:net/node"; each part through TextToInt, missing parts give 0.
FidoNodeNumbers ParseFidoNode(std::string_view text);
std::string FormatFidoNode(int16_t zone, int16_t net, int16_t node);

}  // namespace qvn
