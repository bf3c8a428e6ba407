/*
 * Translates between key words and the text that names them, in both directions. parse_keys walks
 * a text from left to right and turns each brace form or character into one 16-bit key, asking
 * key_from_name about whatever stands between braces. keys_text goes the other way, key by key
 * through key_text. Both directions search the one table kKeyNames, so a new entry there is at
 * once readable and printable, and its place in the table decides which name is printed.
 */
#include "tools/lesson_format/key_names.h"

#include <cctype>
#include <cstdio>

#include "tabulane/keys.h"
#include "tools/lesson_format/cp437.h"

namespace lesson_tools {
namespace {

namespace k = tabulane::keys;

// Order matters: key_text prints the first entry whose key matches, so RETURN has to stay ahead of
// ENTER for that key to print as {RETURN}. Reading accepts either name. The CTRL- entries stand
// last, so a named key with the same word wins over them.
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

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char holding a UTF-8 byte may have.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// At most four digits are taken, so the value fits 16 bits and the final cast loses nothing. "105"
// goes 1, 16, 261, which is 0x105.
std::optional<uint16_t> hex_word(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
  }
  return static_cast<uint16_t>(value);
}

// Pads to two digits but grows to four when needed: 5 gives {0x05}, 0x1234 gives {0x1234}.
std::string hex_form(uint16_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "{0x%02X}", key);
  return text;
}

}  // namespace

// The span views a static table, so it stays valid for the whole run of the program.
std::span<const KeyName> key_names() {
  return kKeyNames;
}

// A name that begins with 0x is settled as hex alone: if its digits are bad the result is empty
// and the table is not searched.
std::optional<uint16_t> key_from_name(std::string_view name) {
  if (name.size() >= 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    return hex_word(name.substr(2));
  }
  for (const KeyName& entry : kKeyNames) {
    if (same_ignoring_case(name, entry.name)) return entry.key;
  }
  return std::nullopt;
}

// Appends to keys without clearing it. On failure the keys read before the fault stay in it, and
// error.column points at the start of the item that failed.
bool parse_keys(std::string_view text, std::vector<uint16_t>& keys, KeyTextError& error) {
  size_t position = 0;
  size_t column = 1;
  while (position < text.size()) {
    const char c = text[position];
    // Must come before the single brace test, or "{{" would be taken as the start of a key name.
    if (c == '{' && position + 1 < text.size() && text[position + 1] == '{') {
      keys.push_back('{');
      position += 2;
      column += 2;
      continue;
    }
    if (c == '{') {
      const size_t close = text.find('}', position + 1);
      if (close == std::string_view::npos) {
        error = {column, "'{' without a closing '}' (write {{ for a brace)"};
        return false;
      }
      const std::string_view name = text.substr(position + 1, close - position - 1);
      const auto key = key_from_name(name);
      if (!key) {
        error = {column, "unknown key {" + std::string(name) + "}"};
        return false;
      }
      keys.push_back(*key);
      // Counts bytes, which equals characters here because a name that was found is plain ASCII.
      // "{UP}" at column 1 moves on to column 5.
      column += close + 1 - position;
      position = close + 1;
      continue;
    }
    // Tested ahead of decoding only for the clearer message; the check for control characters
    // below would refuse a tab too.
    if (c == '\t') {
      error = {column, "a tab in a key text: write {TAB}"};
      return false;
    }
    const auto decoded = decode_utf8(text, position);
    if (!decoded) {
      error = {column, "invalid UTF-8"};
      return false;
    }
    // Control glyphs (☺ for 0x01...) are keys, as in key scripts; control characters
    // themselves cannot be seen and are refused.
    const auto byte = unicode_to_cp437(decoded->character);
    if (!byte || decoded->character < 0x20 || decoded->character == 0x7F) {
      char code[64];
      std::snprintf(code, sizeof code, "character U+%04X is not a key: write {0x..}",
                    static_cast<unsigned>(decoded->character));
      error = {column, code};
      return false;
    }
    keys.push_back(*byte);
    // The position moves by the bytes of the UTF-8 sequence but the column by one, so columns
    // count characters.
    position += decoded->length;
    column += 1;
  }
  return true;
}

// The order of the tests decides the form: the brace is doubled before the printable range could
// return it single, and names come before glyphs. What is left, such as 0x7F or a word above 0xFF
// without a name, comes out in hex, which parse_keys reads back.
std::string key_text(uint16_t key) {
  if (key == '{') return "{{";
  if (key >= 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  for (const KeyName& entry : kKeyNames) {
    if (entry.key == key) return std::string("{") + entry.name + "}";
  }
  // Code page 437 letters and signs are written as themselves; 0xFF shows as a no-break
  // space and would be invisible.
  if (key >= 0x80 && key < 0xFF) {
    std::string text;
    append_utf8(text, cp437_to_unicode(static_cast<uint8_t>(key)));
    return text;
  }
  return hex_form(key);
}

std::string keys_text(std::span<const uint16_t> keys) {
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    // A lone blank is both first and last and is written {SPACE}. Of three blanks in a row only
    // the outer two are named: "{SPACE} {SPACE}".
    const bool at_end = i == 0 || i + 1 == keys.size();
    text += (keys[i] == ' ' && at_end) ? "{SPACE}" : key_text(keys[i]);
  }
  return text;
}

}  // namespace lesson_tools
