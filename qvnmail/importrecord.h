// The import record: per message directory, the messages Toss has imported
// from it, so that none is imported twice whatever another program does to
// the numbering (a tosser's pack renumbers an area, a restore or a purge
// brings old numbers back), and none is doubled by a kill or a power cut
// between its header and the mark.
//
// A message is known by its identity: the text of its ^AMSGID line (the
// origin address and serial number) where it has one; otherwise a digest of
// its from, to, subject and date texts, its four address words and every
// byte of its text. The fields the mail software changes in place (times
// read, cost, reply links, attributes) are not part of it.
//
// TOSSED.DAT, in the message directory, little-endian:
//   OFFSET   SIZE DESCRIPTION
//        0      8 "QVNTOSS1"
//        8      4 N, the identities kept (at most 10,000, the newest)
//       12      4 P, messages in flight (0 when none)
//       16      4 the linked board's header count before the messages in flight
//       20      2 the anchor: the number of the last message Toss dealt with
//                 (0: none yet)
//       22      2 zero
//       24      8 the anchor's identity
//       32   24*P per message in flight: its identity (8), a digest of the
//                 header record written for it (8), its message number (2),
//                 the first block of its text (2, signed; -1: none),
//                 a digest of that text's chain as stored (4; 0: none)
//   32+24P   8*N the identities, oldest first, 8 bytes each
//
// The anchor tells a renumbered area: where the file of its number is gone
// or holds another message, a tosser packed the area (or it was purged or
// restored), and every message present is looked at, not only those above
// the mark.
//
// The file is read in one go and replaced whole (InstallWholeFile: written,
// flushed, renamed, the directory flushed). Before Toss appends the headers
// of a directory's new messages it records them as in flight; once the
// headers are on the disk it moves them to the identities. A run that finds
// messages in flight recognises, by the digest, those whose headers reached
// the board's header file, and counts them as imported; the rest are
// imported again, their texts given back (their map entries reached the
// disk before the record did, so no other program can have taken those
// blocks since), and a header record of theirs that reached the file only in
// part is cut off.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/result.h"
#include "qvnmail/storedmsg.h"

namespace qvn::qvnmail {

inline constexpr std::string_view kImportRecordName = "TOSSED.DAT";
inline constexpr size_t kImportRecordLimit = 10000;

// A message whose header is being appended.
struct ImportInFlight {
  uint64_t identity = 0;
  uint64_t header_digest = 0;
  uint16_t number = 0;
  int16_t text_start = -1;
  // TextStore::ChainDigest of its text as stored (0: not known; such a text
  // is never given back).
  uint32_t text_digest = 0;
};

// The last message Toss dealt with in a directory.
struct ImportAnchor {
  uint16_t number = 0;
  uint64_t identity = 0;
};

class ImportRecord {
 public:
  // Reads directory + "TOSSED.DAT"; an absent file is an empty record. A
  // file that is there but cannot be read, or is not a record, is an error
  // naming it.
  [[nodiscard]] dos::Result<void> Load(std::string_view directory);
  bool Existed() const { return existed_; }
  bool Has(uint64_t identity) const { return known_.count(identity) != 0; }
  // Adds an identity; the oldest beyond 10,000 are dropped when saved.
  void Add(uint64_t identity);
  // Installs the record whole with what it holds now.
  [[nodiscard]] dos::Result<void> Save();
  const std::string& Path() const { return path_; }

  std::vector<ImportInFlight> in_flight;
  uint32_t in_flight_base = 0;  // the header count before them
  ImportAnchor anchor;

 private:
  std::string path_;
  bool existed_ = false;
  std::vector<uint64_t> order_;  // oldest first
  std::unordered_set<uint64_t> known_;
};

// The bytes of a record, and a record read from bytes (false: not one).
std::vector<uint8_t> EncodeImportRecord(std::span<const uint64_t> identities,
                                        std::span<const ImportInFlight> in_flight,
                                        uint32_t in_flight_base, ImportAnchor anchor);
bool DecodeImportRecord(std::span<const uint8_t> bytes, std::vector<uint64_t>& identities,
                        std::vector<ImportInFlight>& in_flight, uint32_t& in_flight_base,
                        ImportAnchor& anchor);

// A message's identity, from its stored header and its text.
uint64_t MessageIdentity(const StoredMessageHeader& header, std::span<const uint8_t> body);
// A 64-bit digest of bytes.
uint64_t Digest64(std::span<const uint8_t> bytes, uint64_t seed = 0);

}  // namespace qvn::qvnmail
