#include "engine/expect.h"

#include <cstdint>
#include <cstring>

#include "dos/dos.h"
#include "host/boundary.h"
#include "host/byte_order.h"
#include "host/host_services.h"
#include "host/lesson_format.h"
#include "host/module_state.h"
#include "window/messages.h"

namespace tutor {

namespace {

using lesson_format::kAnyCaseEntry;
using lesson_format::kPauseEntry;
using tutor_abi::key::kSpace;
constexpr int kTenthsPerSecond = 10;
constexpr int kHundredthsPerTenth = 10;

// The next word of EXPECT_LIST, or false when the list the step read has no more.
bool next_expect_word(uint16_t* word) {
  if (state.EXPECT_NEXT + 2 > state.EXPECT_LIST_LEN) return false;
  *word = load_word(state.EXPECT_LIST.data() + state.EXPECT_NEXT);
  state.EXPECT_NEXT = static_cast<uint16_t>(state.EXPECT_NEXT + 2);
  return true;
}

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

// Hour 24, as the end time writes midnight, is hour 0.
uint32_t hundredths_since_midnight(unsigned hour, unsigned minute, unsigned second,
                                   unsigned hundredths) {
  return (((hour % 24) * 60 + minute) * 60 + second) * 100 + hundredths;
}
uint32_t hundredths_since_midnight(const dos::TimeOfDay& t) {
  return hundredths_since_midnight(t.hour, t.minute, t.second, t.hundredths);
}
uint32_t hundredths_since_midnight(const std::array<uint8_t, 4>& end_time) {
  return hundredths_since_midnight(end_time[3], end_time[2], end_time[1], end_time[0]);
}

// A reading without its hundredths, as one value to compare: its four bytes as they lie,
// the hundredths cleared (one load and a mask, where packing the fields took seven).
uint32_t whole_second(dos::TimeOfDay t) {
  static_assert(sizeof t == sizeof(uint32_t));
  t.hundredths = 0;
  uint32_t value;
  std::memcpy(&value, &t, sizeof value);
  return value;
}

uint16_t upper_cased(uint16_t key) {
  return static_cast<uint16_t>((key & 0xFF00) | host::TOUPPER(static_cast<uint8_t>(key)));
}

}  // namespace

void EXPECT_KEY() {
  uint16_t entry = 0;
  if (!next_expect_word(&entry)) return;
  uint16_t expected = entry;
  bool any_case = false;
  if (entry == kPauseEntry) {
    uint16_t delay = 0;
    if (next_expect_word(&delay)) PAUSE_TENTHS(static_cast<uint8_t>(delay));
    return;
  }
  if (entry == kAnyCaseEntry) {
    if (!next_expect_word(&expected)) return;
    expected = upper_cased(expected);
    any_case = true;
  }
  for (;;) {
    uint16_t key = USER_KEY();
    if (key == kSpace) return;
    if (any_case) {
      state.TYPED_KEY = key;
      key = upper_cased(key);
      state.USE_TYPED = kOn;
    }
    if (key == expected) return;
    state.USE_TYPED = kOff;
    host::BEEP();
  }
}

void APPLY_HILITE() {
  if (state.HILITE_NEXT + 4 > state.HILITE_LIST_LEN) return;
  const uint8_t* pair = state.HILITE_LIST.data() + state.HILITE_NEXT;
  const uint16_t cell = load_word(pair);
  const uint16_t count = load_word(pair + 2);
  if (count != 0) host::RVIDEO(static_cast<int16_t>(cell), static_cast<int16_t>(count));
  state.HILITE_NEXT = static_cast<uint16_t>(state.HILITE_NEXT + 4);
}

void PAUSE_TENTHS(uint8_t tenths) {
  if (tenths == 0) return;
  const int delay_seconds = tenths / kTenthsPerSecond;
  const int delay_hundredths = (tenths % kTenthsPerSecond) * kHundredthsPerTenth;
  host::VIDEO_SYNC();

  const dos::TimeOfDay now = dos::time_of_day();
  unsigned hundredths = delay_hundredths + now.hundredths;
  unsigned carry = 0;
  if (hundredths > 99) hundredths -= 100, carry = 1;
  unsigned seconds = delay_seconds + carry + now.second;
  carry = 0;
  if (seconds > 59) seconds -= 60, carry = 1;
  unsigned minutes = carry + now.minute;
  carry = 0;
  if (minutes > 59) minutes -= 60, carry = 1;
  unsigned hours = carry + now.hour;
  if (hours == 0) hours = 24;
  auto& target = state.PAUSE_TARGET;
  target = {static_cast<uint8_t>(hundredths), static_cast<uint8_t>(seconds),
            static_cast<uint8_t>(minutes), static_cast<uint8_t>(hours)};

  // The pause ends at the first reading whose time since the start, on the 24-hour dial,
  // reaches the end time's. Comparing the clock's fields instead would hold a pause for a
  // whole day when a coarse clock steps over its end time into the next hour or past
  // midnight; a clock set back ends the pause early, never late.
  const uint32_t start = hundredths_since_midnight(now);
  const uint32_t length =
      (hundredths_since_midnight(target) + kHundredthsPerDay - start) % kHundredthsPerDay;
  // A pause reads the clock many times a second: a reading in the same second as the one
  // before it only adds its hundredths to that second's start.
  uint32_t second = whole_second(now), second_start = start - now.hundredths;
  for (;;) {
    const dos::TimeOfDay t = dos::time_of_day();
    if (whole_second(t) != second) {
      second = whole_second(t);
      second_start = hundredths_since_midnight(t.hour, t.minute, t.second, 0);
    }
    const uint32_t reading = second_start + t.hundredths;
    if ((reading + kHundredthsPerDay - start) % kHundredthsPerDay >= length) break;
  }
  target = {0, 0, 0, 0};
}

}  // namespace tutor
