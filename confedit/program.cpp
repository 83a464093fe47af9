#include "confedit/program.h"

#include <cstdio>
#include <string>

#include "confedit/editor.h"
#include "confedit/screens.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/screen/terminal.h"
#include "platform/screen/textscreen.h"

namespace qvn::confedit {

namespace {

constexpr std::string_view kAbout =
    "Usage: ConfEdit\n"
    "Edits FIDOCONFS.DAT, the board's FidoNet conference table, in the current\n"
    "directory: one entry at a time in a form (terminal of 80 x 24 at least).\n"
    "F10 saves the table and leaves; Ctrl-C leaves without saving (it asks when\n"
    "something was changed); PgUp/PgDn the entries; Alt-I insert, Alt-D delete,\n"
    "Alt-E erase; F1 help. ConfEdit takes no argument.\n";

constexpr std::string_view kExitCodes =
    "  0    the table was saved (or nothing was changed)\n"
    "  1    the table was not saved (left without saving, or the terminal cannot\n"
    "       show the editor), said on stderr\n"
    "  2    the command line is wrong\n"
    "  3    FIDOCONFS.DAT exists but cannot be read, or DRIVES.CFG is wrong\n"
    "  75   another run holds the board's lock (QVNMAIL.LCK) at the save\n"
    "  203  no memory for the table\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, "", kExitCodes);
  const dos::CommandLine command_line{"ConfEdit", usage, false};
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  // The message directories are checked through the board's drive table.
  if (auto drives = dos::LoadDriveTable(); !drives.ok())
    return dos::Error::Stop(dos::kExitMissingFile, "ConfEdit: " + drives.error().reason);
  dos::screen::TextScreen s;
  dos::screen::Terminal terminal(s);
  terminal.SetSpareRow(kSpareRow);
  std::string message;
  // Before the table is touched: a program that cannot show its screen
  // creates no file.
  if (!dos::screen::Terminal::Check(message, kSpareRow)) return dos::Error::Stop(1, message);
  int code =
      RunConfEdit(s, terminal, message, [&](std::string& error) { return terminal.Start(error); });
  terminal.Stop();
  // One line on the terminal afterwards: what was saved on stdout, why
  // nothing was on stderr (by FinishProgram).
  if (code != 0) return dos::Error::Stop(code, message);
  if (!message.empty()) std::fprintf(stdout, "%s\n", message.c_str());
  return {};
}

}  // namespace qvn::confedit
