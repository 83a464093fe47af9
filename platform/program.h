// The one skeleton of every program. A program's main is
//
//   int main(int argc, char** argv) {
//     return dos::FinishProgram(menukiln::Run(dos::CollectArgs(argc, argv)));
//   }
//
// Run gives back a Result<void>: nothing when the program did its work, or
// the Error that ended it. A fatal stop deep in a program travels up to Run
// as such an Error; only main ends the process.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace dos {

using Args = std::vector<std::string>;

// The command-line words after the program's name.
Args CollectArgs(int argc, char** argv);

// The exit code a run ends with: 0 when it worked; otherwise the error's exit
// code, else its DOS error number, else 1.
int ExitCodeOf(const Result<void>& result);

// Flushes the console, writes the failure's reason (when it has one) once on
// standard error, and returns the exit code.
int FinishProgram(const Result<void>& result);

}  // namespace dos
