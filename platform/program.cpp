#include "platform/program.h"

#include <cstdio>

#include "platform/console.h"

namespace dos {

Args CollectArgs(int argc, char** argv) {
  if (argc < 1) return {};
  return Args(argv + 1, argv + argc);
}

int ExitCodeOf(const Result<void>& result) {
  if (result.ok()) return 0;
  const Error& error = result.error();
  if (error.exit_code != 0) return error.exit_code;
  if (error.code != 0) return error.code;
  return 1;
}

int FinishProgram(const Result<void>& result) {
  ConsoleFinish();
  if (!result.ok() && !result.error().reason.empty())
    std::fprintf(stderr, "%s\n", result.error().reason.c_str());
  return ExitCodeOf(result);
}

}  // namespace dos
