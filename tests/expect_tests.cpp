// Waiting for the key a page asks for, highlighting cells and timed pauses, on a real
// Tabulane screen with a scripted keyboard and the deterministic DOS clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/virtual_dos.h"
#include "engine/expect.h"
#include "host/module_state.h"
#include "support/records.h"
#include "support/tutor_host.h"

namespace {

using testing_support::Bytes;
using testing_support::TutorHost;
using testing_support::words;
using tutor::state;

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

struct Waiting : TutorHost {
  explicit Waiting(const std::string& script = "") : TutorHost(script) { start_window(18); }

  static void expect_list(const Bytes& list) {
    std::copy(list.begin(), list.end(), state.EXPECT_LIST.begin());
    state.EXPECT_LIST_LEN = static_cast<uint16_t>(list.size());
    state.EXPECT_NEXT = 0;
  }
  static void hilite_list(const Bytes& list) {
    std::copy(list.begin(), list.end(), state.HILITE_LIST.begin());
    state.HILITE_LIST_LEN = static_cast<uint16_t>(list.size());
    state.HILITE_NEXT = 0;
  }
};

// --- expected keys ---

TEST(ExpectKey, WaitsUntilTheEntryIsSatisfied) {
  constexpr int kAt = '@';
  constexpr uint16_t kUntouched = 0x1234;
  struct Case {
    const char* what;
    Bytes entry;
    const char* script;
    int beeps;
    uint8_t use_typed;
    uint16_t typed_key;  // kUntouched: not set by this wait
  } cases[] = {
      {"any case, typed as stored", words({kAt, 'a'}), "a", 0, 0xFF, 'a'},
      {"any case, typed in the other case", words({kAt, 'a'}), "A", 0, 0xFF, 'A'},
      {"any case, stored upper, typed lower", words({kAt, 'A'}), "a", 0, 0xFF, 'a'},
      {"any case, a wrong key then the right one", words({kAt, 'a'}), "xa", 1, 0xFF, 'a'},
      {"any case, a wrong key then space", words({kAt, 'a'}), "x ", 1, 0, 'x'},
      {"any case, space at once remembers nothing", words({kAt, 'a'}), " ", 0, 0, kUntouched},
      {"any case, a non-letter", words({kAt, '4'}), "34", 1, 0xFF, '4'},
      {"exact, the other case beeps", words({'A'}), "aA", 1, 0, kUntouched},
      {"exact, space ends the wait", words({'A'}), "b ", 1, 0, kUntouched},
      {"exact, a named key", words({0x0105}), "{PGUP}{PGDN}", 1, 0, kUntouched},
      // [BACKSPACE] 0x0008 and [END] 0x0108 share their low byte: all 16 bits count.
      {"exact, the same low byte is not the key", words({0x0108}), "{BS}{END}", 1, 0, kUntouched},
      {"exact, the same low byte is not the key either way", words({0x0008}), "{END}{BS}", 1, 0,
       kUntouched},
      {"any case keeps the high byte", words({kAt, 0x0109}), "{TAB}{INS}", 1, 0xFF, 0x0109},
      // The host drops [CONTROL]-e before the wait sees it: it neither beeps nor matches.
      {"exact, a refused key with the low byte", words({0x0105}), "{0x5}{PGDN}", 0, 0, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Waiting t(c.script);
    t.expect_list(c.entry);
    state.TYPED_KEY = kUntouched;
    tutor::EXPECT_KEY();
    EXPECT_EQ(t.host->beep_count(), c.beeps);
    EXPECT_EQ(state.USE_TYPED, c.use_typed);
    EXPECT_EQ(state.TYPED_KEY, c.typed_key);
    EXPECT_EQ(t.keyboard.keys_left(), 0u) << "every key of the script was needed";
    EXPECT_EQ(state.EXPECT_NEXT, c.entry.size());
  }
}

TEST(ExpectKey, WrongKeysNeverEndTheWait) {
  Waiting t("bcx");
  t.expect_list(words({'@', 'a'}));
  EXPECT_THROW(tutor::EXPECT_KEY(), tabulane::EndOfInput) << "no limit on tries, no time-out";
  EXPECT_EQ(t.host->beep_count(), 3);
  EXPECT_EQ(state.USE_TYPED, 0) << "a mismatch clears it";
}

TEST(ExpectKey, EntriesAreTakenInOrder) {
  Waiting t("QZ");
  t.dos.set_time({10, 0, 0, 0});
  t.expect_list(words({'#', 0x0000, '@', 'q', 'Z', '#', 0x0300, '#', 0x0102}));

  tutor::EXPECT_KEY();  // a pause of 0 tenths
  EXPECT_EQ(state.EXPECT_NEXT, 4);
  EXPECT_EQ(t.keyboard.keys_taken(), 0u);
  EXPECT_EQ(t.dos.time_reads(), 0);

  tutor::EXPECT_KEY();
  EXPECT_EQ(state.EXPECT_NEXT, 8);
  EXPECT_EQ(state.TYPED_KEY, 'Q');
  EXPECT_EQ(state.USE_TYPED, 0xFF);

  state.USE_TYPED = 0;  // as the driver's next stream read leaves it
  tutor::EXPECT_KEY();
  EXPECT_EQ(state.EXPECT_NEXT, 10);
  EXPECT_EQ(state.USE_TYPED, 0);

  // Only the low byte of the delay word counts: 0x0300 pauses not at all, 0x0102 for 2
  // tenths. No key is read for either.
  const int syncs = t.host->video_syncs();
  tutor::EXPECT_KEY();
  EXPECT_EQ(state.EXPECT_NEXT, 14);
  EXPECT_EQ(t.dos.time_reads(), 0);
  EXPECT_EQ(t.host->video_syncs(), syncs);
  tutor::EXPECT_KEY();
  EXPECT_EQ(state.EXPECT_NEXT, 18);
  EXPECT_EQ(t.dos.peek_time(), (dos::TimeOfDay{10, 0, 0, 21})) << "the last reading was .20";
  EXPECT_EQ(t.keyboard.keys_taken(), 2u);
}

// The list is outside input: an entry cut short, or a list that has run out, awaits
// nothing and reads nothing beyond what the step read.
TEST(ExpectKey, ExhaustedListAwaitsNothing) {
  struct Case {
    const char* what;
    Bytes list;
    uint16_t expect_next;
  } cases[] = {
      {"empty list", {}, 0},
      {"half a word", Bytes{'A'}, 0},
      {"'@' without its key", words({'@'}), 2},
      {"'#' without its delay", words({'#'}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Waiting t("A");
    t.expect_list(c.list);
    state.EXPECT_LIST[c.list.size()] = 'A';  // stale bytes past the list are not read
    state.EXPECT_LIST[c.list.size() + 1] = 0;
    tutor::EXPECT_KEY();
    EXPECT_EQ(t.keyboard.keys_taken(), 0u);
    EXPECT_EQ(t.dos.time_reads(), 0);
    EXPECT_EQ(state.EXPECT_NEXT, c.expect_next);
    tutor::EXPECT_KEY();
    EXPECT_EQ(state.EXPECT_NEXT, c.expect_next) << "a second call stays put";
  }
}

// --- highlights ---

TEST(ApplyHilite, ShowsEachPairInTurn) {
  Waiting t;
  t.hilite_list(words({19 * 80 + 5, 3, 20 * 80, 0, 20 * 80 + 78, 4}));
  const std::string before = t.host->attribute_map();

  tutor::APPLY_HILITE();
  EXPECT_EQ(t.reverse(19), std::string(5, '.') + "RRR" + std::string(72, '.'));
  EXPECT_EQ(state.HILITE_NEXT, 4);

  const std::string after_first = t.host->attribute_map();
  tutor::APPLY_HILITE();
  EXPECT_EQ(t.host->attribute_map(), after_first) << "a count of 0 shows nothing";
  EXPECT_EQ(state.HILITE_NEXT, 8) << "and still moves on by one pair";

  tutor::APPLY_HILITE();
  EXPECT_EQ(t.reverse(20), std::string(78, '.') + "RR") << "a run goes on into the next row";
  EXPECT_EQ(t.reverse(21), "RR" + std::string(78, '.'));
  EXPECT_EQ(state.HILITE_NEXT, 12);

  const std::string all = t.host->attribute_map();
  tutor::APPLY_HILITE();
  EXPECT_EQ(t.host->attribute_map(), all) << "past the list: nothing";
  EXPECT_EQ(state.HILITE_NEXT, 12);
  EXPECT_NE(before, all);
}

// --- pauses ---

std::string clock_text(const dos::TimeOfDay& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
  return text;
}

dos::TimeOfDay later(dos::TimeOfDay t, int hundredths) {
  uint32_t total = ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
  total = (total + kHundredthsPerDay + static_cast<uint32_t>(hundredths)) % kHundredthsPerDay;
  return {static_cast<uint8_t>(total / 360000), static_cast<uint8_t>(total / 6000 % 60),
          static_cast<uint8_t>(total / 100 % 60), static_cast<uint8_t>(total % 100)};
}

// A DOS clock that moves on by `step` hundredths at every reading (a coarse timer tick
// skips hundredths), remembering what the pause's end time was while it ran.
class SteppingClock : public dos::VirtualDos {
 public:
  explicit SteppingClock(int step) : step_(step) {}
  dos::TimeOfDay time_of_day() override {
    const dos::TimeOfDay now = VirtualDos::time_of_day();
    set_time(later(peek_time(), step_ - 1));
    last_reading_ = now;
    if (state.PAUSE_TARGET != std::array<uint8_t, 4>{}) target_seen_ = state.PAUSE_TARGET;
    return now;
  }
  dos::TimeOfDay last_reading() const { return last_reading_; }
  std::array<uint8_t, 4> target_seen() const { return target_seen_; }

 private:
  int step_;
  dos::TimeOfDay last_reading_{};
  std::array<uint8_t, 4> target_seen_{};
};

// Makes the clock the process's DOS for one scope.
struct InstalledClock {
  explicit InstalledClock(dos::DosMachine& clock) : previous(dos::installed()) {
    dos::install(&clock);
  }
  ~InstalledClock() { dos::install(previous); }
  dos::DosMachine* previous;
};

TEST(PauseTenths, ZeroReturnsAtOnce) {
  Waiting t;
  const int syncs = t.host->video_syncs();
  tutor::PAUSE_TENTHS(0);
  EXPECT_EQ(t.host->video_syncs(), syncs) << "no screen update";
  EXPECT_EQ(t.dos.time_reads(), 0) << "no clock reading";
}

// Each case: the time the pause starts, and the first reading at or after its end, which is
// when it returns. The end time as it is kept while the pause runs: hundredths, seconds,
// minutes, hours 1 to 24.
TEST(PauseTenths, EndsAtTheFirstReadingAtOrAfterItsEndTime) {
  struct Case {
    int tenths;
    dos::TimeOfDay start;
    const char* ends;
    std::array<uint8_t, 4> target;
  } cases[] = {
      {9, {10, 15, 30, 50}, "10:15:31.40", {40, 31, 15, 10}},
      {5, {10, 15, 30, 95}, "10:15:31.45", {45, 31, 15, 10}},
      {5, {10, 59, 59, 60}, "11:00:00.10", {10, 0, 0, 11}},
      {1, {10, 0, 0, 95}, "10:00:01.05", {5, 1, 0, 10}},
      {255, {10, 0, 0, 0}, "10:00:25.50", {50, 25, 0, 10}},
      {255, {12, 59, 50, 0}, "13:00:15.50", {50, 15, 0, 13}},
      {5, {23, 59, 59, 40}, "23:59:59.90", {90, 59, 59, 23}},
      // Across midnight: the end hour is 24, and hour 0 reads as 24.
      {5, {23, 59, 59, 80}, "00:00:00.30", {30, 0, 0, 24}},
      {200, {23, 59, 50, 0}, "00:00:10.00", {0, 10, 0, 24}},
      {10, {0, 10, 0, 0}, "00:10:01.00", {0, 1, 10, 24}},
      {5, {0, 0, 0, 0}, "00:00:00.50", {50, 0, 0, 24}},
      // From hour 0 into hour 1: the pause still lasts its full time.
      {5, {0, 59, 59, 80}, "01:00:00.30", {30, 0, 0, 1}},
      {250, {0, 59, 40, 0}, "01:00:05.00", {0, 5, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tenths) + " tenths from " + clock_text(c.start));
    Waiting t;
    SteppingClock clock(1);
    InstalledClock installed(clock);
    clock.set_time(c.start);
    const int syncs = t.host->video_syncs();
    tutor::PAUSE_TENTHS(static_cast<uint8_t>(c.tenths));
    EXPECT_EQ(clock_text(clock.last_reading()), c.ends);
    EXPECT_EQ(clock.target_seen(), c.target);
    EXPECT_EQ(state.PAUSE_TARGET, (std::array<uint8_t, 4>{})) << "no pause runs any more";
    EXPECT_EQ(t.host->video_syncs(), syncs + 1) << "the screen is brought up to date first";
  }
}

// A real timer ticks in steps of several hundredths, so a pause rarely reads its exact end
// time. Whichever reading comes first at or after the end ends it, midnight and the hour
// 0 to hour 1 change included: the pause never runs on for hours. A clock set back ends
// it at once rather than late.
TEST(PauseTenths, ClockThatStepsOverTheEndTime) {
  struct Case {
    int step;
    int tenths;
    dos::TimeOfDay start;
    const char* ends;
  } cases[] = {
      {7, 5, {10, 59, 59, 45}, "11:00:00.01"},
      {7, 5, {23, 59, 59, 45}, "00:00:00.01"},  // ends at 23:59:59.95, read next after midnight
      {7, 5, {0, 59, 59, 45}, "01:00:00.01"},   // ends at 00:59:59.95, read next in hour 1
      {7, 255, {23, 59, 40, 0}, "00:00:05.55"},
      {100, 3, {23, 59, 59, 90}, "00:00:00.90"},
      {-100, 5, {10, 0, 0, 0}, "09:59:59.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tenths) + " tenths from " + clock_text(c.start));
    Waiting t;
    SteppingClock clock(c.step);
    InstalledClock installed(clock);
    clock.set_time(c.start);
    tutor::PAUSE_TENTHS(static_cast<uint8_t>(c.tenths));
    EXPECT_EQ(clock_text(clock.last_reading()), c.ends);
    EXPECT_LT(clock.time_reads(), 1000);
    EXPECT_EQ(state.PAUSE_TARGET, (std::array<uint8_t, 4>{}));
  }
}

}  // namespace
