// Curses' key codes as Tabulane key words. Curses is used here for its KEY_ constants only.
#include "tabulane/frontend/curses_keys.h"

#include <curses.h>

#include "tabulane/frontend/terminal_input.h"
#include "text/keys.h"

namespace tabulane {
namespace {

struct CursesKey {
  int code;
  uint16_t key;
};

constexpr CursesKey kCursesKeys[] = {
    {KEY_UP, keys::kUp},
    {KEY_DOWN, keys::kDown},
    {KEY_LEFT, keys::kLeft},
    {KEY_RIGHT, keys::kRight},
    {KEY_PPAGE, keys::kPageUp},
    {KEY_NPAGE, keys::kPageDown},
    {KEY_HOME, keys::kHome},
    {KEY_END, keys::kEnd},
    // Where Home and End send ESC [1~ and ESC [4~ (tmux, the console), a database that
    // names those Find and Select (vt220, rxvt) decodes them so: they are Home and End.
    {KEY_FIND, keys::kHome},
    {KEY_SELECT, keys::kEnd},
    {KEY_IC, keys::kInsert},
    {KEY_DC, keys::kDelete},
    {KEY_BACKSPACE, keys::kBackspace},
    {KEY_ENTER, keys::kReturn},
    // Zoom follows F10 among Tabulane's keys, as F11 does on the keyboard.
    {KEY_F(11), keys::kZoom},
};

}  // namespace

std::optional<uint16_t> curses_key_word(bool function_key, uint32_t code) {
  if (function_key) {
    for (int n = 1; n <= 10; ++n) {
      if (code == static_cast<uint32_t>(KEY_F(n))) return keys::function_key(n);
    }
    for (const CursesKey& entry : kCursesKeys) {
      if (code == static_cast<uint32_t>(entry.code)) return entry.key;
    }
    return std::nullopt;
  }
  return character_key_word(static_cast<char32_t>(code));
}

}  // namespace tabulane
