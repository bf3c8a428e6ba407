// The keyboard hooks against a hand-bound host: its variables are plain fields and the
// routines the hooks reach are recorders.
#include <gtest/gtest.h>

#include <vector>

#include "hooks/hook_table.h"
#include "hooks/keyboard_hooks.h"
#include "host/byte_order.h"
#include "host/module.h"
#include "host/module_state.h"

namespace {

using tutor::state;
using tutor_abi::HostContext;
using tutor_abi::KeyWords;

// Thrown by fake_dspbottom with a copy of STREAM_NEXT, so a test can check after the unwinding
// where the hook stood when it called the driver.
struct DriverStarted {
  uint16_t stream_next;
};
// Stands in for an abort that does not come back: a [[noreturn]] function may still leave by an
// exception, which lets the test go on.
struct Aborted {};

uint16_t cursx, cursy, markx, marky;
uint8_t gdmode, gdswap, redraw;
uint16_t disp_flag;
int host_kbwait_calls = 0;

[[noreturn]] void fake_abort(HostContext) {
  throw Aborted{};
}
// The driver's first host call outside practice: stop the test there.
void fake_dspbottom(HostContext, void*) {
  throw DriverStarted{state.STREAM_NEXT};
}
KeyWords fake_host_kbwait(HostContext) {
  ++host_kbwait_calls;
  // The two words differ from each other and from the 0xFFFE that stream reads carry, so a test
  // can tell that this answer came from the host.
  return {0x41, 0x1E41};
}
void* fake_w1 = nullptr;

template <class T>
void bind(tutor_abi::ImportIndex i, T* object) {
  // Keeps just the address, so the object must outlive the test; T may also be a function type, as
  // for fake_abort.
  tutor::IMPORT_TABLE.entry[i] = reinterpret_cast<void*>(object);
}

class KeyboardHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reloading comes first because it puts the state back to its fresh-load values, two pending
    // escapes among them, which the lines further down replace.
    tutor::reload_module();
    bind(tutor_abi::IMP_CURSX, &cursx);
    bind(tutor_abi::IMP_CURSY, &cursy);
    bind(tutor_abi::IMP_MARKX, &markx);
    bind(tutor_abi::IMP_MARKY, &marky);
    bind(tutor_abi::IMP_GDMODE, &gdmode);
    bind(tutor_abi::IMP_GDSWAP, &gdswap);
    bind(tutor_abi::IMP_REDRAW, &redraw);
    bind(tutor_abi::IMP_DISP_FLAG, &disp_flag);
    bind(tutor_abi::IMP_ABORT, &fake_abort);
    bind(tutor_abi::IMP_DSPBOTTOM, &fake_dspbottom);
    bind(tutor_abi::IMP_W1, &fake_w1);
    tutor::HOOK_TABLE[tutor::SLOT_KBWAIT] =
        reinterpret_cast<tutor_abi::AnyRoutine>(&fake_host_kbwait);
    gdmode = gdswap = 0;
    host_kbwait_calls = 0;
    // Past the two start-up escapes of a fresh load, serving the stream of a lesson step.
    state.START_ESCAPES = 0;
    state.MENU_PENDING = tutor::kOff;
  }
  // Stores the words at even byte offsets and counts the length in bytes: two words give
  // KEY_STREAM_LEN 4. POLL_COUNT and the bytes past the new end stay as they were.
  void stream(std::initializer_list<uint16_t> words) {
    int at = 0;
    for (uint16_t w : words) tutor::store_word(&state.KEY_STREAM[at], w), at += 2;
    state.KEY_STREAM_LEN = static_cast<uint16_t>(at);
    state.STREAM_NEXT = 0;
  }
  static KeyWords read() { return tutor::KBREAD_HOOK(nullptr); }
  static KeyWords poll() { return tutor::KBWAIT_HOOK(nullptr); }
};

TEST_F(KeyboardHooks, ServesOrdinaryStreamWordsOnePerRead) {
  stream({0x0041, 0x007F, 0x0005, 0x0100, 0x01FF, 0x0000});
  for (uint16_t expected : {0x0041, 0x007F, 0x0005, 0x0100, 0x01FF}) {
    const KeyWords k = read();
    EXPECT_EQ(k.key, expected);
    EXPECT_EQ(k.aux, 0xFFFE);
  }
  EXPECT_EQ(state.STREAM_NEXT, 10);
}

// The first read moves STREAM_NEXT to 2; the second meets the driver word and must call the driver
// with the position still 2.
TEST_F(KeyboardHooks, DriverWordsAreLeftForTheDriver) {
  for (uint16_t driver_word : {0x0000, 0x001A, 0x00FF}) {
    stream({0x0041, driver_word});
    read();
    try {
      read();
      FAIL() << "the driver did not run for " << driver_word;
    } catch (const DriverStarted& started) {
      EXPECT_EQ(started.stream_next, 2) << "the driver reads " << driver_word << " itself";
    }
  }
}

