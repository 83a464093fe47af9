// Keys as the board's programs read them: an ordinary character as itself,
// an extended key (arrows, function keys, Alt combinations) as the character
// 0 followed by its PC scan code. A left mouse click is an extended key of
// its own (scan::kMouseLeft) that carries the clicked cell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace dos::screen {

struct Key {
  uint8_t ch = 0;    // the character; 0 for an extended key
  uint8_t scan = 0;  // the scan code of an extended key
  // The cell of a mouse click, counted from 1; 0 for every other key.
  uint8_t column = 0;
  uint8_t row = 0;
  bool IsExtended() const { return ch == 0; }
  bool IsMouseClick() const;
  bool operator==(const Key&) const = default;
};

// Scan codes of the extended keys our programs use.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20, kAltY = 21,
                         kAltU = 22, kAltI = 23, kAltO = 24, kAltP = 25;
inline constexpr uint8_t kAltA = 30, kAltS = 31, kAltD = 32, kAltF = 33, kAltG = 34, kAltH = 35,
                         kAltJ = 36, kAltK = 37, kAltL = 38;
inline constexpr uint8_t kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48, kAltN = 49,
                         kAltM = 50;
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                         kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116;
inline constexpr uint8_t kF11 = 133, kF12 = 134;
// No PC key has this scan code: the left mouse button went down.
inline constexpr uint8_t kMouseLeft = 240;
}  // namespace scan

constexpr Key CharKey(uint8_t ch) { return Key{ch, 0, 0, 0}; }
constexpr Key ExtendedKey(uint8_t scan) { return Key{0, scan, 0, 0}; }
// A left click on a cell; places past 255 are taken as 255 (off the screen).
constexpr Key MouseClickKey(int column, int row) {
  auto place = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return Key{0, scan::kMouseLeft, place(column), place(row)};
}
inline bool Key::IsMouseClick() const { return ch == 0 && scan == scan::kMouseLeft; }

// The scan code of Alt with a letter (either case), 0 for another character.
uint8_t AltLetterScan(uint8_t letter);

// Where keys come from: the terminal, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key. Once the input has ended (the terminal went away,
  // a script ran out) it answers Esc at once, and Closed() is true; every
  // loop that reads keys stops on Closed().
  virtual Key ReadKey() = 0;
  virtual bool Closed() const { return false; }
  // Shows what the screen holds now, while the program waits for something
  // other than a key (the board's lock): ReadKey shows it before each key.
  virtual void Present() {}
};

// Keys given in advance; past the end the source is closed.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<Key> keys) : keys_(keys) {}
  void Add(Key key) { keys_.push_back(key); }
  // Each byte as an ordinary character.
  void AddText(std::string_view text);
  Key ReadKey() override;
  bool Closed() const override { return closed_; }
  void Present() override {
    if (present_) present_();
  }
  // Called at every Present (tests look at the screen there).
  void SetOnPresent(std::function<void()> hook) { present_ = std::move(hook); }
  size_t Remaining() const { return keys_.size(); }
  // Called before every key is handed out (tests look at the screen there).
  void SetBeforeEachKey(std::function<void(size_t index)> hook) { before_ = std::move(hook); }

 private:
  std::deque<Key> keys_;
  bool closed_ = false;
  size_t handed_out_ = 0;
  std::function<void(size_t)> before_;
  std::function<void()> present_;
};

}  // namespace dos::screen
