// The one skeleton of every program. A program's main is
//
//   int main(int argc, char** argv) {
//     return dos::FinishProgram(qvn::menukiln::Run(dos::CollectArgs(argc, argv)));
//   }
//
// Run gives back a Result<void>: nothing when the program did its work, or
// the Error that ended it. A fatal stop deep in a program travels up to Run
// as such an Error; only main ends the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace dos {

using Args = std::vector<std::string>;

// The command-line words after the program's name. Every main starts with
// it, so it also sets what every run needs: SIGPIPE is ignored, so that a
// pipe closed by its reader ends no run (the run goes on, its log complete).
Args CollectArgs(int argc, char** argv);

// What a program's command line may hold, for StandardOptions.
struct CommandLine {
  // The program's name, as --version prints it before the one version of
  // every program: "MenuKiln 1.0.0 (commit 52d6a3f0a1b2, 2026-12-21)".
  std::string_view name;
  // What --help prints on standard output, and a wrong command line on
  // standard error: the command line, what it does, the exit codes.
  std::string_view usage;
  // Whether the program takes words (a file name, a mode). One that takes
  // none refuses any, so that nothing irreversible runs on a mistyped line.
  bool takes_words = true;
  // The options of the program's own ("--repair", "--text"); every other word
  // that starts with "-" is refused.
  std::vector<std::string_view> options = {};
};

// What the run does after StandardOptions.
enum class Next { Run, Done };

// The usage text of a program that lays it out as most do: `about` (the
// command line and what it does), an empty line, the program's own options'
// lines, the two every program takes (--help, --version), an empty line,
// "Exit codes:" and `exit_codes`.
std::string UsageText(std::string_view about, std::string_view own_options,
                      std::string_view exit_codes);

// What --help and --version print on standard output: the usage, and the
// name with the one version of every program.
void ShowUsage(std::string_view usage);
void ShowVersion(std::string_view name);

// The stop of a wrong command line (exit code 2): `what` ("QvnMsg: --x:
// unknown option"), then the usage, for standard error.
Error UsageError(std::string what, std::string_view usage);

// The first step of every program's Run, before it reads or touches any
// file: "--help" (anywhere on the line) prints the usage on standard output,
// "--version" the name and version; both give Done, and the run ends with 0.
// An option the program does not know, or a word for a program that takes
// none, is an Error with exit code 2 whose reason names it and carries the
// usage (FinishProgram writes it on standard error). Otherwise Run: the
// program goes on to read its own words.
//
//   if (QVN_TRY(dos::StandardOptions(args, kCommandLine)) == dos::Next::Done) return {};
Result<Next> StandardOptions(const Args& args, const CommandLine& line);

// The exit code a run ends with: 0 when it worked; otherwise the error's exit
// code, else its DOS error number, else 1.
int ExitCodeOf(const Result<void>& result);

// Flushes the console, writes the failure's reason (when it has one) once on
// standard error, and returns the exit code.
int FinishProgram(const Result<void>& result);

}  // namespace dos
