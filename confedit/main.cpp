/*
 * Passes the command-line words to Run and its outcome to FinishProgram.
 */
#include "confedit/program.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::confedit::Run(dos::CollectArgs(argc, argv)));
}
