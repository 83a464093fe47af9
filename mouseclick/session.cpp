#include "mouseclick/session.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "mouseclick/clickreport.h"

namespace qvn::mouseclick {
namespace {

// The modes this copy turns on: presses and releases, in the SGR form.
constexpr dos::MouseModeSet kOwnModes = dos::kMouseNormal | dos::kMouseSgr;

// The driver's position of a cell counted from 1, as it reports it in text
// modes (8 per cell). Cells past 8191 are taken as 8191, the last one whose
// position the handler's 16-bit sum does not wrap.
uint16_t DriverPosition(uint16_t cell) {
  uint32_t from_zero = cell == 0 ? 0u : cell - 1u;
  return static_cast<uint16_t>(std::min<uint32_t>(from_zero, 8190) * 8);
}

}  // namespace

dos::MouseModeSet ClickSession::WantedModes() const {
  if (program_.Tracking()) return program_.Modes();
  return installed_ ? kOwnModes : program_.Modes();
}

void ClickSession::SyncModes(dos::PtyIo& io) {
  if (!program_.AtBoundary()) return;  // done after the program's sequence ends
  dos::MouseModeSet wanted = WantedModes();
  dos::MouseModeSet now = terminal_.Modes();
  if (wanted == now) return;
  io.ToTerminal(dos::MouseModeSequence(now & ~wanted, wanted & ~now));
  terminal_.SetModes(wanted);
}

void ClickSession::TerminalReady(dos::PtyIo& io) {
  terminal_.SetModes(0);
  SyncModes(io);
}

void ClickSession::FromTerminal(std::string_view bytes, dos::PtyIo& io) {
  if (program_.Tracking()) {
    // The program in front reads the mouse itself: everything is its own.
    std::string held = decoder_.Flush();
    if (!held.empty()) io.ToProgram(held);
    io.ToProgram(bytes);
    return;
  }
  for (const dos::InputPiece& piece : decoder_.Feed(bytes)) {
    if (!piece.is_report) {
      io.ToProgram(piece.bytes);
      continue;
    }
    // Only a left press calls the handler; every other report is the
    // driver's own business and types nothing.
    if (!installed_ || !piece.report.IsLeftPress()) continue;
    std::size_t pending = io.ProgramInputPending();
    std::size_t room = pending >= kKeyboardBufferKeys ? 0 : kKeyboardBufferKeys - pending;
    std::string typed = TypedClickReport(DriverPosition(piece.report.column),
                                         DriverPosition(piece.report.row), room);
    // One piece: nothing typed can come between the report's keys.
    if (!typed.empty()) io.ToProgram(typed);
  }
}

void ClickSession::FlushTerminalInput(dos::PtyIo& io) {
  std::string held = decoder_.Flush();
  if (!held.empty()) io.ToProgram(held);
}

void ClickSession::FromProgram(std::string_view bytes, dos::PtyIo& io) {
  io.ToTerminal(bytes);
  // The terminal has carried out whatever mode changes the bytes held.
  terminal_.Feed(bytes);
  program_.Feed(bytes);
  SyncModes(io);
}

void ClickSession::ResetRequested(dos::PtyIo& io) {
  installed_ = false;
  SyncModes(io);
}

}  // namespace qvn::mouseclick
