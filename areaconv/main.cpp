/*
 * Runs the converter on the command line; FinishProgram's value becomes the exit status.
 */
#include "areaconv/areaconv.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::areaconv::Run(dos::CollectArgs(argc, argv)));
}
