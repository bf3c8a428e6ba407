/*
 * Turns each hookable display call into one operation on the host's Screen. Control runs from the
 * context through screen_of to that Screen, and byte offsets and counts are handed on as they
 * came. Parameters a service has no use for stay unnamed, since all services must share one
 * signature. No state is kept here, and each service returns 0.
 */
#include "tabulane/display_services.h"

#include "tabulane/host.h"

namespace tabulane {

// Each service finds the host's screen from the context it is called with and does its
// work there (tabulane/screen/screen.h).
namespace {

Screen& screen_of(tutor_abi::HostContext context) {
  // The cast is unchecked: the context must really be the Host, or using the result is undefined
  // behaviour.
  return static_cast<Host*>(context)->screen();
}

}  // namespace

uint16_t DisplayServices::TDCHAR(Context context, int16_t position, uint16_t, const uint8_t*,
                                 uint16_t value) {
  screen_of(context).put_cell_word(position, value);
  return 0;
}

uint16_t DisplayServices::TDWRITE(Context context, int16_t position, uint16_t count,
                                  const uint8_t* source, uint16_t) {
  screen_of(context).write_characters(position, count, source);
  return 0;
}

uint16_t DisplayServices::TDWRITEA(Context context, int16_t position, uint16_t count,
                                   const uint8_t* source, uint16_t) {
  screen_of(context).write_bytes(position, count, source);
  return 0;
}

uint16_t DisplayServices::TDFILL(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  screen_of(context).fill(position, count, value);
  return 0;
}

uint16_t DisplayServices::TDCURSOR(Context context, int16_t position, uint16_t, const uint8_t*,
                                   uint16_t) {
  screen_of(context).move_visible_cursor(position);
  return 0;
}

uint16_t DisplayServices::TDATTR(Context context, int16_t position, uint16_t count,
                                 const uint8_t* source, uint16_t) {
  screen_of(context).write_attributes(position, count, source);
  return 0;
}

uint16_t DisplayServices::TDATTRSET(Context context, int16_t position, uint16_t count,
                                    const uint8_t*, uint16_t value) {
  // Only the low byte of value is an attribute, so 0x1270 sets 0x70.
  screen_of(context).set_attributes(position, count, static_cast<uint8_t>(value & 0xFF));
  return 0;
}

uint16_t DisplayServices::ATTRCLR(Context context, int16_t position, uint16_t count, const uint8_t*,
                                  uint16_t) {
  screen_of(context).set_attributes(position, count, kNormal);
  return 0;
}

uint16_t DisplayServices::TDATTRCOMP(Context context, int16_t position, uint16_t count,
                                     const uint8_t*, uint16_t) {
  screen_of(context).complement_attributes(position, count);
  return 0;
}

uint16_t DisplayServices::TDUP(Context context, int16_t position, uint16_t count, const uint8_t*,
                               uint16_t value) {
  // For the four scrolls value is a height in rows, not a cell word: count 20 with value 5 is a
  // region ten cells wide and five rows high. The last two arguments give the row and byte offset
  // from which each cell takes its new contents, so moving up reads from the row below, +1.
  screen_of(context).shift(position, count, value, +1, 0);
  return 0;
}

uint16_t DisplayServices::TDDOWN(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  // Moving down is the mirror case: each row takes the contents of the row above, hence -1.
  screen_of(context).shift(position, count, value, -1, 0);
  return 0;
}

uint16_t DisplayServices::TDLEFT(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  // The column step is in bytes. It must stay even, because a step of 1 would put attributes where
  // characters belong; +2 reads the cell to the right.
  screen_of(context).shift(position, count, value, 0, +2);
  return 0;
}

uint16_t DisplayServices::TDRIGHT(Context context, int16_t position, uint16_t count, const uint8_t*,
                                  uint16_t value) {
  // The step of -2 bytes reads the cell to the left, which moves the contents right.
  screen_of(context).shift(position, count, value, 0, -2);
  return 0;
}

}  // namespace tabulane
