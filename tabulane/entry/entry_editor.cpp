/*
 * Holds the line of text being entered and changes it key by key. There are two modes: type()
 * works at the end of the text, while edit() works at cursor_, and methods with an `editing` flag
 * pick between those two positions. Pointing is layered on top: start_pointing() saves the text so
 * far, and point_at() rebuilds the entry from it with the range pointed to. shown() also settles
 * the scroll position that cursor_column() then relies on.
 */
#include "tabulane/entry/entry_editor.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "text/keys.h"

namespace tabulane {

namespace {

// "B3" in the form of `$` marks: 0 B3, 1 $B$3, 2 B$3, 3 $B3.
std::string marked(CellRef cell, int marks) {
  const std::string text = cell_text(cell);
  // The first digit splits the column letters from the row. For B3 that is index 1, so marks 2
  // gives "B", "$", "3".
  const size_t digits = text.find_first_of("0123456789");
  const bool column = marks == 1 || marks == 3, row = marks == 1 || marks == 2;
  return (column ? "$" : "") + text.substr(0, digits) + (row ? "$" : "") + text.substr(digits);
}

// The form of marks after `absolute_column`, `absolute_row`, in F4's round.
int next_marks(bool absolute_column, bool absolute_row) {
  // The present form is numbered as in marked(), then stepped by one modulo 4: B3, $B$3, B$3, $B3
  // and back to B3.
  const int now = absolute_column && absolute_row ? 1 : absolute_row ? 2 : absolute_column ? 3 : 0;
  return (now + 1) % 4;
}

bool is_reference_char(char c) {
  // Entries can hold codes up to 0xFF, and isalnum is undefined for negative values, hence the
  // cast.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '$';
}

}  // namespace

std::string pointed_text(const Range& range, int marks) {
  if (range.first == range.last) return marked(range.first, marks);
  return marked(range.first, marks) + ".." + marked(range.last, marks);
}

void EntryEditor::start(char first) {
  text_.assign(1, first);
  cursor_ = text_.size();
  overtype_ = false;
}

void EntryEditor::start_editing(std::string text) {
  text_ = std::move(text);
  cursor_ = text_.size();
  overtype_ = false;
}

void EntryEditor::edit_at(size_t position) {
  // Clamped to the end of the text, because edit() inserts and overwrites at cursor_ and needs it
  // within the text.
  cursor_ = std::min(position, text_.size());
}

void EntryEditor::clear() {
  text_.clear();
  cursor_ = 0;
  overtype_ = false;
}

// cursor_ is not moved here, so it may no longer match the text. Call start_editing() or edit_at()
// before going on with edit().
EntryChange EntryEditor::type(uint16_t key) {
  if (key == keys::kBackspace) {
    if (!text_.empty()) text_.pop_back();
    return EntryChange::changed;
  }
  // Codes outside one printable byte are handed back as not_editing, leaving the caller to deal
  // with them.
  if (key < 0x20 || key > 0xFF) return EntryChange::not_editing;
  if (text_.size() >= kLongestEntry) return EntryChange::refused;
  text_ += static_cast<char>(key);
  return EntryChange::changed;
}

EntryChange EntryEditor::edit(uint16_t key) {
  switch (key) {
    case keys::kLeft:
      if (cursor_ > 0) --cursor_;
      return EntryChange::changed;
    case keys::kRight:
      if (cursor_ < text_.size()) ++cursor_;
      return EntryChange::changed;
    case keys::kHome:
      cursor_ = 0;
      return EntryChange::changed;
    case keys::kEnd:
      cursor_ = text_.size();
      return EntryChange::changed;
    case keys::kBackspace:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      return EntryChange::changed;
    case keys::kDelete:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      return EntryChange::changed;
    case keys::kInsert:
      overtype_ = !overtype_;
      return EntryChange::changed;
    default:
      break;
  }
  if (key < 0x20 || key > 0xFF) return EntryChange::not_editing;
  // Overtyping inside the text does not lengthen it, so it works even in a full entry. At the end
  // of the text it falls through to the insertion below and its length test.
  if (overtype_ && cursor_ < text_.size()) {
    text_[cursor_++] = static_cast<char>(key);
    return EntryChange::changed;
  }
  if (text_.size() >= kLongestEntry) return EntryChange::refused;
  text_.insert(cursor_++, 1, static_cast<char>(key));
  return EntryChange::changed;
}

// Steps the `$` marks of the address that ends at the cursor, or at the end of the text when not
// editing. It returns false with the text unchanged when no address ends there or the result would
// be too long.
bool EntryEditor::cycle_reference_marks(bool editing) {
  const size_t end = editing ? cursor_ : text_.size();
  size_t start = end;
  while (start > 0 && is_reference_char(text_[start - 1])) --start;
  // A reference right after a function's @ or a name's letters is not one: the whole run
  // must read as a cell address.
  bool absolute_column = false, absolute_row = false;
  // This is a view into text_, so it must be parsed before the replace below changes the text.
  const std::string_view run = std::string_view(text_).substr(start, end - start);
  const auto cell = parse_cell_text(run, &absolute_column, &absolute_row);
  if (run.empty() || !cell || (start > 0 && text_[start - 1] == '@')) return false;
  const int marks = next_marks(absolute_column, absolute_row);
  std::string replacement = marked(*cell, marks);
  size_t first = start;
  // The first corner of a range takes the same marks.
  if (start >= 2 && text_.compare(start - 2, 2, "..") == 0) {
    // Both corners follow the marks of the last one: "+$A1..B3" becomes "+$A$1..$B$3". If the text
    // before the dots is no address, only the last corner changes.
    size_t corner = start - 2;
    while (corner > 0 && is_reference_char(text_[corner - 1])) --corner;
    const std::string_view corner_run = std::string_view(text_).substr(corner, start - 2 - corner);
    if (const auto corner_cell = parse_cell_text(corner_run)) {
      replacement = marked(*corner_cell, marks) + ".." + replacement;
      first = corner;
    }
  }
  // Measures the length after the exchange, since the new text may be longer or shorter than the
  // old.
  if (text_.size() - (end - first) + replacement.size() > kLongestEntry) return false;
  text_.replace(first, end - first, replacement);
  if (editing) cursor_ = first + replacement.size();
  return true;
}

EntryChange EntryEditor::insert(std::string_view text, bool editing) {
  // The text goes in whole or not at all; nothing is cut to fit.
  if (text_.size() + text.size() > kLongestEntry) return EntryChange::refused;
  const size_t at = editing ? cursor_ : text_.size();
  text_.insert(at, text);
  if (editing) cursor_ = at + text.size();
  return EntryChange::changed;
}

// Scrolls just far enough to keep the cursor in view, with one column left for a cursor after the
// last character. With 10 columns and the cursor at 15, scroll_ becomes 6 and the cursor stands in
// column 9. The view returned starts at scroll_, is not cut at the right edge, and lasts only
// until text_ changes.
std::string_view EntryEditor::shown(int columns, bool editing) {
  const size_t cursor = editing ? cursor_ : text_.size();
  const size_t last_column = static_cast<size_t>(std::max(0, columns - 1));
  if (text_.size() <= last_column) scroll_ = 0;
  if (cursor < scroll_) scroll_ = cursor;
  if (cursor > scroll_ + last_column) scroll_ = cursor - last_column;
  return std::string_view(text_).substr(std::min(scroll_, text_.size()));
}

size_t EntryEditor::cursor_column(bool editing) const {
  const size_t cursor = editing ? cursor_ : text_.size();
  // Uses the scroll_ left by shown(), so call that first with the same flag. The min keeps the
  // unsigned subtraction from wrapping below zero.
  return cursor - std::min(scroll_, cursor);
}

// Looks at the last character alone, wherever cursor_ is: "+B3*" gives true, "+B3" and an empty
// entry give false.
bool EntryEditor::ends_before_an_address() const {
  return !text_.empty() &&
         std::string_view("+-*/^(,=<>#").find(text_.back()) != std::string_view::npos;
}

void EntryEditor::start_pointing(CellRef cell) {
  point_base_ = text_;
  entry_cell_ = cell;
  anchored_ = false;
  point_marks_ = 0;
}

void EntryEditor::point_at(const Range& range) {
  // Rebuilding from point_base_ makes each move replace the previous address: after "+", pointing
  // to B3 and then B4 leaves "+B4".
  text_ = point_base_ + pointed_text(range, point_marks_);
}

Range EntryEditor::pointing_range(CellRef here) const {
  // anchor_ counts only while anchored_ is set; otherwise the range is the single cell pointed to.
  return anchored_ ? Range::spanning(anchor_, here) : Range::single(here);
}

}  // namespace tabulane
