/*
 * Hands the collected command line to Run and its result to FinishProgram.
 */
#include "mouseclick/mouseclick.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::mouseclick::Run(dos::CollectArgs(argc, argv)));
}
