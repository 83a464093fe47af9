// The entry form: numbered fields at fixed places, each bound to a text or a
// 16-bit number, with movement between them, help lines, number checks and a
// key hook. The conference editor builds one for every pass over an entry.
//
// Keys reach the form (and its hook) as one code: an ordinary character as
// itself, an extended key as 128 + its scan code (F10 196, PgUp 201). A
// character above 127 is handed on as 256 + the character, so that no typed
// character can pass for an extended key; no field accepts one.
//
// The mouse: a left click on a field puts the cursor there (after the check
// of the field it leaves, as Tab does); a left click anywhere else is Enter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen/keys.h"
#include "platform/screen/textscreen.h"

namespace qvn::confedit {

namespace keycode {
inline constexpr int kIgnore = 0;
inline constexpr int kTab = 9, kEnter = 13, kEsc = 27, kBackspace = 8;
inline constexpr int kShiftTab = 128 + 15;
inline constexpr int kAltE = 128 + 18;
inline constexpr int kAltI = 151, kAltD = 160;
inline constexpr int kF1 = 187, kF10 = 196;
inline constexpr int kHome = 128 + 71, kUp = 128 + 72, kPgUp = 201, kLeft = 128 + 75,
                     kRight = 128 + 77, kEnd = 128 + 79, kDown = 128 + 80, kPgDn = 209,
                     kIns = 128 + 82, kDel = 128 + 83;
inline constexpr int kCtrlLeft = 128 + 115, kCtrlRight = 128 + 116;
inline constexpr int kCtrlC = 3;
inline constexpr int kMouseLeft = 128 + dos::screen::scan::kMouseLeft;
// What a key hook returns to close the form at once, without checking the
// field or writing any variable.
inline constexpr int kLeave = -1;
}  // namespace keycode

int KeyCode(dos::screen::Key key);

// The messages of the number checks and of Alt-E.
inline constexpr const char* kInvalidNumberMessage =
    "Invalid number - press any key ... and make correction!";
inline constexpr const char* kEraseQuestion = "Erase all entries!  Are you sure? (Y/N)";
// "Error value must be in the range 1 to 5 - press any key & correct".
std::string RangeMessage(long low, long high);

// Reads a number field's text as an integer: an optional minus sign and
// digits, nothing else. False for anything else (a fraction, an exponent, a
// lone sign).
bool ParseFieldInteger(const std::string& text, long& value);

struct FieldMoves {
  int up = 0, down = 0, previous = 0, next = 0;
};

class EntryForm {
 public:
  EntryForm(dos::screen::TextScreen& s, dos::screen::KeySource& keys);

  // A field with `pattern`: asterisks for a text field (any character from
  // space to tilde), "#" for a number field (digits, minus sign, point, E and
  // e); the pattern's length is the field's width. Fields are numbered from 1
  // in the order they are added.
  void AddTextField(int column, int row, const std::string& pattern, std::string* variable,
                    FieldMoves moves, std::string help);
  void AddNumberField(int column, int row, const std::string& pattern, int16_t* variable, long low,
                      long high, FieldMoves moves, std::string help);

  // A check of a field's text that gives a warning for the help line ("" when
  // there is none): shown in place of the field's help while the field has
  // the cursor, and on the next field's help line once the cursor leaves it.
  // It only warns: the form accepts the text all the same.
  void SetFieldWarning(int field_number, std::function<std::string(const std::string&)> warn) {
    fields_[static_cast<size_t>(field_number - 1)].warn = std::move(warn);
  }

  void SetColours(uint8_t active, uint8_t inactive, uint8_t message) {
    active_attr_ = active, inactive_attr_ = inactive, message_attr_ = message;
  }
  // Called with every key before the form acts on it; returns the key the
  // form is to act on (0: ignore it).
  void SetKeyHook(std::function<int(int)> hook) { hook_ = std::move(hook); }

  enum class Outcome {
    Finished,     // F10 accepted: every field's value is in its variable
    Left,         // the hook said kLeave: no variable was written
    InputClosed,  // the keys ran out: no variable was written
  };
  Outcome Run(int first_field = 1);

  // The field that has the cursor (1 to the number of fields).
  int CurrentField() const { return current_ + 1; }
  bool InsertMode() const { return insert_; }
  // Whether any field now holds another text than it showed at the start.
  bool Changed() const;

 private:
  struct Field {
    int column = 1, row = 1, width = 1;
    bool number = false;
    std::string* text_variable = nullptr;
    int16_t* number_variable = nullptr;
    long low = 0, high = 0;
    FieldMoves moves;
    std::string help;
    std::function<std::string(const std::string&)> warn;
    // What the field shows and edits. A stored text longer than the field is
    // kept whole (only its start shows) until the user edits the field.
    std::string text;
    bool edited = false;
    std::string initial;  // the text shown when the form opened
    // The text when the cursor entered the field, put back by Esc at a
    // message.
    std::string text_on_entry;
    bool edited_on_entry = false;
  };

  // The next field, at its place and as wide as its pattern; the caller binds
  // it to its variable.
  Field& AddField(int column, int row, const std::string& pattern, FieldMoves moves,
                  std::string help);
  std::string InitialText(const Field& f) const;
  void DrawField(int index);
  void PlaceCursor();
  void EnterField(int index);
  void LeaveField();
  bool CheckCurrent();
  // Shows `text` centred on the message line in the message colour, beeps,
  // waits for a key and restores the line; returns the key.
  dos::screen::Key ShowMessage(const std::string& text, bool beep);
  void ShowHelp();
  void RemoveHelp();
  void MoveTo(int field_number);
  // A left click on a cell: into the field there, or Enter elsewhere.
  void Click(int column, int row);
  void Edit(int code);
  void EraseAll();
  void WriteVariables();

  dos::screen::TextScreen& s_;
  dos::screen::KeySource& keys_;
  std::vector<Field> fields_;
  std::function<int(int)> hook_;
  uint8_t active_attr_ = 0x1F, inactive_attr_ = 0x71, message_attr_ = 0x0E;
  bool insert_ = true;
  int current_ = 0;
  int position_ = 0;  // 0-based index of the character under the cursor
  bool help_shown_ = false;
  // The warning of the field the cursor left, for the next help line.
  std::string pending_warning_;
  std::array<dos::screen::Cell, dos::screen::kColumns> under_help_{};
};

// The message line.
inline constexpr int kMessageRow = 24;

}  // namespace qvn::confedit
