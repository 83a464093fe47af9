// MenuKiln, the menu compiler: compiles the ANSI and plain screens of the
// board's 24 menus into one menu library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/program.h"

namespace qvn::menukiln {

// Exit code of a screen too big for its record (no DOS error number).
inline constexpr int kScreenTooLarge = 1;
// Exit code of a missing screen: the DOS error "file not found".
inline constexpr int kScreenMissing = 2;
// Exit code of a library name that names one of the screens it is built from.
inline constexpr int kLibraryIsScreen = 1;

// The whole program. `args` are the command-line words after the program
// name; only the first (the library file) is used. An error's reason is the
// line for stderr, its exit code the DOS error number of the failed step (2
// for a wrong command line). The library is replaced only after a complete
// run.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::menukiln
