// Starting, refusing, ending and leaving the tutorial, and a whole lesson played inside
// a real Tabulane.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_services.h"
#include "host/module_state.h"
#include "start/invocation.h"
#include "tests/support/course.h"
#include "tests/support/tutor_host.h"
#include "text/keys.h"

namespace {

using testing_support::TutorHost;
using tutor::state;

struct Tutorial : TutorHost {
  explicit Tutorial(const std::string& script, tabulane::HostOptions options = {},
                    bool with_course = true)
      : TutorHost(script, options) {
    if (with_course) testing_support::add_course(dos);
    host->vars().AUTONAME = 0x5A;
  }
  // The user presses F10, then the host goes on reading keys until the script is used up.
  void start_and_run() {
    host->press(tabulane::keys::kTutorial);
    host->run();
  }
  bool shows(int row, const std::string& text) const {
    return chars(row).find(text) != std::string::npos;
  }
  bool host_put_back() const {
    const auto& v = host->vars();
    return !host->tutorial_running() && v.AUTONAME == 0x5A && v.LASTFILE[0] == 0 &&
           state.HOOKS_IN == 0;
  }
};

TEST(Invocation, PlaysALessonToItsEndThenPracticeThenLeaves) {
  // Main menu A, sub-menu 3; [RETURN] at the first page; space between the steps; space
  // at the lesson end starts practice; the user types Yo in A2; [CONTROL]-z back to the
  // sub-menu; [ESCAPE] to the main menu; C leaves.
  Tutorial t("A3{RETURN} {SPACE}{DOWN}Yo{RETURN}{CTRL-Z}{ESC}C");
  t.start_and_run();
  const auto* a1 = t.host->worksheet().cell(0, 0);
  ASSERT_NE(a1, nullptr) << "the lesson typed into the worksheet";
  EXPECT_EQ(a1->entry, "'Hi");
  const auto* a2 = t.host->worksheet().cell(0, 1);
  ASSERT_NE(a2, nullptr) << "practice keys reach the worksheet";
  EXPECT_EQ(a2->entry, "'Yo");
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(t.keyboard.keys_left(), 0u);
  EXPECT_EQ(state.MENU_PENDING, 0xFF);
  // What the user saw on the way.
  EXPECT_TRUE(t.ever_showed(16, "\xB3 A  Entering  B  Values  C  Leave")) << "the main menu";
  EXPECT_TRUE(t.ever_showed(16, "\xB3 Lessons of A")) << "the sub-menu";
  EXPECT_TRUE(t.ever_showed(19, "\xB3 Press RETURN. Watch.")) << "both pages of step 1";
  EXPECT_TRUE(t.ever_showed(23, " 1/2 "));
  EXPECT_TRUE(t.ever_showed(23, testing_support::kPromptNext));
  EXPECT_TRUE(t.ever_showed(19, "\xB3 The end."));
  EXPECT_TRUE(t.ever_showed(23, " 2/2 "));
  EXPECT_TRUE(t.ever_showed(23, testing_support::kPromptEnd));
  EXPECT_TRUE(t.ever_showed(23, "Hold down [CONTROL] and press z to leave ON YOUR OWN."));
  EXPECT_EQ(state.MENU_LEVEL, 1);
}

TEST(Invocation, AfterLeavingTheHostTakesTheNextCommand) {
  // A lesson, practice, back to the menus, C leaves; then the user's own /QY quits.
  Tutorial t("A3{RETURN} {SPACE}{CTRL-Z}{ESC}C/QY");
  t.start_and_run();
  EXPECT_TRUE(t.host_put_back());
  EXPECT_TRUE(t.host->quit_requested()) << "the leave's abandon request must not cancel /QY";
}

TEST(Invocation, ScreenSizeLimits) {
  struct Case {
    int16_t rows, cols;
    bool refused;
  } cases[] = {{25, 80, false}, {25, 81, true}, {26, 80, true}};
  for (const Case& c : cases) {
    Tutorial t("x{ESC}C", {.rows = c.rows, .cols = c.cols});
    t.host->press(tabulane::keys::kTutorial);
    EXPECT_TRUE(t.host_put_back()) << c.rows << "x" << c.cols;
    EXPECT_EQ(t.keyboard.keys_taken(), c.refused ? 1u : 3u) << c.rows << "x" << c.cols;
    if (!c.refused) continue;
    EXPECT_EQ(t.host->beep_count(), 1);
    const int border = c.rows - 2;
    EXPECT_TRUE(t.ever_showed(border - 1, "Tutorial doesn't work with current driver set."));
    EXPECT_TRUE(t.ever_showed(border, "Press [ESCAPE] to return to Tabulane."));
  }
}

TEST(Invocation, WorksheetPrompt) {
  // A worksheet with only A1 filled is not empty: beep and ask; a stray key asks again;
  // [ESCAPE] leaves without abandoning the host's call chain.
  Tutorial t("x{ESC}");
  t.host->worksheet().store(0, 0, "5", 100);
  t.host->vars().NROWS = 1, t.host->vars().NCOLS = 1;
  t.host->press(tabulane::keys::kTutorial);
  EXPECT_EQ(t.host->beep_count(), 2);
  EXPECT_EQ(t.host->vars().TDFLAG, 0xFF);
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(state.ABORT_PENDING, 0);
  EXPECT_TRUE(
      t.ever_showed(22, "To keep your current worksheet, save it with [SERVICES] File Save."));
  EXPECT_TRUE(
      t.ever_showed(23, "Press [ESCAPE] to return to worksheet, or press [RETURN] to continue."));

  Tutorial u("{RETURN}C");
  u.host->worksheet().store(0, 0, "5", 100);
  u.host->press(tabulane::keys::kTutorial);
  EXPECT_EQ(u.keyboard.keys_taken(), 2u) << "[RETURN] goes on to the main menu";
}

TEST(Invocation, DiskPromptRetriesUntilTheMenuIsThere) {
  Tutorial t("{RETURN}x{ESC}", {}, /*with_course=*/false);
  t.host->press(tabulane::keys::kTutorial);
  EXPECT_EQ(t.keyboard.keys_taken(), 3u);
  EXPECT_EQ(t.host->beep_count(), 3) << "a beep before every try's message";
  EXPECT_TRUE(t.host_put_back());
  EXPECT_TRUE(
      t.ever_showed(22, "Remove disk with Tutorial program; insert disk with Tutorial lessons."));
  EXPECT_TRUE(t.ever_showed(23, "Then press [RETURN] to continue."));
}

TEST(Invocation, LeavingFromTheFirstMenuAbandonsTheHostsCallChain) {
  Tutorial t("C");
  auto& v = t.host->vars();
  v.IPC_ACTIVE = 1;
  v.MARKX = 3, v.MARKY = 4;
  t.host->press(tabulane::keys::kTutorial);
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(v.IPC_ACTIVE, 0);
  EXPECT_EQ(v.MARKX, 3);
  EXPECT_EQ(v.MARKY, 4);
  EXPECT_EQ(state.ABORT_PENDING, 0);
  EXPECT_EQ(state.FILTER_OFF, 0);
}

TEST(Invocation, SecondStartWhileRunningIsRefused) {
  Tutorial t("A3{RETURN} {SPACE}");
  t.host->press(tabulane::keys::kTutorial);
  // Play to practice, then press F10 again from practice.
  t.host->run();
  ASSERT_TRUE(tutor::is_on(state.ON_YOUR_OWN));
  t.keyboard = tabulane::ScriptedKeyboard(tabulane::parse_key_script("q"));
  auto& v = t.host->vars();
  v.CURSX = 7, v.CURSY = 8, v.MARKX = 1, v.MARKY = 2;
  const int beeps = t.host->beep_count();
  const uint8_t menu_level = state.MENU_LEVEL;
  tutor::INVOKE();
  EXPECT_EQ(t.host->beep_count(), beeps + 2);
  EXPECT_EQ(v.CURSX, 7);
  EXPECT_EQ(v.CURSY, 8);
  EXPECT_EQ(v.MARKX, 1);
  EXPECT_EQ(v.MARKY, 2);
  EXPECT_TRUE(tutor::is_on(state.ON_YOUR_OWN));
  EXPECT_EQ(state.MENU_LEVEL, menu_level);
  EXPECT_TRUE(t.shows(23, "Hold down [CONTROL] and press z to leave ON YOUR OWN."));
}

TEST(Invocation, TerminateAndErrorNoticeDoNothingWhenNotRunning) {
  Tutorial t("");
  static unsigned char before[sizeof state];
  std::memcpy(before, &state, sizeof state);
  tutor::TERMINATE();
  t.host->vars().ERRNUM = 10;
  tutor::ERROR_NOTICE();
  EXPECT_EQ(0, std::memcmp(before, &state, sizeof state));
}

struct InLesson : Tutorial {
  // Started, lesson A3 chosen and its first page shown, the host waiting for the lesson's
  // keys; then the script's further keys.
  explicit InLesson(const std::string& more) : Tutorial("A3" + more) {
    host->press(tabulane::keys::kTutorial);
  }
};

TEST(ErrorNotice, OtherNumbersOnlyTurnTheFilterOff) {
  InLesson t("");
  ASSERT_TRUE(t.host->tutorial_running());
  static unsigned char before[sizeof state];
  state.FILTER_OFF = 0;
  std::memcpy(before, &state, sizeof state);
  t.host->vars().ERRNUM = 5;
  tutor::ERROR_NOTICE();
  EXPECT_EQ(state.FILTER_OFF, 0xFF);
  state.FILTER_OFF = 0;
  EXPECT_EQ(0, std::memcmp(before, &state, sizeof state));
}

TEST(ErrorNotice, WorksheetMissingAndMemoryFullAbandonTheLesson) {
  struct Case {
    uint16_t errnum;
    const char* above;
    const char* border;
    int beeps;
  } cases[] = {
      {10, "Lesson worksheet not found.",
       "Remove disk with Tutorial program; insert disk with Tutorial lessons.", 0},
      {0, "Insufficient memory to run this lesson.", "Press [ESCAPE] to return to Main menu.", 1},
  };
  for (const Case& c : cases) {
    InLesson t("x");
    state.MENU_LEVEL = 2;
    const int beeps = t.host->beep_count();
    t.host->vars().ERRNUM = c.errnum;
    tutor::ERROR_NOTICE();
    EXPECT_TRUE(t.shows(22, c.above)) << c.errnum;
    EXPECT_TRUE(t.shows(23, c.border)) << c.errnum;
    EXPECT_EQ(t.host->beep_count(), beeps + c.beeps);
    EXPECT_EQ(state.MENU_PENDING, 0xFF);
    EXPECT_EQ(state.MENU_LEVEL, 1);
    EXPECT_EQ(state.FILTER_OFF, 0xFF);
    EXPECT_EQ(t.dos.open_files(), 0) << "the lesson file is closed";
  }
}

TEST(Terminate, MidLessonTheNextStartIsAtTheMainMenu) {
  InLesson t("");
  ASSERT_TRUE(t.host->tutorial_running());
  ASSERT_EQ(t.dos.open_files(), 1);
  tutor::TERMINATE();
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(t.dos.open_files(), 0) << "the lesson file is closed";
  EXPECT_EQ(state.MENU_PENDING, 0xFF);
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_EQ(state.ON_YOUR_OWN, 0);
  // Started again: the main menu, and C leaves at once.
  t.keyboard = tabulane::ScriptedKeyboard(tabulane::parse_key_script("C"));
  t.host->press(tabulane::keys::kTutorial);
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(t.keyboard.keys_taken(), 1u);
}

TEST(Terminate, QuittingTheHostDuringPracticeEndsTheTutorial) {
  // In practice the user's keys reach the host: its command menu, Quit, Yes.
  Tutorial t("A3{RETURN} {SPACE}/QY");
  t.start_and_run();
  EXPECT_TRUE(t.host->quit_requested());
  EXPECT_TRUE(t.host_put_back());
  EXPECT_EQ(state.MENU_PENDING, 0xFF) << "a later start begins at the main menu";
  EXPECT_EQ(state.ON_YOUR_OWN, 0);
}

}  // namespace

