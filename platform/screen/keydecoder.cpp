/*
 * Decodes terminal bytes into a queue of keys. Next takes one byte and, by its value, queues a key
 * directly or calls DecodeEscape or DecodeUtf8, which read the rest of the sequence through Read
 * with a short time limit for each byte. A byte that proves to belong to the next key waits in
 * pushed_back_, which holds one byte and is served before the input. Sequences without a meaning
 * here are used up without queueing a key, so Next loops until a key is there or the input has
 * ended.
 */
#include "platform/screen/keydecoder.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace dos::screen {

void StringBytes::Add(const std::string& bytes) {
  // The cast keeps bytes from 0x80 up positive; a negative item would be taken for a pause.
  for (char c : bytes) items_.push_back(static_cast<uint8_t>(c));
}

int StringBytes::ReadByte(int timeout_ms) {
  // A read without a time limit skips every pause in its way, while a timed one uses up a single
  // pause and reports it. Esc, pause, "[" thus decodes as the Esc key and then a bracket.
  while (!items_.empty() && items_.front() < 0) {
    items_.pop_front();
    if (timeout_ms >= 0) return kTimeout;
  }
  if (items_.empty()) return kEnd;
  int b = items_.front();
  items_.pop_front();
  return b;
}

int Cp437FromUnicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  // Only the upper half is searched, so the pictures that code page 437 has for the control bytes
  // give -1 and cannot come in as control keys.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (dos::Cp437Glyph(static_cast<uint8_t>(b)) == code_point) return b;
  return -1;
}

namespace {
constexpr Key kUpKey = ExtendedKey(scan::kUp), kDownKey = ExtendedKey(scan::kDown);

// The cursor and F1 to F4 keys by the final letter of their sequence, which
// ESC O and ESC [ share (the latter with Ctrl for Left and Right); none for
// another letter.
std::optional<Key> CursorOrFunctionKey(int final_byte, bool ctrl) {
  switch (final_byte) {
    case 'A':
      return kUpKey;
    case 'B':
      return kDownKey;
    case 'C':
      return ExtendedKey(ctrl ? scan::kCtrlRight : scan::kRight);
    case 'D':
      return ExtendedKey(ctrl ? scan::kCtrlLeft : scan::kLeft);
    case 'H':
      return ExtendedKey(scan::kHome);
    case 'F':
      return ExtendedKey(scan::kEnd);
    case 'P':
      return ExtendedKey(scan::kF1);
    case 'Q':
      return ExtendedKey(scan::kF2);
    case 'R':
      return ExtendedKey(scan::kF3);
    case 'S':
      return ExtendedKey(scan::kF4);
    default:
      return std::nullopt;
  }
}
}  // namespace

int KeyDecoder::Read(int timeout_ms) {
  // kTimeout doubles as the mark for "nothing pushed back", which works because only real bytes, 0
  // or above, are ever put there.
  if (pushed_back_ != ByteInput::kTimeout) {
    int b = pushed_back_;
    pushed_back_ = ByteInput::kTimeout;
    return b;
  }
  int b = input_.ReadByte(timeout_ms);
  if (b == ByteInput::kEnd) ended_ = true;
  return b;
}

