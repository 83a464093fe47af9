// Code page 437, the character set of every text the board stores, and its
// glyphs in Unicode for showing them on a UTF-8 terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The Unicode code point of the glyph a PC screen shows for a CP437 byte,
// including the symbols of the control bytes 0x01 to 0x1F and 0x7F (0x00 shows
// as a blank).
char32_t Cp437Glyph(uint8_t byte);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// The one way a text from a board file reaches a terminal or the log. A
// board name, a path or a message field may hold any byte, and a control
// byte passed on (ESC, BEL) would move the cursor, clear the screen or
// retitle the window of whoever reads it. A control byte is a byte below
// 0x20 or 0x7F.
bool IsControlByte(uint8_t byte);

// CP437 text for a terminal, one character for every byte so that columns
// still count: with a UTF-8 terminal every byte is the glyph a PC screen
// shows for it (0x1B is a left arrow, 0x07 a bullet); without one the
// printable bytes go out as they stand and every control byte as "?".
std::string TerminalSafe(std::string_view cp437, bool utf8);

// CP437 text for the run log: every control byte as \xNN (\x1B, \x07), so
// that the log shows what the file held and a look at it with cat or less is
// harmless; a line end becomes a space, so that one event stays one line.
std::string LogSafe(std::string_view cp437);

// The CP437 byte whose glyph is `code_point`, for text typed in Unicode: the
// printable ASCII characters and the glyphs of bytes 0x80 to 0xFF. The
// symbols of the control bytes and 0x7F give nothing (they would store
// control bytes), and so does every character code page 437 does not hold.
std::optional<uint8_t> Cp437ByteFor(char32_t code_point);

// Reads one UTF-8 character of `text` at `at` into `code_point` and moves
// `at` past it. False, with `at` unchanged, where the bytes there are not
// well-formed UTF-8 (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value above U+10FFFF).
bool ReadUtf8(std::string_view text, size_t& at, char32_t& code_point);

}  // namespace dos
