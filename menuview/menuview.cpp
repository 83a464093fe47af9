/*
 * Reads a library of menu records and turns the chosen screens into printable text. Run deals with
 * the standard options, lets RunMenuView collect all its text in one string, and then writes that
 * string to standard output. RunMenuView decodes the library record by record and gives each
 * selected screen a fresh TextScreen, which DrawScreenCode fills before it is rendered.
 * DrawScreenCode and HasBareLineFeeds both step through the code with CommandLength, so they agree
 * on which bytes are commands and which are text.
 */
#include "menuview/menuview.h"

#include <algorithm>
#include <cstdio>

#include "common/util.h"
#include "menulib/menulibrary.h"
#include "menulib/screencode.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/screen/render.h"
#include "platform/wholefile.h"

namespace qvn::menuview {
namespace {

constexpr uint8_t kEndOfFile = 0x1A;

// Operand bytes of each command; -1 for a letter that is no command.
int OperandCount(uint8_t letter) {
  switch (letter) {
    case kCodeCursorUp:
    case kCodeCursorDown:
    case kCodeCursorRight:
    case kCodeCursorLeft:
    case kCodeAttribute:
      return 1;
    case kCodeCursorTo:
      return 2;
    case kCodeEraseDisplay:
    case kCodeEraseLine:
    case kCodeSaveCursor:
    case kCodeRestoreCursor:
      return 0;
    default:
      return -1;
  }
}

// The length of the command at `pos` (letter and operands included), or 0
// when the byte there does not start a whole command.
size_t CommandLength(std::string_view code, size_t pos) {
  // The size test comes before the letter is read, so a 0x04 in the last byte yields 0 and is
  // treated as text.
  if (static_cast<uint8_t>(code[pos]) != kScreenCommand || pos + 1 >= code.size()) return 0;
  int operands = OperandCount(static_cast<uint8_t>(code[pos + 1]));
  if (operands < 0) return 0;
  size_t length = 2 + static_cast<size_t>(operands);
  // The bytes 04 'H' 05 0A have length 4; with the last one cut off the result is 0, so callers
  // can read every operand of a nonzero length without a further check.
  return pos + length <= code.size() ? length : 0;
}

}  // namespace

void DrawScreenCode(std::string_view code, dos::screen::TextScreen& screen) {
  int saved_column = 1, saved_row = 1;
  size_t pos = 0;
  auto byte = [&](size_t at) { return static_cast<uint8_t>(code[at]); };
  while (pos < code.size()) {
    uint8_t b = byte(pos);
    // Tested only where a command or text byte starts: a 0x1A that is an operand, as in cursor
    // right by 26, is skipped with its command and does not end the drawing.
    if (b == kEndOfFile) return;
    size_t length = CommandLength(code, pos);
    if (length == 0) {
      screen.WriteChar(b);
      ++pos;
      continue;
    }
    uint8_t letter = byte(pos + 1);
    // Length 3 means one operand and length 4 means two; an operand the command lacks reads as 0
    // and is not used below.
    int n = length > 2 ? byte(pos + 2) : 0;
    int second = length > 3 ? byte(pos + 3) : 0;
    pos += length;
    int column = screen.CursorColumn(), row = screen.CursorRow();
    switch (letter) {
      case kCodeCursorUp:
        // The sum is done in int, so it can pass the edge before it is limited: row 3 up 5 gives
        // -2, which becomes row 1.
        screen.SetCursor(column, std::max(1, row - n));
        break;
      case kCodeCursorDown:
        screen.SetCursor(column, std::min(dos::screen::kRows, row + n));
        break;
      case kCodeCursorRight:
        screen.SetCursor(std::min(dos::screen::kColumns, column + n), row);
        break;
      case kCodeCursorLeft:
        screen.SetCursor(std::max(1, column - n), row);
        break;
      case kCodeCursorTo:
        // The code stores the row first, while SetCursor takes the column first: 04 'H' 05 0A goes
        // to row 5, column 10.
        screen.SetCursor(second, n);  // clamped into the screen
        break;
      case kCodeEraseDisplay:
        screen.Clear(screen.TextAttr());
        break;
      case kCodeEraseLine:
        screen.Fill(column, row, dos::screen::kColumns, row, {' ', screen.TextAttr()});
        break;
      case kCodeSaveCursor:
        saved_column = column;
        saved_row = row;
        break;
      case kCodeRestoreCursor:
        screen.SetCursor(saved_column, saved_row);
        break;
      case kCodeAttribute:
        screen.SetTextAttr(static_cast<uint8_t>(n));
        break;
      default:
        break;
    }
  }
}

namespace {

// Line feeds without a carriage return before them, as an editor on Linux
// saves a screen. The board's console takes them as a move down in the same
// column, so callers see the screen as a staircase.
bool HasBareLineFeeds(std::string_view code) {
  // Starting at 0 makes a line feed in the very first text byte count as bare.
  char before = 0;  // the text byte before, commands left out
  for (size_t pos = 0; pos < code.size();) {
    size_t length = CommandLength(code, pos);
    // Commands are skipped without touching `before`, so CR, a colour change and then LF still
    // count as a proper line end. Skipping them whole also keeps an operand of 10 from being taken
    // for a line feed.
    if (length > 0) {
      pos += length;
      continue;
    }
    char c = code[pos++];
    if (c == static_cast<char>(kEndOfFile)) break;
    if (c == '\n' && before != '\r') return true;
    before = c;
  }
  return false;
}

bool Selected(const MenuRecord& record, std::string_view name) {
  // An empty name means that none was given and selects every record.
  if (name.empty()) return true;
  if (SameText(record.screen_name, name)) return true;
  // A menu name without extension picks both of its screens.
  size_t dot = record.screen_name.find('.');
  // For "MAINM.ans" the part compared is "MAINM", so that name also picks "MAINM.asc". A screen
  // name without a dot can match only as a whole, above.
  return dot != std::string::npos && SameText(record.screen_name.substr(0, dot), name);
}

}  // namespace

dos::Result<void> RunMenuView(const std::vector<std::string>& args, std::string& out,
                              MenuViewOutput output) {
  // --text can only switch colours off; no argument switches them on when the output is no
  // terminal.
  bool text_only = !output.terminal;
  const dos::screen::Glyphs glyphs =
      output.utf8 ? dos::screen::Glyphs::kUtf8 : dos::screen::Glyphs::kCp437;
  std::vector<std::string> words;
  for (const std::string& a : args) {
    if (a == "--text")
      text_only = true;
    else
      words.push_back(a);
  }
  // Without arguments the format text is a normal answer and the run succeeds; with three or more
  // words the same text is followed by a usage error.
  if (words.empty() || words.size() > 2) {
    out += "The format for menuview is as follows:\n";
    out += "  MenuView FILENAME.LIB [NAME] [--text]\n";
    out += "NAME is a menu (MAINM: both its screens) or a screen (MAINM.ans); without it\n";
    out += "every screen is shown in turn. --text shows the characters without colours,\n";
    out += "as they are shown whenever the output is no terminal.\n";
    if (words.empty()) return {};
    return dos::Error::Stop(dos::kExitUsage, "MenuView: too many arguments");
  }
  const std::string& library_name = words[0];
  std::string name = words.size() > 1 ? words[1] : std::string();

  // LIBRARY may name a drive of the old machine ("C:\QVN\MENUS.LIB").
  if (auto drives = dos::LoadDriveTable(); !drives.ok())
    return dos::Error::Stop(dos::kExitMissingFile, "MenuView: " + drives.error().reason);
  // A drive that the table does not map stops the run here, before a read is tried, with the same
  // exit code as a faulty table.
  if (auto mapped = dos::CheckDrive(library_name); !mapped.ok())
    return dos::Error::Stop(dos::kExitMissingFile, "MenuView: " + mapped.error().reason);
  auto read = dos::ReadWholeFile(library_name);
  if (!read.ok()) {
    int16_t error = read.error().code;
    // The DOS error number also becomes the exit code, as kExitCodes lists under "other".
    return dos::Error::Stop(error,
                            "MenuView: cannot read " + library_name + ": " +
                                dos::LastErrorWords(error) + " (error " + std::to_string(error) +
                                ")",
                            error);
  }
  std::string bytes(read->begin(), read->end());
  // The span only views `bytes`, which must therefore stay alive and unchanged until the loop is
  // done.
  std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Whole records only: 12100 bytes give 2 records, and the 64 bytes left over are reported after
  // the loop.
  size_t records = bytes.size() / kMenuRecordSize;

  int shown = 0;
  for (size_t i = 0; i < records; ++i) {
    bool length_ok = true;
    // The subspan runs to the end of the file, not just over one record; the division above
    // ensures that at least 6018 bytes remain in it.
    MenuRecord record = DecodeMenuRecord(all.subspan(i * kMenuRecordSize), &length_ok);
    if (!Selected(record, name)) continue;
    // Made anew for each record, so that cursor, attribute and text of one screen do not carry
    // over into the next.
    dos::screen::TextScreen screen;
    DrawScreenCode(record.code, screen);
    // The number shown is the record's index in the library, counted from 0 with skipped records
    // included.
    out +=
        "Record " + std::to_string(i) + ": " + dos::TerminalSafe(record.screen_name, output.utf8) +
        ", " + std::to_string(record.code.size()) + " bytes of screen code" +
        (length_ok ? "" : " (damaged code length, cut to 6000)") +
        (HasBareLineFeeds(record.code) ? " (line ends without CR: save it with CR LF)" : "") + "\n";
    out += text_only ? dos::screen::RenderGridText(screen, 1, dos::screen::kRows, glyphs)
                     : dos::screen::RenderGridAnsi(screen, 1, dos::screen::kRows, glyphs);
    ++shown;
  }
  if (bytes.size() % kMenuRecordSize != 0)
    out += library_name + " ends in a part record of " +
           std::to_string(bytes.size() % kMenuRecordSize) + " bytes, not shown\n";
  // Counts selected records, so an empty library and a name that matches nothing both end with
  // exit code 1.
  if (shown == 0)
    return dos::Error::Stop(
        1, "MenuView: " + (name.empty() ? library_name + " holds no screen"
                                        : "no screen " + name + " in " + library_name));
  return {};
}

namespace {

constexpr std::string_view kAbout =
    "Usage: MenuView LIBRARY [NAME] [--text]\n"
    "Draws the screens of the menu library LIBRARY (as MenuKiln writes it) as the\n"
    "board draws them. NAME picks a menu (MAINM: both its screens) or one screen\n"
    "(MAINM.ans); without it every screen is shown in turn. MenuView changes no\n"
    "file.\n";

constexpr std::string_view kOwnOptions =
    "  --text     the characters without colours, as whenever the output is no\n"
    "             terminal\n";

constexpr std::string_view kExitCodes =
    "  0      the screens asked for were shown\n"
    "  1      the library holds no screen, or none of that NAME\n"
    "  2      the command line is wrong, or LIBRARY is missing (file not found)\n"
    "  3      DRIVES.CFG is wrong, or LIBRARY is on a drive it does not map\n"
    "  other  the DOS error number of the failed read of LIBRARY (5 access denied)\n";

}  // namespace

dos::Result<void> Run(const dos::Args& args) {
  const std::string usage = dos::UsageText(kAbout, kOwnOptions, kExitCodes);
  const dos::CommandLine command_line{"MenuView", usage, true, {"--text"}};
  // Done ends the run with success before any library is read.
  if (QVN_TRY(dos::StandardOptions(args, command_line)) == dos::Next::Done) return {};
  std::string out;
  // A failed result may still leave text in `out`, such as the format text, so it is written out
  // whatever the result is.
  dos::Result<void> result =
      RunMenuView(args, out, {dos::ConsoleIsTerminal(), dos::ConsoleUsesUtf8()});
  // The drawing goes out whole, before any failure is told on stderr.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return result;
}

}  // namespace qvn::menuview
