// The conference editor: loads the whole FIDOCONFS.DAT into memory, shows one
// entry at a time in a form of nine fields, pages, inserts blank entries after
// the one shown, deletes the one shown, and writes the whole table back at F10.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/fidoconf.h"
#include "platform/result.h"
#include "platform/screen/keys.h"
#include "platform/screen/textscreen.h"

namespace qvn::confedit {

inline constexpr int kMaxEntries = 100;
inline constexpr size_t kTableBytes = kMaxEntries * kFidoConfEntrySize;
static_assert(kTableBytes == 37800);
// The new table is written here first and then renamed over FIDOCONFS.DAT, so
// that a failed write never leaves a cut or empty table behind.
// The name the new table is written under before it takes the table's place
// (dos::TemporaryNameFor(kTableName)).
inline constexpr const char* kTemporaryTableName = "FIDOCONFS.$$$";

// Room for 100 entries, numbered from 1, kept as their stored bytes so that
// whatever lies behind a shorter string survives a round trip.
struct EditorTable {
  std::unique_ptr<uint8_t[]> block;
  int count = 0;    // 1 to 100 while the form is shown
  int current = 1;  // the entry the form shows, 1 to count
  std::span<uint8_t> Record(int number) {
    return {block.get() + static_cast<size_t>(number - 1) * kFidoConfEntrySize, kFidoConfEntrySize};
  }
};

// Takes the table's block and reads FIDOCONFS.DAT from the current directory.
// A missing file is created empty at once; a file without a whole record
// gives one blank entry. Refused, with nothing changed on disk: a file that
// exists but cannot be read, a read error, and more than 100 records (they
// would not fit, and the rest would be lost at the next save).
// An error's reason is the message for the user, its exit code what the
// program ends with.
dos::Result<void> LoadEditorTable(EditorTable& table);

// Writes entries 1 to count as the new FIDOCONFS.DAT, safely: into
// kTemporaryTableName, flushed, then put in its place. A read-only table is
// not replaced. On failure the table on disk is as it was.
dos::Result<void> SaveEditorTable(EditorTable& table);

// Inserts `n` blank entries after the current one when 1 <= n and the table
// stays within 100 entries; otherwise nothing.
void InsertBlankEntries(EditorTable& table, int n);
// Removes the current entry unless it is the only one.
void DeleteCurrentEntry(EditorTable& table);

// The passes of the form over the loaded table, until F10 saves it or Ctrl-C
// leaves without saving. The save holds the board's lock (another run may be
// working on the board); a lock held elsewhere is told as a failed save is,
// and F10 tries again.
//
// The value is the line for the terminal afterwards when the table was saved
// ("FIDOCONFS.DAT saved: N entries") or left with nothing changed. The error
// says why the table was not saved, with exit code 1 (the changes given up,
// the keyboard gone, a save that failed) or 75 (the last try found the board
// locked).
dos::Result<std::string> EditTable(EditorTable& table, dos::screen::TextScreen& s,
                                   dos::screen::KeySource& keys);

// The whole program over a screen and keys: load, edit, save. Returns the
// exit code (0 saved, or left with nothing changed; 1 left without saving the
// changes, or not saved; 75 not saved because the board stayed locked);
// `message` gets what is to be told on the console afterwards.
// `start_display` is called once the table is loaded (it brings up the
// terminal); when it returns false the program ends with exit code 1.
int RunConfEdit(dos::screen::TextScreen& s, dos::screen::KeySource& keys, std::string& message,
                const std::function<bool(std::string& message)>& start_display = {});

}  // namespace qvn::confedit
