// POINT mode: the arrows choose cells for a formula being typed or for a range prompt. The
// cell pointer itself moves; '.' anchors a range at the host's mark (MARKX, MARKY) and the
// range shows in reverse video while further arrows stretch it.
#include <algorithm>
#include <cctype>
#include <string>

#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

std::optional<Range> Host::parse_range(std::string_view text) const {
  return worksheet_.parse_range(text);
}

// --- pointing in a formula -------------------------------------------------------------

// An arrow points when the entry ends where a cell address may come next.
bool Host::entry_wants_pointer() const {
  return mode_ == Mode::value && entry_.ends_before_an_address();
}

void Host::start_point(uint16_t key) {
  entry_mode_ = mode_;
  entry_.start_pointing({pointer_col_, pointer_row_});
  set_mode(Mode::point);
  act_point(key);
}

void Host::act_point(uint16_t key) {
  if (moves_pointer(key)) {
    movement(key);
  } else if (key == '.') {
    if (!entry_.anchored()) {
      entry_.anchor_at({pointer_col_, pointer_row_});
      HostRoutines::MARKON(this);
    }
  } else if (key == keys::kEscape || key == keys::kBackspace) {
    // The pointed address is taken back; the entry goes on as it was.
    entry_.take_back_pointing();
    entry_.drop_anchor();
    clear_pointed();
    mark_active_ = false;
    move_pointer(entry_.entry_cell().column, entry_.entry_cell().row);
    set_mode(entry_mode_);
    show_entry();
    return;
  } else if (key == keys::kReturn) {
    finish_point();
    store_entry();
    return;
  } else if (key >= 0x20 && key <= 0xFF) {
    // An operator, ')' or anything else typed ends the pointing and goes into the entry.
    finish_point();
    act_entry(key);
    return;
  } else {
    return;  // other keys have no use while pointing
  }
  const Range range = pointing_range();
  entry_.point_at(range);
  clear_pointed();
  if (entry_.anchored()) {
    pointed_ = range;
    draw_pointed();
  }
  show_entry();
}

void Host::finish_point() {
  entry_.drop_anchor();
  clear_pointed();
  mark_active_ = false;
  move_pointer(entry_.entry_cell().column, entry_.entry_cell().row);
  set_mode(entry_mode_);
}

void Host::draw_pointed() {
  if (!pointed_) return;
  const Range& range = *pointed_;
  for (int row = range.first.row; row <= range.last.row; ++row) {
    const int visible_row = row - window_.first_row;
    if (visible_row < 0 || visible_row >= grid_rows()) continue;
    const int first = std::max<int>(range.first.column, window_.first_column);
    const int last = std::min<int>(range.last.column, window_.first_column + grid_columns() - 1);
    if (last < first) continue;
    const int left = column_x(first), right = column_x(last) + shown_width(last);
    const int position = screen_.cell_position(window_.top_row + visible_row, left);
    screen_.call_display(V_TDATTRSET, position, (right - left) * 2, nullptr, vars_.IVIDEO);
  }
}

void Host::clear_pointed() {
  if (!pointed_) return;
  const Range range = *pointed_;
  pointed_.reset();
  for (int row = range.first.row; row <= range.last.row; ++row) {
    draw_grid_row(window_.top_row + (row - window_.first_row));
  }
  pointer_drawn_ = false;
  show_pointer();
}

// --- range prompts -------------------------------------------------------------------------

std::optional<Range> Host::prompt_range_here(const std::string& prompt) {
  return prompt_range(prompt, Range::single({pointer_col_, pointer_row_}), false);
}

Range Host::pointing_range() const {
  return entry_.pointing_range({pointer_col_, pointer_row_});
}

std::optional<Range> Host::prompt_range(const std::string& prompt, const Range& offered,
                                        bool anchored) {
  constexpr size_t kLongest = 64;
  const int home_column = pointer_col_, home_row = pointer_row_;
  const Mode before = mode_;
  panel_.end_description();
  std::string typed;  // empty while pointing
  if (anchored) {
    entry_.anchor_at(offered.first);
    move_pointer(offered.last.column, offered.last.row);
  } else {
    entry_.drop_anchor();
    move_pointer(offered.first.column, offered.first.row);
  }
  set_mode(Mode::point);
  std::optional<Range> answer;
  while (true) {
    const Range current = pointing_range();
    if (entry_.anchored() && typed.empty()) {
      vars_.MARKX = static_cast<uint16_t>(entry_.anchor().column);
      vars_.MARKY = static_cast<uint16_t>(entry_.anchor().row);
      mark_active_ = true;
      clear_pointed();
      pointed_ = current;
      draw_pointed();
    } else {
      clear_pointed();
    }
    const std::string shown = typed.empty() ? pointed_text(current) : typed;
    panel_.set_text(prompt + shown);
    screen_.set_cursor(
        std::min<int>(static_cast<int>(prompt.size() + shown.size()), vars_.NSCOLS - 1), 1);
    const uint16_t key = panel_.read_menu_key().key;
    if (panel_.cancelled()) break;
    if (key == keys::kHelp) {
      help_for_mode();
      draw_pointed();
      continue;
    }
    if (key == keys::kReturn) {
      if (typed.empty()) {
        answer = current;
        break;
      }
      if (const auto parsed = parse_range(typed)) {
        answer = parsed;
        break;
      }
      screen_.beep();  // not a range: the text stays to be put right
    } else if (key == keys::kEscape) {
      if (!typed.empty()) {
        typed.clear();
      } else if (entry_.anchored()) {
        entry_.drop_anchor();  // unanchored: the arrows move one cell again
      } else {
        break;
      }
    } else if (key == keys::kBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
      } else if (entry_.anchored()) {
        entry_.drop_anchor();
        move_pointer(home_column, home_row);
      }
    } else if (typed.empty() && moves_pointer(key)) {
      movement(key);
    } else if (typed.empty() && key == '.') {
      if (!entry_.anchored()) entry_.anchor_at({pointer_col_, pointer_row_});
    } else if (key > 0x20 && key <= 0xFF) {
      if (typed.size() < kLongest) {
        typed += static_cast<char>(key);
      } else {
        screen_.beep();
      }
    }
  }
  entry_.drop_anchor();
  mark_active_ = false;
  clear_pointed();
  move_pointer(home_column, home_row);
  if (mode_ == Mode::point) set_mode(before);
  if (answer) last_range_ = answer;
  return answer;
}

}  // namespace tabulane
