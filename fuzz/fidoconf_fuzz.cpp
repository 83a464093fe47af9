// FIDOCONFS.DAT as QvnMail reads it entry by entry, the entry codec and the
// zone:net/node parser.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fidoconf.h"
#include "common/report.h"
#include "fuzz/fuzzboard.h"
#include "platform/drives.h"
#include "qvnmail/mailrun.h"

namespace {

bool SameEntry(const qvn::FidoConfEntry& a, const qvn::FidoConfEntry& b) {
  return a.Conference == b.Conference && a.ShortName == b.ShortName && a.BaseName == b.BaseName &&
         a.TearLine == b.TearLine && a.Origin == b.Origin && a.FidoNode == b.FidoNode &&
         a.MessageDirectory == b.MessageDirectory;
}

// True when no string's length byte is above its field's maximum.
bool LengthsInRange(std::span<const uint8_t> record) {
  namespace o = qvn::fidoconf_fields;
  struct Field {
    size_t at, max;
  };
  for (Field f : {Field{o::kShortName.at, o::kShortName.kMaxLength},
                  Field{o::kBaseName.at, o::kBaseName.kMaxLength},
                  Field{o::kTearLine.at, o::kTearLine.kMaxLength},
                  Field{o::kOrigin.at, o::kOrigin.kMaxLength},
                  Field{o::kFidoNode.at, o::kFidoNode.kMaxLength},
                  Field{o::kMessageDirectory.at, o::kMessageDirectory.kMaxLength}})
    if (record[f.at] > f.max) return false;
  return true;
}

void CheckNode(std::string_view text) {
  qvn::FidoNodeNumbers n = qvn::ParseFidoNode(text);
  std::string formatted = qvn::FormatFidoNode(n.Zone, n.Net, n.Node);
  qvn::FidoNodeNumbers back = qvn::ParseFidoNode(formatted);
  FUZZ_CHECK(back.Zone == n.Zone && back.Net == n.Net && back.Node == n.Node,
             "\"" + std::string(text) + "\" formats as \"" + formatted + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qvnfuzz::AsText(data, size);
  CheckNode(input.substr(0, 40));

  std::vector<qvn::FidoConfEntry> expected;
  for (size_t at = 0; at + qvn::kFidoConfEntrySize <= size; at += qvn::kFidoConfEntrySize) {
    std::span<const uint8_t> record(data + at, qvn::kFidoConfEntrySize);
    qvn::FidoConfEntry entry = qvn::DecodeFidoConfEntry(record);
    // Encoded over the record it came from, without clearing the rooms, an
    // entry gives the record back, except a length byte above the field's
    // maximum, which is stored cut to it.
    std::array<uint8_t, qvn::kFidoConfEntrySize> again;
    std::copy(record.begin(), record.end(), again.begin());
    qvn::EncodeFidoConfEntry(entry, again, false);
    FUZZ_CHECK(SameEntry(qvn::DecodeFidoConfEntry(again), entry), "decode after encode");
    if (LengthsInRange(record))
      FUZZ_CHECK(std::equal(again.begin(), again.end(), record.begin()), "encode after decode");
    std::array<uint8_t, qvn::kFidoConfEntrySize> cleared{};
    qvn::EncodeFidoConfEntry(entry, cleared, true);
    FUZZ_CHECK(SameEntry(qvn::DecodeFidoConfEntry(cleared), entry), "decode after clean encode");
    CheckNode(entry.FidoNode);
    // The reader passes over an entry that names no message directory, or
    // one on a drive the drive table does not map, saying so.
    if (!entry.MessageDirectory.empty() && dos::CheckDrive(entry.MessageDirectory).ok())
      expected.push_back(entry);
  }

  qvnfuzz::Board& board = qvnfuzz::Board::Get();
  board.Clear();
  board.Write("FidoConfs.Dat", input);
  qvn::RunReport report("QvnMail");
  qvn::qvnmail::ConferenceFile file(report);
  FUZZ_CHECK(file.Open(), "the conference file opens");
  size_t n = 0;
  qvn::FidoConfEntry entry;
  while (file.Next(entry)) {
    FUZZ_CHECK(n < expected.size(), "more entries than whole records");
    FUZZ_CHECK(SameEntry(entry, expected[n]), "entry " + std::to_string(n + 1));
    ++n;
  }
  file.Close();
  FUZZ_CHECK(n == expected.size(), "entries read: " + std::to_string(n));
  return 0;
}
