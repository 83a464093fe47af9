/*
 * Drops the control lines from a message body and builds the lines an export adds to one.
 * FilterControlLines asks IsControlLine about each line, closes the gaps in place and returns the
 * user note found among the dropped lines. UserNoteLine writes the note in the form that filter
 * recognises, so both must keep the same "USERNOTE:" tag.
 */
#include "mail/controllines.h"

#include <utility>

namespace qvn::qvnmail {
namespace {
bool Contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}
bool StartsWith(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word;
}
}  // namespace

bool IsControlLine(std::string_view line, bool is_last_line) {
  if (!line.empty() && line[0] == '\x01') return true;
  for (std::string_view word : {"MSGID:", "PID:", "SEEN-BY:", "AREA:", "EID:"})
    if (Contains(line, word)) return true;
  return StartsWith(line, "ID:") && !is_last_line;
}

std::string FilterControlLines(MessageText& text) {
  std::string note;
  const int count = text.LineCount;
  if (count < 1) return note;
  // Kept lines move up in `text` in their order: line o is written only
  // once line i >= o has been read.
  MessageText& input = text;
  int i = 0, o = 0;
  for (;;) {
    ++i;
    ++o;
    bool ended = false;
    while (IsControlLine(input.Lines[i], i == count)) {
      const std::string& line = input.Lines[i];
      // The note is what follows the line's first colon; a later note line replaces an earlier
      // one.
      if (Contains(line, "USERNOTE:")) note = line.substr(line.find(':') + 1);
      if (i == count) {
        ended = true;
        break;
      }
      ++i;
    }
    if (ended) {
      // Slot o was never filled: if the last of three lines is the only control line, o is 3 and
      // the count becomes 2.
      text.LineCount = static_cast<int16_t>(o - 1);
      return note;
    }
    std::string line = std::move(input.Lines[i]);
    if (StartsWith(line, "---")) line.insert(line.begin(), kTearLineMarker);
    if (StartsWith(line, " * ")) line.insert(line.begin(), kOriginLineMarker);
    // Cut only after a marker is inserted, so the marker counts towards the 80 characters.
    if (line.size() > 80) line.resize(80);
    text.Lines[o] = std::move(line);
    if (i >= count) {
      text.LineCount = static_cast<int16_t>(o);
      return note;
    }
  }
}

std::string UserNoteLine(const MessageHeader& header) {
  return "\x01USERNOTE:" + header.UserNote + "\r";
}

std::string TearAndOriginLines(const FidoConfEntry& entry) {
  return "\r--- " + entry.TearLine + "\r * Origin: " + entry.Origin + " (" + entry.FidoNode + ")\r";
}

}  // namespace qvn::qvnmail
