/*
 * Converts between key words and their written form in lesson sources. parse_keys reads a text,
 * while keys_text writes one by way of key_text. Characters of code page 437 stand for themselves
 * where they can be seen, and other keys go in braces, by name or as a hex number.
 */
#include "tools/lesson_format/key_text.h"

#include <cstdio>

#include "text/cp437.h"
#include "text/excerpt.h"
#include "text/key_names.h"
#include "tools/lesson_format/diagnostics.h"

namespace lesson_tools {
namespace {

// Two digits at least, more when needed: 5 gives {0x05}, 0x1234 gives {0x1234}.
std::string hex_form(uint16_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "{0x%02X}", key);
  return text;
}

}  // namespace

// Keys are appended to what the vector holds, and those read before an error stay in it. Outside
// braces the column counts characters, not bytes, so an é moves it by one although it takes two
// bytes.
bool parse_keys(std::string_view text, std::vector<uint16_t>& keys, KeyTextError& error) {
  size_t position = 0;
  size_t column = 1;
  while (position < text.size()) {
    const char c = text[position];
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
      const auto key = tabulane::key_from_name(name);
      if (!key) {
        error = {column, "unknown key {" + tabulane::excerpt(name) + "}"};
        return false;
      }
      keys.push_back(*key);
      column += close + 1 - position;
      position = close + 1;
      continue;
    }
    if (c == '\t') {
      error = {column, "a tab in a key text: write {TAB}"};
      return false;
    }
    const auto decoded = tabulane::decode_utf8(text, position);
    if (!decoded) {
      error = {column, "invalid UTF-8"};
      return false;
    }
    // Control glyphs (☺ for 0x01...) are keys, as in key scripts; control characters
    // themselves cannot be seen and are refused.
    const auto byte = tabulane::unicode_to_cp437(decoded->character, tabulane::LookAlikes::kAccept);
    if (!byte || decoded->character < 0x20 || decoded->character == 0x7F) {
      char code[64];
      std::snprintf(code, sizeof code, "character U+%04X is not a key: write {0x..}",
                    static_cast<unsigned>(decoded->character));
      error = {column, code};
      return false;
    }
    keys.push_back(*byte);
    position += decoded->length;
    column += 1;
  }
  return true;
}

std::string key_text(uint16_t key) {
  if (key == '{') return "{{";
  if (key >= 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  // Names are tried before glyphs and hex, and the first entry with this key wins.
  for (const tabulane::KeyName& entry : tabulane::key_names()) {
    if (entry.key == key) return std::string("{") + entry.name + "}";
  }
  // Code page 437 letters and signs are written as themselves; 0xFF shows as a no-break
  // space and would be invisible.
  if (key >= 0x80 && key < 0xFF) {
    std::string text;
    tabulane::append_utf8(text, tabulane::cp437_to_unicode(static_cast<uint8_t>(key)));
    return text;
  }
  return hex_form(key);
}

std::string keys_text(std::span<const uint16_t> keys) {
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    // A blank at either end would be easy to miss, so it is spelled out; a lone blank counts as an
    // end.
    const bool at_end = i == 0 || i + 1 == keys.size();
    text += (keys[i] == ' ' && at_end) ? "{SPACE}" : key_text(keys[i]);
  }
  return text;
}

}  // namespace lesson_tools
