// The keyboard hooks through which the tutorial answers the host's key reads and polls.
#pragma once

#include <cstdint>

namespace tutor {

// The host's cursor and mark as saved across one hook or entry call.
struct CursorMark {
  uint16_t cursx, cursy, markx, marky;
};
CursorMark SAVE_CURSOR_MARK();
void RESTORE_CURSOR_MARK(const CursorMark& saved);

// 0x0010 becomes 0x0058, or 0x0000 when the host's graphics mode is on and GDSWAP is 1;
// every other key is returned unchanged.
uint16_t TRANSLATE_KEY(uint16_t key);

}  // namespace tutor