bool KeyDecoder::Next(Key& key) {
  while (keys_.empty()) {
    // The end may have been met inside a sequence. A lone Esc as the last byte still gives its key
    // first; the following call stops here without reading the input again.
    if (ended_ && pushed_back_ == ByteInput::kTimeout) return false;
    int b = Read(-1);
    if (b == ByteInput::kEnd) return false;
    if (b < 0) continue;
    if (b == 0x1B) {
      DecodeEscape();
    } else if (b == 0x7F || b == 0x08) {
      // Terminals send either 0x7F or 0x08 for Backspace; programs see 8 for both.
      keys_.push_back(CharKey(8));
    } else if (b >= 0x80) {
      DecodeUtf8(b);
    } else if (b != 0) {
      // A zero byte gives no key, since a character of 0 would read as an extended key.
      keys_.push_back(CharKey(static_cast<uint8_t>(b)));
    }
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void KeyDecoder::DecodeEscape() {
  int b = Read(kEscapeDelayMs);
  // Negative means a timeout or the end of the input; either way the Esc stood alone.
  if (b < 0) {
    keys_.push_back(CharKey(27));
    return;
  }
  if (b == '[') {
    DecodeCsi();
  } else if (b == 'O') {
    DecodeSs3();
  } else if (AltLetterScan(static_cast<uint8_t>(b)) != 0) {
    keys_.push_back(ExtendedKey(AltLetterScan(static_cast<uint8_t>(b))));
  } else {
    // Esc and then something else: the Esc key, and the byte on its own.
    keys_.push_back(CharKey(27));
    // The next round decodes this byte in full, so Esc Esc [ A gives the Esc key and then Up.
    pushed_back_ = b;
  }
}

void KeyDecoder::DecodeSs3() {
  int b = Read(kEscapeDelayMs);
  if (std::optional<Key> key = CursorOrFunctionKey(b, false))
    keys_.push_back(*key);
  else if (b == 'M')
    keys_.push_back(CharKey(13));  // keypad Enter
  // Any other: a key we do not know.
}

void KeyDecoder::DecodeCsi() {
  int first = Read(kEscapeDelayMs);
  if (first < 0) return;
  if (first == 'M') {
    // Old xterm mouse report: three bytes, each offset by 32.
    int cb = Read(kEscapeDelayMs), cx = Read(kEscapeDelayMs), cy = Read(kEscapeDelayMs);
    // Also catches a report cut short, as kTimeout and kEnd are below 32. The bytes 32, 37, 35 are
    // a left press at column 5, row 3.
    if (cb < 32 || cx < 32 || cy < 32) return;
    int buttons = cb - 32;
    // Low bits of 3 mean a release in this form, except with bit 64, which marks the wheel.
    bool release = (buttons & 3) == 3 && (buttons & 64) == 0;
    Mouse(buttons, cx - 32, cy - 32, !release);
    return;
  }
  if (first == '[') {
    // The Linux console's F1 to F5: Esc [ [ A to E.
    int b = Read(kEscapeDelayMs);
    if (b >= 'A' && b <= 'E')
      keys_.push_back(ExtendedKey(static_cast<uint8_t>(scan::kF1 + b - 'A')));
    return;
  }
  bool sgr_mouse = first == '<';
  std::string params;
  if (!sgr_mouse) params += static_cast<char>(first);
  int final_byte = -1;
  // The first byte may already be the final one, as in Esc [ A; then there are no parameters.
  if (!sgr_mouse && first >= 0x40 && first <= 0x7E) {
    final_byte = first;
    params.clear();
  }
  while (final_byte < 0) {
    int b = Read(kEscapeDelayMs);
    if (b < 0) return;  // a cut sequence is dropped
    if (b >= 0x40 && b <= 0x7E) {
      final_byte = b;
    } else {
      params += static_cast<char>(b);
      // Bounds what a stream without a final byte can pile up; bytes after this point are decoded
      // afresh.
      if (params.size() > 32) return;
    }
  }
  std::vector<int> numbers;
  {
    int value = 0;
    bool any = false;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        // No key or screen cell needs more than four digits; a longer number
        // from a confused terminal stops growing instead of overflowing.
        if (value < 100000) value = value * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        numbers.push_back(any ? value : 0);
        value = 0;
        any = false;
      }
    }
    numbers.push_back(any ? value : 0);
  }
  // A missing, empty or zero parameter takes the fallback.
  auto param = [&](size_t i, int fallback) {
    return i < numbers.size() && numbers[i] != 0 ? numbers[i] : fallback;
  };

  if (sgr_mouse) {
    // This form gives plain decimal numbers and tells press (M) from release (m) by the final
    // letter: Esc [ < 64 ; 10 ; 5 M is the wheel turned up and becomes PgUp.
    if ((final_byte == 'M' || final_byte == 'm') && numbers.size() == 3)
      Mouse(numbers[0], numbers[1], numbers[2], final_byte == 'M');
    return;
  }
  // xterm modifiers: 1 + (1 shift, 2 alt, 4 ctrl).
  bool ctrl = ((param(1, 1) - 1) & 4) != 0;
  // Esc [ 1 ; 5 C has the modifier 5, and 5 - 1 = 4 is the Ctrl bit, so it gives Ctrl-Right.
  if (std::optional<Key> key = CursorOrFunctionKey(final_byte, ctrl)) {
    keys_.push_back(*key);
    return;
  }
  if (final_byte == 'Z') {
    keys_.push_back(ExtendedKey(scan::kShiftTab));
    return;
  }
  if (final_byte != '~') return;
  uint8_t code = 0;
  // Terminals differ over Home (1 or 7) and End (4 or 8). The function key numbers have gaps at 16
  // and 22, which give no key.
  switch (param(0, 0)) {
    case 1:
    case 7:
      code = scan::kHome;
      break;
    case 2:
      code = scan::kIns;
      break;
    case 3:
      code = scan::kDel;
      break;
    case 4:
    case 8:
      code = scan::kEnd;
      break;
    case 5:
      code = scan::kPgUp;
      break;
    case 6:
      code = scan::kPgDn;
      break;
    case 11:
      code = scan::kF1;
      break;
    case 12:
      code = scan::kF2;
      break;
    case 13:
      code = scan::kF3;
      break;
    case 14:
      code = scan::kF4;
      break;
    case 15:
      code = scan::kF5;
      break;
    case 17:
      code = scan::kF6;
      break;
    case 18:
      code = scan::kF7;
      break;
    case 19:
      code = scan::kF8;
      break;
    case 20:
      code = scan::kF9;
      break;
    case 21:
      code = scan::kF10;
      break;
    case 23:
      code = scan::kF11;
      break;
    case 24:
      code = scan::kF12;
      break;
    default:
      return;
  }
  keys_.push_back(ExtendedKey(code));
}

