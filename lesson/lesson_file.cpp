/*
 * Streams a lesson file's bytes to callers whose reads may cross record boundaries. READ_BYTE,
 * READ_WORD and READ_BLOCK go through READ_BYTES, which copies from REC_BUF at REC_POS and calls
 * REFILL_RECORD once the record is used up. Control block, buffer and position live in the shared
 * state, so OPEN_LESSON must succeed before a read. A false from a read means REPORT_READ_ERROR
 * has already run, so callers only pass it on.
 */
#include "lesson/lesson_file.h"

#include "dos/dos.h"
#include "host/byte_order.h"
#include "host/module_state.h"
#include "window/messages.h"

namespace tutor {

namespace {

// The two id characters are the last two of the file name "TUTOR_xy".
constexpr int kFcbIdFirst = dos::kFcbName + 6;
constexpr int kFcbIdSecond = dos::kFcbName + 7;
using dos::kFcbCurrentBlock;
using dos::kFcbCurrentRecord;
using dos::kFcbRecordSize;

// Sequential reads take their position from these two fields; with both zero the next read fetches
// the file's first record.
void rewind_fcb() {
  store_word(&state.LESSON_FCB[kFcbCurrentBlock], 0);
  state.LESSON_FCB[kFcbCurrentRecord] = 0;
}

bool is_main_menu_id() {
  return state.LESSON_ID[0] == '0' && state.LESSON_ID[1] == '0';
}

}  // namespace

bool OPEN_LESSON(uint8_t first, uint8_t second) {
  state.LESSON_FCB[kFcbIdFirst] = first;
  state.LESSON_FCB[kFcbIdSecond] = second;
  state.LESSON_ID = {first, second};
  if (dos::open_file(state.LESSON_FCB.data()) != dos::kFcbOk) return false;
  store_word(&state.LESSON_FCB[kFcbRecordSize], kRecordBytes);
  rewind_fcb();
  return true;
}

void CLOSE_LESSON() {
  dos::close_file(state.LESSON_FCB.data());  // the result tells nothing we could act on
  rewind_fcb();
  // OPEN_LESSON leaves REC_POS alone, so without this the next file's first read would return
  // leftover bytes of this one.
  state.REC_POS = kRecordBytes;
}

uint8_t DRIVE_LETTER() {
  return static_cast<uint8_t>(dos::current_drive() + 0x61);
}

bool REPORT_READ_ERROR() {
  const uint8_t letter = DRIVE_LETTER();
  if (!is_main_menu_id()) {
    state.READ_ERROR_LESSON[msg::kReadErrorLessonDrive] = static_cast<char>(letter);
    state.READ_ERROR_LESSON[msg::kReadErrorLessonId] = static_cast<char>(state.LESSON_ID[0]);
    state.READ_ERROR_LESSON[msg::kReadErrorLessonId + 1] = static_cast<char>(state.LESSON_ID[1]);
    CLOSE_LESSON();
    DRAW_SEPARATOR();
    state.READ_ERROR_KEY = ASK_BORDER(state.READ_ERROR_LESSON.data(), msg::kReadErrorLessonLength);
    return false;
  }
  // The main menu cannot be read: there is nothing sound to show, so the user is told and
  // then leaves the tutorial (the caller sees the failure).
  state.READ_ERROR_MENU[msg::kReadErrorMenuDrive] = static_cast<char>(letter);
  SAY_HIGH(state.READ_ERROR_MENU.data(), msg::kReadErrorMenuLength);
  state.READ_ERROR_KEY = ASK_BORDER(msg::kEscapeToHost);
  CLOSE_LESSON();
  return false;
}

bool REFILL_RECORD() {
  dos::set_transfer_address(state.REC_BUF.data());
  const uint8_t result = dos::read_sequential(state.LESSON_FCB.data());
  // A partial record is served as a full 128 bytes, so the file's end shows only at the next
  // refill.
  if (result == dos::kReadOk || result == dos::kReadPartial) {
    state.REC_POS = 0;
    return true;
  }
  return REPORT_READ_ERROR();
}

bool READ_BYTES(uint8_t* destination, uint16_t count) {
  // Runs even for a count of 0: an empty read at a used-up record still fetches the next one and
  // can fail.
  if (state.REC_POS >= kRecordBytes && !REFILL_RECORD()) return false;
  for (int copied = 0; copied < count;) {
    if (state.REC_POS >= kRecordBytes && !REFILL_RECORD()) return false;
    // What the record holds of the rest, in one go.
    const int wanted = count - copied, held = kRecordBytes - state.REC_POS;
    // With REC_POS 120 and count 20, the first pass takes 8 bytes, then a refill and 12 more leave
    // REC_POS at 12.
    const int taken = wanted < held ? wanted : held;
    const uint8_t* const from = state.REC_BUF.data() + state.REC_POS;
    for (int i = 0; i < taken; ++i) destination[copied + i] = from[i];
    copied += taken;
    state.REC_POS = static_cast<uint8_t>(state.REC_POS + taken);
  }
  return true;
}

bool READ_BYTE(uint8_t* destination) {
  return READ_BYTES(destination, 1);
}

bool READ_WORD(uint16_t* destination) {
  uint8_t bytes[2];
  if (!READ_BYTES(bytes, 2)) return false;
  *destination = load_word(bytes);
  return true;
}

bool READ_BLOCK(uint8_t* destination, uint16_t capacity, uint16_t* length) {
  // The block overwrites its length word here, but one shorter than two bytes leaves part of it,
  // which stream_bytes relies on.
  if (!READ_BYTES(destination, 2)) return false;
  const uint16_t n = load_word(destination);
  if (n > capacity) return REPORT_READ_ERROR();
  *length = n;
  return READ_BYTES(destination, n);
}

}  // namespace tutor
