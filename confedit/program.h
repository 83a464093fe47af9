// ConfEdit as a program: the editor in the real terminal.
#pragma once

namespace confedit {

// Runs ConfEdit in the current directory and returns its exit code. It takes
// no command-line words; any given are ignored.
int RunProgram(int argc, char** argv);

}  // namespace confedit
