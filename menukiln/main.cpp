/*
 * Hands the command-line words to Run and returns FinishProgram's exit code.
 */
#include "menukiln/menukiln.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::menukiln::Run(dos::CollectArgs(argc, argv)));
}
