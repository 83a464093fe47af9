/*
 * Builds binary board records in memory for tests to write out as files. The Make functions that
 * lay out a record start from a zeroed buffer of its full size and place fields at fixed offsets
 * through the Put helpers, so bytes that are not set stay zero. Numbers go in low byte first,
 * whatever the host's byte order. The helpers do not grow the buffer, so a field must fit inside
 * it.
 */
#include "tests/support/boardkit.h"

namespace boardkit {

// Stores a length byte and then the text, cut at max_len, so a slot takes max_len + 1 bytes: 80
// characters at 244 end at 324, and the next field can start at 325.
void PutString(Bytes& b, size_t at, size_t max_len, const std::string& s) {
  size_t len = s.size() < max_len ? s.size() : max_len;
  b[at] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
}
void PutWord(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLong(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Has no length byte, and a text that fills the width gets no terminator; a shorter one relies on
// the buffer's zeros for padding.
void PutFixed(Bytes& b, size_t at, size_t width, const std::string& s) {
  for (size_t i = 0; i < width && i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

Bytes MakeConfig(const ConfigFields& f) {
  Bytes b(5440, 0);
  b[0] = f.VersionCode;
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
  PutLong(b, 124, h.Written);
  PutWord(b, 293, static_cast<uint16_t>(h.TextStart));
  PutWord(b, 297, h.Number);
  b[300] = h.FromNetwork;
  PutString(b, 307, 30, h.From);
  return b;
}

Bytes MakeBoardRecord(const std::string& file_name, int16_t message_limit) {
  Bytes b(265, 0);
  PutString(b, 0, 35, file_name);
  PutWord(b, 75, static_cast<uint16_t>(message_limit));
  PutString(b, 77, 15, file_name);
  return b;
}

// The slots fill the record exactly: the last starts at 297 and takes 81 bytes, ending at 378.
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
  PutFixed(b, 0, 36, m.From);
  PutFixed(b, 36, 36, m.To);
  PutFixed(b, 72, 72, m.Subject);
  PutFixed(b, 144, 20, m.DateTime);
  PutWord(b, 166, m.DestNode);
  PutWord(b, 168, m.OrigNode);
  PutWord(b, 172, m.OrigNet);
  PutWord(b, 174, m.DestNet);
  PutWord(b, 186, m.Attribute);
  b.insert(b.end(), m.Text.begin(), m.Text.end());
  if (m.TrailingNul) b.push_back(0);
  return b;
}

// Low byte first, so -2 gives FE FF.
Bytes Int16Bytes(int16_t v) {
  return {static_cast<uint8_t>(v & 0xFF),
          static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF)};
}

Bytes Int32Bytes(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

}  // namespace boardkit
