// Stand-in for the PC device the board's programs expect: the printer "LPT1".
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

}  // namespace dos
