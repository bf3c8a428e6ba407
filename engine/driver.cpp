#include "engine/driver.h"

#include "dos/dos.h"
#include "engine/expect.h"
#include "engine/menu.h"
#include "engine/step_end.h"
#include "host/boundary.h"
#include "host/byte_order.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "lesson/step_record.h"
#include "lesson/stream_words.h"
#include "window/frame.h"
#include "window/messages.h"

namespace tutor {

namespace {

using stream::kHandOver;
using stream::kPause;
using stream::kReplay;
using stream::kSegmentEnd;
using tutor_abi::key::kControlZ;
using tutor_abi::key::kEscape;

// The play loop's outcome: a key for the host, or the step's end.
struct Played {
  bool step_ended;
  uint16_t key;
};

Played play_step() {
  for (;;) {
    const uint32_t word = NEXT_STREAM_WORD();
    if (word == kStreamExhausted) return {true, 0};
    switch (word) {
      case kHandOver:
        break;
      case kSegmentEnd:
        ++state.SEG_INDEX;
        if (SHOW_PAGE()) return {true, 0};
        if (!is_on(state.STEP_NO_WAIT)) EXPECT_KEY();
        APPLY_HILITE();
        break;
      case kReplay:
        if (REPLAY_STEP()) return {true, 0};
        break;
      default:
        return {false, static_cast<uint16_t>(word)};
    }
  }
}

// Reads the next step record; false after a read error (already reported, file closed).
bool load_step() {
  host::MARK_OFF();
  if (!READ_STEP_HEADER() || !READ_KEY_BLOCKS() || !READ_SCREEN_BLOCKS()) return false;
  SHOW_WINDOW();
  state.TEXT_ORIGIN = state.TEXT_CELL;
  return true;
}

}  // namespace

uint32_t NEXT_STREAM_WORD() {
  if (!stream_word_readable(state.STREAM_NEXT)) {
    // No word is left for the typed key to replace; it must not replace the next step's
    // first word instead.
    state.USE_TYPED = kOff;
    return kStreamExhausted;
  }
  uint16_t word = load_word(state.KEY_STREAM.data() + state.STREAM_NEXT);
  state.STREAM_NEXT = static_cast<uint16_t>(state.STREAM_NEXT + 2);
  if (is_on(state.USE_TYPED)) {
    state.USE_TYPED = kOff;
    word = state.TYPED_KEY;
  }
  if (word == kPause) {
    uint16_t delay = 0;
    if (stream_word_readable(state.STREAM_NEXT)) {
      delay = load_word(state.KEY_STREAM.data() + state.STREAM_NEXT);
      state.STREAM_NEXT = static_cast<uint16_t>(state.STREAM_NEXT + 2);
    }
    PAUSE_TENTHS(static_cast<uint8_t>(delay));
    return kHandOver;
  }
  return word;
}

bool REPLAY_STEP() {
  state.TEXT_CELL = state.TEXT_ORIGIN;
  const uint8_t target = state.SEG_INDEX;
  const uint16_t stream_next = state.STREAM_NEXT;
  const uint16_t expect_next = state.EXPECT_NEXT;
  SHOW_WINDOW();
  state.STREAM_NEXT = stream_next;
  state.EXPECT_NEXT = expect_next;
  do {
    ++state.SEG_INDEX;
    if (SHOW_PAGE()) return true;
    APPLY_HILITE();
  } while (state.SEG_INDEX < target);
  REFRESH_BOTTOM();
  return false;
}

void HAND_BACK() {
  host::VIDEO_SYNC();
  host::REDRAW() = tutor_abi::kRedrawAll;
  dos::set_transfer_address(host::IOBUF());
  state.FILTER_OFF = kOff;
}

void CAPTURE_GEOMETRY() {
  state.ORIG_CELLS = state.WIN_FIRST_CELL;
  state.ORIG_ROWS = state.TOP_ROW;
  state.BORDER_ROW = static_cast<int16_t>(state.ORIG_ROWS - 2);
  state.LAST_COL = static_cast<int16_t>(state.SCREEN_COLS - 1);
}

void REFRESH_BOTTOM() {
  host::DSPBOTTOM(host::W1());
  host::VIDEO_SYNC();
}

uint16_t LESSON_DRIVER() {
  bool practice_ended = false;
  if (is_on(state.ON_YOUR_OWN)) {
    const uint16_t key = USER_KEY();
    state.FILTER_OFF = kOn;
    if ((key & 0xFF) != kControlZ) return key;  // the user's own key, straight to the host
    practice_ended = true;  // [CONTROL]-z: leave practice, then the menu in this call
  } else {
    state.FILTER_OFF = kOn;
    REFRESH_BOTTOM();
    if (is_on(state.TDFLAG_SAVED)) {
      state.TDFLAG_SAVED = kOff;
      host::TDFLAG() = state.SAVED_TDFLAG;
    }
    if (state.ORIG_CELLS == 0) CAPTURE_GEOMETRY();
  }

  uint16_t key = kEscape;
  for (;;) {
    if (!practice_ended) {
      if (is_on(state.MENU_PENDING)) {
        const MenuOutcome outcome = MENU();
        host::VIDEO_SYNC();
        state.SAVED_TDFLAG = host::TDFLAG();
        state.TDFLAG_SAVED = kOn;
        host::TDFLAG() = 0;
        if (outcome == MenuOutcome::leave) {
          host::TDFLAG() = state.SAVED_TDFLAG;
          state.TDFLAG_SAVED = kOff;
          key = kEscape;  // ABORT_PENDING is set: the caller ends in the host's ABORT
          break;
        }
        state.MENU_PENDING = kOff;
        state.STEP_LOAD = kOn;
        state.LESSON_START = kOn;
        // The host's next read that reaches the stream finds a segment end and calls the
        // driver again, which starts the lesson.
        store_word(state.KEY_STREAM.data() + state.STREAM_NEXT, kSegmentEnd);
        store_word(state.KEY_STREAM.data() + state.STREAM_NEXT + 2, kSegmentEnd);
        if (state.KEY_STREAM_LEN < state.STREAM_NEXT + 4)
          state.KEY_STREAM_LEN = static_cast<uint16_t>(state.STREAM_NEXT + 4);
        key = kEscape;
        break;
      }
      if (is_on(state.LESSON_START)) {
        state.ON_YOUR_OWN = kOff;
        host::VIDEO_SYNC();
        state.STEP_INDEX = 0;
        state.LESSON_START = kOff;
      }
      if (is_on(state.STEP_LOAD) && !load_step()) {
        state.MENU_PENDING = kOn;
        continue;
      }
      const Played played = play_step();
      if (!played.step_ended) {
        key = played.key;
        break;
      }
    }
    practice_ended = false;
    STEP_END();
    if (is_on(state.ON_YOUR_OWN)) {
      key = kEscape;  // practice has just begun
      break;
    }
  }
  HAND_BACK();
  return key;
}

}  // namespace tutor
