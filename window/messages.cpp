/*
 * Writes centred messages on and just above the window's bottom border, and waits for the user's
 * keys while keeping the host's mode indicators current. The message routines take their rows from
 * BORDER_ROW in the shared module state and draw through host calls. USER_KEY polls, reads and
 * filters keys; during practice it answers the help and zoom keys with messages of its own, then
 * goes on waiting.
 */
#include "window/messages.h"

#include "host/boundary.h"
#include "host/hook_slots.h"
#include "host/host_services.h"
#include "host/lesson_format.h"
#include "host/module_state.h"
#include "window/frame.h"

namespace tutor {

namespace {

using tutor_abi::key::kControlZ;
using tutor_abi::key::kHelp;
using tutor_abi::key::kZoom;

// Counted in empty polls, not in time, so the real interval depends on how fast the host polls.
constexpr uint16_t kIdlePollsBetweenRefreshes = 2500;
// Clear while DSPIND runs, so it draws the lock indicators now.
constexpr uint16_t kIndicatorsBit = tutor_abi::kDisplayStatusLine;

tutor_abi::KeyWords host_kbwait() {
  return host_key_reader(SLOT_KBWAIT)(host::context());
}
tutor_abi::KeyWords host_kbread() {
  return host_key_reader(SLOT_KBREAD)(host::context());
}

void say_on_row(int16_t row, const char* text, int16_t length) {
  host::SETCUR(0, row);
  host::REVERSE();
  CENTRE_CURSOR(length, row);
  host::MESSAGEE(text);
  host::VIDEO_SYNC();
  host::NORMAL();
}

// Brings the host's mode indicators up to date while a key is awaited.
void refresh_indicators() {
  // DSPIND runs with the head mode at zero; the saved value goes back afterwards so the host finds
  // its own mode unchanged.
  const uint8_t head_mode = host::DSPHEAD_MODE();
  host::DSPHEAD_MODE() = 0;
  host::DISP_FLAG() &= static_cast<uint16_t>(~kIndicatorsBit);
  host::DSPIND();
  host::DISP_FLAG() |= kIndicatorsBit;
  host::DSPHEAD_MODE() = head_mode;
  host::VIDEO_SYNC();
}

// [Help] and [Zoom] do nothing useful inside a lesson's practice: say so, wait for a key,
// and put the practice reminder back.
void refuse_during_practice(uint16_t key) {
  state.FILTER_OFF = kOn;
  DRAW_SEPARATOR();
  if (key == kZoom) UNSAY_ABOVE(lesson_format::kPracticeMessageChars);
  SAY_ABOVE(key == kHelp ? msg::kHelpRefused : msg::kZoomRefused);
  // The key is discarded, so whichever key USER_KEY returns ends the wait.
  ASK_BORDER(msg::kEscapeToPractice);
  UNSAY_ABOVE(msg::kHelpRefused.length);  // as long as kZoomRefused
  DRAW_SEPARATOR();
  SAY_BORDER(msg::kLeavePractice);
  state.FILTER_OFF = kOff;
}

}  // namespace

void CENTRE_CURSOR(int16_t length, int16_t row) {
  // For example, 33 characters on 80 columns leave 47, so the text starts at column 23.
  const int difference = state.SCREEN_COLS - length;
  // Halved towards minus infinity; a text wider than the screen starts at its left edge.
  const int column = difference < 0 ? 0 : difference / 2;
  host::SETCUR(static_cast<int16_t>(column), row);
}

void SAY_BORDER(const char* text, int16_t length) {
  say_on_row(state.BORDER_ROW, text, length);
}

void SAY_ABOVE(const char* text, int16_t length) {
  say_on_row(static_cast<int16_t>(state.BORDER_ROW - 1), text, length);
}

void SAY_HIGH(const char* text, int16_t length) {
  ERASE_HOST_ROWS();
  host::REVERSE();
  CENTRE_CURSOR(length, static_cast<int16_t>(state.BORDER_ROW - 2));
  host::MESSAGEE(text);
  host::VIDEO_SYNC();
}

uint16_t ASK_BORDER(const char* text, int16_t length) {
  SAY_BORDER(text, length);
  return USER_KEY();
}

void UNSAY_ABOVE(int16_t count) {
  const int16_t row = static_cast<int16_t>(state.BORDER_ROW - 1);
  host::SETCUR(0, row);
  CENTRE_CURSOR(count, row);
  host::ERASEN(count);
}

void DRAW_SEPARATOR() {
  host::SETCUR(0, state.BORDER_ROW);
  host::CONOUT(FRAME_BOTTOM_LEFT);
  for (int i = 0; i < state.SCREEN_COLS - 2; ++i) host::CONOUT(FRAME_BOTTOM);
  host::CONOUT(FRAME_BOTTOM_RIGHT);
}

void ERASE_HOST_ROWS() {
  // With TOP_ROW at 5 this is 3, covering rows 2, 3 and 4; at 2 or less there is nothing to blank.
  const int count = state.TOP_ROW - 2;
  if (count <= 0) return;
  host::ERASE(2, static_cast<int16_t>(count));
}

uint16_t USER_KEY() {
  for (;;) {
    uint16_t idle_polls = kIdlePollsBetweenRefreshes;
    refresh_indicators();
    bool key_waiting = false;
    while (!key_waiting) {
      // The key is tested before the idle count, so a waiting key is never put off by a refresh.
      // This only looks; host_kbread below takes the key.
      if (host_kbwait().key != tutor_abi::kNoKey) {
        key_waiting = true;
      } else if (--idle_polls == 0 || host::GETMODES() != host::MODES()) {
        break;  // refresh the indicators and go on waiting
      }
    }
    if (!key_waiting) continue;

    const tutor_abi::KeyWords typed = host_kbread();
    const bool practice = is_on(state.ON_YOUR_OWN);
    // A key for which KEYMAP returns nonzero is dropped and the wait starts again. Control-Z is
    // let through during practice, since it is how the user leaves it; only the low byte is
    // compared.
    if (host::KEYMAP(typed.key, typed.aux) && !(practice && (typed.key & 0xFF) == kControlZ))
      continue;
    if (practice && (typed.key == kHelp || typed.key == kZoom)) {
      refuse_during_practice(typed.key);
      continue;
    }
    return typed.key;
  }
}

void DRAIN_KEYS() {
  for (;;) {
    const tutor_abi::KeyWords waiting = host_kbwait();
    if (waiting.key == tutor_abi::kNoKey) return;
    // A key KEYMAP claims must be read directly: USER_KEY would drop it and then block until
    // another was typed.
    if (host::KEYMAP(waiting.key, waiting.aux))
      host_kbread();
    else
      USER_KEY();
  }
}

}  // namespace tutor
