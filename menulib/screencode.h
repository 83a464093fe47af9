// Screen code: the compact form in which the board draws a menu without
// parsing ANSI text while a caller waits.
//
// A compiled screen is a byte string in which every byte stands for itself,
// except a command: the byte 0x04, a letter naming the command, then its
// operand bytes. A 0x04 that stands in a source screen is not escaped; it is
// copied like any other byte.
//
//   BYTES          SOURCE SEQUENCE          MEANING
//   04 'A' n       ESC[nA                   cursor up n lines
//   04 'B' n       ESC[nB                   cursor down n lines
//   04 'C' n       ESC[nC                   cursor right n columns
//   04 'D' n       ESC[nD                   cursor left n columns
//   04 'H' r c     ESC[r;cH, ESC[r;cf       cursor to row r, column c (from 1)
//   04 'J'         ESC[...J                 erase display
//   04 'K'         ESC[...K                 erase to end of line
//   04 's'         ESC[...s                 save cursor position
//   04 'u'         ESC[...u, ESC[...U       restore cursor position
//   04 'm' a       ESC[p1;...;pkm           text attribute a, PC layout: bits 0-2
//                                           foreground, bit 3 intensity, bits 4-6
//                                           background, bit 7 blink
//
// Operands n, r and c are the parameter with 0 taken as 1, in its low 8 bits.
// Every other control sequence is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

inline constexpr uint8_t kScreenCommand = 0x04;
inline constexpr uint8_t kCodeCursorUp = 'A';
inline constexpr uint8_t kCodeCursorDown = 'B';
inline constexpr uint8_t kCodeCursorRight = 'C';
inline constexpr uint8_t kCodeCursorLeft = 'D';
inline constexpr uint8_t kCodeCursorTo = 'H';
inline constexpr uint8_t kCodeEraseDisplay = 'J';
inline constexpr uint8_t kCodeEraseLine = 'K';
inline constexpr uint8_t kCodeSaveCursor = 's';
inline constexpr uint8_t kCodeRestoreCursor = 'u';
inline constexpr uint8_t kCodeAttribute = 'm';

// The rendition a screen starts with: light grey on black.
inline constexpr uint8_t kStartAttribute = 0x07;

// The limits of one control sequence: the parameter text keeps its first 50
// characters, and splits into at most 15 parameters of at most 8 characters.
inline constexpr size_t kMaxParameterText = 50;
inline constexpr size_t kMaxParameters = 15;
inline constexpr size_t kMaxParameterLength = 8;

struct CompiledScreen {
  std::string code;   // the screen code, of any length
  int16_t error = 0;  // 0, or 100 (read past end) when the source ends after
                      // an ESC or inside a control sequence
};

// Compiles one screen file's bytes. The rendition state starts afresh for
// every call, as it does for every screen file.
CompiledScreen CompileScreen(std::string_view source);

// The value of one parameter: a whole decimal integer after leading blanks,
// else 0 (an empty parameter, "?7", "1x").
int32_t ParameterValue(std::string_view parameter);

}  // namespace qvn
