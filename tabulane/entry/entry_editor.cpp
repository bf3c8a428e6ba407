#include "tabulane/entry/entry_editor.h"

#include <algorithm>
#include <utility>

#include "text/keys.h"

namespace tabulane {

std::string pointed_text(const Range& range) {
  if (range.first == range.last) return cell_text(range.first);
  return range_text(range);
}

void EntryEditor::start(char first) {
  text_.assign(1, first);
  cursor_ = text_.size();
}

void EntryEditor::start_editing(std::string text) {
  text_ = std::move(text);
  cursor_ = text_.size();
}

void EntryEditor::edit_at(size_t position) {
  cursor_ = std::min(position, text_.size());
}

void EntryEditor::clear() {
  text_.clear();
  cursor_ = 0;
}

EntryChange EntryEditor::type(uint16_t key) {
  if (key == keys::kBackspace) {
    if (!text_.empty()) text_.pop_back();
    return EntryChange::changed;
  }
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
    default:
      break;
  }
  if (key < 0x20 || key > 0xFF) return EntryChange::not_editing;
  if (text_.size() >= kLongestEntry) return EntryChange::refused;
  text_.insert(cursor_++, 1, static_cast<char>(key));
  return EntryChange::changed;
}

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
  return cursor - std::min(scroll_, cursor);
}

bool EntryEditor::ends_before_an_address() const {
  return !text_.empty() &&
         std::string_view("+-*/^(,=<>#").find(text_.back()) != std::string_view::npos;
}

void EntryEditor::start_pointing(CellRef cell) {
  point_base_ = text_;
  entry_cell_ = cell;
  anchored_ = false;
}

void EntryEditor::point_at(const Range& range) {
  text_ = point_base_ + pointed_text(range);
}

Range EntryEditor::pointing_range(CellRef here) const {
  return anchored_ ? Range::spanning(anchor_, here) : Range::single(here);
}

}  // namespace tabulane
