// What curses' get_wch delivers, as Tabulane's key words: the function keys the terminal
// database decodes and the characters typed. Pure logic (the header needs no curses), apart
// from the terminal front end that reads the keys.
#pragma once

#include <cstdint>
#include <optional>

namespace tabulane {

// The key word of what curses' get_wch delivered: `function_key` when it returned
// KEY_CODE_YES (code is then a KEY_ constant), else code is a character. Nullopt for keys
// Tabulane does not have. [CONTROL]-c is 0x03 here; the keyboard treats it as a quit.
std::optional<uint16_t> curses_key_word(bool function_key, uint32_t code);

}  // namespace tabulane
