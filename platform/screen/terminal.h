// Shows a text screen in a real terminal (ncursesw) and reads its keys.
//
// The grid is drawn at the terminal's top left: code page 437 glyphs through
// their Unicode table, the 16 PC colours (bright backgrounds when the screen
// asks for them, else blink), the cursor with its shape where the terminal
// can set it, the bell for the beep. Keys come through KeyDecoder, with the
// xterm mouse reported as keys (clicks only, no motion tracking). The
// terminal's interrupt (SIGINT) is read as the key Ctrl-C, so that the
// program can ask before it ends. The terminal is restored when the session
// is stopped, when the program exits, and when a signal ends it.
#pragma once

#include <memory>
#include <string>

#include "platform/screen/keydecoder.h"
#include "platform/screen/keys.h"
#include "platform/screen/textscreen.h"

namespace dos::screen {

class Terminal : public KeySource {
 public:
  explicit Terminal(TextScreen& screen);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Whether Start can work: standard input and output are a terminal of at
  // least 80 x 25, or 80 x 24 for a program that has a row to spare (see
  // SetSpareRow). False with the message for the user.
  static bool Check(std::string& error, int spare_row = 0);
  // The grid's row a program can do without: on a terminal of 24 rows the
  // grid is shown without it (the rows below move up one), so that the
  // 80 x 24 most terminals open at will do. On 25 rows and more nothing
  // changes. 0 (the default) spares none. Set before Start.
  void SetSpareRow(int row) { spare_row_ = row; }
  // Takes over the terminal on standard input and output. False, with a
  // message for the user and the terminal untouched, when they are no
  // terminal or it is smaller than 80 x 25 (80 x 24 with a spare row).
  bool Start(std::string& error);
  // Gives the terminal back as it was; safe to call twice.
  void Stop();
  bool Started() const { return started_; }

  // Draws the grid and the cursor.
  void Present() override;
  // Shows the grid, then waits for a key. When the terminal is gone the
  // source is closed.
  Key ReadKey() override;
  bool Closed() const override { return closed_; }

  // The size a program needs, and the message for a smaller terminal.
  static std::string TooSmallMessage(int columns, int rows, int needed_rows = kRows);
  // The terminal row (from 1) that shows grid row `row` on a terminal of
  // `rows` rows with `spare_row` spared; 0 when it is not shown.
  static int TerminalRowOf(int row, int rows, int spare_row);

 private:
  class Input;
  void DrawTooSmall();
  void HandleResize();

  TextScreen& screen_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<KeyDecoder> decoder_;
  bool started_ = false;
  bool closed_ = false;
  bool too_small_ = false;
  int spare_row_ = 0;
  int NeededRows() const { return spare_row_ != 0 ? kRows - 1 : kRows; }
  bool cursor_shapes_ = false;
  int shown_shape_ = -1;
};

}  // namespace dos::screen
