#include "confedit/editor.h"

#include <cstring>
#include <new>

#include "common/config.h"
#include "common/runlog.h"
#include "common/util.h"
#include "confedit/form.h"
#include "confedit/lineinput.h"
#include "confedit/screens.h"
#include "platform/boardlock.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/wholefile.h"

namespace qvn::confedit {

namespace {

constexpr const char* kTableName = kFidoConfFileName;

// A message directory that names nothing here: QvnMail would pass the entry
// over. The table may be set up for another machine, so this is only said.
std::string MessageDirectoryWarning(const std::string& dir) {
  if (dir.empty()) return {};
  const std::string suffix = "; saved as typed";
  if (auto letter = dos::DriveLetterOf(dir); letter && !dos::DriveRoot(*letter))
    return "Drive " + std::string(1, *letter) + ": of " + dir + " is not mapped here (DRIVES.CFG)" +
           suffix;
  if (!dos::DirectoryExists(dir)) return "No directory " + dir + " here" + suffix;
  if (dir.back() != '\\' && dir.back() != '/')
    return dir + " does not end with \\ (file names are joined to it)" + suffix;
  return {};
}

dos::Error Fail(int exit_code, std::string message) {
  return dos::Error::Stop(exit_code, std::move(message));
}

std::string ErrorText(int code) {
  return dos::LastErrorWords(code) + ", error " + std::to_string(code);
}

}  // namespace

dos::Result<void> LoadEditorTable(EditorTable& table) {
  table.block.reset(new (std::nothrow) uint8_t[kTableBytes]());
  if (!table.block) return Fail(203, "Not enough memory for the conference table.");
  table.current = 1;
  table.count = 0;

  if (!dos::RegularFileExists(kTableName)) {
    // A missing table is created empty at once, as the board expects to find one.
    dos::File file;
    file.Create(kTableName);
    CloseAndClear(file);
  } else {
    dos::File file;
    if (!file.Open(kTableName, dos::OpenMode::ReadOnly)) {
      int code = dos::LastDosError();
      CloseAndClear(file);
      return Fail(1, std::string(kTableName) + " cannot be read (" + ErrorText(code) +
                         "); nothing was changed.");
    }
    int64_t records = file.Size() / static_cast<int64_t>(kFidoConfEntrySize);
    if (records > kMaxEntries) {
      CloseAndClear(file);
      return Fail(1, std::string(kTableName) + " holds " + std::to_string(records) +
                         " entries; ConfEdit keeps at most " + std::to_string(kMaxEntries) +
                         ". Nothing was changed.");
    }
    for (int i = 1; i <= records; ++i) {
      if (!file.ReadExact(table.Record(i))) {
        int code = dos::LastDosError();
        CloseAndClear(file);
        return Fail(1, std::string(kTableName) + " could not be read at entry " +
                           std::to_string(i) + " (" + ErrorText(code) + "); nothing was changed.");
      }
      ++table.count;
    }
    CloseAndClear(file);
  }

  if (table.count == 0) {
    table.count = 1;
    std::memset(table.Record(1).data(), 0, kFidoConfEntrySize);
  }
  return {};
}

dos::Result<void> SaveEditorTable(EditorTable& table) {
  // DOS refuses to rewrite a read-only file; say so in plain words.
  if (dos::IsReadOnly(kTableName))
    return Fail(1,
                std::string(kTableName) + " is read-only (" + ErrorText(dos::kAccessDenied) + ")");
  // Written whole beside the table (kTemporaryTableName), flushed, then put
  // in its place.
  auto installed = dos::InstallWholeFile(
      kTableName, std::span<const uint8_t>(table.block.get(),
                                           static_cast<size_t>(table.count) * kFidoConfEntrySize));
  if (!installed.ok())
    return Fail(1, std::string(kTableName) + " could not be written (" +
                       ErrorText(installed.error().code) + ")");
  return {};
}

void InsertBlankEntries(EditorTable& table, int n) {
  if (n < 1 || table.count + n > kMaxEntries) return;
  for (int k = table.count; k > table.current; --k)
    std::memcpy(table.Record(k + n).data(), table.Record(k).data(), kFidoConfEntrySize);
  for (int k = table.current + 1; k <= table.current + n; ++k)
    std::memset(table.Record(k).data(), 0, kFidoConfEntrySize);
  table.count += n;
}

void DeleteCurrentEntry(EditorTable& table) {
  if (table.count <= 1) return;
  --table.count;
  for (int k = table.current; k <= table.count; ++k)
    std::memcpy(table.Record(k).data(), table.Record(k + 1).data(), kFidoConfEntrySize);
  if (table.current > table.count) table.current = table.count;
}

namespace {

// What the key that closed the form asked for. It is taken from the key that
// actually closed the form: a closing key whose close was refused (a bad
// number in the field) leaves no request behind, so a later PgDn never saves
// and quits for an earlier F10, and a later F10 never deletes for an earlier
// Alt-D.
enum class Request { None, Quit, Delete, Previous, Next, Leave };

enum class PassEnd { Closed, Left, InputClosed };

struct Pass {
  Pass(EditorTable& t, dos::screen::TextScreen& screen, dos::screen::KeySource& k)
      : table(t), s(screen), keys(k) {}

