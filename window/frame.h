// The tutorial window: its frame with the step counter, and the revealing of text pages.
#pragma once

#include "host/lesson_format.h"

namespace tutor {

// Frame codes, clockwise from the top-left corner, as CONOUT and VDUMPE take them.
enum FrameCode : unsigned char {
  FRAME_TOP_LEFT = 1,
  FRAME_TOP = 2,
  FRAME_TOP_RIGHT = 3,
  FRAME_RIGHT = 4,
  FRAME_BOTTOM_RIGHT = 5,
  FRAME_BOTTOM = 6,
  FRAME_BOTTOM_LEFT = 7,
  FRAME_LEFT = 8,
};
// Laid-out lesson pages carry the side code in their text.
static_assert(FRAME_LEFT == lesson_format::kSideCode);

// Sets the four read positions into the step buffers back to their starts.
void REWIND_STEP();
// Draws the frame from TOP_ROW down, with the step counter unless a menu is pending.
void DRAW_FRAME();
// Prepares and draws the window for the step in the buffers; the host cursor ends where it
// was.
void SHOW_WINDOW();
// Shows the next page at TEXT_CELL; true when it was the step's last page. The caller
// counts the page (SEG_INDEX) first.
bool SHOW_PAGE();

}  // namespace tutor
