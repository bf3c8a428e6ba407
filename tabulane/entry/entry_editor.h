// The entry being typed into a cell: its text, where typing goes in it (F2 EDIT), the part
// of it row 1 shows (an entry may be longer than the screen is wide), and POINT mode's
// state: the entry before the address pointed at, the cell the entry is for and the
// anchor a range stretches from. It knows no screen or key reader: the host shows what it
// holds and decides what a key means in its mode; range prompts share its anchor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabulane/sheet/cell_ref.h"

namespace tabulane {

// The longest entry the panel takes, in characters; a key beyond it beeps.
inline constexpr size_t kLongestEntry = 240;

// What a key did to the entry.
enum class EntryChange {
  changed,      // the text or the cursor moved: show it again
  refused,      // the entry is as long as it may be: beep
  not_editing,  // not a key that edits
};

class EntryEditor {
 public:
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  // A new entry of its first character; an entry to edit (F2), the cursor at its end.
  void start(char first);
  void start_editing(std::string text);
  // EDIT from where the entry is being typed: the cursor keys move in it from its end.
  void edit_from_end() { cursor_ = text_.size(); }
  // EDIT with the cursor at `position` (where a formula's parse stopped), at most the end.
  void edit_at(size_t position);
  void clear();

  // Typing a new entry (LABEL, VALUE): BACKSPACE takes back the last character, a
  // character goes on the end.
  EntryChange type(uint16_t key);
  // EDIT: LEFT, RIGHT, HOME and END move the cursor, BACKSPACE and DEL delete before and
  // at it, a character is inserted at it, or in overtype takes the place of the one there;
  // INS turns overtype on and off.
  EntryChange edit(uint16_t key);
  bool overtype() const { return overtype_; }

  // F4: the cell reference just before the cursor (the entry's end outside EDIT) takes
  // its next form of `$` marks, A1 -> $A$1 -> A$1 -> $A1 -> A1; the first corner of a
  // range (A1..B2) takes the same. False when no reference ends there.
  bool cycle_reference_marks(bool editing);
  // Inserts `text` where typing goes (the cursor in EDIT, else the end); refused past
  // the longest entry.
  EntryChange insert(std::string_view text, bool editing);

  // The text row 1 shows from, `columns` wide: it moves only as far as the cursor (where
  // typing goes in EDIT, else the end) needs, and back to the start once it all fits.
  std::string_view shown(int columns, bool editing);
  // The cursor's column in what shown() last showed.
  size_t cursor_column(bool editing) const;

  // --- POINT ---
  // True when the entry ends where a cell address may come next (after an operator, a
  // parenthesis or a comma): an arrow then points.
  bool ends_before_an_address() const;
  // Pointing starts: the text so far is kept and `cell` is the one the entry is for.
  void start_pointing(CellRef cell);
  // The text so far with the address of `range` after it ("B3", "B1..B3").
  void point_at(const Range& range);
  // F4 while pointing: the pointed address's next form of `$` marks (as above).
  void cycle_point_marks() { point_marks_ = (point_marks_ + 1) % 4; }
  // The pointed address taken back: the text as it was when pointing started.
  void take_back_pointing() { text_ = point_base_; }
  CellRef entry_cell() const { return entry_cell_; }

  // The anchor a pointed range stretches from ('.'), in a formula or a range prompt.
  void anchor_at(CellRef cell) {
    anchor_ = cell;
    anchored_ = true;
  }
  void drop_anchor() { anchored_ = false; }
  bool anchored() const { return anchored_; }
  CellRef anchor() const { return anchor_; }
  // The cell `here`, or the range from the anchor to it.
  Range pointing_range(CellRef here) const;

 private:
  std::string text_;
  size_t cursor_ = 0;      // EDIT: where typing goes in text_
  size_t scroll_ = 0;      // the first character of text_ row 1 shows
  bool overtype_ = false;  // EDIT: typing replaces the character at the cursor
  std::string point_base_;
  int point_marks_ = 0;  // 0 A1, 1 $A$1, 2 A$1, 3 $A1
  CellRef entry_cell_;
  CellRef anchor_;
  bool anchored_ = false;
};

// How pointing writes what it points at: one cell as "B3", a range as "B1..B3"; with
// `marks` (as point_marks_) each address in that form of `$` marks.
std::string pointed_text(const Range& range, int marks = 0);

}  // namespace tabulane
