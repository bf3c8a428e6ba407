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

#include <cstdint>

#include "host/abi.h"
#include "tabulane/screen/cells.h"
#include "tabulane/variables.h"

namespace tabulane {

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