  EditorTable& table;
  dos::screen::TextScreen& s;
  dos::screen::KeySource& keys;
  LineInputState line_input;
  Request request = Request::None;
  // Whether the user changed anything since the table was loaded: an edit
  // kept, an entry inserted or deleted. The form open now adds its own edits.
  bool changed = false;
  bool first = true;
  bool left_unchanged = false;
  const EntryForm* open_form = nullptr;

  void AskAndInsert() {
    DrawInsertPrompt(s);
    std::string typed;
    LineInput(s, keys, line_input, typed, "", 2, dos::screen::kWhite, dos::screen::kBlue);
    int n = TextToInt(typed);
    EraseInsertPrompt(s);
    int before = table.count;
    InsertBlankEntries(table, n);
    changed = changed || table.count != before;
    DrawCounterLine(s, table.current, table.count);
  }

  // Ctrl-C: with nothing changed the editor leaves at once; otherwise it asks
  // on row 22, and only Y leaves (without saving), N or Esc go back to the
  // field.
  int AskLeave() {
    if (!changed && !(open_form != nullptr && open_form->Changed())) {
      left_unchanged = true;
      return keycode::kLeave;
    }
    return AskLeaveWithoutSaving(s, keys) ? keycode::kLeave : keycode::kIgnore;
  }

  int Hook(int code) {
    switch (code) {
      case keycode::kCtrlC:
        return AskLeave();
      case keycode::kF1:
        ShowHelpScreen(s, keys);
        return keycode::kIgnore;
      case keycode::kF10:
        request = Request::Quit;
        return keycode::kF10;
      case keycode::kAltD:
        request = Request::Delete;
        return keycode::kF10;
      case keycode::kAltI:
        AskAndInsert();
        return keycode::kIgnore;
      case keycode::kPgUp:
        if (table.current > 1) {
          request = Request::Previous;
          return keycode::kF10;
        }
        return code;  // the form beeps at it
      case keycode::kPgDn:
        if (table.current < table.count) {
          request = Request::Next;
          return keycode::kF10;
        }
        return code;
      default:
        return code;
    }
  }

