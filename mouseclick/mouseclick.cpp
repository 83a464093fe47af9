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

int ResetMouseDriver() {
  const char* path = std::getenv(dos::kMouseSessionVariable);
  // Outside a session (or with a path that is not our own private one) there
  // is no driver to reset.
  if (path != nullptr && dos::IsPrivateControlPath(path)) dos::SendResetRequest(path, kResetWaitMs);
  return 0;
}

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  if (!args.empty()) return ResetMouseDriver();
  ClickSession session;
  dos::PtySessionResult result = dos::RunPtySession(UserShell(), session);
  if (!result.error.empty()) std::fprintf(stderr, "MouseClick: %s\n", result.error.c_str());
  return result.exit_code;
}

}  // namespace mouseclick
