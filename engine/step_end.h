// The end of a step: the prompt between steps or at the lesson's end, and the ways out of
// the step sequence (practice, back to the menu).
#pragma once

#include <cstdint>

namespace tutor {

// Runs when a step's last page has been revealed, and when the user ends practice. Leaves
// the flags that tell the driver what comes next; returns 0x1B.
uint16_t STEP_END();
uint16_t ENTER_PRACTICE();
uint16_t LEAVE_PRACTICE();
uint16_t TO_MENU();

}  // namespace tutor
