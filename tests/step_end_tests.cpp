// The end of a step on a real Tabulane: the prompt between steps, the lesson's end with and
// without practice, and ON YOUR OWN practice, reached as in a running tutorial through the
// host's key reads.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "support/lesson_run.h"

namespace {

using testing_support::kPromptEnd;
using testing_support::kPromptNext;
using testing_support::LessonRun;
using testing_support::Step;
using testing_support::sub_menu_text;
using tutor::state;

// It is 53 characters long, so centred() puts it at column (80 - 53) / 2 = 13, the odd spare
// column falling on its right.
constexpr const char* kPracticeReminder = "Hold down [CONTROL] and press z to leave ON YOUR OWN.";

// Where a text centred on the 80-column border row starts.
int centred(const char* text) {
  // Integer division rounds down. The text must be at most 80 characters long: a longer one gives
  // a negative column, which is no valid start for substr.
  return (80 - static_cast<int>(std::strlen(text))) / 2;
}

// Whether the text stands centred on the border row in reverse video.
bool on_border(const LessonRun& t, const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  // Both the characters and the attributes must match over the whole length, so the right words in
  // normal video fail, and so does a reversed bar with other words.
  return t.chars(23).substr(centred(text), length) == text &&
         t.reversed(23, centred(text), length) == std::string(length, 'R');
}

// A single-step lesson.
std::vector<Step> one_step() {
  return {Step().pages({"the only step"})};
}

// --- between steps ---

// The second step waits for 'x' before its key 'm'.
std::vector<Step> three_steps() {
  // The zero words end the stream's segments: the first segment is empty and the second holds 'm',
  // so a read that returns 'm' proves that the second step has got past its wait.
  return {Step().pages({"first"}),
          Step().pages({"a ", "b"}).expect({'x'}).stream({0x0000, 'm', 0x0000}), Step()};
}

// The keys run out right after the lesson is chosen, so the read throws while the prompt is
// waiting and the state can be examined there. One step is finished by then, hence STEP_INDEX 1.
TEST(StepEndPrompt, ShownBetweenSteps) {
  LessonRun t("A3");
  t.lesson('A', '3', three_steps());
  t.invoke();
  EXPECT_THROW(t.read(), tabulane::EndOfInput) << "the prompt waits";
  EXPECT_TRUE(on_border(t, kPromptNext));
  EXPECT_EQ(state.STEP_INDEX, 1);
  EXPECT_EQ(state.STEP_LOAD, 0xFF);
}

TEST(StepEndPrompt, AnswersThatGoOn) {
  struct Case {
    const char* keys;  // from the prompt on
    // Counts the two menu keys as well: " x" makes 4 with 'A' and '3', and the last case makes 2 +
    // 4 refused + space + 'x' = 8.
    size_t keys_taken;
    int beeps;
    // With [PGDN] no 'x' is supplied, so 'm' can only arrive if the second step's wait was
    // skipped.
    bool skipped_waits;
  } cases[] = {
      {" x", 4, 0, false},
      {"{PGDN}", 3, 0, true},
      {"q{F2}{RETURN}{HOME} x", 8, 4, false},
  };
  for (const Case& c : cases) {
    LessonRun t(std::string("A3") + c.keys);
    t.lesson('A', '3', three_steps());
    t.invoke();
    EXPECT_EQ(t.read(), 'm') << c.keys;
    EXPECT_EQ(t.keyboard.keys_taken(), c.keys_taken) << c.keys;
    EXPECT_EQ(t.beeps(), c.beeps) << c.keys;
    EXPECT_EQ(state.STEP_NO_WAIT, c.skipped_waits ? 0xFF : 0) << c.keys;
    EXPECT_TRUE(t.row(23).ends_with(" 2/3 ──┘")) << c.keys;
  }
}

TEST(StepEndPrompt, KeysTypedAheadDoNotCount) {
  // A [PGDN] typed before the prompt, or while it beeps, does not skip the next waits.
  for (const char* keys : {"x{AHEAD}{PGDN} y", "xq{AHEAD}{PGDN} y"}) {
    // The first 'x' answers the first step's own wait. In the second case 'q' is the wrong answer
    // at the prompt, which makes it beep.
    LessonRun t(std::string("A3") + keys);
    t.lesson('A', '3',
             {Step().pages({"a ", "b"}).expect({'x'}).stream({0x0000, 'k', 0x0000}),
              Step().pages({"c ", "d"}).expect({'y'}).stream({0x0000, 'm', 0x0000}), Step()});
    t.invoke();
    EXPECT_EQ(t.read(), 'k') << keys;
    EXPECT_EQ(t.read(), 'm') << keys;
    EXPECT_EQ(state.STEP_NO_WAIT, 0) << keys;
    // Had the early [PGDN] counted, the second step would have run without its wait and 'y' would
    // still be in the keyboard.
    EXPECT_EQ(t.keyboard.keys_left(), 0u) << keys << ": the next step waited for 'y'";
  }
}

TEST(StepEndPrompt, EscapeGoesToTheSubMenu) {
  struct Case {
    const char* what;
    char lesson;
    std::vector<Step> steps;
    bool sets_abort_and_directory;
  } cases[] = {
      {"between steps", '3', three_steps(), true},
      {"at the lesson's end", '3', one_step(), false},
      // No prompt is shown there, and the text attribute stays at reverse video.
      {"at the end of a lesson without practice", '1', one_step(), false},
  };
  for (const Case& c : cases) {
    LessonRun t(std::string("A") + c.lesson + "{ESC}");
    t.lesson('A', c.lesson, c.steps);
    t.invoke();
    const std::string system_dir = t.dos.current_directory();
    t.dos.set_current_directory("");
    host::ABORT_FLAG() = 0;
    EXPECT_THROW(t.read(), tabulane::EndOfInput) << c.what << ": the sub-menu waits";
    EXPECT_TRUE(t.shown(19, sub_menu_text('A'))) << c.what;
    EXPECT_EQ(state.MENU_LEVEL, 2) << c.what;
    EXPECT_EQ(state.MENU_PENDING, 0xFF) << c.what;
    EXPECT_EQ(t.dos.open_files(), 0) << c.what << ": the lesson file is closed";
    EXPECT_EQ(t.row(24), std::string(80, ' ')) << c.what;
    for (int row = 18; row <= 23; ++row) {
      EXPECT_EQ(t.reverse(row), std::string(80, '.')) << c.what << ": the menu's row " << row;
    }
    EXPECT_EQ(host::ABORT_FLAG(), c.sets_abort_and_directory ? 0xFF : 0) << c.what;
    EXPECT_EQ(t.dos.current_directory(), c.sets_abort_and_directory ? system_dir : "") << c.what;
  }
}

// --- the lesson's end ---

TEST(StepEndLessonEnd, PracticeIsOfferedExceptAfterSomeLessons) {
  struct Case {
    const char* chosen;  // the menu keys
    bool practice;
  } cases[] = {
      {"A1", false}, {"A2", false}, {"a2", false}, {"A3", true}, {"A5", true},
      {"F1", false}, {"f3", false}, {"F5", false}, {"B1", true}, {"B2", true},
  };
  for (const Case& c : cases) {
    // The lesson is filed under the upper-case topic while the key is sent as typed, so "a2" and
    // "f3" also test that case makes no difference.
    const char topic = static_cast<char>(std::toupper(c.chosen[0]));
    const std::string what = c.chosen;
    {
      // This run has no keys beyond the menu's, so it stops at the lesson's end. The second run
      // below answers there.
      LessonRun t(c.chosen);
      t.lesson(topic, c.chosen[1], one_step());
      t.invoke();
      EXPECT_THROW(t.read(), tabulane::EndOfInput) << what << ": the lesson's end waits";
      EXPECT_EQ(on_border(t, kPromptEnd), c.practice) << what;
      if (!c.practice) {
        EXPECT_TRUE(t.row(23).ends_with(" 1/1 ──┘")) << what << ": nothing is shown";
      }
      EXPECT_EQ(state.NO_PRACTICE, c.practice ? 0 : 0xFF) << what;
      EXPECT_EQ(state.LAST_STEP, 0) << what;
    }
    {
      // [PGDN] and 'x' beep at every lesson's end, space where there is no practice;
      // [ESCAPE] leads to the sub-menu, where the lesson is chosen again.
      const std::string keys = c.practice ? "{PGDN}x " : " {PGDN}x{ESC}" + what.substr(1);
      LessonRun t(c.chosen + keys);
      t.lesson(topic, c.chosen[1], one_step());
      t.invoke();
      // Starting practice and choosing a lesson from the sub-menu both return 0x1B, so ON_YOUR_OWN
      // is what tells the two outcomes apart.
      EXPECT_EQ(t.read(), 0x1B) << what;
      EXPECT_EQ(t.beeps(), c.practice ? 2 : 3) << what;
      EXPECT_EQ(state.ON_YOUR_OWN, c.practice ? 0xFF : 0) << what;
      EXPECT_EQ(state.MENU_LEVEL, 2) << what;
      EXPECT_EQ(t.keyboard.keys_left(), 0u) << what;
    }
  }
}

TEST(StepEndLessonEnd, SpaceStartsPractice) {
  // Two spaces answer the prompts between the three steps and the third answers the lesson's end.
  LessonRun t("A3   ");
  t.lesson('A', '3', {Step(), Step(), Step()});
  host::AUTONAME() = 5;
  t.invoke();
  EXPECT_EQ(host::AUTONAME(), 0);

  EXPECT_EQ(t.read(), 0x1B);
  EXPECT_EQ(state.ON_YOUR_OWN, 0xFF);
  EXPECT_EQ(state.STEP_INDEX, 3) << "the last step counts too";
  EXPECT_STREQ(host::LASTFILE(), "NUL.QZ1");
  EXPECT_EQ(host::AUTONAME(), 5) << "the user's own setting is in force";
  EXPECT_TRUE(on_border(t, kPracticeReminder));
  EXPECT_EQ(t.dos.open_files(), 1) << "the lesson file stays open";
  // A screen row takes 160 bytes, so the region runs from the start of row 19 to 0x0EFF = 24 * 160
  // - 1, the last byte of row 23.
  EXPECT_EQ(state.PROT_START, 19 * 160) << "the last step's protected region";
  EXPECT_EQ(state.PROT_END, 0x0EFF);
  // The call ended in HAND_BACK.
  EXPECT_EQ(t.dos.transfer_address(), host::IOBUF());
  EXPECT_EQ(host::REDRAW(), 0xFF);
  EXPECT_EQ(state.FILTER_OFF, 0);
}

// --- practice ---

TEST(StepEndPractice, EveryReadReturnsTheUsersKey) {
  LessonRun t("A3 xz{PGDN}");
  t.lesson('A', '3', one_step());
  t.invoke();
  ASSERT_EQ(t.read(), 0x1B);

  // Straight from the driver: no HAND_BACK, the filter stays off until the hook's return.
  host::REDRAW() = 0;
  t.dos.set_transfer_address(state.REC_BUF.data());
  EXPECT_EQ(tutor::LESSON_DRIVER(), 'x');
  EXPECT_EQ(state.FILTER_OFF, 0xFF);
  EXPECT_EQ(host::REDRAW(), 0);
  EXPECT_EQ(t.dos.transfer_address(), state.REC_BUF.data());

  EXPECT_EQ(t.read(), 'z');
  EXPECT_EQ(state.FILTER_OFF, 0) << "the hook turns the filter on again";
  // The user's own key too comes back with the hook's one auxiliary word.
  const tutor_abi::KeyWords typed = tutor::KBREAD_HOOK(nullptr);
  EXPECT_EQ(typed.key, 0x105);
  EXPECT_EQ(typed.aux, 0xFFFE);
  EXPECT_EQ(state.ON_YOUR_OWN, 0xFF);
  EXPECT_EQ(state.STEP_INDEX, 1) << "practice keys do not count steps";
}

TEST(StepEndPractice, ControlZLeavesForTheSubMenuInTheSameCall) {
  // The last two words differ in their high byte and share the low byte 0x1A, Control-Z in ASCII.
  for (const char* control_z : {"{CTRL-Z}", "{0x11A}", "{0xFF1A}"}) {
    {
      // Stopped inside the call, at the sub-menu's read: what leaving has done.
      LessonRun t(std::string("A3 ") + control_z);
      t.lesson('A', '3', one_step());
      host::AUTONAME() = 5;
      t.invoke();
      ASSERT_EQ(t.read(), 0x1B);
      host::AUTONAME() = 9;  // the user changed it during practice
      // The status line gives row 24 something for leaving to wipe. The filter is off only around
      // this write and must be on again before the read.
      state.FILTER_OFF = tutor::kOn;
      host::SETCUR(0, 24);
      host::MESSAGEE("status line");
      state.FILTER_OFF = tutor::kOff;
      const std::string system_dir = t.dos.current_directory();
      t.dos.set_current_directory("");
      // The sub-menu's file fails at its first byte, so the call stops at the error message and
      // the checks see the state before any sub-menu is shown.
      t.dos.fail_read_at("TUTOR_A0.LSN", 0);

      EXPECT_THROW(t.read(), tabulane::EndOfInput) << control_z;
      EXPECT_TRUE(t.shown(23, "Error reading lesson A0")) << control_z;
      EXPECT_EQ(state.ON_YOUR_OWN, 0) << control_z;
      // The region is now 4 * 160 = 0x0280 to 24 * 160 = 0x0F00, wider than the last step's.
      EXPECT_EQ(state.PROT_START, 0x0280) << control_z;
      EXPECT_EQ(state.PROT_END, 0x0F00) << control_z;
      EXPECT_EQ(t.row(24), std::string(80, ' ')) << control_z;
      EXPECT_EQ(t.dos.open_files(), 0) << control_z;
      // The user's 9 is saved, not the 5 from before the lesson, and the tutorial's own 0 is in
      // force again.
      EXPECT_EQ(state.SAVED_AUTONAME, 9) << control_z;
      EXPECT_EQ(host::AUTONAME(), 0) << control_z;
      EXPECT_EQ(t.dos.current_directory(), system_dir) << control_z;
      EXPECT_EQ(state.STEP_INDEX, 1) << control_z << ": leaving counts no step";
    }
    {
      // The added '3' answers the sub-menu, so the same read that leaves practice goes on until
      // the lesson is chosen again.
      LessonRun t(std::string("A3 ") + control_z + "3");
      t.lesson('A', '3', one_step());
      t.invoke();
      ASSERT_EQ(t.read(), 0x1B);
      EXPECT_EQ(t.read(), 0x1B) << control_z << ": the lesson chosen again";
      EXPECT_TRUE(t.shown(19, sub_menu_text('A'))) << control_z;
      EXPECT_EQ(state.ON_YOUR_OWN, 0) << control_z;
      // The choice has been made; while the sub-menu still waits this is 0xFF.
      EXPECT_EQ(state.MENU_PENDING, 0) << control_z;
      EXPECT_EQ(state.FILTER_OFF, 0) << control_z;
      EXPECT_EQ(t.stream_word(0), 0x0000) << control_z;
      EXPECT_EQ(t.keyboard.keys_left(), 0u) << control_z;
    }
  }
}

// AUTONAME goes 5, 0 in the lesson, 5 in practice, 9 by the user, 0 in the replayed lesson, and 9
// in the second practice. Saving it only once, at the start, would bring back 5.
TEST(StepEndPractice, SecondPracticeUsesTheSettingTheFirstEndedWith) {
  LessonRun t("A3 {CTRL-Z}3 ");
  t.lesson('A', '3', one_step());
  host::AUTONAME() = 5;
  t.invoke();
  ASSERT_EQ(t.read(), 0x1B);
  EXPECT_EQ(host::AUTONAME(), 5);
  host::AUTONAME() = 9;
  ASSERT_EQ(t.read(), 0x1B) << "left practice; the lesson chosen again";
  EXPECT_EQ(host::AUTONAME(), 0);
  ASSERT_EQ(t.read(), 0x1B) << "the lesson played again; practice again";
  EXPECT_EQ(state.ON_YOUR_OWN, 0xFF);
  EXPECT_EQ(host::AUTONAME(), 9);
  EXPECT_STREQ(host::LASTFILE(), "NUL.QZ1");
}

}  // namespace
