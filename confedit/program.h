// ConfEdit as a program: the editor in the real terminal.
#pragma once

#include "platform/program.h"

namespace qvn::confedit {

// Runs ConfEdit in the current directory. It takes no command-line words;
// any given are ignored. An error's reason is what the user is told once the
// screen is given back.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::confedit
