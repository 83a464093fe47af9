#include "promptcomp/promptcomp.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(promptcomp::Run(dos::CollectArgs(argc, argv)));
}
