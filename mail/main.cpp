#include <string>
#include <vector>

#include "mail/qvnmail.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qvn::RunQvnMail(args);
}
