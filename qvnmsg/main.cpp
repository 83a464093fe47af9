/*
 * Hands the command line to Run and returns its outcome as the exit code.
 */
#include "qvnmsg/qvnmsg.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvn::qvnmsg::Run(dos::CollectArgs(argc, argv)));
}
