#include "convert/convert.h"

// BoardConv takes no arguments; any given are ignored.
int main() { return qvn::RunBoardConv(); }
