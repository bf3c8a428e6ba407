// The names of key words, as key scripts and lesson sources write them in braces: {ESC},
// {F10}, {CTRL-Z}, or a key word in hex, {0x105}.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tabulane {

struct KeyName {
  const char* name;  // upper case, as documented
  uint16_t key;
};

// Every name, in documentation order. Where names share a key (RETURN and ENTER, F1 and
// HELP, F10 and TUTORIAL) the first is the key's usual name, the one written out.
std::span<const KeyName> key_names();

// Whether two names are the same name: names are ASCII and compared ignoring case.
bool same_key_name(std::string_view a, std::string_view b);

// Whether a name is meant as a key word in hex: it starts with "0x" or "0X".
bool is_hex_key_name(std::string_view name);

// The key of a name (written without its braces): one of key_names(), in any case, or
// "0x" and 1 to 4 hex digits. nullopt for anything else.
std::optional<uint16_t> key_from_name(std::string_view name);

}  // namespace tabulane
