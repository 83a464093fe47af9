/*
 * Gives the Alt scan code of a letter from a table, and plays back scripted keys from a queue,
 * calling the hook before each one.
 */
#include "platform/screen/keys.h"

namespace dos::screen {

uint8_t AltLetterScan(uint8_t letter) {
  // The PC keyboard's letter rows: QWERTYUIOP from 16, ASDFGHJKL from 30,
  // ZXCVBNM from 44.
  static constexpr uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  // The table is in alphabetical order: 'm' is index 12 and gives 50.
  if (letter >= 'a' && letter <= 'z') return kScan[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kScan[letter - 'A'];
  return 0;
}

void ScriptedKeys::AddText(std::string_view text) {
  for (char c : text) keys_.push_back(CharKey(static_cast<uint8_t>(c)));
}

Key ScriptedKeys::ReadKey() {
  // The source closes on the first read past the last key, not when that key is handed out.
  if (keys_.empty()) {
    closed_ = true;
    return CharKey(27);
  }
  if (before_) before_(handed_out_);
  ++handed_out_;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace dos::screen
