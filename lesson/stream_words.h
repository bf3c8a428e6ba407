// The words of a step's key stream that are not keys for the host.
#pragma once

#include <cstdint>

#include "host/module_state.h"

namespace tutor::stream {

inline constexpr uint16_t kSegmentEnd = 0x0000;  // reveal the next page
inline constexpr uint16_t kReplay = 0x001A;      // show the window and its pages again
inline constexpr uint16_t kPause = 0x007F;       // then a delay word in tenths
inline constexpr uint16_t kHandOver = 0x00FF;    // the driver reads on
inline constexpr uint16_t kTranslated = 0x0010;  // a key the hook translates

// The words at which KBREAD_HOOK leaves the reading to the driver.
inline bool is_driver_word(uint16_t word) {
  return word == kSegmentEnd || word == kReplay || word == kHandOver;
}

}  // namespace tutor::stream

namespace tutor {

// True when a word can be read at that byte offset of the stream the step read.
inline bool stream_word_readable(uint16_t offset) {
  return offset + 2 <= state.KEY_STREAM_LEN && offset + 2 <= kKeyStreamBytes;
}

}  // namespace tutor
