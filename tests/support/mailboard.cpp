/*
 * Lays out a one-conference board in a temporary directory, with boardkit making the record bytes
 * and TempDir writing them.
 */
#include "tests/support/mailboard.h"

namespace qvntest {

void WriteMailBoard(const TempDir& board, const MailBoardFiles& files) {
  boardkit::ConfigFields config;
  config.MessageTextPath = "MSGS\\";
  config.BoardPath = files.board_path;
  board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
  board.Write(files.text_file, std::string());
  board.Write(files.map_file, boardkit::FreeBlockMap());
  board.Write(files.header_file, files.headers);
  board.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(files.entry));
  // Write makes parent directories itself, but no file goes in here, so this one is made
  // explicitly.
  board.MakeDir(files.message_directory);
}

}  // namespace qvntest
