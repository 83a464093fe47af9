// The commands of QvnMsg and what they share, behind Run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/report.h"
#include "msgbase/boards.h"
#include "qvnmsg/qvnmsg.h"

namespace qvn::qvnmsg {

// What the command line asked for, read by Run.
struct Request {
  std::string command;             // boards, list, read, export, post
  std::vector<std::string> words;  // the words after the command
  std::optional<std::string> from, to, subject;
  bool cut = false, replace = false, raw = false, json = false;
};

// Standard output, written as the commands go; Finish tells whether all of
// it could be written.
struct Output {
  void Line(std::string_view ready);
  dos::Result<void> Finish();
};

// One board's headers and texts as the files hold them.
struct BoardMessages {
  BoardInfo Board;
  std::vector<MessageHeader> Headers;           // in file order
  std::vector<std::vector<std::string>> Texts;  // each header's stored lines
  std::vector<bool> TextDamaged;                // its text cannot be read whole
  std::vector<std::string> Damage;              // what is damaged, and where
};

// Reads the board's header file, and with `with_texts` every text, read-only.
// A missing header file holds no messages.
dos::Result<BoardMessages> LoadMessages(const SystemConfig& config, const BoardInfo& board,
                                        bool with_texts);
// Flushes the output and names the damage on stderr (exit code 3).
dos::Result<void> FinishShowing(const BoardMessages& m, Output& out, const RunReport& report);

// The lines of the reading commands.
std::string ListLine(const BoardMessages& m, size_t k, const OutputForm& form);
std::vector<std::string> MessageBlock(const BoardMessages& m, size_t k, const OutputForm& form);
std::string JsonLine(const BoardMessages& m, size_t k, bool raw);
// `mark` says the linked directory's mark: "mark 7", "no mark", "(not there)".
std::string BoardLine(const BoardInfo& board, std::optional<int32_t> count, const std::string& mark,
                      const OutputForm& form);

// The drive table and CONFIG.BBS (read-only), as every command starts; the
// configuration's own paths must be on mapped drives. Nothing is written.
dos::Result<void> LoadBoardConfig(SystemConfig& config);

// The commands, with the configuration loaded and the drive table read. What
// goes on stderr ("QvnMsg: ...") and into the run log goes through `report`.
dos::Result<void> BoardsCommand(const SystemConfig& config, const Request& r);
dos::Result<void> ListCommand(const SystemConfig& config, const Request& r, RunReport& report);
dos::Result<void> ReadCommand(const SystemConfig& config, const Request& r, RunReport& report);
dos::Result<void> ExportCommand(const SystemConfig& config, const Request& r, RunReport& report);
// Post reads its text first and takes the board's lock itself.
dos::Result<void> PostCommand(const Request& r, RunReport& report);

}  // namespace qvn::qvnmsg