namespace {

// Lesson B1: its keys move the pointer down under the window and type there, and then
// further down so that the grid scrolls; its second page ends the lesson.
testing_support::Bytes lesson_typing_under_the_window(int downs) {
  using testing_support::Bytes;
  using testing_support::put_word;
  using testing_support::operator+;
  Bytes a;
  for (int w : {0x7F + 1, 0, 0}) put_word(a, w);
  for (int i = 0; i < downs; ++i) put_word(a, 0x102);
  for (char c : std::string("Hide")) put_word(a, c);
  for (int w : {0x0D, 0}) put_word(a, w);
  return testing_support::Record{
      .rows = -7,
      .cells = 560,
      .seg_count = 2,
      .a = a,
      .b = testing_support::words({0x0D}),
      .c = testing_support::words({0, 0}),
      .d = testing_support::text_bytes("Press RETURN.") + testing_support::Bytes{0} +
           testing_support::text_bytes(" Done.") + testing_support::Bytes{0, 0xFF}}
      .bytes();
}

TEST(FilterInAHost, HostDrawingStaysOutOfTheWindow) {
  Tutorial t("B1{RETURN}");
  t.dos.add_file("TUTOR_B1.LSN", lesson_typing_under_the_window(19));
  t.start_and_run();  // ends at the lesson's end prompt
  const auto* cell = t.host->worksheet().cell(0, 19);
  ASSERT_NE(cell, nullptr) << "the host really stored the entry";
  EXPECT_EQ(cell->entry, "'Hide");
  // Row 22 shows worksheet row 20 and lies in the window's text rows: the window's text
  // stays, the host's drawing of the cell and its pointer were dropped.
  EXPECT_EQ(t.chars(22).substr(0, 2), "\xB3 ");
  EXPECT_EQ(t.chars(22).find("Hide"), std::string::npos);
  EXPECT_TRUE(t.ever_showed(19, "\xB3 Press RETURN. Done."));
}

TEST(FilterInAHost, ScrollsDuringALessonBecomeOneRedisplay) {
  Tutorial t("B1{RETURN}");
  t.dos.add_file("TUTOR_B1.LSN", lesson_typing_under_the_window(30));
  t.start_and_run();
  ASSERT_NE(t.host->worksheet().cell(0, 30), nullptr);
  EXPECT_EQ(state.SCROLL_PENDING, 0) << "the scroll was made good by a redisplay";
  // The grid above the window shows the scrolled worksheet: its first row is no longer 1.
  EXPECT_NE(t.chars(3).substr(0, 2), "1 ");
  // The protected region is the window's text rows and bottom border; its top border row
  // is the host's to redraw.
  for (int row = 19; row <= 23; ++row)
    EXPECT_TRUE(t.chars(row)[0] == '\xB3' || t.chars(row)[0] == '\xC0') << "row " << row;
}

}  // namespace
