#include "convert/convert.h"

// AreaConv takes no arguments; any given are ignored.
int main() { return qvn::RunAreaConv(); }
