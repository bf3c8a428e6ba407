// Key words as lesson sources write them, the way headless key scripts do: every character
// is one key (its code page 437 byte), {NAME} a named key (case-insensitive, see
// tabulane::key_names()), {0x105} a key word in hex (1 to 4 digits), {{ a literal '{'; a
// '}' on its own is itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lesson_tools {

struct KeyTextError {
  size_t column = 0;  // 1-based, in characters of the text
  std::string message;
};

// The keys of a key text, or the first fault in it.
bool parse_keys(std::string_view text, std::vector<uint16_t>& keys, KeyTextError& error);

// One key as key text: "a", "{{", "{RETURN}", "{0x1234}". A blank is " ".
std::string key_text(uint16_t key);

// Keys as one key text; a blank at either end is written {SPACE} so that it stays visible.
std::string keys_text(std::span<const uint16_t> keys);

}  // namespace lesson_tools
