/*
 * Starts the AreaConv run and returns what FinishProgram makes of its result.
 */
#include "convert/convert.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(areaconv::Run(dos::CollectArgs(argc, argv)));
}
