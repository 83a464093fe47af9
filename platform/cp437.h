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

// CP437 text as UTF-8 for a terminal: printable bytes become their glyphs;
// control bytes below 0x20 and 0x7F are kept as they stand, because a console
// line's control bytes (the leading 0x02 of a store message) are written raw.
std::string Cp437ToUtf8(std::string_view cp437);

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
