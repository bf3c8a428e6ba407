// The words of a step's key stream that are not keys for the host.
#pragma once

#include <cstdint>

#include "host/lesson_format.h"
#include "host/module_state.h"

namespace tutor::stream {

using lesson_format::kHandOver;
using lesson_format::kPause;
using lesson_format::kReplay;
using lesson_format::kSegmentEnd;
using lesson_format::kTranslated;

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
