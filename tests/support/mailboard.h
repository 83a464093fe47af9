// The files of a small board for QvnMail's runs: one conference, its text
// store and header file under MSGS\, one FIDOCONFS.DAT entry and its message
// directory.
#pragma once

#include <string>

#include "boardkit/boardkit.h"
#include "tests/support/testsupport.h"

namespace qvntest {

struct MailBoardFiles {
  // CONFIG.BBS's BoardPath (its MessageTextPath is "MSGS\").
  std::string board_path = "MSGS\\";
  // The text store's two files, relative to the board.
  std::string text_file = "MSGS/TEXT";
  std::string map_file = "MSGS/BLOCKMAP";
  // The header file, relative to the board, and the headers it holds.
  std::string header_file = "MSGS/GEN.BUL";
  boardkit::Bytes headers;
  boardkit::ConfEntry entry;
  // The entry's message directory as the board's tree has it ("FIDO/GEN"),
  // made empty.
  std::string message_directory;
};

// Writes CONFIG.BBS, an empty text store whose blocks are all free, the
// header file, FIDOCONFS.DAT and the message directory.
void WriteMailBoard(const TempDir& board, const MailBoardFiles& files);

}  // namespace qvntest
