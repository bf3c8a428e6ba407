// The lesson driver on a real Tabulane: the menu call, the start of a lesson, the stream
// words, pages with their waits and highlights, replays, read errors, and the bounds a
// malformed lesson file must not get past. The host's key reads reach the driver through
// KBREAD_HOOK, as in a running tutorial.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lesson_run.h"

namespace {

using testing_support::cell;
using testing_support::LessonRun;
using testing_support::Step;
using testing_support::sub_menu_text;
using tutor::state;

// Hundredths of a second the virtual clock has moved on from its start, 10:00:00.00.
int clock_moved(const LessonRun& t) {
  const dos::TimeOfDay now = t.dos.peek_time();
  return ((now.hour - 10) * 3600 + now.minute * 60 + now.second) * 100 + now.hundredths;
}

// The lesson most tests play: three pages behind a '#' pause and an '@' wait, each with
// its highlight; the key after the '@' page is replaced by the one the user typed.
std::vector<Step> three_page_lesson() {
  return {Step()
              .pages({"one ", "two ", "three"})
              .stream({0x0000, 0x0000, 'q', 'K', 0x0000})
              .expect({'#', 3, '@', 'y'})
              .hilite({{cell(8, 40), 3}, {cell(9, 40), 2}}),
          Step().pages({"second"}), Step().pages({"third"})};
}

// --- the course of a tutorial ---

TEST(DriverCourse, FirstCallRunsTheMenuAndHandsBackEscapeForTheChosenLesson) {
  LessonRun t("A3");
  t.lesson('A', '3', three_page_lesson());
  host::TDFLAG() = 0x5A;
  EXPECT_EQ(t.invoke(), 0x1B);
  EXPECT_EQ(t.keyboard.keys_taken(), 2u);
  EXPECT_TRUE(t.shown(19, sub_menu_text('A'))) << "the lesson was chosen from the sub-menu";

  // The host's next read that reaches the stream finds a segment end.
  EXPECT_EQ(state.STREAM_NEXT, 0);
  EXPECT_EQ(t.stream_word(0), 0x0000);
  EXPECT_EQ(t.stream_word(1), 0x0000);
  EXPECT_EQ(state.MENU_PENDING, 0);
  EXPECT_EQ(state.LESSON_START, 0xFF);
  EXPECT_EQ(state.STEP_LOAD, 0xFF);
  EXPECT_EQ(state.MENU_LEVEL, 2);
  EXPECT_EQ(t.dos.open_files(), 1) << "the lesson file is open";
  EXPECT_EQ(state.REC_POS, 128) << "and nothing is read from it yet";

  EXPECT_EQ(host::TDFLAG(), 0) << "TDFLAG is 0 until the lesson's first call";
  EXPECT_EQ(state.SAVED_TDFLAG, 0x5A);

  // HAND_BACK ran.
  EXPECT_EQ(state.FILTER_OFF, 0);
  EXPECT_EQ(host::REDRAW(), 0xFF);
  EXPECT_EQ(t.dos.transfer_address(), host::IOBUF());

  // The geometry was captured from what INVOKE set.
  EXPECT_EQ(state.ORIG_ROWS, 25);
  EXPECT_EQ(state.ORIG_CELLS, 2000);
  EXPECT_EQ(state.BORDER_ROW, 23);
  EXPECT_EQ(state.LAST_COL, 79);
}

TEST(DriverCourse, NextCallStartsTheLessonAndReturnsItsFirstKey) {
  LessonRun t("A3Y");
  t.lesson('A', '3', three_page_lesson());
  host::TDFLAG() = 0x5A;
  t.invoke();

  EXPECT_EQ(t.read(), 'Y') << "the key typed for the '@' wait, in place of the stored 'q'";
  EXPECT_EQ(host::TDFLAG(), 0x5A) << "put back by the lesson's first call";
  EXPECT_EQ(state.TDFLAG_SAVED, 0);
  EXPECT_TRUE(t.row(23).ends_with(" 1/3 ──┘")) << "the step counter";
  EXPECT_EQ(t.window_text(), "one two") << "two pages revealed, the last not yet";
  EXPECT_EQ(state.SEG_INDEX, 2);
  EXPECT_EQ(state.STEP_INDEX, 0);
  EXPECT_EQ(state.LESSON_START, 0);
  EXPECT_EQ(t.reversed(8, 40, 3), "RRR");
  EXPECT_EQ(t.reversed(9, 40, 2), "RR");
  EXPECT_GE(clock_moved(t), 30) << "the '#' entry paused three tenths";
  EXPECT_EQ(t.keyboard.keys_taken(), 3u) << "the pause read no key";
  EXPECT_EQ(state.FILTER_OFF, 0);

  EXPECT_EQ(t.read(), 'K') << "the keys after it come from the stream";
}

TEST(DriverCourse, PageComesFirstThenTheWaitThenItsHighlight) {
  LessonRun t("A3");  // nothing for the '@' wait
  t.lesson('A', '3', three_page_lesson());
  t.invoke();
  EXPECT_THROW(t.read(), tabulane::EndOfInput);
  EXPECT_EQ(t.window_text(), "one two") << "the second page is shown before its wait";
  EXPECT_EQ(t.reversed(8, 40, 3), "RRR") << "the first page's pair followed its pause";
  EXPECT_EQ(t.reversed(9, 40, 2), "..") << "the second waits for the user's answer";
}

TEST(DriverCourse, LeavingAtTheMainMenuAndALaterInvocation) {
  LessonRun t("GG");
  host::TDFLAG() = 0x5A;
  EXPECT_EQ(t.invoke(), 0x1B);
  EXPECT_EQ(state.ABORT_PENDING, 0xFF) << "the caller ends in the host's ABORT";
  EXPECT_EQ(host::TDFLAG(), 0x5A) << "put back at once";
  EXPECT_EQ(state.TDFLAG_SAVED, 0);
  EXPECT_FALSE(t.host->tutorial_running());
  EXPECT_EQ(state.ORIG_ROWS, 25);
  EXPECT_EQ(state.ORIG_CELLS, 2000);

  // The caller's ABORT, then a later invocation after the host's screen has changed.
  state.ABORT_PENDING = tutor::kOff;
  t.host->vars().NSROWS = 20;
  t.host->vars().NCHARS = 1600;
  EXPECT_EQ(t.invoke(), 0x1B);
  EXPECT_EQ(state.ORIG_ROWS, 25) << "the geometry is captured once per load";
  EXPECT_EQ(state.ORIG_CELLS, 2000);
}

// --- stream words ---

TEST(DriverStream, WordsTheDriverTakes) {
  struct Case {
    const char* what;
    std::vector<int> words;  // after the step total's pause
    uint16_t key;
    int paused;  // hundredths the pauses last; 0: the clock is not read
  } cases[] = {
      {"a hand-over word is read on", {0x00FF, 0x01FF}, 0x01FF, 0},
      {"0x0100 is a key", {0x0100}, 0x0100, 0},
      {"a pause of no tenths", {0x007F, 0x0000, 'k'}, 'k', 0},
      {"only the delay's low byte counts", {0x007F, 0x0500, 'k'}, 'k', 0},
      {"a pause of five tenths", {0x007F, 5, 'k'}, 'k', 50},
      {"pauses and hand-overs in a row", {0x007F, 2, 0x00FF, 0x007F, 0x0103, 'k'}, 'k', 50},
  };
  for (const Case& c : cases) {
    LessonRun t("A3");
    std::vector<int> stream = c.words;
    stream.push_back(0x0000);
    t.lesson('A', '3', {Step().stream(stream)});
    t.invoke();
    EXPECT_EQ(t.read(), c.key) << c.what;
    EXPECT_EQ(state.STREAM_NEXT, 4 + 2 * c.words.size()) << c.what;
    EXPECT_EQ(t.keyboard.keys_taken(), 2u) << c.what;
    if (c.paused == 0) {
      EXPECT_EQ(t.dos.time_reads(), 0) << c.what;
    } else {
      EXPECT_GE(clock_moved(t), c.paused) << c.what;
      EXPECT_LE(clock_moved(t), c.paused + 5) << c.what;
    }
  }
}

TEST(DriverStream, OneSegmentStepEndsAtItsFirstSegmentEnd) {
  LessonRun t("A3 ");  // space answers the prompt between steps
  t.lesson('A', '3',
           {Step().pages({"only page"}), Step().pages({"a ", "b"}).expect({'z'}).stream({'m', 0})});
  t.invoke();
  // Lists an earlier step left: a one-segment step reads neither.
  tutor::store_word(&state.EXPECT_LIST[0], 'x');
  state.EXPECT_LIST_LEN = 2;
  tutor::store_word(&state.HILITE_LIST[0], cell(8, 40));
  tutor::store_word(&state.HILITE_LIST[2], 4);
  state.HILITE_LIST_LEN = 4;

  EXPECT_EQ(t.read(), 'm') << "the second step's first key";
  EXPECT_EQ(state.STEP_INDEX, 1);
  EXPECT_EQ(t.keyboard.keys_taken(), 3u) << "only the prompt read a key";
  EXPECT_EQ(t.reversed(8, 40, 4), "....") << "no highlight";
  EXPECT_EQ(t.beeps(), 0);
}

TEST(DriverStream, TypedKeyReplacesTheNextWord) {
  struct Case {
    const char* typed;
    std::vector<int> after_segment_end;
    uint16_t first, second;  // the two keys the host reads
    int beeps;
  } cases[] = {
      {"a", {'q', 'r'}, 'a', 'r', 0},
      {"A", {'q', 'r'}, 'A', 'r', 0},
      {"xa", {'q', 'r'}, 'a', 'r', 1},
      {" ", {'q', 'r'}, 'q', 'r', 0},  // space ends the wait and replaces nothing
      {"a", {0x00FF, 'r'}, 'a', 'r', 0},
  };
  for (const Case& c : cases) {
    LessonRun t(std::string("A3") + c.typed);
    std::vector<int> stream = {0x0000};
    stream.insert(stream.end(), c.after_segment_end.begin(), c.after_segment_end.end());
    stream.push_back(0x0000);
    t.lesson('A', '3',
             {Step().pages({"p1 ", "p2"}).expect({'@', 'a'}).hilite({{0, 0}}).stream(stream)});
    t.invoke();
    EXPECT_EQ(t.read(), c.first) << "typed '" << c.typed << "'";
    EXPECT_EQ(t.read(), c.second) << "typed '" << c.typed << "'";
    EXPECT_EQ(state.USE_TYPED, 0);
    EXPECT_EQ(t.beeps(), c.beeps) << "typed '" << c.typed << "'";
  }
}

TEST(DriverStream, SkippedWaitsLastOneStep) {
  LessonRun t("A3{PGDN} z");
  t.lesson('A', '3',
           {Step(),
            Step()
                .pages({"a ", "b ", "c"})
                .expect({'#', 20, '@', 'y'})
                .hilite({{cell(8, 40), 3}, {cell(9, 40), 2}})
                .stream({0x0000, 0x0000, 'q', 0x0000}),
            Step()
                .pages({"x ", "y"})
                .expect({'z'})
                .hilite({{cell(10, 40), 1}})
                .stream({0x0000, 'm', 0x0000})});
  t.invoke();

  EXPECT_EQ(t.read(), 'q') << "the word after the '@' page goes as stored";
  EXPECT_EQ(state.STEP_NO_WAIT, 0xFF);
  EXPECT_EQ(t.window_text(), "a b") << "pages revealed";
  EXPECT_EQ(t.reversed(8, 40, 3), "RRR") << "and their pairs applied";
  EXPECT_EQ(t.reversed(9, 40, 2), "RR");
  EXPECT_EQ(t.dos.time_reads(), 0) << "no '#' pause";
  EXPECT_EQ(t.keyboard.keys_taken(), 3u) << "no wait";
  EXPECT_EQ(state.EXPECT_NEXT, 0);

  EXPECT_EQ(t.read(), 'm');
  EXPECT_EQ(state.STEP_NO_WAIT, 0);
  EXPECT_EQ(t.keyboard.keys_taken(), 5u) << "the next step waited for its key";
  EXPECT_EQ(t.reversed(10, 40, 1), "R");
}

// --- replay ---

TEST(DriverReplay, ShowsTheRevealedPagesAgainAndGoesOnWhereItWas) {
  LessonRun t("A3abcd");
  t.lesson('A', '3',
           {Step()
                .pages({"1 ", "2 ", "3 ", "4 ", "5"})
                .expect({'a', 'b', 'c', 'd'})
                .hilite({{cell(8, 40), 1}, {cell(9, 40), 1}, {cell(10, 40), 1}, {cell(11, 40), 1}})
                .stream({0x0000, 0x0000, 0x0000, 'k', 0x001A, 'm', 0x0000, 'n', 0x0000})});
  t.invoke();
  EXPECT_EQ(t.read(), 'k');
  EXPECT_EQ(t.window_text(), "1 2 3");

  // Something overwrites the window and the highlights before the replay.
  state.FILTER_OFF = tutor::kOn;
  host::NORMAL();
  host::SETCUR(0, 19);
  host::MESSAGEE("scribbled over the window");
  for (int row : {8, 9, 10}) {
    host::SETCUR(40, static_cast<int16_t>(row));
    host::MESSAGEE(" ");
  }
  state.FILTER_OFF = tutor::kOff;

  EXPECT_EQ(t.read(), 'm') << "the replay reads on";
  EXPECT_EQ(t.window_text(), "1 2 3") << "the pages again, from the step's first text cell";
  EXPECT_EQ(t.chars(19).substr(0, 2), "\xB3 ");
  EXPECT_EQ(t.reversed(8, 40, 1) + t.reversed(9, 40, 1) + t.reversed(10, 40, 1), "RRR");
  EXPECT_EQ(t.reversed(11, 40, 1), ".");
  EXPECT_EQ(state.SEG_INDEX, 3);
  EXPECT_EQ(t.keyboard.keys_taken(), 5u) << "no waits in a replay";

  EXPECT_EQ(t.read(), 'n');
  EXPECT_EQ(t.window_text(), "1 2 3 4");
  EXPECT_EQ(t.reversed(11, 40, 1), "R") << "the fourth pair";
  EXPECT_EQ(t.keyboard.keys_taken(), 6u) << "the fourth entry was waited for";
  EXPECT_EQ(t.beeps(), 0);
}

TEST(DriverReplay, BeforeAnyPageRevealsTheFirst) {
  LessonRun t("A3");
  t.lesson('A', '3',
           {Step()
                .pages({"1 ", "2"})
                .expect({'a'})
                .hilite({{cell(8, 40), 2}})
                .stream({0x001A, 'k', 0x0000})});
  t.invoke();
  EXPECT_EQ(t.read(), 'k');
  EXPECT_EQ(state.SEG_INDEX, 1);
  EXPECT_EQ(t.window_text(), "1");
  EXPECT_EQ(t.reversed(8, 40, 2), "RR");
  EXPECT_EQ(t.keyboard.keys_taken(), 2u);
}

TEST(DriverReplay, ReachingTheLastPageEndsTheStep) {
  LessonRun t("A3 ");
  t.lesson('A', '3', {Step().pages({"only"}).stream({0x001A, 'z'}), Step().stream({'m', 0})});
  t.invoke();
  EXPECT_EQ(t.read(), 'm') << "the step ended in its replay; its key was never reached";
  EXPECT_EQ(state.STEP_INDEX, 1);
  EXPECT_EQ(t.keyboard.keys_taken(), 3u);
}

// --- read errors ---

TEST(DriverReadError, ShowsTheMessageAndFallsBackToTheSubMenuInTheSameCall) {
  const std::vector<Step> two_steps = {Step().pages({"first"}),
                                       Step().pages({std::string(200, 'x')})};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool mark_last;
    bool fail_second_record;
    std::string keys;  // answers to the prompts before the failing read
  } cases[] = {
      {"a failed read of the second record", two_steps, true, true, " "},
      {"a lesson whose last step is not marked", two_steps, false, false, "  "},
      {"a step with no segments",
       {Step().pages({"first"}), Step().seg_count(0), Step()},
       true,
       false,
       " "},
  };
  for (const Case& c : cases) {
    for (bool answered : {false, true}) {
      LessonRun t("A3" + c.keys + (answered ? "e3" : ""));
      t.lesson('A', '3', c.steps, c.mark_last);
      if (c.fail_second_record) t.dos.fail_read_at("TUTOR_A3.LSN", 1);
      t.invoke();
      if (!answered) {
        EXPECT_THROW(t.read(), tabulane::EndOfInput) << c.what;
        EXPECT_TRUE(t.shown(23, "  Error reading lesson A3 on drive c.  Press any key. "))
            << c.what;
        EXPECT_EQ(t.dos.open_files(), 0) << c.what;
        continue;
      }
      // The message's key, then the sub-menu in the same call: the lesson chosen again.
      EXPECT_EQ(t.read(), 0x1B) << c.what;
      EXPECT_TRUE(t.shown(19, sub_menu_text('A'))) << c.what;
      EXPECT_EQ(state.MENU_LEVEL, 2) << c.what;
      EXPECT_EQ(state.MENU_PENDING, 0) << c.what;
      EXPECT_EQ(t.stream_word(0), 0x0000) << c.what;
      EXPECT_EQ(t.dos.open_files(), 1) << c.what;
      EXPECT_EQ(t.keyboard.keys_left(), 0u) << c.what;
    }
  }
}

