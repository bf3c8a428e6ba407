#include "engine/menu.h"

#include "host/boundary.h"
#include "host/hook_slots.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/step_record.h"
#include "window/frame.h"
#include "window/messages.h"

namespace tutor {

namespace {

using tutor_abi::key::kEscape;
constexpr int kAsyncDriverWord = 14;
constexpr int kGraphicsDriverWord = 2;

bool driver_present(int byte_offset) {
  const uint8_t* table = host::DRIVER_TABLE();
  return (table[byte_offset] | table[byte_offset + 1]) != 0;
}

// Reads the menu record of the open file into the step buffers; false after a read error
// or a malformed record, which the user has been told about (the file is then closed).
bool read_menu_record() {
  REWIND_STEP();
  if (!READ_STEP_HEADER() || !READ_KEY_BLOCKS()) return false;
  if (!NARROW_MENU_BLOCK()) return REPORT_READ_ERROR();
  // Only the main menu's way out must be typeable: a choice no key gives elsewhere simply
  // cannot be chosen, and [ESCAPE] always leaves a sub-menu.
  if (state.MENU_LEVEL == 1 && !LEAVE_CHOICE_TYPEABLE()) return REPORT_READ_ERROR();
  if (state.MENU_LEVEL == 1 && !EXTRACT_PROMPTS()) return REPORT_READ_ERROR();
  return READ_SCREEN_BLOCKS();
}

void show_menu() {
  REWIND_STEP();
  // A lesson that ends without a prompt leaves the text attribute at reverse video, and
  // the frame takes whatever is set: the menu's frame is drawn in the menu's own
  // attribute, the normal one its text is shown in.
  host::NORMAL();
  DRAW_FRAME();
  host::VIDEO_SYNC();
  host::SETCUR(1, 1);
  SHOW_PAGE();
  CLOSE_LESSON();
}

// The topic needs a driver the host lacks: say which, and go back to the main menu.
bool refuse_missing_driver(uint8_t topic) {
  const Message* missing = nullptr;
  if (topic == 'F' && !driver_present(kAsyncDriverWord)) missing = &msg::kNoAsyncDriver;
  if (topic == 'D' && !driver_present(kGraphicsDriverWord)) missing = &msg::kNoGraphicsDriver;
  if (missing == nullptr) return false;
  SAY_ABOVE(*missing);
  ASK_BORDER(msg::kEscapeToMainMenu);
  state.MENU_LEVEL = 1;
  return true;
}

}  // namespace

MenuOutcome MENU() {
  host::ERASE(24, 1);
  for (;;) {  // Top
    host::MARK_OFF();
    host::VIDEO_SYNC();
    if (state.MENU_LEVEL == 2) {
      // Back after a lesson: the topic's sub-menu again, its driver tested again.
      if (refuse_missing_driver(state.TOPIC_CHAR)) continue;
      if (!OPEN_LESSON(state.TOPIC_CHAR, '0')) {
        // The sub-menu has gone: back to the main menu, read anew.
        MISSING_PROMPT();
        state.MENU_LEVEL = 1;
        continue;
      }
    } else {
      while (!OPEN_LESSON('0', '0')) {
        // [ESCAPE] is the way out when the main menu cannot be found.
        if (MISSING_PROMPT() == kEscape) {
          LEAVE_TUTORIAL();
          return MenuOutcome::leave;
        }
      }
    }

    // A menu file is open: read it, show it, take the choice.
    for (;;) {
      if (!read_menu_record()) {
        if (state.MENU_LEVEL == 1) {
          // Without a main menu there is nothing to play: leave cleanly.
          LEAVE_TUTORIAL();
          return MenuOutcome::leave;
        }
        // A sub-menu is tried again; [ESCAPE] at the message goes back to the main menu.
        if (state.READ_ERROR_KEY == kEscape) state.MENU_LEVEL = 1;
        break;
      }
      show_menu();

      const MenuChoice choice = MENU_CHOICE();
      if (choice.kind == MenuChoice::leave) return MenuOutcome::leave;
      if (choice.kind == MenuChoice::back) {
        state.MENU_LEVEL = 1;
        break;
      }
      const uint8_t ch = choice.character;
      if (state.MENU_LEVEL == 1) {
        state.TOPIC_CHAR = ch;
        if (refuse_missing_driver(ch)) break;
        if (!OPEN_LESSON(ch, '0')) {
          MISSING_PROMPT();
          break;  // the main menu again, read anew
        }
        state.MENU_LEVEL = 2;
        continue;  // read and show the sub-menu
      }
      host::SETDSK(host::SYS_DIR());
      state.LESSON_CHAR = ch;
      if (OPEN_LESSON(state.TOPIC_CHAR, ch)) {
        state.LAST_STEP = kOff;
        return MenuOutcome::lesson_chosen;
      }
      MISSING_PROMPT();
      break;  // the sub-menu again, read anew
    }
  }
}

MenuChoice MENU_CHOICE() {
  for (;;) {
    DRAIN_KEYS();
    const uint16_t key = USER_KEY();
    if (key == kEscape) {
      if (state.MENU_LEVEL == 2) return {MenuChoice::back, 0};
      host::BEEP();
      continue;
    }
    const uint8_t ch = host::TOUPPER(static_cast<uint8_t>(key));
    const int8_t low = static_cast<int8_t>(state.KEY_STREAM[kChoiceLow]);
    const int8_t high = static_cast<int8_t>(state.KEY_STREAM[kChoiceHigh]);
    if (ch == static_cast<uint8_t>(high) && state.MENU_LEVEL == 1) {
      LEAVE_TUTORIAL();
      return {MenuChoice::leave, ch};
    }
    const int8_t signed_ch = static_cast<int8_t>(ch);
    if (signed_ch < low || signed_ch > high) {
      host::BEEP();
      continue;
    }
    return {MenuChoice::choice, ch};
  }
}

bool LEAVE_CHOICE_TYPEABLE() {
  // Some typed key's upper case must be the highest choice. Keys below the blank and 0x7F
  // are control keys, never choices.
  const uint8_t leave = state.KEY_STREAM[kChoiceHigh];
  for (int typed = ' '; typed <= 0xFF; ++typed) {
    if (typed == 0x7F) continue;
    const uint8_t upper = host::TOUPPER(static_cast<uint8_t>(typed));
    if (upper == leave && upper >= ' ' && upper != 0x7F) return true;
  }
  return false;
}

void LEAVE_TUTORIAL() {
  SWAP_HOOKS();
  host::DSK_RESTORE();
  host::AUTONAME() = state.SAVED_AUTONAME;
  host::LASTFILE()[0] = 0;
  host::CLEAR();
  host::ERASE(0, 24);
  host::ABORT_FLAG() = tutor_abi::kAbandonCommand;
  redisplay_host();
  state.ABORT_PENDING = kOn;
}

uint16_t MISSING_PROMPT() {
  const uint8_t letter = DRIVE_LETTER();
  state.MISSING_MENU[msg::kMissingMenuDrive] = static_cast<char>(letter);
  state.MISSING_LESSON[msg::kMissingLessonDrive] = static_cast<char>(letter);
  host::BEEP();
  if (state.LESSON_ID[1] == '0') {
    SAY_HIGH(state.MISSING_MENU.data(), msg::kMissingMenuLength);
  } else {
    state.MISSING_LESSON[msg::kMissingLessonId] = static_cast<char>(state.LESSON_ID[0]);
    state.MISSING_LESSON[msg::kMissingLessonId + 1] = static_cast<char>(state.LESSON_ID[1]);
    SAY_ABOVE(state.MISSING_LESSON.data(), msg::kMissingLessonLength);
  }
  return ASK_BORDER(msg::kRemoveDisk);
}

}  // namespace tutor
