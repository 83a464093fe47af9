// What the terminal on standard output can do to rewrite a console line in
// place, from the terminfo entry that TERM names. Kept apart from the
// console so that only this file sees the terminfo header and its macros.
#pragma once

#include <string>

namespace dos {

struct LineControls {
  // False for a terminal that cannot move the cursor right or clear to the
  // end of a line (TERM=dumb, a printing terminal) and for one whose type is
  // unset or not known: progress is then written as into a file.
  bool usable = false;
  std::string clear_line_end;  // el
  std::string clear_all;       // clear (empty when the terminal has none)
  // Moves the cursor `n` columns right (n >= 1).
  std::string MoveRight(int n) const;

  std::string move_right_n;  // cuf, with its parameter still to fill
  std::string move_right_1;  // cuf1
};

// Looks up `term` (nullptr: the TERM variable) for the terminal on `fd`.
LineControls LookUpLineControls(const char* term, int fd);

// The controls of an ANSI terminal, for tests.
LineControls AnsiLineControls();

}  // namespace dos
