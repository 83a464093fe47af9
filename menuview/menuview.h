// MenuView: shows the compiled screens of a menu library as the board draws
// them, on the 80 x 25 text screen, so a sysop can check a menu after
// compiling it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "menulib/menulibrary.h"
#include "menulib/screencode.h"
#include "platform/program.h"
#include "platform/screen/textscreen.h"

namespace qvn::menuview {

// Carries out screen code on a text screen, as the board draws a menu:
//   - an ordinary byte is written at the cursor in the current attribute
//     (CR, LF, backspace and bell act as on the console, so an LF alone moves
//     down in the same column; past column 80 the text runs on into the next
//     row, and past row 25 the screen scrolls);
//   - 0x1A, the end-of-file mark, ends the drawing (what follows is a SAUCE
//     record or padding, not part of the picture);
//   - cursor moves stop at the screen's edges, positions are clamped into it;
//   - erase display blanks the screen in the current attribute and puts the
//     cursor to row 1, column 1; erase to end of line blanks from the cursor to
//     column 80;
//   - save and restore keep one cursor position (row 1, column 1 before any
//     save);
//   - the attribute command sets the attribute of the following text.
// A 0x04 not followed by a known command letter and its operands is drawn as
// a character, as the board has no other way to show it.
void DrawScreenCode(std::string_view code, dos::screen::TextScreen& screen);

// Where the drawing goes: colours only to a terminal (into a file or pipe the
// text is plain, as with --text), characters as UTF-8 or, where the locale is
// not UTF-8, as their CP437 bytes, as the console writes them.
struct MenuViewOutput {
  bool terminal = true;
  bool utf8 = true;
};

// The whole program: `MenuView LIBRARY [NAME] [--text]`. The drawing goes to
// `out`, coloured with ANSI sequences on a terminal unless --text is given.
dos::Result<void> RunMenuView(const std::vector<std::string>& args, std::string& out,
                              MenuViewOutput output = {});

// The program: RunMenuView with its drawing on standard output, shown as the
// console shows text there.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::menuview
