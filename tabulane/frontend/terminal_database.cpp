#include "tabulane/frontend/terminal_database.h"

#include <curses.h>
#include <unistd.h>
// After curses.h; term.h names every capability as a macro, so it is kept to this file.
#include <term.h>

namespace tabulane {

namespace {

bool present(const char* text) {
  return text && text != reinterpret_cast<char*>(-1) && *text;
}

}  // namespace

TerminalFit look_up_terminal(const std::string& name) {
  int error = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) return TerminalFit::unknown;
  const bool usable = name != "dumb" && present(tigetstr("cup")) && tigetflag("hc") <= 0;
  del_curterm(set_curterm(nullptr));  // curses reads its own when it starts
  return usable ? TerminalFit::usable : TerminalFit::cannot_place_cursor;
}

void leave_keys_undecoded(bool (*keep)(int code)) {
  if (!cur_term) return;
  // The terminal's description, read only: its strings are the standard capabilities,
  // named by strnames, then the database's own, named after its own booleans and numbers.
  const TERMTYPE& type = cur_term->type;
  const int standard = type.num_Strings - type.ext_Strings;
  const int own_names = type.ext_Booleans + type.ext_Numbers;
  for (int i = 0; i < type.num_Strings; ++i) {
    const char* name = i < standard ? strnames[i] : type.ext_Names[own_names + i - standard];
    if (!name || name[0] != 'k' || !present(type.Strings[i])) continue;
    const int code = key_defined(type.Strings[i]);
    if (code > 0 && !keep(code)) define_key(type.Strings[i], 0);
  }
}

}  // namespace tabulane
