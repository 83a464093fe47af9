#include "confedit/program.h"

#include <cstdio>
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
  // One line on the terminal afterwards: what was saved on stdout, why
  // nothing was on stderr (by FinishProgram).
  if (code != 0) return dos::Error::Stop(code, message);
  if (!message.empty()) std::fprintf(stdout, "%s\n", message.c_str());
  return {};
}

}  // namespace confedit
