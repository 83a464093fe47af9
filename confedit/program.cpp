#include "confedit/program.h"

#include <cstdio>
#include <string>

#include "confedit/editor.h"
#include "platform/screen/terminal.h"
#include "platform/screen/textscreen.h"

namespace confedit {

int RunProgram(int, char**) {
  screen::TextScreen s;
  screen::Terminal terminal(s);
  std::string message;
  // Before the table is touched: a program that cannot show its screen
  // creates no file.
  if (!screen::Terminal::Check(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  int code =
      RunConfEdit(s, terminal, message, [&](std::string& error) { return terminal.Start(error); });
  terminal.Stop();
  // One line on the terminal afterwards: what was saved on stdout, why
  // nothing was on stderr.
  if (!message.empty()) std::fprintf(code == 0 ? stdout : stderr, "%s\n", message.c_str());
  return code;
}

}  // namespace confedit
