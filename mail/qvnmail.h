// QvnMail, the echo-mail processor: one mode word moves messages between the
// board's message bases and the FidoNet stored-message directories.
#pragma once

#include <string>
#include <vector>

namespace qvn {

// The whole program: start-up, the mode word, the configuration, the mode.
// Returns the exit code.
int RunQvnMail(const std::vector<std::string>& args);

// The modes.
void Toss();
void Scan();
void Purge();
void Reset();

// The first word of a command line: words are separated by bytes 0x20 and
// below.
std::string FirstWord(const std::vector<std::string>& args);

}  // namespace qvn
