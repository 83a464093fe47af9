/*
 * Runs the menu viewer with the command-line words and the console's abilities, then prints its
 * output and any error.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "menukiln/menuview.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  qvn::ProgramResult result =
      qvn::RunMenuView(args, out, {dos::ConsoleIsTerminal(), dos::ConsoleUsesUtf8()});
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed so the output precedes the error line.
  std::fflush(stdout);
  if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
  return result.exit_code;
}
