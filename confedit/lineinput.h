// LineInput: one short line of text typed into a coloured field at the
// cursor, with insert and overwrite modes, cursor keys, Backspace and Del.
// The editor uses it for its prompt for the number of entries to insert.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "platform/screen/keys.h"
#include "platform/screen/textscreen.h"

namespace qvn::confedit {

// The unit's state: three settings that apply to the next call only (every
// call puts them back to their defaults) and the result flag of the last call.
struct LineInputState {
  LineInputState() { ResetSettings(); }
  void ResetSettings();

  std::bitset<256> AllowedChars;  // default: 32 to 126
  bool ForceUpperCase = false;
  bool AllowEsc = false;
  bool Escaped = false;
};

// Types a line into a field of `width` places (0 to 255) drawn from the
// cursor on in `foreground` on `background` (0 to 7). Ends on Enter, or on Esc
// while AllowEsc is on; `result` gets the text without its trailing spaces.
// Afterwards the text background is black, the foreground stays, and the
// cursor stays where the last key left it. An initial text longer than the
// field is cut to it.
void LineInput(dos::screen::TextScreen& s, dos::screen::KeySource& keys, LineInputState& state,
               std::string& result, std::string_view initial, int width, int foreground,
               int background);

}  // namespace qvn::confedit
