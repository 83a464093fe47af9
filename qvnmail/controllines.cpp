#include "qvnmail/controllines.h"

#include <cstring>
#include <utility>

namespace qvn::qvnmail {
namespace {
bool Contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}
// The words are literals: their lengths are constants, and each comparison
// is a few instructions.
template <size_t N>
bool StartsWith(std::string_view line, const char (&word)[N]) {
  return line.size() >= N - 1 && std::memcmp(line.data(), word, N - 1) == 0;
}
// Whether `word` stands in `line` just before its colon at `colon`.
template <size_t N>
bool EndsAt(std::string_view line, size_t colon, const char (&word)[N]) {
  return colon >= N - 1 && std::memcmp(line.data() + colon - (N - 1), word, N - 1) == 0;
}
}  // namespace

bool IsControlLine(std::string_view line, bool is_last_line) {
  if (!line.empty() && line[0] == '\x01') return true;
  // A line that holds MSGID:, PID:, SEEN-BY:, AREA: or EID: anywhere: each
  // of these words ends with a colon, so only the words before each colon
  // need a look.
  for (size_t colon = line.find(':'); colon != std::string_view::npos;
       colon = line.find(':', colon + 1)) {
    if (EndsAt(line, colon, "ID")) {
      if (EndsAt(line, colon, "MSGID") || EndsAt(line, colon, "PID") || EndsAt(line, colon, "EID"))
        return true;
    } else if (EndsAt(line, colon, "SEEN-BY") || EndsAt(line, colon, "AREA")) {
      return true;
    }
  }
  return StartsWith(line, "ID:") && !is_last_line;
}

std::string FilterControlLines(MessageText& text) {
  std::string note;
  const int count = text.LineCount;
  if (count < 1) return note;
  // Kept lines move up in `text` in their order: line o is written only
  // once line i >= o has been read. A line moves straight into its slot
  // (the slot's old buffer goes to the line it leaves, now empty), so that
  // every slot keeps a buffer for the next text.
  int i = 0, o = 0;
  for (;;) {
    ++i;
    ++o;
    bool ended = false;
    while (IsControlLine(text.Lines[i], i == count)) {
      const std::string& line = text.Lines[i];
      if (Contains(line, "USERNOTE:")) note.assign(line, line.find(':') + 1);
      if (i == count) {
        ended = true;
        break;
      }
      ++i;
    }
    if (ended) {
      text.LineCount = static_cast<int16_t>(o - 1);
      return note;
    }
    std::string& line = text.Lines[o];
    if (o != i) line = std::move(text.Lines[i]);
    if (StartsWith(line, "---")) line.insert(line.begin(), kTearLineMarker);
    if (StartsWith(line, " * ")) line.insert(line.begin(), kOriginLineMarker);
    if (line.size() > 80) line.resize(80);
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
