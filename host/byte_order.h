// Lesson files and the step buffers hold 16-bit values little-endian, low byte first.
#pragma once

#include <cstdint>

namespace tutor {

inline uint16_t load_word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline void store_word(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace tutor
