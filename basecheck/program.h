// The BaseCheck program: the command line, the lock, the check and the
// repair; main only hands it the arguments.
#pragma once

#include <string>
#include <vector>

#include "platform/program.h"

namespace qvn::basecheck {

// Runs BaseCheck in the board's home (the current directory) and gives the
// exit code.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::basecheck
