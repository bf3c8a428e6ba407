// Everything the tutorial module remembers, with its value when the module is loaded.
// All of it is static: nothing is allocated, and it persists between invocations for as
// long as the host keeps the module loaded. reload_module() puts every field back to the
// value written here; where the tutorial puts a part back (the course at TERMINATE, the
// protected region on leaving practice) it copies these same values from the structs.
#pragma once

#include <array>
#include <cstdint>

#include "dos/dos.h"
#include "host/abi.h"
#include "host/lesson_format.h"

namespace tutor {

// Flag bytes hold one of these two values and are tested for kOn.
inline constexpr uint8_t kOn = 0xFF;
inline constexpr uint8_t kOff = 0x00;
inline bool is_on(uint8_t flag) {
  return flag == kOn;
}

// Buffer capacities of the step record, in bytes (host/lesson_format.h), and of the lesson
// file's control block (dos/dos.h).
using lesson_format::kExpectListBytes;
using lesson_format::kHiliteListBytes;
using lesson_format::kKeyStreamBytes;
using lesson_format::kPackedTextBytes;
using lesson_format::kRecordBytes;
using lesson_format::kTextPagesBytes;
inline constexpr int kPromptBytes = lesson_format::kPromptChars + 1;  // and the NUL
using dos::kFcbBytes;

// The protected region is laid out for the lessons' screen (host/lesson_format.h): 25 rows
// of 160 bytes, the last row starting at kRow24. As loaded it runs from row 4 to row 24's
// first byte; at a lesson's start KBREAD_HOOK narrows it to the single position
// kSingleProtectedPosition.
inline constexpr int16_t kBytesPerRow = 2 * lesson_format::kScreenColumns;
inline constexpr int16_t kRow24 = (lesson_format::kScreenRows - 1) * kBytesPerRow;  // 0x0F00
inline constexpr int16_t kProtStartLoaded = 4 * kBytesPerRow;                       // 0x0280
inline constexpr int16_t kProtEndLoaded = kRow24;
inline constexpr int16_t kSingleProtectedPosition = kRow24;

// The name pool: the 84 import names, NUL-terminated, one after another. As loaded it fills
// the first part of TEXT_PAGES; the first expanded lesson text overwrites it.
struct NamePool {
  std::array<uint8_t, kTextPagesBytes> bytes{};
  std::array<uint16_t, tutor_abi::kImportCount> offset{};
};
constexpr NamePool make_name_pool() {
  NamePool pool;
  int at = 0;
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    pool.offset[i] = static_cast<uint16_t>(at);
    for (const char* c = tutor_abi::kImportNames[i]; *c != '\0'; ++c)
      pool.bytes[at++] = static_cast<uint8_t>(*c);
    pool.bytes[at++] = 0;
  }
  return pool;
}
inline constexpr NamePool kNamePool = make_name_pool();

// The state flags of the tutorial's course (who sets and clears each: engine/driver.cpp).
struct TutorialFlags {
  uint8_t MENU_PENDING = kOn;        // the next driver call runs the menu
  uint8_t LESSON_START = kOn;        // the next driver call starts a lesson
  uint8_t STEP_LOAD = kOn;           // the next driver call loads a step
  uint8_t STEP_NO_WAIT = kOff;       // this step plays without expected-key waits
  uint8_t LAST_STEP = kOff;          // the step in the buffers is the lesson's last
  uint8_t ON_YOUR_OWN = kOff;        // practice: every host key comes from the user
  uint8_t NO_PRACTICE = kOff;        // the lesson just ended offers no practice
  uint8_t FILTER_OFF = kOff;         // the output filter passes every call through
  uint8_t HOOKS_IN = kOff;           // the hooks are installed (the tutorial runs)
  uint8_t ABORT_PENDING = kOff;      // the driver's caller must end in the host's ABORT
  uint8_t NO_CURSOR_RESTORE = kOff;  // RETURN_TO_HOST leaves the cursor and mark alone
  uint8_t SCROLL_PENDING = kOff;     // a scroll call was swallowed; redisplay owed
  uint8_t USE_TYPED = kOff;          // the next stream word is replaced by TYPED_KEY
  uint8_t SAME_SIZE = kOff;          // the last header kept the window's top row
  uint8_t TDFLAG_SAVED = kOff;       // SAVED_TDFLAG still has to be put back
};

// Small counters and characters.
struct TutorialCounters {
  uint8_t MENU_LEVEL = 1;               // 1 main menu, 2 a topic's sub-menu
  uint8_t TOPIC_CHAR = 0;               // main-menu choice, upper case
  uint8_t LESSON_CHAR = 0;              // sub-menu choice, upper case
  uint8_t STEP_INDEX = 0;               // 0-based number of the current step
  std::array<uint8_t, 2> STEP_TOTAL{};  // the lesson's step count as two digit characters
  uint8_t SEG_COUNT = 0;                // text segments (pages) of the step
  uint8_t SEG_INDEX = 0;                // pages revealed since the window was shown
  uint8_t POLL_COUNT = 1;               // KBWAIT_HOOK polls left before one reports a key
  uint8_t START_ESCAPES = 2;            // [ESCAPE]s still returned before the first lesson's keys
};

