// Code page 437, the character set of window text and key words, and the UTF-8 that
// lesson sources are written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lesson_tools {

// The character a code page 437 byte shows. The control bytes show their glyphs (0x01 is
// ☺, 0x7F is ⌂); 0x00 has none and gives U+0000.
char32_t cp437_to_unicode(uint8_t byte);

// The byte of a character: ASCII maps to itself, every other code page 437 glyph to its
// byte (U+00A0, the no-break space, to 0xFF).
std::optional<uint8_t> unicode_to_cp437(char32_t character);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t character);

struct Utf8Char {
  char32_t character;
  size_t length;  // bytes taken
};

// The character at text[position]; nullopt for malformed, overlong or cut-off sequences.
std::optional<Utf8Char> decode_utf8(std::string_view text, size_t position);

}  // namespace lesson_tools
