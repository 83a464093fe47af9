// Kill points for the crash tests: a run started with
// QVN_TEST_KILL_AT=name:k ends itself with SIGKILL the k-th time it passes the
// point `name`, exactly as if the machine had lost power there (nothing is
// flushed, no destructor runs). Without the variable a kill point costs one
// comparison. QVN_TEST_STOP_AT=name:k stops the run there instead (SIGSTOP),
// so that a test can change the board under a run at that instant and let
// it go on (SIGCONT).
//
// These switches exist only in a test build (the CMake option
// QVN_TEST_HOOKS, which `make test` turns on): elsewhere a kill point is
// nothing, the two questions below answer false, and no program reads the
// variables.
#pragma once

#include <string_view>

namespace dos {

#if QVN_TEST_HOOKS

void KillPoint(std::string_view name);

// True in a run started with QVN_TEST_NAMED_TEMPORARIES=1: files written to
// be named later get a temporary name from the start, as on a file system
// without unnamed files, so that the tests reach that way too.
bool NamedTemporariesOnly();
// True with QVN_TEST_NAMED_TEMPORARIES=2: unnamed files can be made but never
// named, as on a file system that refuses the link.
bool UnnamedLinksRefused();

#else

inline void KillPoint(std::string_view) {}
inline bool NamedTemporariesOnly() { return false; }
inline bool UnnamedLinksRefused() { return false; }

#endif

}  // namespace dos
