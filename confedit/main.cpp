#include "confedit/program.h"

int main(int argc, char** argv) { return confedit::RunProgram(argc, argv); }
