#include "confedit/program.h"

#include <string>

#include "confedit/editor.h"
#include "platform/screen/terminal.h"
#include "platform/screen/textscreen.h"

namespace confedit {

dos::Result<void> Run(const dos::Args&) {
  screen::TextScreen s;
  screen::Terminal terminal(s);
  std::string message;
  // Before the table is touched: a program that cannot show its screen
  // creates no file.
  if (!screen::Terminal::Check(message)) return dos::Error::Stop(1, message);
  int code =
      RunConfEdit(s, terminal, message, [&](std::string& error) { return terminal.Start(error); });
  terminal.Stop();
  if (code == 0 && message.empty()) return {};
  return dos::Error::Stop(code, message);
}

}  // namespace confedit
