#include <cstdio>
#include <string>
#include <vector>

#include "menukiln/menukiln.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qvn::ProgramResult result = qvn::RunMenuKiln(args);
  dos::ConsoleFinish();
  if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
  return result.exit_code;
}
