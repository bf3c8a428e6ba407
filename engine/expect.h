// Waiting for the key a page asks for, highlighting cells, and timed pauses.
#pragma once

#include <cstdint>

namespace tutor {

// Consumes one EXPECT_LIST entry and returns when it is satisfied: a '#' entry pauses; an
// '@' entry waits for its key in either case and remembers the key as typed (TYPED_KEY,
// USE_TYPED); any other entry waits for exactly that key. Space ends every wait. A list
// that has run out awaits nothing.
void EXPECT_KEY();
// Consumes one HILITE_LIST pair and shows its cells in reverse video (count 0: nothing).
void APPLY_HILITE();
// Waits tenths tenths of a second by the DOS time of day (0: no wait at all).
void PAUSE_TENTHS(uint8_t tenths);

}  // namespace tutor
