#include "lesson/step_record.h"

#include <algorithm>
#include <cstdint>

#include "host/lesson_format.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/text_expansion.h"

namespace tutor {

namespace {

// The first step's first stream word holds a pause word plus the step total.
constexpr uint8_t kPauseCode = lesson_format::kPause;

// A stream block shorter than one word still leaves a whole first word in the buffer:
// READ_BLOCK stored its length word there.
uint16_t stream_bytes(uint16_t block_length) {
  return std::max<uint16_t>(block_length, 2);
}

}  // namespace

bool READ_STEP_HEADER() {
  state.SAME_SIZE = kOff;
  const int16_t previous_top_row = state.TOP_ROW;

  uint16_t rows_word = 0;
  if (!READ_WORD(&rows_word)) return false;
  int rows = static_cast<int16_t>(rows_word);
  if (rows <= 0) {
    state.LAST_STEP = kOn;
    rows = -rows;
  }
  state.WIN_ROWS = static_cast<int16_t>(rows);
  uint16_t reserved = 0;
  if (!READ_WORD(&state.WIN_CELLS) || !READ_WORD(&reserved) || !READ_BYTE(&state.SEG_COUNT))
    return false;
  if (state.SEG_COUNT == 0) return REPORT_READ_ERROR();

  state.TOP_ROW = static_cast<int16_t>(state.ORIG_ROWS - state.WIN_ROWS);
  state.WIN_FIRST_CELL = static_cast<int16_t>(state.ORIG_CELLS - state.WIN_CELLS);
  state.TEXT_CELL = static_cast<int16_t>(state.WIN_FIRST_CELL + state.SCREEN_COLS);
  if (state.TOP_ROW == previous_top_row) state.SAME_SIZE = kOn;
  // Laid out for 25 rows of 160 bytes: from WIN_ROWS - 2 rows above row 24 to the end of
  // row 23. Only the low byte of WIN_ROWS - 2 takes part.
  const int rows_above = static_cast<uint8_t>(state.WIN_ROWS - 2);
  state.PROT_START = static_cast<int16_t>(kRow24 - rows_above * kBytesPerRow);
  state.PROT_END = kRow24 - 1;
  return true;
}

bool READ_KEY_BLOCKS() {
  uint16_t length = 0;
  if (!READ_BLOCK(state.KEY_STREAM.data(), kKeyStreamBytes, &length)) return false;
  state.KEY_STREAM_LEN = stream_bytes(length);
  if (state.SEG_COUNT != 1) {
    if (!READ_BLOCK(state.EXPECT_LIST.data(), kExpectListBytes, &length)) return false;
    state.EXPECT_LIST_LEN = length;
  }
  if (!is_on(state.MENU_PENDING) && state.STEP_INDEX == 0) {
    const uint8_t total = static_cast<uint8_t>(state.KEY_STREAM[0] - kPauseCode);
    state.STEP_TOTAL = {static_cast<uint8_t>('0' + total / 10),
                        static_cast<uint8_t>('0' + total % 10)};
    state.KEY_STREAM[0] = kPauseCode;
  }
  return true;
}

bool READ_SCREEN_BLOCKS() {
  uint16_t length = 0;
  if (state.SEG_COUNT != 1) {
    if (!READ_BLOCK(state.HILITE_LIST.data(), kHiliteListBytes, &length)) return false;
    state.HILITE_LIST_LEN = length;
  }
  if (!READ_BLOCK(state.PACKED_TEXT.data(), kPackedTextBytes, &length)) return false;
  state.PACKED_TEXT_LEN = length;
  if (!EXPAND_TEXT()) return REPORT_READ_ERROR();
  return true;
}

bool NARROW_MENU_BLOCK() {
  const uint16_t words = state.KEY_STREAM_LEN / 2;
  int zeros = 0;
  for (uint16_t k = 0; k < words; ++k) {
    // Byte k never lies beyond word k, so no word is overwritten before it is read.
    const uint8_t low = state.KEY_STREAM[2 * k];
    state.KEY_STREAM[k] = low;
    if (low == 0 && ++zeros == lesson_format::kDescriptorZeros) {
      state.KEY_STREAM_LEN = static_cast<uint16_t>(k + 1);
      return true;
    }
  }
  return false;
}

bool EXTRACT_PROMPTS() {
  const uint8_t* descriptor = state.KEY_STREAM.data();
  const int end = state.KEY_STREAM_LEN;
  // Finds the NUL of a prompt starting at `from`; -1 when there is none in time.
  auto prompt_end = [&](int from) {
    for (int i = from; i < end && i - from < kPromptBytes; ++i)
      if (descriptor[i] == 0) return i;
    return -1;
  };
  const int next_from = kPromptsStart;
  const int next_nul = prompt_end(next_from);
  if (next_nul < 0) return false;
  const int end_from = next_nul + 2;  // one byte after the NUL is skipped
  const int end_nul = prompt_end(end_from);
  if (end_nul < 0) return false;

  std::copy(descriptor + next_from, descriptor + next_nul + 1, state.PROMPT_NEXT.begin());
  state.PROMPT_NEXT_LEN = static_cast<uint16_t>(next_nul - next_from);
  std::copy(descriptor + end_from, descriptor + end_nul + 1, state.PROMPT_END.begin());
  state.PROMPT_END_LEN = static_cast<uint16_t>(end_nul - end_from);
  return true;
}

}  // namespace tutor
