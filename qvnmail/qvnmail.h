// QvnMail, the echo-mail processor: one mode word moves messages between the
// board's message bases and the FidoNet stored-message directories.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/board.h"
#include "msgbase/textstore.h"
#include "platform/program.h"

namespace qvn::qvnmail {

// The modes, on the board whose configuration Run has loaded. Each succeeds
// after a normal run, also after "Conference File Not Found"; an error is the
// stop the program ends with (its console lines are written). Toss loads and
// saves the board's status record; the others never touch it.
dos::Result<void> Toss(Board& board);
dos::Result<void> Scan(Board& board);
dos::Result<void> Purge(Board& board);
dos::Result<void> Reset(Board& board);

// The text lines of an imported body: CR ends a line, LF and 0x8D are soft
// breaks joined with a space unless a quote or kludge line follows; lines
// are wrapped at the last space before column 80 and the body is cut after
// line 98. The text always ends with an empty line. Returns how many bytes
// of the body it took (fewer than the body's size where the body was cut).
size_t BuildMessageLines(std::span<const uint8_t> body, MessageText& text);
// The lines of a body (or of the rest of one) as its sender wrote them: its
// line ends (CR; LF where the body has no CR), and a last line without one.
int CountBodyLines(std::span<const uint8_t> body, bool lf_ends_lines);

// The first word of a command line: words are separated by bytes 0x20 and
// below.
std::string FirstWord(const std::vector<std::string>& args);
// The words after the first, with one blank between them ("" when there are
// none): QvnMail ignores them, and says so.
std::string FurtherWords(const std::vector<std::string>& args);

// The whole program: start-up, the mode word, the configuration, the mode.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::qvnmail
