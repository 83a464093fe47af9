/*
 * Runs the converter on the command-line arguments and returns its exit code.
 */
#include "boardconv/boardconv.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::boardconv::Run(dos::CollectArgs(argc, argv)));
}
