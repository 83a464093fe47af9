/*
 * Turns the prompt compiler's result into the process's exit code.
 */
#include "promptcomp/promptcomp.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::promptcomp::Run(dos::CollectArgs(argc, argv)));
}
