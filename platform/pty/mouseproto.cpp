#include "platform/pty/mouseproto.h"

#include <algorithm>
#include <array>

namespace dos {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kBel = 0x07;

// The DEC private mode number of each bit of a MouseModeSet, in bit order.
constexpr std::array<uint16_t, 9> kModeNumbers = {9,    1000, 1001, 1002, 1003,
                                                  1005, 1006, 1015, 1016};

MouseModeSet ModeBit(uint32_t number) {
  for (std::size_t i = 0; i < kModeNumbers.size(); ++i)
    if (kModeNumbers[i] == number) return static_cast<MouseModeSet>(1u << i);
  return 0;
}

// Parameters longer than this are no mouse mode; the cap keeps numbers bounded.
constexpr uint32_t kParamCap = 100000;
// A private-mode sequence with more parameters than this sets nothing we follow.
constexpr std::size_t kMaxParams = 32;

// The longest number in a report that we accept (the terminal sends at most 5 digits).
constexpr int kMaxReportDigits = 5;

}  // namespace

std::string MouseModeSequence(MouseModeSet turn_off, MouseModeSet turn_on) {
  std::string out;
  for (int pass = 0; pass < 2; ++pass) {
    MouseModeSet set = pass == 0 ? turn_off : turn_on;
    for (std::size_t i = 0; i < kModeNumbers.size(); ++i) {
      if ((set & (1u << i)) == 0) continue;
      out += "\x1b[?";
      out += std::to_string(kModeNumbers[i]);
      out += pass == 0 ? 'l' : 'h';
    }
  }
  return out;
}

bool MouseModeTracker::Feed(std::string_view bytes) {
  bool changed = false;
  for (char ch : bytes) changed |= FeedByte(static_cast<uint8_t>(ch));
  return changed;
}

bool MouseModeTracker::FinishPrivateMode(uint8_t final_byte) {
  if (final_byte != 'h' && final_byte != 'l') return false;
  bool mouse = false;
  for (uint32_t number : params_) {
    MouseModeSet bit = ModeBit(number);
    if (bit == 0) continue;
    mouse = true;
    if (final_byte == 'h')
      modes_ |= bit;
    else
      modes_ &= static_cast<MouseModeSet>(~bit);
  }
  return mouse;
}

bool MouseModeTracker::FeedByte(uint8_t byte) {
  // CAN and SUB cancel any sequence; ESC starts a new one anywhere except in
  // the middle of a control string's terminator.
  if ((byte == kCan || byte == kSub) && state_ != State::kGround) {
    state_ = State::kGround;
    return false;
  }
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        utf8_pending_ = 0;
        state_ = State::kEscape;
      } else if (byte < 0x80) {
        utf8_pending_ = 0;
      } else if ((byte & 0xC0) == 0x80) {
        if (utf8_pending_ > 0) --utf8_pending_;
      } else if ((byte & 0xE0) == 0xC0) {
        utf8_pending_ = 1;
      } else if ((byte & 0xF0) == 0xE0) {
        utf8_pending_ = 2;
      } else if ((byte & 0xF8) == 0xF0) {
        utf8_pending_ = 3;
      } else {
        utf8_pending_ = 0;
      }
      return false;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::kString;
      } else if (byte == 'c') {
        state_ = State::kGround;
        modes_ = 0;
        return true;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::kEscapeIntermediate;
      } else if (byte != kEsc && byte >= 0x20) {
        state_ = State::kGround;
      }
      return false;
    case State::kEscapeIntermediate:
      if (byte == kEsc)
        state_ = State::kEscape;
      else if (byte >= 0x30 && byte <= 0x7E)
        state_ = State::kGround;
      return false;
    case State::kCsi:
      if (byte == '?') {
        params_.clear();
        param_started_ = false;
        state_ = State::kCsiPrivate;
      } else if (byte == kEsc) {
        state_ = State::kEscape;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
      } else if (byte >= 0x20) {
        state_ = State::kCsiIgnore;
      }
      return false;
    case State::kCsiPrivate:
      if (byte >= '0' && byte <= '9') {
        if (!param_started_) {
          if (params_.size() >= kMaxParams) {
            state_ = State::kCsiIgnore;
            return false;
          }
          params_.push_back(0);
          param_started_ = true;
        }
        uint32_t& value = params_.back();
        value = std::min<uint32_t>(value * 10 + (byte - '0'), kParamCap);
      } else if (byte == ';') {
        if (!param_started_) {
          if (params_.size() >= kMaxParams) {
            state_ = State::kCsiIgnore;
            return false;
          }
          params_.push_back(0);
        }
        param_started_ = false;
      } else if (byte == kEsc) {
        state_ = State::kEscape;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        return FinishPrivateMode(byte);
      } else if (byte >= 0x20) {
        state_ = State::kCsiIgnore;  // intermediates or other parameter bytes: not a mode set
      }
      return false;
    case State::kCsiIgnore:
      if (byte == kEsc)
        state_ = State::kEscape;
      else if (byte >= 0x40 && byte <= 0x7E)
        state_ = State::kGround;
      return false;
    case State::kString:
      if (byte == kEsc)
        state_ = State::kStringEscape;
      else if (byte == kBel)
        state_ = State::kGround;
      return false;
    case State::kStringEscape:
      if (byte == '\\') {
        state_ = State::kGround;
        return false;
      }
      // An ESC that does not end the string starts a new sequence.
      state_ = State::kEscape;
      return FeedByte(byte);
  }
  return false;
}

