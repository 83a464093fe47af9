// Small routines shared by the programs: number and text conversion, dates
// and times in text, case folding, file tests and safe closing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

namespace qvn {

// Decimal text of a signed 16-bit number, "-" for negatives, no padding.
std::string IntToText(int16_t value);
// The board's number reading: at most 35 characters; empty, not starting with
// "-" or a digit, or longer than 5 characters besides a leading "-" gives 0; a decimal number
// (fraction and exponent allowed) rounded half away from zero, 0 when invalid
// or outside -32767 to 32767.
int16_t TextToInt(std::string_view text);
// `count` copies of `ch`; 0 gives "", a count above 80 gives one character.
std::string RepeatChar(uint8_t count, char ch);
// Equal but for the letter case of a to z (CP437 letters are not folded).
bool SameText(std::string_view a, std::string_view b);

// The 32-bit DOS packed date and time.
int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second);
struct UnpackedDateTime {
  int year, month, day, hour, minute, second;
};
UnpackedDateTime UnpackDateTime(int32_t packed);
int32_t NowPacked();
// "1:40 pm", "12:05 am".
std::string TimeText(int32_t packed);
// "12/27/91"; the year minus 1900, so 2001 gives "1/5/101".
std::string DateText(int32_t packed);
// Hour * 60 + minute of the clock.
int16_t MinuteOfDay();

// The board's test for a file: true when it can be opened for reading and
// writing, so a read-only file counts as missing (compare
// dos::RegularFileExists). The name is cut to 80 characters.
bool WritableFileExists(std::string_view path);

// Closes the file if it is open; safe on a file that is closed or was never
// opened.
void CloseAndClear(dos::File& file);

}  // namespace qvn
