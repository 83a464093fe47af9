/*
 * Passes the command line to Run and returns its outcome as exit status.
 */
#include "mail/qvnmail.h"

int main(int argc, char** argv) {
  return dos::FinishProgram(qvnmail::Run(dos::CollectArgs(argc, argv)));
}
