/*
 * Splits a file into lines in one pass, 4096 bytes at a time, with the line state kept across
 * reads.
 */
#include "common/textfile.h"

#include <array>

namespace qvn {

std::vector<std::string> ReadTextLines(dos::File& file) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;   // a line has begun
  bool after_cr = false;  // the byte before was a CR
  std::array<uint8_t, 4096> buffer;
  for (;;) {
    size_t n = file.Read(buffer);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(buffer[i]);
      if (c == '\x1A') {
        if (pending) lines.push_back(line);
        return lines;
      }
      // The CR has already ended the line. after_cr outlives the buffer, so a CR LF split between
      // two reads still counts once.
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (c == '\r' || c == '\n') {
        lines.push_back(line);
        line.clear();
        pending = false;
      } else {
        line += c;
        pending = true;
      }
    }
  }
  // Keeps a last line that has no ending; after a final CR LF nothing is pending and no empty line
  // is added.
  if (pending) lines.push_back(line);
  return lines;
}

}  // namespace qvn
