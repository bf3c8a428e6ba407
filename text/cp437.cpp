/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. One table of 256 code
 * points serves both directions: a byte indexes it, and a code point is found by a linear search
 * whose distance from the start is the byte. The UTF-8 functions work on code points and do not
 * touch the table. Text therefore comes in through decode_utf8 and then unicode_to_cp437, and goes
 * out through cp437_to_unicode and then append_utf8.
 */
#include "text/cp437.h"

#include <algorithm>
#include <array>

namespace tabulane {
namespace {

// What each byte shows, one row per high nibble. Bytes 0x20 to 0x7E are ASCII and listed
// for a uniform lookup.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ',  '!',  '"',  '#',  '$',  '%',  '&',  '\'',  // 0x20
    '(',  ')',  '*',  '+',  ',',  '-',  '.',  '/',
    '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',   // 0x30
    '8',  '9',  ':',  ';',  '<',  '=',  '>',  '?',
    '@',  'A',  'B',  'C',  'D',  'E',  'F',  'G',   // 0x40
    'H',  'I',  'J',  'K',  'L',  'M',  'N',  'O',
    'P',  'Q',  'R',  'S',  'T',  'U',  'V',  'W',   // 0x50
    'X',  'Y',  'Z',  '[',  '\\', ']',  '^',  '_',
    '`',  'a',  'b',  'c',  'd',  'e',  'f',  'g',   // 0x60
    'h',  'i',  'j',  'k',  'l',  'm',  'n',  'o',
    'p',  'q',  'r',  's',  't',  'u',  'v',  'w',   // 0x70
    'x',  'y',  'z',  '{',  '|',  '}',  '~',  0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<uint8_t> unicode_to_cp437(char32_t character, LookAlikes look_alikes) {
  // Returning before the search lets a control character keep its own value: U+0007 gives 0x07
  // here, while the glyph U+2022 gives the same 0x07 through the table.
  if (character < 0x80) return static_cast<uint8_t>(character);
  // Search from 0x01: entry 0 is the blank that 0x00 shows, which ASCII already covers.
  const auto* found = std::find(kGlyphs.begin() + 1, kGlyphs.end(), character);
  // The distance from the start is the byte: U+00C7 stands at index 128 and gives 0x80.
  if (found != kGlyphs.end()) return static_cast<uint8_t>(found - kGlyphs.begin());
  // Neither of these two code points is in the table, so they get here even though their
  // look-alikes are found above.
  if (look_alikes == LookAlikes::kAccept) {
    if (character == 0x03B2) return 0xE1;  // β for ß
    if (character == 0x03BC) return 0xE6;  // μ for µ
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Five bits, then six: U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Four bits, then six and six: U+2502 becomes 0xE2 0x94 0x82.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<Utf8Char> decode_utf8(std::string_view text, size_t position) {
  if (position >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  size_t length;
  char32_t c;
  char32_t smallest;  // below this the sequence is overlong
  // The leading one bits of the first byte give the length. A continuation byte (0x80 to 0xBF) or
  // a byte from 0xF8 up matches no case and is refused as a lead.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Written as a subtraction, which cannot wrap because position is below the size. It keeps the
  // loop's reads inside the text.
  if (text.size() - position < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[position + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // The bit patterns alone let bad values through: 0xC0 0x80 decodes to 0, which is below 0x80,
  // and a lead of 0xF5 gives a value above 0x10FFFF.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Utf8Char{c, length};
}

}  // namespace tabulane
