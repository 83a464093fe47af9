#include <string>
#include <vector>

#include "basecheck/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return basecheck::Run(args);
}
