// Code page 437, the character set of Tabulane's video buffer, window text and key words,
// and the UTF-8 the outside world uses: key scripts, lesson sources and terminals on the
// way in, screens and dumps on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulane {

// The character a code page 437 byte shows on screen. The control bytes show their glyphs
// (0x01 is ☺, 0x7F is ⌂); 0x00 shows as a blank.
char32_t cp437_to_unicode(uint8_t byte);

// Whether unicode_to_cp437 also takes the characters that editors and keyboards produce in
// place of two of the code page's letters: β (U+03B2) for ß (0xE1) and μ (U+03BC) for
// µ (0xE6).
enum class LookAlikes { kRefuse, kAccept };

// The code page 437 byte of a character, if it has one. ASCII maps to itself (control
// characters included); the glyphs of the control bytes map to those bytes, U+00A0 (the
// no-break space) to 0xFF.
std::optional<uint8_t> unicode_to_cp437(char32_t character,
                                        LookAlikes look_alikes = LookAlikes::kRefuse);

// Appends the UTF-8 encoding of a character (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t character);

// One character decoded from UTF-8 and the bytes it took.
struct Utf8Char {
  char32_t character;
  size_t length;
};

// Decodes the character at `text[position]`; nullopt for a malformed or overlong
// sequence, a surrogate, or a sequence cut off by the end of the text.
std::optional<Utf8Char> decode_utf8(std::string_view text, size_t position);

}  // namespace tabulane
