// The filter that keeps the host's own screen output out of the tutorial window.
#pragma once

#include <cstdint>

#include "host/module_state.h"

namespace tutor {

// True when PROT_START <= position <= PROT_END. Inline: every host screen write asks it.
inline bool IN_PROTECTED(int position) {
  return state.PROT_START <= position && position <= state.PROT_END;
}

// A display write as the filter sees it.
struct DisplayWrite {
  int16_t position;
  uint16_t count;
  const uint8_t* source;
};
// Drops (false) or passes a write, cutting off its front or its back where it starts or
// ends inside the protected region. Only the start and the end are looked at.
bool CLIP_WRITE(DisplayWrite& write);

// After swallowed scroll calls, has the host redisplay its whole screen once.
void DEFERRED_REDISPLAY();

// True where the guarded display hooks are the x86-64 form written out instruction by
// instruction; false where they are built from C++ (other processors, or a build that
// defines TUTOR_PORTABLE_HOOKS to test that form).
bool hooks_written_out();

}  // namespace tutor