// --- lesson files are outside input ---

TEST(DriverBounds, StreamWithFewerSegmentEndsThanPagesEndsTheStep) {
  LessonRun t("A3x ");
  t.lesson('A', '3',
           {Step().pages({"a ", "b ", "c"}).expect({'x', 'y'}).stream({0x0000, 'k'}),
            Step().stream({'m', 0x0000})});
  t.invoke();
  // Stale words past the block: none of them may reach the host. (The first two words are
  // the segment ends the menu call left.)
  for (int at = 4; at + 1 < tutor::kKeyStreamBytes; at += 2)
    tutor::store_word(&state.KEY_STREAM[at], 'Z');
  EXPECT_EQ(t.read(), 'k');
  EXPECT_EQ(t.read(), 'm') << "the step ended where its stream ran out";
  EXPECT_EQ(state.STEP_INDEX, 1);
}

TEST(DriverBounds, FullStreamBlockIsNeverReadPastItsEnd) {
  // 317 bytes: the step total's two words, 156 keys and half a word.
  std::vector<int> keys(156, 'k');
  LessonRun t("A3 ");
  t.lesson('A', '3', {Step().stream(keys).odd_byte('k'), Step().stream({'m', 0x0000})});
  t.invoke();
  state.EXPECT_LIST[0] = 0x77;  // the byte after KEY_STREAM's storage
  for (int i = 0; i < 156; ++i) ASSERT_EQ(t.read(), 'k') << i;
  EXPECT_EQ(state.KEY_STREAM_LEN, tutor::kKeyStreamBytes);
  EXPECT_EQ(t.read(), 'm') << "the half word ends the stream";
}

TEST(DriverBounds, TypedKeyIsNotCarriedIntoTheNextStep) {
  // The '@' page is followed by no word to replace: the step ends there.
  LessonRun t("A3a x");
  t.lesson('A', '3',
           {Step().pages({"a ", "b"}).expect({'@', 'a'}).stream({0x0000}),
            Step().pages({"c ", "d"}).expect({'x'}).stream({0x0000, 'm', 0x0000})});
  t.invoke();
  EXPECT_EQ(t.read(), 'm') << "the next step plays as stored";
  EXPECT_EQ(t.window_text(), "c");
  EXPECT_EQ(state.USE_TYPED, 0);
}

}  // namespace
