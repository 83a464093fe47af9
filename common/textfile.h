// Reading the board's text files: lines ending in CR LF (or a bare LF or CR,
// as files edited on Linux have), with a Ctrl-Z ending the text as on DOS.
#pragma once

#include <string>
#include <vector>

#include "platform/dosfile.h"

namespace qvn {

// Reads every line of an open file from its current position to the end.
std::vector<std::string> ReadTextLines(dos::File& file);

}  // namespace qvn
