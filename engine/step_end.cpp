/*
 * Settles what follows a step by setting flags in the shared state, which LESSON_DRIVER tests once
 * the call returns. STEP_END first sets up the next step as the default, and the prompts then
 * change only what differs: the menu, practice, or a step without waits. Every path returns
 * kEscape, and the driver ignores it.
 */
#include "engine/step_end.h"

#include <cstring>

#include "host/boundary.h"
#include "host/host_services.h"
#include "host/lesson_format.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "window/messages.h"

namespace tutor {

namespace {

using tutor_abi::key::kEscape;
using tutor_abi::key::kSkipWaits;
using tutor_abi::key::kSpace;
// While practice lasts, LASTFILE names this file, which nothing on disk matches.
constexpr char kPracticeFileName[] = "NUL.QZ1";

uint16_t prompt_between_steps() {
  CENTRE_CURSOR(static_cast<int16_t>(state.PROMPT_NEXT_LEN), state.BORDER_ROW);
  host::MESSAGEE(state.PROMPT_NEXT.data());
  host::NORMAL();
  for (;;) {
    DRAIN_KEYS();
    const uint16_t key = USER_KEY();
    // No flag to set: STEP_END has already turned STEP_LOAD on.
    if (key == kSpace) return kEscape;
    if (key == kEscape) {
      host::SETDSK(host::SYS_DIR());
      host::ABORT_FLAG() = tutor_abi::kAbandonCommand;
      return TO_MENU();
    }
    // The driver then skips EXPECT_KEY at segment ends, for one step only, since the next STEP_END
    // clears the flag.
    if (key == kSkipWaits) {
      state.STEP_NO_WAIT = kOn;
      state.STEP_LOAD = kOn;
      return kEscape;
    }
    host::BEEP();
  }
}

uint16_t prompt_at_lesson_end() {
  state.LAST_STEP = kOff;
  state.NO_PRACTICE = kOff;
  const uint8_t topic = host::TOUPPER(state.TOPIC_CHAR);
  // Without practice no prompt is printed, the reverse video set by STEP_END stays on, Space only
  // beeps, and [ESCAPE] is the one way out.
  if (!lesson_format::offers_practice(topic, state.LESSON_CHAR)) state.NO_PRACTICE = kOn;
  if (!is_on(state.NO_PRACTICE)) {
    CENTRE_CURSOR(static_cast<int16_t>(state.PROMPT_END_LEN), state.BORDER_ROW);
    host::MESSAGEE(state.PROMPT_END.data());
    host::NORMAL();
  }
  for (;;) {
    DRAIN_KEYS();
    const uint16_t key = USER_KEY();
    if (key == kEscape) return TO_MENU();
    if (!is_on(state.NO_PRACTICE) && key == kSpace) return ENTER_PRACTICE();
    host::BEEP();
  }
}

}  // namespace

uint16_t STEP_END() {
  if (is_on(state.ON_YOUR_OWN)) return LEAVE_PRACTICE();
  state.STEP_NO_WAIT = kOff;
  state.MENU_PENDING = kOff;
  state.LESSON_START = kOff;
  state.STEP_LOAD = kOn;
  ++state.STEP_INDEX;
  host::SETCUR(1, state.BORDER_ROW);
  host::REVERSE();
  if (is_on(state.LAST_STEP)) return prompt_at_lesson_end();
  return prompt_between_steps();
}

uint16_t ENTER_PRACTICE() {
  state.ON_YOUR_OWN = kOn;
  // Practice runs with the host's own value; LEAVE_PRACTICE saves it again before zeroing it, so a
  // change made meanwhile is kept.
  host::AUTONAME() = state.SAVED_AUTONAME;
  // The driver's call has the filter off: the host's redisplay covers the whole screen,
  // the window's rows too, which then stay as drawn while practice lasts.
  redisplay_host();
  host::LASTFILE()[0] = 0;
  DRAW_SEPARATOR();
  SAY_BORDER(msg::kLeavePractice);
  std::memcpy(host::LASTFILE(), kPracticeFileName, sizeof kPracticeFileName);
  return kEscape;
}

uint16_t LEAVE_PRACTICE() {
  state.ON_YOUR_OWN = kOff;
  state.SAVED_AUTONAME = host::AUTONAME();
  host::AUTONAME() = 0;
  host::SETDSK(host::SYS_DIR());
  constexpr WindowGeometry kLoadedGeometry{};
  state.PROT_END = kLoadedGeometry.PROT_END;
  state.PROT_START = kLoadedGeometry.PROT_START;
  return TO_MENU();
}

// Draws no menu itself: the driver's loop finds MENU_PENDING and calls MENU. MENU_LEVEL is left
// alone, so after a lesson the topic's sub-menu returns.
uint16_t TO_MENU() {
  state.MENU_PENDING = kOn;
  host::ERASE(24, 1);
  CLOSE_LESSON();
  return kEscape;
}

}  // namespace tutor
