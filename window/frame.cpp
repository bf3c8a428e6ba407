#include "window/frame.h"

#include <cstdint>

#include "host/byte_order.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "window/messages.h"

namespace tutor {

namespace {

constexpr int kCounterCells = 7;
// Corner, at least one bottom-edge code, the counter, corner.
constexpr int kNarrowestCountedFrame = kCounterCells + 3;

// The frame is most of what the tutorial draws, one CONOUT a cell: the routine and the
// context are taken once for a whole edge.
void repeat(uint8_t code, int times) {
  const auto conout = host::routine<tutor_abi::IMP_CONOUT>();
  const tutor_abi::HostContext context = host::context();
  for (; times > 0; --times) conout(context, code);
}

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The seven cells " n/t " and their fill. Numbers that do not fit two digits (a step past
// 99, or a total that is not two digits) show as "**" so the row keeps its width.
void write_step_counter() {
  const int step = static_cast<uint8_t>(state.STEP_INDEX + 1);
  const uint8_t total_tens = state.STEP_TOTAL[0];
  const uint8_t total_units = state.STEP_TOTAL[1];
  const bool step_fits = step <= 99;
  const bool total_fits = is_digit(total_tens) && is_digit(total_units);
  int written = 0;
  auto put = [&written](uint8_t c) {
    host::CONOUT(c);
    ++written;
  };
  put(' ');
  if (!step_fits) {
    put('*');
    put('*');
  } else {
    if (step / 10 != 0) put(static_cast<uint8_t>('0' + step / 10));
    put(static_cast<uint8_t>('0' + step % 10));
  }
  put('/');
  if (!total_fits) {
    put('*');
    put('*');
  } else {
    if (total_tens != '0') put(total_tens);
    put(total_units);
  }
  put(' ');
  repeat(FRAME_BOTTOM, kCounterCells - written);
}

}  // namespace

void REWIND_STEP() {
  state.STREAM_NEXT = 0;
  state.EXPECT_NEXT = 0;
  state.PAGE_NEXT = 0;
  state.HILITE_NEXT = 0;
}

void DRAW_FRAME() {
  const int width = state.SCREEN_COLS;
  host::SETCUR(0, state.TOP_ROW);
  host::CONOUT(FRAME_TOP_LEFT);
  repeat(FRAME_TOP, width - 2);
  host::CONOUT(FRAME_TOP_RIGHT);

  int interior_rows = state.BORDER_ROW - state.TOP_ROW - 1;
  if (interior_rows < 1) interior_rows = 1;
  for (int row = 0; row < interior_rows; ++row) {
    host::CONOUT(FRAME_LEFT);
    repeat(' ', width - 2);
    host::CONOUT(FRAME_RIGHT);
  }

  host::CONOUT(FRAME_BOTTOM_LEFT);
  if (is_on(state.MENU_PENDING) || width < kNarrowestCountedFrame) {
    repeat(FRAME_BOTTOM, width - 2);
  } else {
    repeat(FRAME_BOTTOM, width - 2 - kCounterCells);
    write_step_counter();
  }
  host::CONOUT(FRAME_BOTTOM_RIGHT);
}

void SHOW_WINDOW() {
  const uint16_t column = host::CURSX();
  const uint16_t row = host::CURSY();
  REWIND_STEP();
  if (!is_on(state.SAME_SIZE)) {
    ERASE_HOST_ROWS();
    redisplay_host();
  }
  DRAW_FRAME();
  state.SEG_INDEX = 0;
  state.STEP_LOAD = kOff;
  host::SETCUR(static_cast<int16_t>(column), static_cast<int16_t>(row));
}

bool SHOW_PAGE() {
  // The expansion wrote complete pages only; past its last page there is nothing to show.
  if (state.PAGE_NEXT + 2 <= state.TEXT_PAGES_LEN) {
    const uint16_t length = load_word(state.TEXT_PAGES.data() + state.PAGE_NEXT);
    const uint16_t first = static_cast<uint16_t>(state.PAGE_NEXT + 2);
    if (first + length <= state.TEXT_PAGES_LEN) {
      state.PAGE_NEXT = static_cast<uint16_t>(first + length);
      const int16_t cell = state.TEXT_CELL;
      state.TEXT_CELL = static_cast<int16_t>(state.TEXT_CELL + length);
      host::NORMAL();
      host::VDUMPE(state.TEXT_PAGES.data() + first, static_cast<int16_t>(length), cell);
    }
  }
  return state.SEG_INDEX == state.SEG_COUNT;
}

}  // namespace tutor
