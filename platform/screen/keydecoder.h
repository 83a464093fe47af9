// Turns the bytes a terminal sends into the PC keys our programs read: escape
// sequences of the cursor and function keys, Alt with a letter (Esc and the
// letter), UTF-8 characters into code page 437, and xterm mouse reports into
// the keys that stand for the mouse.
//
// The mouse as keys, from presses only: the left button a click key with its
// cell (MouseClickKey), the right button Esc, the wheel PgUp and PgDn.
// Pointer movement gives nothing.
#pragma once

#include <deque>
#include <string>

#include "platform/screen/keys.h"

namespace dos::screen {

// Where the bytes come from: the terminal, or a string in tests.
class ByteInput {
 public:
  static constexpr int kTimeout = -1;  // no byte came within the time
  static constexpr int kEnd = -2;      // the input has ended
  virtual ~ByteInput() = default;
  // The next byte (0 to 255); `timeout_ms` below 0 waits as long as it takes.
  virtual int ReadByte(int timeout_ms) = 0;
};

// Bytes given in advance; after them the input ends. AddPause marks a pause
// in the typing: a read with a timeout there times out once.
class StringBytes : public ByteInput {
 public:
  explicit StringBytes(std::string bytes = {}) { Add(bytes); }
  void Add(const std::string& bytes);
  void AddPause() { items_.push_back(-1); }
  int ReadByte(int timeout_ms) override;

 private:
  std::deque<int> items_;
};

class KeyDecoder {
 public:
  // How long the rest of an escape sequence may take to arrive; an Esc with
  // nothing after it within this time is the Esc key.
  static constexpr int kEscapeDelayMs = 25;

  explicit KeyDecoder(ByteInput& input) : input_(input) {}
  // The next key; false once the input has ended.
  bool Next(Key& key);

 private:
  int Read(int timeout_ms);
  void DecodeEscape();
  void DecodeCsi();
  void DecodeSs3();
  void DecodeUtf8(int first);
  void Mouse(int buttons, int column, int row, bool press);

  ByteInput& input_;
  std::deque<Key> keys_;
  int pushed_back_ = ByteInput::kTimeout;
  bool ended_ = false;
};

// The code page 437 byte of a Unicode character, or -1 when there is none.
int Cp437FromUnicode(char32_t code_point);

}  // namespace dos::screen