MouseReportDecoder::Match MouseReportDecoder::MatchHeld(MouseReport& report) const {
  const std::size_t size = held_.size();
  auto at = [this](std::size_t i) { return static_cast<uint8_t>(held_[i]); };
  if (size < 2) return Match::kIncomplete;
  if (at(1) != '[') return Match::kNone;
  if (size < 3) return Match::kIncomplete;

  if (at(2) == '<') {
    // ESC [ < button ; column ; row M|m
    std::array<uint32_t, 3> fields = {0, 0, 0};
    std::size_t field = 0;
    int digits = 0;
    for (std::size_t i = 3; i < size; ++i) {
      uint8_t c = at(i);
      if (c >= '0' && c <= '9') {
        if (++digits > kMaxReportDigits) return Match::kNone;
        fields[field] = fields[field] * 10 + (c - '0');
      } else if (c == ';') {
        if (digits == 0 || field == 2) return Match::kNone;
        ++field;
        digits = 0;
      } else if ((c == 'M' || c == 'm') && field == 2 && digits > 0 && i + 1 == size) {
        auto clamp = [](uint32_t v) {
          return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
        };
        report.button = clamp(fields[0]);
        report.column = clamp(fields[1]);
        report.row = clamp(fields[2]);
        report.release = c == 'm';
        return Match::kComplete;
      } else {
        return Match::kNone;
      }
    }
    return Match::kIncomplete;
  }

  if (at(2) == 'M') {
    // ESC [ M button column row, each a byte offset by 32.
    for (std::size_t i = 3; i < size; ++i)
      if (at(i) < 0x20) return Match::kNone;
    if (size < 6) return Match::kIncomplete;
    report.button = static_cast<uint16_t>(at(3) - 32);
    report.column = static_cast<uint16_t>(at(4) - 32);
    report.row = static_cast<uint16_t>(at(5) - 32);
    report.release = (report.button & 0x43) == 3;  // button code 3 without the wheel bit
    return Match::kComplete;
  }
  return Match::kNone;
}

std::vector<InputPiece> MouseReportDecoder::Feed(std::string_view bytes) {
  std::vector<InputPiece> pieces;
  std::string plain;
  auto end_plain = [&]() {
    if (plain.empty()) return;
    pieces.push_back(InputPiece{false, std::move(plain), {}});
    plain.clear();
  };
  for (char ch : bytes) {
    if (held_.empty()) {
      if (static_cast<uint8_t>(ch) == kEsc)
        held_ = ch;
      else
        plain += ch;
      continue;
    }
    held_ += ch;
    MouseReport report;
    switch (MatchHeld(report)) {
      case Match::kIncomplete:
        break;
      case Match::kComplete:
        end_plain();
        pieces.push_back(InputPiece{true, std::move(held_), report});
        held_.clear();
        break;
      case Match::kNone:
        // Not a report: what came before this byte is plain input, and this
        // byte may itself start a report.
        held_.pop_back();
        plain += held_;
        held_.clear();
        if (static_cast<uint8_t>(ch) == kEsc)
          held_ = ch;
        else
          plain += ch;
        break;
    }
  }
  // Whatever is held (a lone ESC included: a report may be split right after
  // it) waits for the next piece, or for Flush when nothing follows.
  end_plain();
  return pieces;
}

std::string MouseReportDecoder::Flush() {
  std::string bytes = std::move(held_);
  held_.clear();
  return bytes;
}

}  // namespace dos
