#include "platform/console_terminfo.h"

#include <term.h>

#include <cstdlib>

// term.h defines short names of every capability as macros; none is used
// below, but they must not reach any other file.

namespace dos {
namespace {

// A string capability without its padding ("$<5>"): no terminal we write
// to needs delays, and the bytes of the delay syntax must not be shown.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string text = value, out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "$<") == 0) {
      size_t end = text.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string LineControls::MoveRight(int n) const {
  if (n <= 0) return "";
  if (!move_right_n.empty()) {
    // "\x1b[%p1%dC" on an ANSI terminal. Formatted by hand for the one
    // parameter form every terminal with cuf uses, so that nothing here
    // depends on the terminfo library's state.
    std::string out;
    const std::string& f = move_right_n;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] == '%' && f.compare(i, 5, "%p1%d") == 0) {
        out += std::to_string(n);
        i += 4;
      } else if (f[i] == '%' && f.compare(i, 2, "%%") == 0) {
        out += '%';
        ++i;
      } else if (f[i] == '%' && f.compare(i, 2, "%i") == 0) {
        ++i;  // no effect on a one-parameter move
      } else if (f[i] == '%') {
        // A form we do not know: step one column at a time instead.
        out.clear();
        break;
      } else {
        out += f[i];
      }
    }
    if (!out.empty()) return out;
  }
  std::string out;
  for (int i = 0; i < n; ++i) out += move_right_1;
  return out;
}

LineControls LookUpLineControls(const char* term, int fd) {
  LineControls controls;
  if (term == nullptr) term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') return controls;
  int error = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (setupterm(term, fd, &error) != 0 || error != 1) return controls;
  bool hardcopy = tigetflag("hc") > 0;
  controls.clear_line_end = Capability("el");
  controls.clear_all = Capability("clear");
  controls.move_right_n = Capability("cuf");
  controls.move_right_1 = Capability("cuf1");
  controls.usable = !hardcopy && !controls.clear_line_end.empty() &&
                    (!controls.move_right_n.empty() || !controls.move_right_1.empty());
  del_curterm(cur_term);
  return controls;
}

LineControls AnsiLineControls() {
  LineControls controls;
  controls.usable = true;
  controls.clear_line_end = "\x1b[K";
  controls.clear_all = "\x1b[H\x1b[2J";
  controls.move_right_n = "\x1b[%p1%dC";
  controls.move_right_1 = "\x1b[C";
  return controls;
}

}  // namespace dos