  // One pass of the form over the current entry.
  PassEnd Run() {
    // The frame grows once, when the editor starts; paging redraws it at once.
    DrawMainScreen(s, first);
    first = false;
    const int entry = table.current;
    FidoConfEntry buffer = DecodeFidoConfEntry(table.Record(entry));
    FidoNodeNumbers node = ParseFidoNode(buffer.FidoNode);
    DrawCounterLine(s, table.current, table.count);

    EntryForm form(s, keys);
    form.SetColours(dos::screen::MakeAttr(dos::screen::kWhite, dos::screen::kBlue),
                    dos::screen::MakeAttr(dos::screen::kBlue, dos::screen::kLightGrey),
                    dos::screen::MakeAttr(dos::screen::kYellow, dos::screen::kBlack));
    const std::string text57 = RepeatChar(57, '*');
    form.AddTextField(22, 8, text57, &buffer.BaseName, {9, 2, 9, 2},
                      "The Name of The Message Base");
    form.AddNumberField(22, 9, "#", &buffer.Conference, 1, 5, {1, 3, 1, 3},
                        "The Main Conference in which the Message Base is Located");
    form.AddTextField(22, 10, RepeatChar(15, '*'), &buffer.ShortName, {2, 4, 2, 4},
                      "The Base's Short Name as Entered when Defining it");
    form.AddTextField(22, 11, text57, &buffer.MessageDirectory, {3, 5, 3, 5},
                      "FidoNet Import/Export Message Directory");
    form.SetFieldWarning(4, MessageDirectoryWarning);
    form.AddTextField(22, 12, text57, &buffer.TearLine, {4, 6, 4, 6},
                      "Tearline for the Message Base");
    // The Origin field's previous field is the Tear Line above it, as for
    // every other field, rather than the Origin field itself.
    form.AddTextField(22, 13, text57, &buffer.Origin, {5, 7, 5, 7},
                      "Origin Line for the Message Base");
    form.AddNumberField(22, 14, "###", &node.Zone, 0, 999, {6, 8, 6, 8}, "FidoNet Node Number");
    form.AddNumberField(26, 14, "#####", &node.Net, 0, 32767, {7, 9, 7, 9}, "FidoNet Node Number");
    form.AddNumberField(32, 14, "####", &node.Node, 0, 9999, {8, 1, 8, 1}, "FidoNet Node Number");
    form.SetKeyHook([this](int code) { return Hook(code); });

    request = Request::None;
    open_form = &form;
    EntryForm::Outcome outcome = form.Run(1);
    open_form = nullptr;
    if (outcome == EntryForm::Outcome::InputClosed) return PassEnd::InputClosed;
    if (outcome == EntryForm::Outcome::Left) {
      request = Request::Leave;
      return PassEnd::Left;
    }
    changed = changed || form.Changed();

    // The edits go back into the entry they were copied from.
    buffer.FidoNode = FormatFidoNode(node.Zone, node.Net, node.Node);
    EncodeFidoConfEntry(buffer, table.Record(entry), /*clear_room=*/false);

    switch (request) {
      case Request::Delete: {
        int before = table.count;
        DeleteCurrentEntry(table);
        changed = changed || table.count != before;
        break;
      }
      case Request::Previous:
        --table.current;
        break;
      case Request::Next:
        ++table.current;
        break;
      case Request::Quit:
      case Request::None:
      case Request::Leave:
        break;
    }
    return PassEnd::Closed;
  }
};

// Tells on the message line that the save failed, and on the row above why,
// so that the user can set it right before choosing: F10 tries again, Esc
// gives up. Returns true for another try.
bool AskAfterFailedSave(dos::screen::TextScreen& s, dos::screen::KeySource& keys,
                        const std::string& why) {
  const std::string text = "Not saved - F10 tries again, Esc quits without saving";
  const uint8_t attr = dos::screen::MakeAttr(dos::screen::kYellow, dos::screen::kBlack);
  for (int row : {kMessageRow - 1, kMessageRow})
    s.Fill(2, row, 79, row, {' ', dos::screen::kNormalAttr});
  const std::string reason = why.substr(0, 78);
  s.WriteAt(40 - (static_cast<int>(reason.size()) + 1) / 2, kMessageRow - 1, reason, attr);
  s.WriteAt(40 - (static_cast<int>(text.size()) + 1) / 2, kMessageRow, text, attr);
  s.Beep();
  for (;;) {
    dos::screen::Key key = keys.ReadKey();
    if (keys.Closed() || key == dos::screen::CharKey(27)) return false;
    if (key == dos::screen::ExtendedKey(dos::screen::scan::kF10)) return true;
    s.Beep();
  }
}

// The save under the board's lock, taken for the save alone: the editor may
// sit on the screen for hours, and QvnMail reads the table. While another
// run holds it the save waits up to QVN_LOCK_WAIT seconds, saying so on the
// message line; after that the failed save's prompt offers F10 again.
dos::Result<void> SaveLocked(EditorTable& table, dos::screen::TextScreen& s,
                             dos::screen::KeySource& keys) {
  const uint8_t attr = dos::screen::MakeAttr(dos::screen::kYellow, dos::screen::kBlack);
  auto lock = dos::WaitForBoardLock([&](const std::string& holder, int seconds_left) {
    const std::string text = "The board is in use by " + holder + ": waiting up to " +
                             std::to_string(seconds_left) + " s to save";
    s.Fill(2, kMessageRow, 79, kMessageRow, {' ', dos::screen::kNormalAttr});
    s.WriteAt(40 - (static_cast<int>(text.size()) + 1) / 2, kMessageRow, text, attr);
    keys.Present();
  });
  if (!lock.ok()) return Fail(lock.error().exit_code, lock.error().reason);
  return SaveEditorTable(table);
}

}  // namespace

dos::Result<std::string> EditTable(EditorTable& table, dos::screen::TextScreen& s,
                                   dos::screen::KeySource& keys) {
  Pass pass(table, s, keys);
  do {
    switch (pass.Run()) {
      case PassEnd::InputClosed:
        return Fail(1, "The keyboard input ended before F10; the table was not saved.");
      case PassEnd::Left:
        if (pass.left_unchanged)
          return std::string(kTableName) + " not saved: nothing was changed.";
        return Fail(1, std::string(kTableName) + " not saved: the changes were given up.");
      case PassEnd::Closed:
        break;
    }
  } while (pass.request != Request::Quit);

  for (;;) {
    dos::Result<void> saved = SaveLocked(table, s, keys);
    if (saved.ok()) {
      std::string line =
          std::string(kTableName) + " saved: " + std::to_string(table.count) + " entries";
      // In the board's run log, where the sysop looks when a toss goes
      // wrong; only in a board's home, where CONFIG.BBS lies.
      if (ConfigFileHere()) AppendRunLog("ConfEdit", line);
      return line;
    }
    if (!AskAfterFailedSave(s, keys, saved.error().reason))
      return Fail(saved.error().exit_code,
                  saved.error().reason + "; the table on disk is unchanged.");
  }
}

int RunConfEdit(dos::screen::TextScreen& s, dos::screen::KeySource& keys, std::string& message,
                const std::function<bool(std::string& message)>& start_display) {
  EditorTable table;
  dos::Result<void> loaded = LoadEditorTable(table);
  if (!loaded.ok()) {
    message = loaded.error().reason;
    return loaded.error().exit_code;
  }
  if (start_display && !start_display(message)) return 1;
  s.Clear(dos::screen::MakeAttr(dos::screen::kLightGrey, dos::screen::kBlack));
  dos::Result<std::string> edited = EditTable(table, s, keys);
  if (edited.ok()) {
    message = edited.value();
    return 0;
  }
  message = edited.error().reason;
  return edited.error().exit_code;
}

}  // namespace qvn::confedit
