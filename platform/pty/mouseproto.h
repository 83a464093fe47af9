// The terminal's mouse reporting, which stands in for the PC mouse driver.
//
// A terminal reports the mouse once a program turns on one of its DEC private
// tracking modes (`ESC [ ? 1000 h` and friends); with mode 1006 the reports
// come as `ESC [ < button ; column ; row M` (press) or `... m` (release),
// without it as `ESC [ M` and three bytes. Two parsers follow the protocol:
// `MouseModeTracker` reads a program's output and keeps the mouse modes it has
// set, `MouseReportDecoder` splits terminal input into plain bytes and mouse
// reports. Both are fed bytes as they come, in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The mouse modes as bits of a set.
using MouseModeSet = uint16_t;
inline constexpr MouseModeSet kMouseX10 = 1 << 0;           // 9: presses only
inline constexpr MouseModeSet kMouseNormal = 1 << 1;        // 1000: presses and releases
inline constexpr MouseModeSet kMouseHighlight = 1 << 2;     // 1001
inline constexpr MouseModeSet kMouseButtonMotion = 1 << 3;  // 1002
inline constexpr MouseModeSet kMouseAnyMotion = 1 << 4;     // 1003
inline constexpr MouseModeSet kMouseUtf8 = 1 << 5;          // 1005: coordinate encodings
inline constexpr MouseModeSet kMouseSgr = 1 << 6;           // 1006
inline constexpr MouseModeSet kMouseUrxvt = 1 << 7;         // 1015
inline constexpr MouseModeSet kMouseSgrPixels = 1 << 8;     // 1016
inline constexpr MouseModeSet kMouseTrackingModes =
    kMouseX10 | kMouseNormal | kMouseHighlight | kMouseButtonMotion | kMouseAnyMotion;
inline constexpr MouseModeSet kAllMouseModes = 0x01FF;

// The sequences that reset the modes of `turn_off`, then set those of `turn_on`.
std::string MouseModeSequence(MouseModeSet turn_off, MouseModeSet turn_on);

// Follows output on its way to the terminal and keeps the mouse modes that it
// sets and resets (a full reset, `ESC c`, clears them all). It also knows
// whether the output stopped inside an escape sequence, a control string or a
// UTF-8 character, where nothing else may be put in between.
class MouseModeTracker {
 public:
  // Returns true when the bytes held a mouse mode sequence or a full reset.
  bool Feed(std::string_view bytes);
  MouseModeSet Modes() const { return modes_; }
  void SetModes(MouseModeSet modes) { modes_ = modes; }
  bool Tracking() const { return (modes_ & kMouseTrackingModes) != 0; }
  bool AtBoundary() const { return state_ == State::kGround && utf8_pending_ == 0; }

 private:
  enum class State {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kCsi,
    kCsiPrivate,
    kCsiIgnore,
    kString,
    kStringEscape
  };
  bool FeedByte(uint8_t byte);
  bool FinishPrivateMode(uint8_t final_byte);

  MouseModeSet modes_ = 0;
  State state_ = State::kGround;
  int utf8_pending_ = 0;
  std::vector<uint32_t> params_;
  bool param_started_ = false;
};

// One mouse report from the terminal.
struct MouseReport {
  uint16_t button = 0;  // the button code: 0 to 2 the buttons, +4 shift, +8 meta, +16 control, +32
                        // motion, +64 wheel
  uint16_t column = 0;  // counted from 1
  uint16_t row = 0;     // counted from 1
  bool release = false;

  // The left button going down, whatever the shift keys.
  bool IsLeftPress() const { return !release && (button & ~(4 | 8 | 16)) == 0; }
};

// A piece of terminal input: plain bytes, or one mouse report (with the bytes
// that carried it).
struct InputPiece {
  bool is_report = false;
  std::string bytes;
  MouseReport report;
};

// Splits terminal input into plain bytes and mouse reports, whatever pieces
// the input arrives in. A report cut off at the end of a piece, even right
// after its ESC, is held back until the next piece completes it or `Flush`
// gives it up as plain bytes; the session flushes when nothing more arrives
// for a moment, so an ESC that stays alone still reaches the program as the
// Esc key, only that moment later.
class MouseReportDecoder {
 public:
  std::vector<InputPiece> Feed(std::string_view bytes);
  bool Holding() const { return !held_.empty(); }
  // The held bytes as plain input (or "" when none are held).
  std::string Flush();

 private:
  // Result of matching the held bytes against the report forms.
  enum class Match { kIncomplete, kComplete, kNone };
  Match MatchHeld(MouseReport& report) const;

  std::string held_;
};

}  // namespace dos