TEST_F(KeyboardHooks, TranslatesTheKeySixteen) {
  struct Case {
    uint8_t gdmode, gdswap;
    uint16_t fed;
  } cases[] = {{0, 0, 0x58}, {0, 1, 0x58}, {1, 1, 0x00}, {1, 2, 0x58}, {3, 1, 0x00}};
  for (const Case& c : cases) {
    gdmode = c.gdmode, gdswap = c.gdswap;
    stream({0x0010});
    EXPECT_EQ(read().key, c.fed) << int(c.gdmode) << "/" << int(c.gdswap);
  }
  // Shares its low byte with 0x10 and runs under the last case's 3/1, so the translation has to
  // compare the whole word.
  EXPECT_EQ(tutor::TRANSLATE_KEY(0x0110), 0x0110);
}

TEST_F(KeyboardHooks, FirstTwoLessonReadsAfterLoadAreEscapes) {
  state.START_ESCAPES = 2;
  gdmode = 1, gdswap = 1;
  stream({0x0010, 0x0042});
  for (int i = 0; i < 2; ++i) {
    const KeyWords k = read();
    EXPECT_EQ(k.key, 0x1B);
    EXPECT_EQ(k.aux, 0xFFFE);
    EXPECT_EQ(state.STREAM_NEXT, 0);
    EXPECT_EQ(state.PROT_START, 0x0F00);
    EXPECT_EQ(state.PROT_END, 0x0F00);
  }
  // The word is 0x0010, which modes 1/1 turn into 0. A translated zero is returned as a key, while
  // a zero in the stream itself would start the driver.
  EXPECT_EQ(read().key, 0x0000) << "the third read serves the stream";
  state.START_ESCAPES = 2;
  state.MENU_PENDING = tutor::kOn;
  stream({0x0044});
  EXPECT_EQ(read().key, 0x0044) << "menu reads do not count";
  EXPECT_EQ(state.START_ESCAPES, 2);
}

// The report looks one word past the next unread one and consumes nothing, so both rounds give
// 0x42 and STREAM_NEXT stays 0. Reaching zero starts the countdown at five again.
TEST_F(KeyboardHooks, EveryFifthPollReportsTheSecondUnreadWord) {
  stream({0x0041});
  read();  // a read sets the countdown to five polls
  stream({0x0041, 0x0042});
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(poll().key, 0xFFFF) << "round " << round;
    const KeyWords reported = poll();
    EXPECT_EQ(reported.key, 0x0042);
    EXPECT_EQ(reported.aux, 0x0042);
  }
  EXPECT_EQ(state.STREAM_NEXT, 0);
  stream({0x0041, 0x0010});
  for (int i = 0; i < 4; ++i) poll();
  EXPECT_EQ(poll().key, 0x0058) << "reported translated";
}

TEST_F(KeyboardHooks, FirstPollAfterLoadReports) {
  tutor::reload_module();
  // Byte offset 2 is the second word while STREAM_NEXT is 0. Neither the length nor the countdown
  // is set here, so the report rests on their values after a load.
  tutor::store_word(&state.KEY_STREAM[2], 0x0043);
  EXPECT_EQ(poll().key, 0x0043);
}

TEST_F(KeyboardHooks, PollAtTheLastWordOfTheStorageReportsNoKey) {
  state.STREAM_NEXT = tutor::kKeyStreamBytes - 3;  // the last whole word
  // Makes this the reporting poll; on another turn 0xFFFF would come back anyway. The word after
  // the last whole one would start at the final byte and reach past the storage.
  state.POLL_COUNT = 1;
  EXPECT_EQ(poll().key, 0xFFFF);
}

TEST_F(KeyboardHooks, PracticePollsGoToTheHost) {
  state.ON_YOUR_OWN = tutor::kOn;
  state.POLL_COUNT = 3;
  const KeyWords k = poll();
  EXPECT_EQ(k.key, 0x41);
  EXPECT_EQ(k.aux, 0x1E41);
  EXPECT_EQ(host_kbwait_calls, 1);
  // A poll passed to the host must not use up a turn of the lesson's countdown.
  EXPECT_EQ(state.POLL_COUNT, 3);
}

TEST_F(KeyboardHooks, PendingAbortIsCarriedOutWithoutReturning) {
  stream({0x0041});
  state.ABORT_PENDING = tutor::kOn;
  EXPECT_THROW(read(), Aborted);
  // The abort routine does not return, so the flag has to be cleared before it is called.
  EXPECT_EQ(state.ABORT_PENDING, 0);
}

}  // namespace
