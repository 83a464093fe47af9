/*
 * Keeps a per-directory list of message identities in one binary file, together with entries for
 * messages in flight and an anchor. An identity is a 64-bit digest of a message's MSGID, or of its
 * fields and text when it has none. Load must come first, since it sets the path Save writes to;
 * Add then collects new identities in memory, and nothing reaches the disk before Save. Encode and
 * decode share one little-endian layout and must change together.
 */
#include "qvnmail/importrecord.h"

#include <algorithm>
#include <cstring>

#include "platform/dosfile.h"
#include "platform/wholefile.h"

namespace qvn::qvnmail {
namespace {

constexpr std::string_view kMagic = "QVNTOSS1";
constexpr size_t kFixedSize = 32, kInFlightSize = 24, kIdentitySize = 8;

uint64_t Get64(std::span<const uint8_t> b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (size_t i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each step can be undone, so different inputs give different results. Zero stays zero, which is
// why Digest64 combines its seed and tail with constants first.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

// Takes 8 bytes at a time, then the last 0 to 7 as one zero-padded word: 13 bytes make one full
// word and a tail of 5. Digests are stored in the record, so a change to any step here makes
// messages already recorded look new.
uint64_t Digest64(std::span<const uint8_t> bytes, uint64_t seed) {
  // The size goes in because the padding hides trailing zeros: "A" and "A" followed by a zero byte
  // give the same tail word.
  uint64_t h = Mix(seed ^ 0x9E3779B97F4A7C15ull ^ bytes.size());
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ Mix(w)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i < bytes.size(); ++i, ++k) tail |= static_cast<uint64_t>(bytes[i]) << (8 * k);
  return Mix(h ^ Mix(tail ^ 0x5851F42D4C957F2Dull));
}

uint64_t MessageIdentity(const StoredMessageHeader& header, std::span<const uint8_t> body) {
  // The ^AMSGID line, at the start of a line of the text.
  static constexpr std::string_view kMsgId = "\x01MSGID:";
  const uint8_t* data = body.data();
  for (size_t i = 0; i + kMsgId.size() <= body.size(); ++i) {
    const void* at = std::memchr(data + i, 0x01, body.size() - i);
    if (at == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(at) - data);
    bool line_start = i == 0 || data[i - 1] == 0x0D || data[i - 1] == 0x0A || data[i - 1] == 0x8D;
    // The search may land on a 0x01 close to the end, so the length is tested again before the
    // compare.
    if (!line_start || i + kMsgId.size() > body.size() ||
        std::memcmp(data + i, kMsgId.data(), kMsgId.size()) != 0)
      continue;
    size_t from = i + kMsgId.size();
    while (from < body.size() && data[from] == ' ') ++from;
    size_t to = from;
    while (to < body.size() && data[to] != 0x0D && data[to] != 0x0A && data[to] != 0x8D &&
           data[to] != 0)
      ++to;
    while (to > from && data[to - 1] == ' ') --to;
    // A MSGID line with nothing but blanks after it doesn't count, and the search goes on. Seed 1
    // here and seed 2 below set the two kinds of identity apart.
    if (to > from) return Digest64(body.subspan(from, to - from), 1);
  }
  // No MSGID: the fields and every byte of the text.
  std::vector<uint8_t> fields;
  for (const std::string* text :
       {&header.FromUserName, &header.ToUserName, &header.Subject, &header.DateTime}) {
    fields.insert(fields.end(), text->begin(), text->end());
    // The zero ends each field, so that "AB", "C" and "A", "BC" give different bytes.
    fields.push_back(0);
  }
  for (uint16_t v : {header.DestNode, header.OrigNode, header.OrigNet, header.DestNet}) {
    fields.push_back(static_cast<uint8_t>(v));
    fields.push_back(static_cast<uint8_t>(v >> 8));
  }
  return Digest64(body, Digest64(fields, 2));
}

// A 32-byte head is followed by 24 bytes per message in flight and 8 per identity: 2 in flight and
// 3 identities make 32 + 48 + 24 = 104 bytes.
std::vector<uint8_t> EncodeImportRecord(std::span<const uint64_t> identities,
                                        std::span<const ImportInFlight> in_flight,
                                        uint32_t in_flight_base, ImportAnchor anchor) {
  // Sized at once and filled by offsets.
  std::vector<uint8_t> b(kFixedSize + kInFlightSize * in_flight.size() +
                         kIdentitySize * identities.size());
  std::copy(kMagic.begin(), kMagic.end(), b.begin());
  Put32(b, 8, static_cast<uint32_t>(identities.size()));
  Put32(b, 12, static_cast<uint32_t>(in_flight.size()));
  Put32(b, 16, in_flight_base);
  Put32(b, 20, anchor.number);
  Put64(b, 24, anchor.identity);
  size_t at = kFixedSize;
  for (const ImportInFlight& m : in_flight) {
    Put64(b, at, m.identity);
    Put64(b, at + 8, m.header_digest);
    b[at + 16] = static_cast<uint8_t>(m.number);
    b[at + 17] = static_cast<uint8_t>(m.number >> 8);
    b[at + 18] = static_cast<uint8_t>(m.text_start);
    // Cast to unsigned before the shift, so a negative start keeps its bit pattern: -2 is stored
    // as FE FF and decoded as -2 again.
    b[at + 19] = static_cast<uint8_t>(static_cast<uint16_t>(m.text_start) >> 8);
    Put32(b, at + 20, m.text_digest);
    at += kInFlightSize;
  }
  for (uint64_t id : identities) {
    Put64(b, at, id);
    at += kIdentitySize;
  }
  return b;
}

bool DecodeImportRecord(std::span<const uint8_t> b, std::vector<uint64_t>& identities,
                        std::vector<ImportInFlight>& in_flight, uint32_t& in_flight_base,
                        ImportAnchor& anchor) {
  if (b.size() < kFixedSize || std::memcmp(b.data(), kMagic.data(), kMagic.size()) != 0)
    return false;
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                 (static_cast<uint32_t>(b[at + 3]) << 24));
  };
  uint64_t n = get32(8), p = get32(12);
  in_flight_base = get32(16);
  anchor.number = static_cast<uint16_t>(b[20] | (b[21] << 8));
  anchor.identity = Get64(b, 24);
  // The size must match the counts exactly, which keeps the loops below inside the buffer; one
  // byte more or less is refused. Both lists are still untouched at this point.
  if (n > kImportRecordLimit || p > kImportRecordLimit ||
      b.size() != kFixedSize + kInFlightSize * p + kIdentitySize * n)
    return false;
  in_flight.clear();
  identities.clear();
  size_t at = kFixedSize;
  for (uint64_t i = 0; i < p; ++i, at += kInFlightSize)
    in_flight.push_back({Get64(b, at), Get64(b, at + 8),
                         static_cast<uint16_t>(b[at + 16] | (b[at + 17] << 8)),
                         static_cast<int16_t>(b[at + 18] | (b[at + 19] << 8)), get32(at + 20)});
  for (uint64_t i = 0; i < n; ++i, at += kIdentitySize) identities.push_back(Get64(b, at));
  return true;
}

dos::Result<void> ImportRecord::Load(std::string_view directory) {
  // The two parts are joined as they stand, with no separator added.
  path_ = std::string(directory) + std::string(kImportRecordName);
  order_.clear();
  known_.clear();
  in_flight.clear();
  in_flight_base = 0;
  anchor = {};
  existed_ = dos::RegularFileExists(path_);
  // An absent file is an empty record and no error, while a file that doesn't decode stops with
  // one.
  if (!existed_) return {};
  auto bytes = QVN_TRY(dos::ReadWholeFile(path_));
  if (!DecodeImportRecord(bytes, order_, in_flight, in_flight_base, anchor))
    return dos::Error::FromCode(dos::kAccessDenied, path_ + ": not an import record (" +
                                                        std::to_string(bytes.size()) + " bytes)");
  known_.insert(order_.begin(), order_.end());
  return {};
}

void ImportRecord::Add(uint64_t identity) {
  // The set finds duplicates, the vector keeps the order of arrival that Save relies on.
  if (known_.insert(identity).second) order_.push_back(identity);
}

dos::Result<void> ImportRecord::Save() {
  // The oldest identities stand in front and go first: with 3 over the limit, the first 3 are
  // dropped.
  if (order_.size() > kImportRecordLimit)
    order_.erase(order_.begin(),
                 order_.begin() + static_cast<std::ptrdiff_t>(order_.size() - kImportRecordLimit));
  QVN_TRY(
      dos::InstallWholeFile(path_, EncodeImportRecord(order_, in_flight, in_flight_base, anchor)));
  existed_ = true;
  return {};
}

}  // namespace qvn::qvnmail
