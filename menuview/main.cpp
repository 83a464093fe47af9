/*
 * Hands the collected command line to Run and its result to FinishProgram.
 */
#include "menuview/menuview.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::menuview::Run(dos::CollectArgs(argc, argv)));
}
