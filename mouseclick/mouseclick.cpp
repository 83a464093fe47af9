#include "mouseclick/mouseclick.h"

#include <cstdio>
#include <cstdlib>

#include "mouseclick/session.h"
#include "platform/pty/control.h"
#include "platform/pty/ptysession.h"

namespace mouseclick {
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
  return shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
}

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  if (!args.empty()) return ResetMouseDriver();
  ClickSession session;
  dos::Result<void> result = dos::RunPtySession(UserShell(), session);
  if (!result.ok()) {
    dos::Error error = result.release_error();
    error.reason = "MouseClick: " + error.reason;
    return error;
  }
  return {};
}

}  // namespace mouseclick