// Window geometry in host screen units (rows, columns, cells = row x columns + column).
struct WindowGeometry {
  int16_t SCREEN_COLS = 0;     // columns of the host's screen
  int16_t ORIG_ROWS = 0;       // host rows, captured once after load
  int16_t ORIG_CELLS = 0;      // host cells, captured once after load; 0 = not yet
  int16_t TOP_ROW = 0;         // row of the window's top border
  int16_t BORDER_ROW = 0;      // row of the window's bottom border
  int16_t LAST_COL = 0;        // SCREEN_COLS - 1
  int16_t WIN_FIRST_CELL = 0;  // the window's first cell
  int16_t TEXT_CELL = 0;       // cell where the next text page goes
  int16_t TEXT_ORIGIN = 0;     // cell where the step's first page went
  int16_t WIN_ROWS = 0;        // the last step header's row count (magnitude)
  uint16_t WIN_CELLS = 0;      // the last step header's cell count
  // Protected region: inclusive byte offsets into the host's video text buffer.
  int16_t PROT_START = kProtStartLoaded;
  int16_t PROT_END = kProtEndLoaded;
};

// The step buffers, overwritten by each record read, and their read positions (byte
// offsets from each buffer's start).
struct StepBuffers {
  std::array<uint8_t, kKeyStreamBytes> KEY_STREAM{};
  std::array<uint8_t, kExpectListBytes> EXPECT_LIST{};
  std::array<uint8_t, kHiliteListBytes> HILITE_LIST{};
  std::array<uint8_t, kPackedTextBytes> PACKED_TEXT{};
  std::array<uint8_t, kTextPagesBytes> TEXT_PAGES = kNamePool.bytes;
  std::array<char, kPromptBytes> PROMPT_NEXT{};  // prompt between steps
  std::array<char, kPromptBytes> PROMPT_END{};   // prompt at the end of a lesson
  uint16_t PROMPT_NEXT_LEN = 0;
  uint16_t PROMPT_END_LEN = 0;
  uint16_t STREAM_NEXT = 0;  // next unread word of KEY_STREAM
  uint16_t EXPECT_NEXT = 0;  // next unread word of EXPECT_LIST
  uint16_t HILITE_NEXT = 0;  // next unread pair of HILITE_LIST
  uint16_t PAGE_NEXT = 0;    // length word of the next page in TEXT_PAGES
  // How much of each buffer the last record really filled. Lesson files are outside input:
  // the readers never look past these, so a short or malformed record cannot make them
  // use stale bytes or leave the buffer.
  uint16_t KEY_STREAM_LEN = 0;   // block A's length (after a menu: the narrowed bytes)
  uint16_t EXPECT_LIST_LEN = 0;  // block B's length
  uint16_t HILITE_LIST_LEN = 0;  // block C's length
  uint16_t PACKED_TEXT_LEN = 0;  // block D's length
  uint16_t TEXT_PAGES_LEN = 0;   // bytes the last expansion wrote
};

// The one lesson file, its record buffer and the id last tried.
struct LessonFile {
  // Standard file control block: drive 0 (default), name "TUTOR_00", extension "LSN".
  std::array<uint8_t, kFcbBytes> LESSON_FCB{0,   'T', 'U', 'T', 'O', 'R',
                                            '_', '0', '0', 'L', 'S', 'N'};
  std::array<uint8_t, kRecordBytes> REC_BUF{};
  uint8_t REC_POS = kRecordBytes;  // next unread byte of REC_BUF; 128 = used up
  std::array<uint8_t, 2> LESSON_ID{};
  uint16_t READ_ERROR_KEY = 0;  // the key that answered the last read-error message
};

// Values kept across a stretch of the tutorial's course.
struct SavedHostState {
  uint8_t SAVED_AUTONAME = 0;  // the host's AUTONAME as the tutorial found it
  uint8_t SAVED_TDFLAG = 0;    // the host's TDFLAG when the last menu ended
  uint16_t TYPED_KEY = 0;      // the key typed for the last case-insensitive wait
  // End time of the running pause: hundredths, seconds, minutes, hours (1 to 24).
  std::array<uint8_t, 4> PAUSE_TARGET{};
};

// The four message texts whose drive letter and lesson id are filled in place.
struct FilledMessages {
  std::array<char, 39> MISSING_MENU{"  Can't find lessons menu on drive a. "};
  std::array<char, 35> MISSING_LESSON{"  Can't find lesson xx on drive a."};
  std::array<char, 40> READ_ERROR_MENU{"  Error reading lesson menu on drive a."};
  std::array<char, 55> READ_ERROR_LESSON{"  Error reading lesson xx on drive a.  Press any key. "};
};

struct ModuleState : TutorialFlags,
                     TutorialCounters,
                     WindowGeometry,
                     StepBuffers,
                     LessonFile,
                     SavedHostState,
                     FilledMessages {
  tutor_abi::HostContext HOST_CONTEXT = nullptr;  // recorded by INIT
};

// Hidden, as every symbol of the module but its descriptor: code of the module then reaches
// the state at a fixed distance from itself, without a register for the address.
[[gnu::visibility("hidden")]] extern ModuleState state;

// Puts every static of the module back to its value as loaded: the state above, the import
// table (name pointers again, to be bound anew) and the hook table.
void reload_module();

}  // namespace tutor
