// A console session: the user's terminal on one side, a program on a
// pseudo-terminal of our own on the other, and a filter in between.
//
// This is what stands in for the PC's console, mouse driver and keyboard
// buffer under a resident program: the terminal's keystrokes reach the
// program through the filter (which may add keystrokes of its own, as a
// resident handler stores them in the keyboard buffer), the program's output
// reaches the terminal through it, and the programs of the session can ask it
// to reset the mouse driver through its control channel (control.h).
//
// While it runs the user's terminal is in raw mode. It is always given back as
// it was, with every mouse mode off: at the end, when a signal ends the
// session, and while the session is stopped (SIGTSTP); after SIGCONT it is
// taken again. Window-size changes are passed on to the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace dos {

// Where a filter sends bytes.
class PtyIo {
 public:
  virtual ~PtyIo() = default;
  virtual void ToTerminal(std::string_view bytes) = 0;
  virtual void ToProgram(std::string_view bytes) = 0;
  // Bytes given to the program that it has not read yet.
  virtual std::size_t ProgramInputPending() = 0;
};

class PtyFilter {
 public:
  virtual ~PtyFilter() = default;
  // The session has (again) taken the terminal, which has no mouse mode set.
  virtual void TerminalReady(PtyIo& io) = 0;
  virtual void FromTerminal(std::string_view bytes, PtyIo& io) = 0;
  virtual void FromProgram(std::string_view bytes, PtyIo& io) = 0;
  // Terminal input held back for the rest of a sequence; the session flushes
  // it when nothing more arrives for a moment.
  virtual bool HoldingTerminalInput() const = 0;
  virtual void FlushTerminalInput(PtyIo& io) = 0;
  // A program of the session asked for a reset of the mouse driver.
  virtual void ResetRequested(PtyIo& io) = 0;
};

// Runs `program` (searched in PATH unless it holds a "/") on a new
// pseudo-terminal until it ends, with the control channel's path in its
// environment. A reset request is passed on to the session that this one runs
// in, if any (so every copy stops, as one reset of the one mouse driver
// would), then handed to the filter, then confirmed. Needs a terminal on
// standard input and output.
// An error says why the session could not run.
Result<void> RunPtySession(const std::string& program, PtyFilter& filter);

}  // namespace dos
