/*
 * Runs the user's shell in a session that types click reports, or asks a running session to stop.
 * Run chooses by whether arguments remain after the standard options; the reset finds its session
 * through an environment variable holding the control path.
 */
#include "mouseclick/mouseclick.h"

#include <cstdio>
#include <cstdlib>

#include "mouseclick/session.h"
#include "platform/pty/control.h"
#include "platform/pty/ptysession.h"

namespace qvn::mouseclick {
namespace {

// How long the reset waits for the session to confirm.
constexpr int kResetWaitMs = 3000;

dos::Result<void> ResetMouseDriver() {
  const char* path = std::getenv(dos::kMouseSessionVariable);
  // Outside a session (or with a path that is not our own private one) there
  // is no driver to reset.
  if (path != nullptr && dos::IsPrivateControlPath(path)) dos::SendResetRequest(path, kResetWaitMs);
  return {};
}

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  // A SHELL that is set but empty counts as unset.
  return shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
}

constexpr std::string_view kAbout =
    "Usage: MouseClick [off]\n"
    "Without an argument: starts a console session running $SHELL in which every\n"
    "left click types ^O column ; row R (counted from 1) as keystrokes.\n"
    "With an argument (off), inside a session: resets that session's mouse driver;\n"
    "outside a session it does nothing.\n";

constexpr std::string_view kExitCodes =
    "  0  the session ended, or the reset was made\n"
    "  1  the session cannot run (no terminal), said on stderr\n"
    "  2  the command line is wrong\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, "", kExitCodes);
  const dos::CommandLine command_line{"MouseClick", usage};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  // Whatever argument gets past the standard options means reset, not just "off".
  if (!args.empty()) return ResetMouseDriver();
  ClickSession session;
  dos::Result<void> result = dos::RunPtySession(UserShell(), session);
  if (!result.ok()) {
    dos::Error error = result.release_error();
    // Only the text gains the program's name; the rest of the error is passed on unchanged.
    error.reason = "MouseClick: " + error.reason;
    return error;
  }
  return {};
}

}  // namespace qvn::mouseclick
