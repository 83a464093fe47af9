/*
 * Runs a form of fields on a text screen: each pass copies the bound variables into editable
 * texts, handles keys in a loop, and copies edited texts back only when F10 is accepted. Fields
 * must be added before the loop starts, and their variables must outlive it. Moving, clicking and
 * F10 pass through the same check of the current field, so a bad number holds the cursor where it
 * is. Drawing picks the active colour by comparing with the current index, which is why that index
 * is briefly set to -1 to paint a field inactive. Help and messages share one row, whose cells are
 * saved before writing and put back afterwards.
 */
#include "confedit/form.h"

#include <algorithm>
#include <utility>

#include "common/util.h"

namespace qvn::confedit {

// Keeps the two sources of codes apart: an extended key with scan code 68 gives 196, while a typed
// character 196 gives 452.
int KeyCode(dos::screen::Key key) {
  if (key.IsExtended()) return 128 + key.scan;
  if (key.ch >= 128) return 256 + key.ch;
  return key.ch;
}

std::string RangeMessage(long low, long high) {
  return "Error value must be in the range " + std::to_string(low) + " to " + std::to_string(high) +
         " - press any key & correct";
}

// On false `value` is left untouched, so callers set it first. Growth stops once v reaches
// 100000000: "123456789012" gives 123456789, still far outside the 16-bit range, while the
// remaining characters are still checked to be digits.
bool ParseFieldInteger(const std::string& text, long& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // No field is wider than 57 places; stop growing long before overflow.
    if (v < 100000000L) v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

namespace {

// Wider than what ParseFieldInteger reads: "1e3" can be typed, and is refused only when
// CheckCurrent looks at the whole text.
bool IsNumberChar(int c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

EntryForm::EntryForm(dos::screen::TextScreen& s, dos::screen::KeySource& keys)
    : s_(s), keys_(keys) {}

// The pointer is kept, not the text: Run reads the string through it when it starts and
// WriteVariables writes through it at F10.
void EntryForm::AddTextField(int column, int row, const std::string& pattern, std::string* variable,
                             FieldMoves moves, std::string help) {
  Field& f = AddField(column, row, pattern, moves, std::move(help));
  f.text_variable = variable;
}

// Keep `low` and `high` within the 16-bit range, because WriteVariables narrows an accepted value
// to int16_t.
void EntryForm::AddNumberField(int column, int row, const std::string& pattern, int16_t* variable,
                               long low, long high, FieldMoves moves, std::string help) {
  Field& f = AddField(column, row, pattern, moves, std::move(help));
  f.number = true;
  f.number_variable = variable;
  f.low = low;
  f.high = high;
}

// Only the length of the pattern is used. The returned reference is good until the next field is
// added, since growing the vector may move the fields.
EntryForm::Field& EntryForm::AddField(int column, int row, const std::string& pattern,
                                      FieldMoves moves, std::string help) {
  Field& f = fields_.emplace_back();
  f.column = column;
  f.row = row;
  f.width = static_cast<int>(pattern.size());
  f.moves = moves;
  f.help = std::move(help);
  return f;
}

std::string EntryForm::InitialText(const Field& f) const {
  if (!f.number) return *f.text_variable;
  // A number field whose variable holds 0 shows no text.
  return *f.number_variable == 0 ? std::string() : IntToText(*f.number_variable);
}

// Padding with spaces to the full width wipes characters left over from a longer text.
void EntryForm::DrawField(int index) {
  const Field& f = fields_[static_cast<size_t>(index)];
  std::string shown = f.text.substr(0, static_cast<size_t>(f.width));
  shown.resize(static_cast<size_t>(f.width), ' ');
  s_.WriteAt(f.column, f.row, shown, index == current_ ? active_attr_ : inactive_attr_);
}

// After a text that fills the field the position equals the width, so the cursor stands one column
// to the right of the field.
void EntryForm::PlaceCursor() {
  const Field& f = fields_[static_cast<size_t>(current_)];
  s_.SetCursor(f.column + position_, f.row);
  s_.ShowCursor(insert_ ? dos::screen::CursorShape::Underline : dos::screen::CursorShape::Block);
}

// The first text that is not empty wins: this field's own warning, then the one left by the
// previous field, then the fixed help. Taking the pending warning empties it, so it is shown once.
// A second call while help is up does nothing; otherwise it would save the help itself as the
// background.
void EntryForm::ShowHelp() {
  if (help_shown_) return;
  const Field& f = fields_[static_cast<size_t>(current_)];
  std::string help = f.warn ? f.warn(f.text) : std::string();
  if (help.empty()) help = std::exchange(pending_warning_, std::string());
  if (help.empty()) help = f.help;
  // Within the frame's sides.
  if (help.size() > dos::screen::kColumns - 2) help.resize(dos::screen::kColumns - 2);
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    under_help_[static_cast<size_t>(c - 1)] = s_.At(c, kMessageRow);
  int length = static_cast<int>(help.size());
  // Centres the text: 10 characters start at column 40 - 5 = 35 and end at 44.
  s_.WriteAt(40 - (length + 1) / 2, kMessageRow, help, message_attr_);
  help_shown_ = true;
}

// Does nothing when no help is up, so callers need not know, and stale cells are never put back.
void EntryForm::RemoveHelp() {
  if (!help_shown_) return;
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    s_.Put(c, kMessageRow, under_help_[static_cast<size_t>(c - 1)]);
  help_shown_ = false;
}

void EntryForm::EnterField(int index) {
  current_ = index;
  Field& f = fields_[static_cast<size_t>(index)];
  // Text and edited flag are saved together, so that Esc at a message can also return the field to
  // being untouched.
  f.text_on_entry = f.text;
  f.edited_on_entry = f.edited;
  // The cursor stands just after the text.
  position_ = std::min(static_cast<int>(f.text.size()), f.width);
  DrawField(index);
  ShowHelp();
}

// Must be followed by EnterField, which makes another field current and shows the warning stored
// here. The help goes first, so that the next ShowHelp is not skipped.
void EntryForm::LeaveField() {
  RemoveHelp();
  int leaving = current_;
  const Field& left = fields_[static_cast<size_t>(leaving)];
  pending_warning_ = left.warn ? left.warn(left.text) : std::string();
  current_ = -1;
  DrawField(leaving);
  current_ = leaving;
}

// The help is removed before the row is saved, so `under` holds the true background and ShowHelp
// can draw afresh afterwards. The key is read directly and does not go through the hook.
dos::screen::Key EntryForm::ShowMessage(const std::string& text, bool beep) {
  RemoveHelp();
  std::array<dos::screen::Cell, dos::screen::kColumns> under;
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    under[static_cast<size_t>(c - 1)] = s_.At(c, kMessageRow);
  int length = static_cast<int>(text.size());
  s_.WriteAt(40 - (length + 1) / 2, kMessageRow, text, message_attr_);
  if (beep) s_.Beep();
  dos::screen::Key key = keys_.ReadKey();
  for (int c = 1; c <= dos::screen::kColumns; ++c)
    s_.Put(c, kMessageRow, under[static_cast<size_t>(c - 1)]);
  ShowHelp();
  return key;
}

// Returns true when the cursor may leave the field. Text fields always pass.
bool EntryForm::CheckCurrent() {
  Field& f = fields_[static_cast<size_t>(current_)];
  if (!f.number) return true;
  long value = 0;
  std::string message;
  // An empty number field counts as 0 and skips the range check, so it passes even where the
  // limits are 1 to 5.
  if (f.text.empty()) {
    value = 0;
  } else if (!ParseFieldInteger(f.text, value)) {
    message = kInvalidNumberMessage;
  } else if (value < f.low || value > f.high) {
    message = RangeMessage(f.low, f.high);
  }
  if (message.empty()) {
    // Puts an edited number into plain form: "007" becomes "7", and "0" becomes empty, matching
    // how InitialText shows zero. The text may shrink, so the position is pulled back to its end.
    if (f.edited) f.text = value == 0 ? std::string() : std::to_string(value);
    position_ = std::min(position_, static_cast<int>(f.text.size()));
    DrawField(current_);
    return true;
  }
  dos::screen::Key key = ShowMessage(message, true);
  // Any other key leaves the bad text in place for correction. Either way the result is false, and
  // the move or F10 that asked for the check is dropped.
  if (key == dos::screen::CharKey(27)) {
    f.text = f.text_on_entry;
    f.edited = f.edited_on_entry;
    position_ = std::min(static_cast<int>(f.text.size()), f.width);
    DrawField(current_);
  }
  return false;
}

// Field numbers count from 1, so the default 0 in FieldMoves means there is no move in that
// direction.
void EntryForm::MoveTo(int field_number) {
  if (field_number < 1 || field_number > static_cast<int>(fields_.size())) return;
  if (!CheckCurrent()) return;
  LeaveField();
  EnterField(field_number - 1);
}

// Compares texts rather than edited flags, so typing a character and deleting it again does not
// count as a change.
bool EntryForm::Changed() const {
  for (const Field& f : fields_)
    if (f.text != f.initial) return true;
  return false;
}

void EntryForm::Click(int column, int row) {
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
    const Field& f = fields_[static_cast<size_t>(i)];
    if (row != f.row || column < f.column || column >= f.column + f.width) continue;
    if (i != current_) {
      // A failed check ends the click here, with the cursor still in the old field.
      if (!CheckCurrent()) return;
      LeaveField();
      EnterField(i);
    }
    // The cursor goes to the clicked character, but never past the text.
    const Field& entered = fields_[static_cast<size_t>(i)];
    // With a field at column 10 holding 3 characters, a click at column 18 gives position 3, not
    // 8.
    int end = std::min(static_cast<int>(entered.text.size()), entered.width);
    position_ = std::min(column - entered.column, end);
    return;
  }
  MoveTo(fields_[static_cast<size_t>(current_)].moves.next);
}

void EntryForm::EraseAll() {
  dos::screen::Key answer = ShowMessage(kEraseQuestion, false);
  if (answer != dos::screen::CharKey('Y') && answer != dos::screen::CharKey('y')) return;
  // ShowMessage has just put the old field's help back; unless it is removed, EnterField would
  // find help already up and not show that of the first field.
  RemoveHelp();
  for (Field& f : fields_) {
    f.text.clear();
    // Without this mark WriteVariables would skip the emptied fields and their variables would
    // keep the old values.
    f.edited = true;
  }
  int previous = current_;
  // With no field current, the loop paints every field inactive; EnterField then highlights the
  // first.
  current_ = -1;
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) DrawField(i);
  current_ = previous;
  EnterField(0);
}

void EntryForm::Edit(int code) {
  Field& f = fields_[static_cast<size_t>(current_)];
  const int length = static_cast<int>(f.text.size());
  const int end = std::min(length, f.width);
  // The first change to a stored text longer than the field cuts it to the
  // field; until then it stays whole.
  auto begin_change = [&] {
    if (static_cast<int>(f.text.size()) > f.width) f.text.resize(static_cast<size_t>(f.width));
    f.edited = true;
  };
  bool refused = false;
  switch (code) {
    case keycode::kLeft:
      refused = position_ == 0;
      if (!refused) --position_;
      break;
    case keycode::kRight:
      refused = position_ >= end;
      if (!refused) ++position_;
      break;
    case keycode::kHome:
      position_ = 0;
      break;
    case keycode::kEnd:
      position_ = end;
      break;
    case keycode::kIns:
      insert_ = !insert_;
      break;
    case keycode::kBackspace:
      refused = position_ == 0;
      if (!refused) {
        begin_change();
        f.text.erase(static_cast<size_t>(position_ - 1), 1);
        --position_;
      }
      break;
    case keycode::kDel:
      refused = position_ >= end;
      if (!refused) {
        begin_change();
        f.text.erase(static_cast<size_t>(position_), 1);
      }
      break;
    default: {
      bool allowed = f.number ? IsNumberChar(code) : (code >= 32 && code <= 126);
      // At the right edge typing is refused in both modes; the cursor does not move on to the next
      // field by itself.
      if (!allowed || position_ >= f.width) {
        refused = true;
        break;
      }
      begin_change();
      auto ch = static_cast<char>(code);
      if (insert_) {
        // A full field takes no more characters; nothing is pushed out.
        if (static_cast<int>(f.text.size()) >= f.width) {
          refused = true;
          break;
        }
        f.text.insert(static_cast<size_t>(position_), 1, ch);
      } else if (position_ < static_cast<int>(f.text.size())) {
        // Overwriting keeps the length; at the end of the text the character is appended, and the
        // width test above keeps the text within the field.
        f.text[static_cast<size_t>(position_)] = ch;
      } else {
        f.text.push_back(ch);
      }
      ++position_;
      break;
    }
  }
  if (refused) s_.Beep();
  DrawField(current_);
}

// Untouched fields are skipped, so a stored text wider than its field keeps its hidden tail. A
// number that does not parse or lies out of range leaves its variable alone; an empty one stores
// 0.
void EntryForm::WriteVariables() {
  for (Field& f : fields_) {
    if (!f.edited) continue;
    if (!f.number) {
      *f.text_variable = f.text;
      continue;
    }
    long value = 0;
    if (f.text.empty() || (ParseFieldInteger(f.text, value) && value >= f.low && value <= f.high))
      *f.number_variable = static_cast<int16_t>(value);
  }
}

// Needs at least one field. Each call reads the variables again and starts in insert mode;
// `first_field` is clamped to the existing numbers.
EntryForm::Outcome EntryForm::Run(int first_field) {
  insert_ = true;
  help_shown_ = false;
  for (Field& f : fields_) {
    f.text = InitialText(f);
    f.initial = f.text;
    f.edited = false;
  }
  current_ = -1;
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) DrawField(i);
  EnterField(std::clamp(first_field, 1, static_cast<int>(fields_.size())) - 1);

  for (;;) {
    PlaceCursor();
    if (keys_.Closed()) return Outcome::InputClosed;
    dos::screen::Key key = keys_.ReadKey();
    int code = KeyCode(key);
    // Tested again after the read and after the hook, so that a key obtained as the input closed
    // is not acted on.
    if (keys_.Closed()) return Outcome::InputClosed;
    // The hook's answer replaces the code, so it can swallow a key, turn it into another or close
    // the form.
    if (hook_) code = hook_(code);
    if (keys_.Closed()) return Outcome::InputClosed;
    const FieldMoves& moves = fields_[static_cast<size_t>(current_)].moves;
    switch (code) {
      case keycode::kIgnore:
        break;
      case keycode::kLeave:
        RemoveHelp();
        return Outcome::Left;
      case keycode::kMouseLeft:
        // The code carries no place, so the coordinates come from the key as it was read.
        Click(key.column, key.row);
        break;
      case keycode::kF10:
        // Checking the current field is enough, because the others were checked when the cursor
        // left them, were emptied by EraseAll, or were not edited and will not be written.
        if (CheckCurrent()) {
          RemoveHelp();
          WriteVariables();
          return Outcome::Finished;
        }
        break;
      case keycode::kUp:
        MoveTo(moves.up);
        break;
      case keycode::kDown:
        MoveTo(moves.down);
        break;
      case keycode::kShiftTab:
      case keycode::kCtrlLeft:
        MoveTo(moves.previous);
        break;
      case keycode::kTab:
      case keycode::kEnter:
      case keycode::kCtrlRight:
        MoveTo(moves.next);
        break;
      case keycode::kAltE:
        EraseAll();
        break;
      case keycode::kLeft:
      case keycode::kRight:
      case keycode::kHome:
      case keycode::kEnd:
      case keycode::kIns:
      case keycode::kDel:
      case keycode::kBackspace:
        Edit(code);
        break;
      default:
        // Esc is refused like every key the form has no use for; characters
        // are for the field.
        if (code >= 32 && code <= 126)
          Edit(code);
        else
          s_.Beep();
        break;
    }
  }
}

}  // namespace qvn::confedit
