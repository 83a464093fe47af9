/*
 * Draws a grid of character cells through ncurses. Open starts the terminal and records in g_caps
 * what it can show; PutCell reads g_caps to choose a glyph, a colour pair and attributes. PutCell,
 * PutText and Erase change only the picture ncurses keeps in memory, and Refresh sends the changes
 * out. Open has to succeed before any drawing, because stdscr and the colour pairs come from it.
 */
#include "platform/screen/cursesio.h"

#ifndef _XOPEN_SOURCE_EXTENDED
// Has to be set before curses.h is included: that header looks at it when deciding whether to
// declare cchar_t and the wide-character calls.
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace dos::cursesio {

namespace {

Capabilities g_caps;
SCREEN* g_screen = nullptr;

// A box-drawing or block character for a terminal without UTF-8.
const cchar_t* AlternateGlyph(uint8_t ch) {
  // Single, double and mixed lines share one glyph: 218 and 201 both give the plain upper left
  // corner. Null sends PutCell on to the character itself.
  switch (ch) {
    case 218:
    case 201:
    case 213:
    case 214:
      return WACS_ULCORNER;
    case 191:
    case 187:
    case 184:
    case 183:
      return WACS_URCORNER;
    case 192:
    case 200:
    case 212:
    case 211:
      return WACS_LLCORNER;
    case 217:
    case 188:
    case 190:
    case 189:
      return WACS_LRCORNER;
    case 196:
    case 205:
      return WACS_HLINE;
    case 179:
    case 186:
      return WACS_VLINE;
    case 180:
    case 181:
    case 182:
    case 185:
      return WACS_RTEE;
    case 195:
    case 198:
    case 199:
    case 204:
      return WACS_LTEE;
    case 193:
    case 202:
    case 207:
    case 208:
      return WACS_BTEE;
    case 194:
    case 203:
    case 209:
    case 210:
      return WACS_TTEE;
    case 197:
    case 206:
    case 215:
    case 216:
      return WACS_PLUS;
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
      return WACS_BLOCK;
    case 176:
    case 177:
    case 178:
      return WACS_CKBOARD;
    default:
      return nullptr;
  }
}

}  // namespace

bool Open(Capabilities& caps, std::string& error) {
  // Comes first: until the locale is set the program runs in the "C" locale, and neither the
  // codeset test below nor ncurses would know of UTF-8.
  std::setlocale(LC_ALL, "");
  g_caps = {};
  g_caps.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = "The terminal type \"" + std::string(term ? term : "") + "\" is not known.";
    return false;
  }
  raw();
  noecho();
  nonl();
  // ncurses is not to gather escape sequences into key codes of its own; they stay plain bytes.
  keypad(stdscr, FALSE);
  // No meta(): on xterm it sends smm, which makes Alt with a letter arrive as
  // one eight-bit character (Alt-I as an accented letter) instead of Esc and
  // the letter, and nothing would switch it off again at the end. The bytes
  // are read whole anyway.
  leaveok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    g_caps.colour = true;
    // 257 because pair 0 is reserved: the 16 * 16 pairs made below are numbered 1 to 256.
    g_caps.sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 257;
    int n = g_caps.sixteen_colours ? 16 : 8;
    for (int bg = 0; bg < n; ++bg)
      for (int fg = 0; fg < n; ++fg)
        init_pair(static_cast<short>(1 + bg * n + fg), static_cast<short>(fg),
                  static_cast<short>(bg));
  }
  clearok(stdscr, TRUE);
  caps = g_caps;
  return true;
}

void Close() {
  if (g_screen == nullptr) return;
  endwin();
  delscreen(g_screen);
  g_screen = nullptr;
}

int Columns() { return COLS; }
int Rows() { return LINES; }

bool HasCapability(const char* name) {
  char* cap = tigetstr(name);
  // tigetstr has two failure values: null for a capability the terminal lacks, and -1 for a name
  // that is no string capability.
  return cap != nullptr && cap != reinterpret_cast<char*>(-1);
}

void PutCell(int row, int column, uint8_t cp437, char32_t glyph, int foreground, int background,
             bool blink) {
  attr_t attrs = blink ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (g_caps.colour && g_caps.sixteen_colours) {
    // The same numbering as in Open's loop, and the two must change together: foreground 7 on
    // background 1 is pair 1 + 16 + 7 = 24.
    pair = static_cast<short>(1 + background * 16 + foreground);
  } else if (g_caps.colour) {
    // With 8 colours a bright foreground turns into bold and a bright background loses its
    // brightness: 12 on 9 is pair 1 + 8 + 4 = 13 in bold.
    pair = static_cast<short>(1 + (background & 7) * 8 + (foreground & 7));
    if (foreground & 8) attrs |= A_BOLD;
  } else if (background != 0) {
    attrs |= A_REVERSE;
  }
  cchar_t cc;
  wchar_t text[2] = {0, 0};
  const cchar_t* alternate = g_caps.utf8 ? nullptr : AlternateGlyph(cp437);
  if (alternate) {
    attr_t alternate_attrs;
    short alternate_pair;
    // Takes the line glyph apart, so that its own attributes can be joined with the cell's blink
    // and colour.
    getcchar(alternate, text, &alternate_attrs, &alternate_pair, nullptr);
    setcchar(&cc, text, alternate_attrs | attrs, pair, nullptr);
  } else {
    if (!g_caps.utf8 && glyph >= 0x7F) glyph = U'?';
    text[0] = static_cast<wchar_t>(glyph);
    setcchar(&cc, text, attrs, pair, nullptr);
  }
  // The last cell of the screen cannot move the cursor on; ncurses still
  // draws it and only reports that.
  mvadd_wch(row, column, &cc);
}

void PutText(int row, int column, const std::string& text) {
  mvaddnstr(row, column, text.c_str(), static_cast<int>(text.size()));
}

void Erase() { erase(); }

void PlaceCursor(int row, int column, bool visible) {
  move(row, column);
  curs_set(visible ? 1 : 0);
}

void Refresh() { refresh(); }
// Only sets a flag; the next Refresh repaints the whole screen.
void RedrawAll() { clearok(stdscr, TRUE); }
void Resize(int rows, int columns) { resize_term(rows, columns); }
void Bell() { beep(); }
void Nap(int milliseconds) { napms(milliseconds); }

}  // namespace dos::cursesio
