// QvnMsg: the board's messages from the Linux shell. It lists the boards,
// lists and reads their messages, exports them (as text or JSON lines) and
// posts a local message for Scan to send, run from the board's home like the
// other programs.
//
// Texts on the board are code page 437. Where the locale is UTF-8 what is
// shown is converted to UTF-8 and what is posted is converted from it; in the
// C locale the bytes pass as they are; --raw shows the stored bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/fidoconf.h"
#include "msgbase/boards.h"
#include "platform/program.h"
#include "platform/result.h"

namespace qvn::qvnmsg {

inline constexpr std::string_view kProgramName = "QvnMsg";

// ---- Character sets ------------------------------------------------------

// How board text is written out.
struct OutputForm {
  bool utf8 = false;      // the locale is UTF-8: CP437 glyphs as UTF-8
  bool raw = false;       // --raw: the stored bytes as they stand
  bool terminal = false;  // standard output is a terminal
};

// A stored text as the form shows it. UTF-8: every byte as the glyph a PC
// screen shows for it (the tear line's 0x10 as U+25BA, the origin line's 0x0F
// as U+263C). C locale: the bytes, but on a terminal every control byte as
// "?" (a message cannot send the terminal commands). Raw: the bytes.
std::string ShowText(std::string_view cp437, const OutputForm& form);

// A stored text as a quoted JSON string. JSON is UTF-8 whatever the locale:
// characters as their CP437 glyphs, control bytes as \u00XX escapes (so the
// tear line's marker reads "\u0010"). Raw: byte b as the character U+00bb,
// which gives the stored bytes back exactly.
std::string JsonString(std::string_view cp437, bool raw);

// How a text to post is read.
struct InputForm {
  bool utf8 = false;     // the locale is UTF-8 and --raw is not given
  bool replace = false;  // --replace: "?" for what code page 437 cannot hold
};

// The text to post as CP437 lines: lines end at LF, CR LF or CR; a tab moves
// to the next multiple of 8 columns; a leading UTF-8 byte-order mark is
// dropped. A character code page 437 cannot hold, or a control character,
// is refused with its line (or, with `replace`, becomes "?", counted in
// `replaced`); so is a text that is not UTF-8 where the form reads UTF-8.
dos::Result<std::vector<std::string>> InputLines(std::string_view input, const InputForm& form,
                                                 int& replaced);

// One header field to post (--from, --to, --subject) as CP437, refused or
// replaced by the same rules; `option` names it in the error.
dos::Result<std::string> InputField(std::string_view input, std::string_view option,
                                    const InputForm& form, int& replaced);

// Lines as the store holds them: a line longer than 79 characters is wrapped
// at its last blank among the first 80 characters (the blank is dropped),
// or, without one, after its 79th character; nothing is lost.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines);

// ---- Boards ----------------------------------------------------------------

// A board of the configuration: a record of a board directory, or an entry of
// FIDOCONFS.DAT whose board no directory names.
struct BoardInfo {
  int Conference = 1;
  std::string FileName;        // stem of the header file
  std::string Name;            // the board's name, or the entry's BaseName
  bool InDirectory = false;    // a board directory names it
  int16_t MessageLimit = 0;    // from its board record
  bool TrimmedByToss = false;  // Toss trims it (its record is reached by TrimBoards)
  std::optional<FidoConfEntry> Linked;
  std::string HeaderPath;  // BoardPath + FileName + ".BUL" or ".BUn"
};

// Every board of the configuration, in conference and directory order, then
// the linked entries no directory names. A board directory or FIDOCONFS.DAT
// that is there but cannot be read is an error (exit code 3).
dos::Result<std::vector<BoardInfo>> LoadBoards(const SystemConfig& config);

// The board a command line names: its file name ("GENERAL", in any case;
// refused when boards of two conferences have it), CONFERENCE:NAME
// ("2:GENERAL"), or the BaseName of a FIDOCONFS.DAT entry ("General Chat").
// An unknown board is an error with exit code 1 that names the boards.
dos::Result<BoardInfo> FindBoard(const std::vector<BoardInfo>& boards, std::string_view board_name);

// ---- Dates ---------------------------------------------------------------

// "2026-12-21 07:55:02" from a packed DOS date and time (the numbers as they
// stand, also where they make no date).
std::string DateTimeText(int32_t packed);
// "2026-12-21T07:55:02", or nothing where the numbers make no date.
std::optional<std::string> IsoDateTime(int32_t packed);

// ---- The program -------------------------------------------------------

// The whole program: the command line, then the command.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::qvnmsg
