// Tabulane's 13 hookable display services: the routines its vectors TDCHAR ... TDRIGHT hold
// while no module has hooked them. All share tutor_abi::DisplayService:
//   (context, position, count, source, value) -> 0
// The video text buffer is NSROWS x NSCOLS cells of two bytes (character, attribute), a row
// NSCOLS * 2 bytes. `position` is a byte offset into it; `count` is a number of BYTES of
// the buffer from position on; `source` is laid out like the buffer from position on, so
// source[i] goes with byte position + i. A write that a filter cut at the front, moving
// position and source on together, therefore writes exactly the rest. Every service works
// byte by byte and ignores the bytes outside the buffer.
// Even offsets are characters, odd offsets attributes, wherever a call starts.
//
//   TDCHAR(position, value)           bytes position and position + 1 := the cell word
//                                     value (character low byte, attribute high byte)
//   TDWRITE(position, count, source)  characters only: even offsets copied from source
//   TDWRITEA(position, count, source) characters and attributes: every byte copied
//   TDFILL(position, count, value)    even offsets := value & 0xFF, odd := value >> 8
//   TDCURSOR(position)                moves the visible text cursor to that byte's cell
//   TDATTR(position, count, source)   attributes only: odd offsets copied from source
//   TDATTRSET(position, count, value) odd offsets := value & 0xFF
//   ATTRCLR(position, count)          odd offsets := 0x07 (normal)
//   TDATTRCOMP(position, count)       odd offsets: foreground and background swapped
//                                     (0x07 <-> 0x70)
//   TDUP / TDDOWN(position, count, value)
//       scroll a region one row up / down: position is its top-left byte, count its width
//       in bytes, value its height in rows; the row uncovered is blanked (0x20, 0x07).
//   TDLEFT / TDRIGHT(position, count, value)
//       scroll the same region one cell (two bytes) left / right; the column uncovered is
//       blanked.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/abi.h"

namespace tabulane {

inline constexpr uint8_t kNormal = 0x07;
inline constexpr uint8_t kReverse = 0x70;
inline constexpr uint16_t kBlankCell = 0x0720;  // a blank in the normal attribute

// Indices of the hookable vectors, in import order (KBREAD = 0 ... TDRIGHT = 14).
enum VectorIndex : int {
  V_KBREAD = 0,
  V_KBWAIT,
  V_TDCHAR,
  V_TDWRITE,
  V_TDWRITEA,
  V_TDFILL,
  V_TDCURSOR,
  V_TDATTR,
  V_TDATTRSET,
  V_ATTRCLR,
  V_TDATTRCOMP,
  V_TDUP,
  V_TDDOWN,
  V_TDLEFT,
  V_TDRIGHT,
  kVectorCount
};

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
inline uint8_t frame_mapped(uint8_t code) {
  return kFrameMapped[code];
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

struct DisplayServices {
  using Context = tutor_abi::HostContext;
  static uint16_t TDCHAR(Context, int16_t position, uint16_t count, const uint8_t* source,
                         uint16_t value);
  static uint16_t TDWRITE(Context, int16_t position, uint16_t count, const uint8_t* source,
                          uint16_t value);
  static uint16_t TDWRITEA(Context, int16_t position, uint16_t count, const uint8_t* source,
                           uint16_t value);
  static uint16_t TDFILL(Context, int16_t position, uint16_t count, const uint8_t* source,
                         uint16_t value);
  static uint16_t TDCURSOR(Context, int16_t position, uint16_t count, const uint8_t* source,
                           uint16_t value);
  static uint16_t TDATTR(Context, int16_t position, uint16_t count, const uint8_t* source,
                         uint16_t value);
  static uint16_t TDATTRSET(Context, int16_t position, uint16_t count, const uint8_t* source,
                            uint16_t value);
  static uint16_t ATTRCLR(Context, int16_t position, uint16_t count, const uint8_t* source,
                          uint16_t value);
  static uint16_t TDATTRCOMP(Context, int16_t position, uint16_t count, const uint8_t* source,
                             uint16_t value);
  static uint16_t TDUP(Context, int16_t position, uint16_t count, const uint8_t* source,
                       uint16_t value);
  static uint16_t TDDOWN(Context, int16_t position, uint16_t count, const uint8_t* source,
                         uint16_t value);
  static uint16_t TDLEFT(Context, int16_t position, uint16_t count, const uint8_t* source,
                         uint16_t value);
  static uint16_t TDRIGHT(Context, int16_t position, uint16_t count, const uint8_t* source,
                          uint16_t value);
};

}  // namespace tabulane
