/*
 * Builds binary board files in memory, as byte buffers that the caller writes out. The
 * single-record builders start from a zeroed buffer of the record's full size and put fields at
 * fixed offsets, so bytes not set stay zero. LocalHeaders and MakeConfTable concatenate such
 * records with no separator, in order.
 */
#include "boardkit/boardkit.h"

namespace boardkit {

Bytes MakeConfig(const ConfigFields& f) {
  Bytes b(5440, 0);
  b[0] = f.VersionCode;
  // PutString slots take one byte more than the given maximum: 244 + 81 = 325, where the next
  // begins.
  PutString(b, 244, 80, f.AreaListPath);
  PutString(b, 325, 80, f.MessageTextPath);
  PutString(b, 487, 80, f.BoardPath);
  b[1218] = f.ComPort;
  PutWord(b, 4371, static_cast<uint16_t>(f.ConferenceCount));
  b[4893] = f.KeepFossil;
  PutString(b, 5359, 80, f.DataPath);
  return b;
}

Bytes MakeHeader(const Header& h) {
  Bytes b(340, 0);
  PutString(b, 0, 30, h.From);
  PutString(b, 31, 30, h.To);
  PutString(b, 62, 30, h.Subject);
  PutString(b, 93, 30, h.UserNote);
  PutLong(b, 124, h.Written);
  // The cast keeps the bit pattern, so the default -1 is stored as 0xFFFF.
  PutWord(b, 293, static_cast<uint16_t>(h.TextStart));
  PutWord(b, 297, h.Number);
  b[300] = h.FromNetwork;
  // The sender is stored twice, here and at 0; keep both in step.
  PutString(b, 307, 30, h.From);
  return b;
}

Bytes LocalHeaders(int count, const std::function<uint32_t(int)>& written) {
  Bytes out;
  for (int i = 1; i <= count; ++i) {
    const uint16_t number = static_cast<uint16_t>(i);
    Bytes h =
        MakeHeader({"The Sysop", "All", "Local " + std::to_string(i), written(i), -1, number, 0});
    out.insert(out.end(), h.begin(), h.end());
  }
  return out;
}

uint32_t PackedDateTime(int year, int month, int day, int hour, int minute, int second) {
  // 2026-01-01 12:00:00 gives date 0x5C21 and time 0x6000, so 0x5C216000. Years start at 1980, and
  // an odd second is rounded down.
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

Bytes FreeBlockMap(int entries) {
  Bytes b;
  b.reserve(static_cast<size_t>(entries) * 2);
  // -2 as a 16-bit word, low byte first.
  for (int i = 0; i < entries; ++i) b.insert(b.end(), {0xFE, 0xFF});
  return b;
}

Bytes MakeBoardRecord(const std::string& file_name, int16_t message_limit) {
  Bytes b(265, 0);
  PutString(b, 0, 35, file_name);
  PutWord(b, 75, static_cast<uint16_t>(message_limit));
  PutString(b, 77, 15, file_name);
  return b;
}

Bytes MakeConfEntry(const ConfEntry& e) {
  Bytes b(378, 0);
  PutWord(b, 0, static_cast<uint16_t>(e.Conference));
  PutString(b, 2, 15, e.ShortName);
  PutString(b, 18, 80, e.BaseName);
  PutString(b, 99, 80, e.TearLine);
  PutString(b, 180, 80, e.Origin);
  PutString(b, 261, 35, e.FidoNode);
  PutString(b, 297, 80, e.MessageDirectory);
  return b;
}

Bytes MakeConfTable(const std::vector<ConfEntry>& entries) {
  Bytes out;
  for (const ConfEntry& e : entries) {
    Bytes r = MakeConfEntry(e);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

Bytes MakeStoredMessage(const StoredMessage& m) {
  Bytes b(190, 0);
  // Unlike the PutString slots, these fields adjoin exactly: 36 + 36 = 72.
  PutFixed(b, 0, 36, m.From);
  PutFixed(b, 36, 36, m.To);
  PutFixed(b, 72, 72, m.Subject);
  PutFixed(b, 144, 20, m.DateTime);
  PutWord(b, 164, m.TimesRead);
  PutWord(b, 166, m.DestNode);
  PutWord(b, 168, m.OrigNode);
  PutWord(b, 170, m.Cost);
  PutWord(b, 172, m.OrigNet);
  PutWord(b, 174, m.DestNet);
  PutFixed(b, 176, 8, m.Fill);
  PutWord(b, 184, m.ReplyTo);
  PutWord(b, 186, m.Attribute);
  PutWord(b, 188, m.NextReply);
  // The text follows the 190-byte header unchanged: "Hello\r" makes 197 bytes with the final NUL.
  b.insert(b.end(), m.Text.begin(), m.Text.end());
  if (m.TrailingNul) b.push_back(0);
  return b;
}

}  // namespace boardkit
