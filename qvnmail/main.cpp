/*
 * Hands the command line to Run and its result to FinishProgram.
 */
#include "qvnmail/qvnmail.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::qvnmail::Run(dos::CollectArgs(argc, argv)));
}
