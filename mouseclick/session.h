// The resident copy of MouseClick, in a console session: it sits between the
// user's terminal and the programs of the session and, while installed, types
// the click report of every left-button press into their input.
//
// The terminal's mouse reporting plays the mouse driver. Installing turns it
// on (modes 1000 and 1006: the pointer is shown); a reset turns it off again
// (the pointer is hidden) and the session types no more reports, though it
// stays, as the resident copy's memory does. While the program in front turns
// mouse reporting on by itself (ConfEdit does, and so does a second MouseClick
// started inside the session) its reports pass through to it unchanged: the
// program in front has taken over the driver's event handler. When it turns
// reporting off again, this copy's handler is back.
#pragma once

#include <string_view>

#include "platform/pty/mouseproto.h"
#include "platform/pty/ptysession.h"

namespace qvn::mouseclick {

class ClickSession final : public dos::PtyFilter {
 public:
  void TerminalReady(dos::PtyIo& io) override;
  void FromTerminal(std::string_view bytes, dos::PtyIo& io) override;
  void FromProgram(std::string_view bytes, dos::PtyIo& io) override;
  bool HoldingTerminalInput() const override { return decoder_.Holding(); }
  void FlushTerminalInput(dos::PtyIo& io) override;
  void ResetRequested(dos::PtyIo& io) override;

  bool Installed() const { return installed_; }

 private:
  // The mouse modes the terminal should have now.
  dos::MouseModeSet WantedModes() const;
  // Brings the terminal's modes to the wanted ones, between two of the
  // program's sequences (never inside one).
  void SyncModes(dos::PtyIo& io);

  bool installed_ = true;
  dos::MouseModeTracker program_;   // modes the program in front has asked for
  dos::MouseModeTracker terminal_;  // modes the terminal has
  dos::MouseReportDecoder decoder_;
};

}  // namespace qvn::mouseclick
