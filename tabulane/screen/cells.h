// The video buffer's cells: two bytes a cell (character, attribute), and the few ways the
// host lays text out as cells before it writes them through a display vector.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tabulane {

inline constexpr uint8_t kNormal = 0x07;
inline constexpr uint8_t kReverse = 0x70;
inline constexpr uint16_t kBlankCell = 0x0720;  // a blank in the normal attribute

// Single-line box pieces of code page 437 for the frame codes 1 to 8 of CONOUT and VDUMPE.
inline constexpr uint8_t kFramePieces[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
// Every code's character, looked up: CONOUT maps every cell it draws.
inline constexpr std::array<uint8_t, 256> kFrameMapped = [] {
  std::array<uint8_t, 256> mapped{};
  for (int code = 0; code < 256; ++code) {
    mapped[code] = static_cast<uint8_t>(code >= 1 && code <= 8 ? kFramePieces[code - 1] : code);
  }
  return mapped;
}();
// The same mapping without the table, for blocks of text: a masked change for each frame
// code, which the compiler does for many characters a step, where it would look the table
// up one character at a time.
inline uint8_t frame_mapped(uint8_t code) {
  uint8_t shown = code;
  for (int k = 0; k < 8; ++k) {
    const auto is_code = static_cast<uint8_t>(-static_cast<int>(code == k + 1));
    shown ^= is_code & static_cast<uint8_t>(kFramePieces[k] ^ (k + 1));
  }
  return shown;
}

// Lays out `count` characters in one attribute as cells of the video buffer at `out`.
// Each cell is stored as one 16-bit word where that is the buffer's byte order, which lets
// the compiler copy many cells a step.
// `map` turns each character into the one shown (frame codes into box pieces, say).
template <class Map>
inline void put_cells(uint8_t* out, const uint8_t* characters, size_t count, uint8_t attribute,
                      Map map) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < count; ++i) {
      const uint16_t cell = static_cast<uint16_t>(map(characters[i]) | attribute << 8);
      std::memcpy(out + 2 * i, &cell, 2);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      out[2 * i] = map(characters[i]);
      out[2 * i + 1] = attribute;
    }
  }
}
inline void put_cells(uint8_t* out, const uint8_t* characters, size_t count, uint8_t attribute) {
  put_cells(out, characters, count, attribute, [](uint8_t character) { return character; });
}

// The same for `count` cells of one character.
inline void put_blanks(uint8_t* out, size_t count, uint8_t character, uint8_t attribute) {
  const uint8_t cell[2] = {character, attribute};
  for (size_t i = 0; i < count; ++i) std::memcpy(out + 2 * i, cell, 2);
}

// Cells for `text` in one attribute, cut or padded with blanks to `width` cells, into
// `cells` (its storage kept from call to call).
inline void fill_text_cells(std::vector<uint8_t>& cells, std::string_view text, int width,
                            uint8_t attribute) {
  const size_t cell_count = static_cast<size_t>(std::max(width, 0));
  cells.resize(cell_count * 2);
  const size_t shown = std::min(text.size(), cell_count);
  put_cells(cells.data(), reinterpret_cast<const uint8_t*>(text.data()), shown, attribute);
  put_blanks(cells.data() + 2 * shown, cell_count - shown, ' ', attribute);
}

}  // namespace tabulane
