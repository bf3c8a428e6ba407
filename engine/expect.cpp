#include "engine/expect.h"

#include "dos/dos.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "lesson/byte_order.h"
#include "window/messages.h"

namespace tutor {

namespace {

constexpr uint16_t kPauseEntry = 0x0023;    // '#'
constexpr uint16_t kAnyCaseEntry = 0x0040;  // '@'
constexpr uint16_t kSpace = 0x0020;
constexpr int kTenthsPerSecond = 10;
constexpr int kHundredthsPerTenth = 10;

// The next word of EXPECT_LIST, or false when the list the step read has no more.
bool next_expect_word(uint16_t* word) {
  if (state.EXPECT_NEXT + 2 > state.EXPECT_LIST_LEN) return false;
  *word = load_word(state.EXPECT_LIST.data() + state.EXPECT_NEXT);
  state.EXPECT_NEXT = static_cast<uint16_t>(state.EXPECT_NEXT + 2);
  return true;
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

  for (;;) {
    const dos::TimeOfDay t = dos::time_of_day();
    // Midnight reads as hour 24 only for a pause that ends in that hour; a pause that
    // starts in hour 0 and ends in hour 1 keeps reading hour 0 as 0 and lasts its time.
    const unsigned hour = (t.hour == 0 && target[3] == 24) ? 24u : t.hour;
    if (hour != target[3]) {
      if (hour > target[3]) break;
      continue;
    }
    if (t.minute != target[2]) {
      if (t.minute > target[2]) break;
      continue;
    }
    if (t.second != target[1]) {
      if (t.second > target[1]) break;
      continue;
    }
    if (t.hundredths >= target[0]) break;
  }
  target = {0, 0, 0, 0};
}

}  // namespace tutor
