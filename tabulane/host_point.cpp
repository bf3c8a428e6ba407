// POINT mode: the arrows choose cells for a formula being typed or for a range prompt. The
// cell pointer itself moves; '.' anchors a range at the host's mark (MARKX, MARKY) and the
// range shows in reverse video while further arrows stretch it.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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
  entry_.start_pointing({grid_.pointer_column(), grid_.pointer_row()});
  set_mode(Mode::point);
  act_point(key);
}

void Host::act_point(uint16_t key) {
  if (moves_pointer(key)) {
    movement(key);
  } else if (key == '.') {
    if (!entry_.anchored()) {
      entry_.anchor_at({grid_.pointer_column(), grid_.pointer_row()});
      HostRoutines::MARKON(this);
    }
  } else if (key == keys::function_key(4)) {
    entry_.cycle_point_marks();  // the address pointed at takes its next `$` marks
  } else if (key == keys::kEscape || key == keys::kBackspace) {
    // The pointed address is taken back; the entry goes on as it was.
    entry_.take_back_pointing();
    entry_.drop_anchor();
    grid_.clear_pointed();
    mark_active_ = false;
    grid_.move_pointer(entry_.entry_cell().column, entry_.entry_cell().row);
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
  if (entry_.anchored()) {
    grid_.show_pointed(range);
  } else {
    grid_.clear_pointed();
  }
  show_entry();
}

void Host::finish_point() {
  entry_.drop_anchor();
  grid_.clear_pointed();
  mark_active_ = false;
  grid_.move_pointer(entry_.entry_cell().column, entry_.entry_cell().row);
  set_mode(entry_mode_);
}

// --- F3: range names -----------------------------------------------------------------------

namespace {

std::vector<std::string> name_list(const Worksheet& sheet) {
  std::vector<std::string> names;
  for (const auto& [name, range] : sheet.names()) names.push_back(name);
  return names;
}

}  // namespace

void Host::type_range_name(bool editing) {
  const std::vector<std::string> names = name_list(worksheet_);
  if (names.empty()) {
    screen_.beep();  // nothing to choose from
    return;
  }
  const auto chosen = panel_.prompt_name("Range name: ", "", names, ChooserList::range_names);
  if (chosen && !chosen->empty() && entry_.insert(*chosen, editing) == EntryChange::refused) {
    screen_.beep();
  }
  show_entry();
}

// --- range prompts -------------------------------------------------------------------------

std::optional<Range> Host::prompt_range_here(const std::string& prompt) {
  return prompt_range(prompt, Range::single({grid_.pointer_column(), grid_.pointer_row()}), false);
}

Range Host::pointing_range() const {
  return entry_.pointing_range({grid_.pointer_column(), grid_.pointer_row()});
}

std::optional<Range> Host::prompt_range(const std::string& prompt, const Range& offered,
                                        bool anchored) {
  constexpr size_t kLongest = 64;
  const int home_column = grid_.pointer_column(), home_row = grid_.pointer_row();
  const Mode before = mode_;
  panel_.end_description();
  std::string typed;  // empty while pointing
  if (anchored) {
    entry_.anchor_at(offered.first);
    grid_.move_pointer(offered.last.column, offered.last.row);
  } else {
    entry_.drop_anchor();
    grid_.move_pointer(offered.first.column, offered.first.row);
  }
  set_mode(Mode::point);
  std::optional<Range> answer;
  while (true) {
    const Range current = pointing_range();
    if (entry_.anchored() && typed.empty()) {
      vars_.MARKX = static_cast<uint16_t>(entry_.anchor().column);
      vars_.MARKY = static_cast<uint16_t>(entry_.anchor().row);
      mark_active_ = true;
      grid_.show_pointed(current);
    } else {
      grid_.clear_pointed();
    }
    const std::string shown = typed.empty() ? pointed_text(current) : typed;
    panel_.set_text(prompt + shown);
    screen_.set_cursor(
        std::min<int>(static_cast<int>(prompt.size() + shown.size()), vars_.NSCOLS - 1), 1);
    const uint16_t key = panel_.read_menu_key().key;
    if (panel_.cancelled()) break;
    if (end_pending_ && !moves_pointer(key)) {
      end_pending_ = false;
      draw_status_line();
    }
    if (key == keys::kHelp) {
      help_for_mode();
      grid_.draw_pointed();
      continue;
    }
    if (key == keys::function_key(3)) {
      // The range names to choose from: the one chosen is the answer.
      const std::vector<std::string> names = name_list(worksheet_);
      if (names.empty()) {
        screen_.beep();
        continue;
      }
      const auto chosen = panel_.prompt_name("Range name: ", "", names, ChooserList::range_names);
      if (panel_.cancelled()) break;
      if (chosen) {
        if (const auto named = parse_range(*chosen)) {
          answer = named;
          break;
        }
      }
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
        grid_.move_pointer(home_column, home_row);
      }
    } else if (typed.empty() && moves_pointer(key)) {
      movement(key);
    } else if (typed.empty() && key == '.') {
      if (!entry_.anchored()) entry_.anchor_at({grid_.pointer_column(), grid_.pointer_row()});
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
  grid_.clear_pointed();
  grid_.move_pointer(home_column, home_row);
  if (mode_ == Mode::point) set_mode(before);
  if (answer) last_range_ = answer;
  return answer;
}

}  // namespace tabulane