void KeyDecoder::DecodeUtf8(int first) {
  int extra = 0;
  char32_t cp = 0;
  if ((first & 0xE0) == 0xC0) {
    extra = 1;
    cp = static_cast<char32_t>(first & 0x1F);
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2;
    cp = static_cast<char32_t>(first & 0x0F);
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3;
    cp = static_cast<char32_t>(first & 0x07);
  } else {
    return;  // a stray continuation byte
  }
  for (int i = 0; i < extra; ++i) {
    int b = Read(kEscapeDelayMs);
    if (b < 0) return;
    // The character was cut short: it is dropped, but the byte that broke it may start the next
    // key and is kept.
    if ((b & 0xC0) != 0x80) {
      pushed_back_ = b;
      return;
    }
    // Each further byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is byte 130 in
    // code page 437.
    cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
  }
  int byte = Cp437FromUnicode(cp);
  if (byte >= 0) keys_.push_back(CharKey(static_cast<uint8_t>(byte)));
}

void KeyDecoder::Mouse(int buttons, int column, int row, bool press) {
  // Only presses count; releases, and movement should a terminal report it
  // unasked, give nothing, so the cursor never follows the pointer.
  if (!press || (buttons & 32) != 0) return;
  // Tested before the button bits, because the wheel turned up has 0 there and would pass for a
  // left click.
  if ((buttons & 64) != 0) {
    keys_.push_back(ExtendedKey((buttons & 1) ? scan::kPgDn : scan::kPgUp));
    return;
  }
  // The bits for Shift, Alt and Ctrl lie above these two, so a click counts the same with them
  // held.
  switch (buttons & 3) {
    case 0:
      keys_.push_back(MouseClickKey(column, row));
      break;
    case 2:
      keys_.push_back(CharKey(27));  // right: Esc
      break;
    default:
      break;
  }
}

}  // namespace dos::screen
