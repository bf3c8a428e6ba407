/*
 * Turns the name of a key into its 16-bit key word, either from a fixed table or from hex digits.
 * key_from_name asks is_hex_key_name first, and a name that begins as hex does not fall back to
 * the table when its digits are bad. Other names are compared with the table's entries in order
 * through same_key_name.
 */
#include "text/key_names.h"

#include "text/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

// Some control names share a word with an earlier entry: CTRL-H with BS, CTRL-I with TAB, CTRL-M
// with RETURN. Moving them up would make them the first name of that key.
constexpr KeyName kKeyNames[] = {
    {"ESC", k::kEscape},
    {"RETURN", k::kReturn},
    {"ENTER", k::kReturn},
    {"SPACE", k::kSpace},
    {"TAB", k::kTab},
    {"BS", k::kBackspace},
    {"UP", k::kUp},
    {"DOWN", k::kDown},
    {"LEFT", k::kLeft},
    {"RIGHT", k::kRight},
    {"HOME", k::kHome},
    {"END", k::kEnd},
    {"PGUP", k::kPageUp},
    {"PGDN", k::kPageDown},
    {"INS", k::kInsert},
    {"DEL", k::kDelete},
    {"F1", k::function_key(1)},
    {"F2", k::function_key(2)},
    {"F3", k::function_key(3)},
    {"F4", k::function_key(4)},
    {"F5", k::function_key(5)},
    {"F6", k::function_key(6)},
    {"F7", k::function_key(7)},
    {"F8", k::function_key(8)},
    {"F9", k::function_key(9)},
    {"F10", k::function_key(10)},
    {"HELP", k::kHelp},
    {"ZOOM", k::kZoom},
    {"SERVICES", k::kServices},
    {"TUTORIAL", k::kTutorial},
    {"CTRL-A", 0x01},
    {"CTRL-B", 0x02},
    {"CTRL-C", 0x03},
    {"CTRL-D", 0x04},
    {"CTRL-E", 0x05},
    {"CTRL-F", 0x06},
    {"CTRL-G", 0x07},
    {"CTRL-H", 0x08},
    {"CTRL-I", 0x09},
    {"CTRL-J", 0x0A},
    {"CTRL-K", 0x0B},
    {"CTRL-L", 0x0C},
    {"CTRL-M", 0x0D},
    {"CTRL-N", 0x0E},
    {"CTRL-O", 0x0F},
    {"CTRL-P", 0x10},
    {"CTRL-Q", 0x11},
    {"CTRL-R", 0x12},
    {"CTRL-S", 0x13},
    {"CTRL-T", 0x14},
    {"CTRL-U", 0x15},
    {"CTRL-V", 0x16},
    {"CTRL-W", 0x17},
    {"CTRL-X", 0x18},
    {"CTRL-Y", 0x19},
    {"CTRL-Z", 0x1A},
};

// Names are ASCII; folding only ASCII letters keeps the answer the same in every locale
// (the terminal front end switches to the user's).
char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::span<const KeyName> key_names() {
  return kKeyNames;
}

bool same_key_name(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range and stop F1 from matching F10.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

bool is_hex_key_name(std::string_view name) {
  // Looks at the prefix alone, so "0x" with no digits counts as hex and is then refused by
  // key_from_name.
  return name.size() >= 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
}

std::optional<uint16_t> key_from_name(std::string_view name) {
  if (is_hex_key_name(name)) {
    const std::string_view digits = name.substr(2);
    // Four hex digits are what 16 bits hold, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    uint16_t value = 0;
    for (char c : digits) {
      const int digit = hex_digit(c);
      if (digit < 0) return std::nullopt;
      // For 0x105 the value goes 1, 16, 261.
      value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
  }
  for (const KeyName& entry : kKeyNames) {
    if (same_key_name(name, entry.name)) return entry.key;
  }
  return std::nullopt;
}

}  // namespace tabulane
