// Crash points for the kill tests: QVN_TEST_KILL_AT=k makes the process kill
// itself with SIGKILL at the k-th crash point it passes, exactly as a sysop's
// kill -9 or a power cut would stop it there. Unset, a crash point costs one
// comparison.
#pragma once

namespace dos {

void CrashPoint();

}  // namespace dos
