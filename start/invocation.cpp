/*
 * Starts and ends the tutorial inside the host program and handles the errors the host reports to
 * it. A start takes over the host, checks screen, worksheet and lesson disk in that order, then
 * hands control to LESSON_DRIVER. A check that ends the start leaves through EXIT_PATH, which puts
 * back what TAKE_OVER_HOST changed, so the two must stay paired. HOOKS_IN tells the entries
 * whether the tutorial is running.
 */
#include "start/invocation.h"

#include "engine/driver.h"
#include "hooks/hook_table.h"
#include "hooks/keyboard_hooks.h"
#include "host/boundary.h"
#include "host/host_services.h"
#include "host/lesson_format.h"
#include "host/module.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "window/messages.h"

namespace tutor {

namespace {

using tutor_abi::key::kEscape;
using tutor_abi::key::kReturn;
constexpr int kWidestScreen = lesson_format::kScreenColumns;
constexpr int kTallestScreen = lesson_format::kScreenRows;

// ABORT_PENDING is cleared before ABORT is called, so the request is already used up even if that
// call does not come back.
void RETURN_TO_HOST(const CursorMark* saved) {
  if (!is_on(state.NO_CURSOR_RESTORE) && saved != nullptr) RESTORE_CURSOR_MARK(*saved);
  state.FILTER_OFF = kOff;
  if (is_on(state.ABORT_PENDING)) {
    state.ABORT_PENDING = kOff;
    host::IPC_ACTIVE() = 0;
    host::ABORT();
  }
}

// Needs TAKE_OVER_HOST to have run first: SAVED_AUTONAME and the saved disk state come from there,
// and the same SWAP_HOOKS call serves both directions.
void EXIT_PATH(const CursorMark* saved) {
  host::AUTONAME() = state.SAVED_AUTONAME;
  SWAP_HOOKS();
  state.FILTER_OFF = kOff;
  host::DSK_RESTORE();
  host::LASTFILE()[0] = 0;
  host::ABORT_FLAG() = tutor_abi::kAbandonCommand;
  redisplay_host();
  RETURN_TO_HOST(saved);
}

// Restores its own cursor mark directly instead of through RETURN_TO_HOST, so a pending abort is
// left for the running tutorial.
void refuse_second_start() {
  host::BEEP();
  state.FILTER_OFF = kOn;
  const CursorMark saved = SAVE_CURSOR_MARK();
  DRAW_SEPARATOR();
  SAY_ABOVE(msg::kCannotReinvoke);
  ASK_BORDER(msg::kEscapeToPractice);
  DRAW_SEPARATOR();
  UNSAY_ABOVE(msg::kCannotReinvoke.length);
  SAY_BORDER(msg::kLeavePractice);
  state.FILTER_OFF = kOff;
  host::BEEP();
  RESTORE_CURSOR_MARK(saved);
}

// The tutorial's course back to its state as loaded, for the next start after the host
// ended the tutorial in the middle of a lesson or of practice. The values are the state
// structs' own load values.
void reset_course() {
  CLOSE_LESSON();
  constexpr TutorialFlags kLoadedFlags{};
  constexpr TutorialCounters kLoadedCounters{};
  constexpr WindowGeometry kLoadedGeometry{};
  state.MENU_PENDING = kLoadedFlags.MENU_PENDING;
  state.LESSON_START = kLoadedFlags.LESSON_START;
  state.STEP_LOAD = kLoadedFlags.STEP_LOAD;
  state.MENU_LEVEL = kLoadedCounters.MENU_LEVEL;
  state.ON_YOUR_OWN = kLoadedFlags.ON_YOUR_OWN;
  state.STEP_NO_WAIT = kLoadedFlags.STEP_NO_WAIT;
  state.LAST_STEP = kLoadedFlags.LAST_STEP;
  state.USE_TYPED = kLoadedFlags.USE_TYPED;
  state.PROT_START = kLoadedGeometry.PROT_START;
  state.PROT_END = kLoadedGeometry.PROT_END;
}

}  // namespace

// A screen of 80 columns and 25 rows gives LAST_COL 79, TOP_ROW 25 and BORDER_ROW 23.
void TAKE_OVER_HOST() {
  state.SCREEN_COLS = host::NSCOLS();
  state.LAST_COL = static_cast<int16_t>(host::NSCOLS() - 1);
  state.TOP_ROW = host::NSROWS();
  state.BORDER_ROW = static_cast<int16_t>(host::NSROWS() - 2);
  state.WIN_FIRST_CELL = host::NCHARS();

  SWAP_HOOKS();
  // Saved before it is zeroed; a second run without EXIT_PATH between would save the zero and lose
  // the host's value.
  state.SAVED_AUTONAME = host::AUTONAME();
  host::AUTONAME() = 0;
  host::DSK_SAVE();
  host::SETDSK(host::SYS_DIR());
}

void INVOKE() {
  state.NO_CURSOR_RESTORE = kOff;
  if (is_on(state.HOOKS_IN)) {
    refuse_second_start();
    return;
  }
  ERASE_HOST_ROWS();
  state.FILTER_OFF = kOn;
  const CursorMark saved = SAVE_CURSOR_MARK();
  state.ABORT_PENDING = kOff;

  TAKE_OVER_HOST();

  // TOP_ROW still holds the host's full row count here, as TAKE_OVER_HOST has just set it.
  if (state.SCREEN_COLS > kWidestScreen || state.TOP_ROW > kTallestScreen) {
    host::BEEP();
    SAY_ABOVE(msg::kWrongDriverSet);
    ASK_BORDER(msg::kEscapeToHost);
    EXIT_PATH(&saved);
    return;
  }

  // A sheet of one row and one column may still hold a cell, hence the CELLADDR test.
  const bool empty_worksheet =
      host::NROWS() == 1 && host::NCOLS() == 1 && host::CELLADDR(0, 0) == nullptr;
  if (!empty_worksheet) {
    // Return goes on and Escape leaves; another key beeps and asks again.
    for (;;) {
      host::BEEP();
      host::TDFLAG() = tutor_abi::kLossAgreed;
      SAY_ABOVE(msg::kKeepWorksheet);
      host::VIDEO_SYNC();
      const uint16_t key = ASK_BORDER(msg::kWorksheetPrompt);
      if (key == kReturn) break;
      if (key == kEscape) {
        EXIT_PATH(&saved);
        return;
      }
    }
  }

  // Opening the menu file only proves that the lesson disk is there, so it is closed again right
  // after the loop. Any key but Escape tries once more.
  for (;;) {
    redisplay_host();
    if (OPEN_LESSON('0', '0')) break;
    host::BEEP();
    SAY_ABOVE(msg::kRemoveDisk);
    if (ASK_BORDER(msg::kThenReturn) == kEscape) {
      EXIT_PATH(&saved);
      return;
    }
  }

  CLOSE_LESSON();
  LESSON_DRIVER();
  RETURN_TO_HOST(&saved);
}

void TERMINATE() {
  if (!is_on(state.HOOKS_IN)) return;
  // The flag outlasts this call, so an INVOKE still waiting on LESSON_DRIVER will not restore its
  // old cursor mark either.
  state.NO_CURSOR_RESTORE = kOn;
  ERASE_HOST_ROWS();
  state.FILTER_OFF = kOn;
  host::ERASE(0, 24);
  host::REDRAW() = tutor_abi::kRedrawAll;
  host::DISP_FLAG() = tutor_abi::kDisplayAll;
  host::ABORT_FLAG() = tutor_abi::kAbandonCommand;
  state.FILTER_OFF = kOff;
  // Must come before EXIT_PATH, which may end in ABORT and leave the course state as it was.
  reset_course();
  EXIT_PATH(nullptr);
}

void ERROR_NOTICE() {
  if (!is_on(state.HOOKS_IN)) return;
  state.FILTER_OFF = kOn;
  const uint16_t error = host::ERRNUM();
  if (error == tutor_abi::kErrorFileNotFound) {
    SAY_ABOVE(msg::kWorksheetNotFound);
    ASK_BORDER(msg::kRemoveDisk);
  } else if (error == tutor_abi::kErrorMemoryFull) {
    host::BEEP();
    SAY_ABOVE(msg::kInsufficientMemory);
    ASK_BORDER(msg::kEscapeToMainMenu);
  } else {
    return;
  }
  // The lesson is abandoned through state alone: the hooks stay in and the tutorial keeps running.
  state.MENU_PENDING = kOn;
  state.MENU_LEVEL = 1;
  CLOSE_LESSON();
}

void* TERMINATE_ENTRY(tutor_abi::HostContext) {
  TERMINATE();
  return nullptr;
}
void* INVOKE_ENTRY(tutor_abi::HostContext) {
  INVOKE();
  return nullptr;
}
void* ERROR_NOTICE_ENTRY(tutor_abi::HostContext) {
  ERROR_NOTICE();
  return nullptr;
}

}  // namespace tutor
