#include <string>
#include <vector>

#include "mouseclick/mouseclick.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mouseclick::Run(args);
}
