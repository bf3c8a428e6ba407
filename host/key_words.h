// The key words the tutorial itself looks at, as the host's KBREAD delivers them.
#pragma once

#include <cstdint>

namespace tutor::key {

inline constexpr uint16_t kReturn = 0x000D;
inline constexpr uint16_t kEscape = 0x001B;
inline constexpr uint16_t kSpace = 0x0020;
inline constexpr uint8_t kControlZ = 0x1A;      // compared on the low byte: leaves practice
inline constexpr uint16_t kSkipWaits = 0x0105;  // at the prompt between steps
inline constexpr uint16_t kHelp = 0x0190;
inline constexpr uint16_t kZoom = 0x019A;

}  // namespace tutor::key
