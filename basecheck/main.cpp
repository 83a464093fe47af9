/*
 * Runs BaseCheck on the collected arguments; its result becomes the exit code.
 */
#include "basecheck/program.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::basecheck::Run(dos::CollectArgs(argc, argv)));
}
