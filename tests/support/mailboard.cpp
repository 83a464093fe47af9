#include "tests/support/mailboard.h"

namespace qvntest {

void WriteMailBoard(const TempDir& board, const MailBoardFiles& files) {
  boardkit::ConfigFields config;
  config.MessageTextPath = "MSGS\\";
  config.BoardPath = files.board_path;
  board.Write("CONFIG.BBS", boardkit::MakeConfig(config));
  board.Write("MSGS/TEXT", std::string());
  board.Write("MSGS/BLOCKMAP", boardkit::FreeBlockMap());
  board.Write(files.header_file, files.headers);
  board.Write("FIDOCONFS.DAT", boardkit::MakeConfEntry(files.entry));
  board.MakeDir(files.message_directory);
}

}  // namespace qvntest
