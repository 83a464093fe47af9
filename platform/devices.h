// Stand-ins for the PC devices the board's programs expect: the printer
// "LPT1" and the FOSSIL serial driver.
#pragma once

#include <string_view>

namespace dos {

// The printer device "LPT1": opening it always works and every line printed
// is accepted. There is no printer here, so the lines go nowhere.
class Printer {
 public:
  bool Open() {
    open_ = true;
    return true;
  }
  bool PrintLine(std::string_view) { return true; }
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

// Releases the FOSSIL driver of the given port (counted from 0). No FOSSIL
// driver exists here; the board's port is not ours to hold, so this is a no-op.
inline void FossilRelease(int /*port*/) {}

}  // namespace dos
