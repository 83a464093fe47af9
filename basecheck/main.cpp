#include "basecheck/program.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(basecheck::Run(dos::CollectArgs(argc, argv)));
}
