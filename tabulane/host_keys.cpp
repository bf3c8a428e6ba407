// The keys of READY mode beyond typing and moving: [Help] F1, F2 EDIT, F5 GOTO and [Zoom].
#include <algorithm>
#include <string>
#include <vector>

#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"
#include "text/wrap.h"

namespace tabulane {

namespace {

// Pairs a mode with its help text. help_for_mode finds an entry by comparing modes, so the order
// of the table below does not matter.
struct ModeHelp {
  Mode mode;
  const char* text;
};

constexpr ModeHelp kModeHelp[] = {
    {Mode::ready,
     "The arrows, PGUP, PGDN, HOME and END move the cell pointer. A letter starts a label; a "
     "digit or one of + - . ( @ # $ starts a value. / opens the command menu. F2 edits the cell "
     "under the pointer, F5 goes to a cell, F9 recalculates a manual worksheet, F11 [Zoom] gives "
     "the grid the whole screen until pressed again, DEL erases the cell, F10 starts the "
     "tutorial. To leave Tabulane, type /QY: / for the menu, Q for Quit, Y for Yes (save "
     "first with /FS: Quit does not)."},
    {Mode::label,
     "RETURN stores the label; an arrow stores it and moves. ESC throws it away, BACKSPACE "
     "takes back the last character. A label starting with ' is left-aligned, with \" "
     "right-aligned, with ^ centred."},
    {Mode::value,
     "RETURN stores the value; an arrow stores it and moves, but after an operator or ( an "
     "arrow points at a cell and types its address (POINT). Operators: + - * / ^, = <> < > "
     "<= >=, #AND# #OR# #NOT#; functions start with @, such as @SUM(A1..A5). ESC throws the "
     "entry away."},
    {Mode::edit,
     "LEFT and RIGHT move the cursor in the entry, HOME and END to its ends; typing inserts, "
     "BACKSPACE deletes before the cursor and DEL at it. RETURN stores the entry, UP and DOWN "
     "store it and move, ESC throws the edit away."},
    {Mode::point,
     "The arrows move the pointer and its address goes into the entry or prompt. '.' anchors "
     "a range at the pointer; further arrows stretch it. An operator, ) or RETURN finishes "
     "the pointing; ESC or BACKSPACE takes the address back. In a prompt, a typed address, "
     "range (A1..B3 or A1.B3) or range name is accepted too."},
    {Mode::menu,
     "LEFT and RIGHT move the highlight, HOME and END to the first and the last choice. "
     "RETURN or a choice's first letter chooses; ESC goes back one level."},
};

}  // namespace

void Host::show_help(const std::string& title, const std::string& text) {
  // Four columns are left free: a screen of 80 gives lines of 76. The floor of 1 keeps the width
  // above zero on a screen of four columns or fewer.
  show_page("Help: " + title, wrapped_words(text, std::max(1, vars_.NSCOLS - 4)));
}

void Host::help_for_mode() {
  // The loop goes on after a match, so one page is shown only as long as mode_ is the same when
  // show_help returns and no mode has two entries.
  for (const ModeHelp& help : kModeHelp) {
    if (help.mode == mode_) show_help(mode_name(mode_), help.text);
  }
}

// --- F2 EDIT ---------------------------------------------------------------------------

void Host::start_edit() {
  const Cell* cell = worksheet_.cell(grid_.pointer_column(), grid_.pointer_row());
  entry_.start_editing(cell ? cell->entry : "");
  vars_.EDIT_MODE = 0xFF;
  set_mode(Mode::edit);
  show_entry();
}

void Host::act_edit(uint16_t key) {
  switch (key) {
    case keys::kEscape:
      cancel_entry();
      return;
    case keys::kReturn:
      store_entry();
      return;
    case keys::kUp:
    case keys::kDown:
    case keys::kPageUp:
    case keys::kPageDown:
      if (store_entry()) movement(key);
      return;
    default:
      break;
  }
  if (key == keys::kInsert) {
    entry_.edit(key);
    draw_status_line();  // OVR shows while typing replaces
    return;
  }
  // The cursor keys may scroll a long entry on the panel.
  switch (entry_.edit(key)) {
    case EntryChange::refused:
      screen_.beep();
      return;
    case EntryChange::not_editing:
      return;
    case EntryChange::changed:
      break;
  }
  show_entry();
}

// --- F5 GOTO ---------------------------------------------------------------------------

void Host::go_to() {
  panel_.begin_command();  // a CLEAR abandons the prompt as it does a menu
  set_mode(Mode::point);
  std::string offered = Worksheet::address(grid_.pointer_column(), grid_.pointer_row());
  while (true) {
    const auto typed = panel_.prompt_text("Enter address to go to: ", offered);
    if (!typed || panel_.cancelled()) break;
    if (const auto range = parse_range(*typed)) {
      grid_.move_pointer(range->first.column, range->first.row);
      break;
    }
    screen_.beep();  // not an address: asked again with the text as typed
    offered = *typed;
  }
  panel_.end_command();
  set_mode(Mode::ready);
  panel_.set_text("");
}

// --- [Zoom] --------------------------------------------------------------------------------

void Host::toggle_zoom() {
  zoomed_ = !zoomed_;
  panel_.set_hidden(zoomed_);
  apply_layout();
}

// Zoomed, the column letters take row 0 and the grid starts on row 1; else the panel has
// rows 0 and 1, the letters row 2 and the grid starts on row 3.
void Host::apply_layout() {
  window_.top_row = static_cast<int16_t>(zoomed_ ? 1 : 3);
  // The window keeps its first row unless the pointer would fall below its bottom.
  const int rows_shown = grid_.rows_shown();
  if (grid_.pointer_row() >= window_.first_row + rows_shown) {
    window_.first_row = static_cast<uint16_t>(grid_.pointer_row() - rows_shown + 1);
  }
  grid_.forget_pointer_drawn();
  full_redisplay();
}

}  // namespace tabulane
