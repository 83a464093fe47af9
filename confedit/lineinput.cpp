/*
 * Reads one line of text into a field of fixed width, keeping a buffer of that width and a
 * one-based cursor position in step with the screen. Each key is tried as a character, then as
 * Backspace, then as an extended key; inserting or deleting redraws the field from that place on.
 * Callers set the options in LineInputState before every call, because the call resets them as it
 * ends.
 */
#include "confedit/lineinput.h"

namespace qvn::confedit {

// Leaves Escaped alone, so the outcome of the last call survives a reset.
void LineInputState::ResetSettings() {
  AllowedChars.reset();
  for (int c = 32; c <= 126; ++c) AllowedChars.set(static_cast<size_t>(c));
  ForceUpperCase = false;
  AllowEsc = false;
}

namespace {
constexpr uint8_t kBackspace = 8, kEnter = 13, kEsc = 27;
}

void LineInput(dos::screen::TextScreen& s, dos::screen::KeySource& keys, LineInputState& state,
               std::string& result, std::string_view initial, int width, int foreground,
               int background) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  // Has to come before the copy loop below, which indexes the buffer by the initial text's length.
  if (static_cast<int>(initial.size()) > width) initial = initial.substr(0, width);
  bool insert = true;
  // buffer[0] is position 1; the buffer always holds exactly `width` characters.
  std::string buffer(static_cast<size_t>(width), ' ');

  s.SetTextBackground(background);
  const int origin_column = s.CursorColumn();
  const int origin_row = s.CursorRow();
  for (int i = 0; i < width; ++i) s.WriteChar(' ');
  s.SetCursor(origin_column, origin_row);
  s.SetTextForeground(foreground);

  auto place_cursor = [&](int position) { s.SetCursor(origin_column + position - 1, origin_row); };
  // Redraws the buffer from `position` to the end of the field.
  auto redraw_from = [&](int position) {
    place_cursor(position);
    for (int i = position; i <= width; ++i) s.WriteChar(static_cast<uint8_t>(buffer[i - 1]));
  };

  int last_key = 0;
  int position = 1;
  for (size_t i = 0; i < initial.size(); ++i) {
    s.WriteChar(static_cast<uint8_t>(initial[i]));
    buffer[i] = initial[i];
  }
  // One past the text: a full field of 5 gives position 6, where typing is ignored until the
  // cursor moves back.
  if (!initial.empty()) position = static_cast<int>(initial.size()) + 1;

  while (!(last_key == kEnter || (last_key == kEsc && state.AllowEsc))) {
    // Without this a closed key source could keep the loop running; the text typed so far still
    // becomes the result.
    if (keys.Closed()) break;
    dos::screen::Key key = keys.ReadKey();
    uint8_t ch = key.ch;
    // Done before the AllowedChars test, so that set must hold the capitals.
    if (state.ForceUpperCase && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    last_key = ch;

    if (state.AllowedChars.test(ch) && position <= width) {
      if (!insert) {
        s.WriteChar(ch);
        buffer[position - 1] = static_cast<char>(ch);
        ++position;
      } else {
        // The character at the end of a full field is pushed out.
        buffer.insert(buffer.begin() + (position - 1), static_cast<char>(ch));
        // Brings the buffer back to the field's width: x typed at position 2 of a full "abc" makes
        // "axbc", then "axb".
        buffer.pop_back();
        redraw_from(position);
        ++position;
        place_cursor(position);
      }
    }

    if (ch == kBackspace && position > 1) {
      --position;
      s.WriteChar(kBackspace);
      s.WriteChar(' ');
      s.WriteChar(kBackspace);
      buffer.erase(buffer.begin() + (position - 1));
      buffer.push_back(' ');
      redraw_from(position);
      place_cursor(position);
    }

    if (ch == 0) {
      last_key = key.scan;
      switch (key.scan) {
        case dos::screen::scan::kLeft:
          if (position > 1) {
            --position;
            s.WriteChar(kBackspace);
          }
          break;
        case dos::screen::scan::kRight:
          if (position < width) {
            ++position;
            place_cursor(position);
          }
          break;
        case dos::screen::scan::kHome:
          position = 1;
          place_cursor(position);
          break;
        // Trailing spaces do not count: "ab" in a field of 5 gives position 3, a blank field
        // position 1.
        case dos::screen::scan::kEnd: {
          int last = width;
          while (last >= 1 && buffer[last - 1] == ' ') --last;
          position = last + 1;
          place_cursor(position);
          break;
        }
        case dos::screen::scan::kDel:
          if (position <= width) {
            buffer.erase(buffer.begin() + (position - 1));
            buffer.push_back(' ');
            redraw_from(position);
            place_cursor(position);
          }
          break;
        case dos::screen::scan::kIns:
          insert = !insert;
          break;
        default:
          break;
      }
    }
  }

  s.SetTextBackground(dos::screen::kBlack);
  size_t end = buffer.find_last_not_of(' ');
  result = end == std::string::npos ? std::string() : buffer.substr(0, end + 1);
  state.ResetSettings();
  // After Esc the result still holds the edited text, so only this flag tells the caller of it.
  state.Escaped = last_key == kEsc;
}

}  // namespace qvn::confedit
