// The tutorial window and its message lines, on a real Tabulane screen.
#include <gtest/gtest.h>

#include <string>

#include "host/host_services.h"
#include "lesson/text_expansion.h"
#include "support/tutor_host.h"
#include "window/frame.h"
#include "window/messages.h"

namespace {

using testing_support::placed;
using testing_support::TutorHost;
using tutor::state;

// Drives the tutorial's drawing and key routines against a host with a scripted keyboard, then
// reads the screen rows back as text and as a map of reverse-video cells. A test builds a
// TutorHost, starts the window at a chosen top row, and only then sets the fields of the global
// state that the routine under test reads. The drawing tests compare whole rows or exact columns,
// while the key tests also count how many scripted keys were consumed.
std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The expected column is half of what the text leaves free, rounded down: a text of 33 cells on 80
// columns starts at (80 - 33) / 2 = 23.
TEST(MessageLines, CentredByTheirOwnLengthInReverseVideo) {
  struct Case {
    tutor::Message message;
    int column;
  } cases[] = {{tutor::msg::kCannotReinvoke, 25},    {tutor::msg::kEscapeToPractice, 20},
               {tutor::msg::kWorksheetNotFound, 26}, {tutor::msg::kRemoveDisk, 5},
               {tutor::msg::kHelpRefused, 23},       {tutor::msg::kWrongDriverSet, 17}};
  for (const Case& c : cases) {
    TutorHost t;
    t.start_window(18);
    tutor::SAY_ABOVE(c.message);
    const std::string text = c.message.text;
    EXPECT_EQ(t.row(22).substr(c.column, text.size()), text);
    // The slice takes one cell more on each side, so reverse video spilling past the text would
    // fail.
    EXPECT_EQ(t.reverse(22).substr(c.column - 1, text.size() + 2),
              "." + std::string(text.size(), 'R') + ".")
        << text;
  }
}

TEST(MessageLines, ThreeLines) {
  TutorHost t;
  t.start_window(10);
  tutor::SAY_BORDER(tutor::msg::kThenReturn);
  EXPECT_EQ(t.row(23).substr(24, 32), "Then press [RETURN] to continue.");
  tutor::SAY_HIGH(tutor::msg::kNoAsyncDriver);
  EXPECT_EQ(t.row(21).substr(17, 46), "Current driver set has no asynchronous driver.");
  EXPECT_EQ(t.row(5), std::string(80, ' ')) << "SAY_HIGH blanks the host rows first";
  // SAY_HIGH leaves reverse video on: the next character written is reverse.
  host::SETCUR(0, 0);
  host::CONOUT('x');
  EXPECT_EQ(t.reverse(0)[0], 'R');
  tutor::SAY_ABOVE(tutor::msg::kEscapeToHost);
  host::SETCUR(0, 0);
  host::CONOUT('y');
  EXPECT_EQ(t.reverse(0)[0], '.') << "SAY_ABOVE sets the attribute back to normal";
}

TEST(MessageLines, UnsayBlanksCentredCells) {
  TutorHost t;
  t.start_window(10);
  host::SETCUR(0, 22);
  host::MESSAGEE(std::string(80, '#').c_str());
  // Blanking 72 of 80 cells leaves (80 - 72) / 2 = 4 marks at each end.
  tutor::UNSAY_ABOVE(72);
  EXPECT_EQ(t.row(22), "####" + std::string(72, ' ') + "####");
}

TEST(MessageLines, TextWiderThanTheScreenStartsAtColumnZero) {
  TutorHost t("", {.rows = 25, .cols = 40});
  t.start_window(10);
  tutor::SAY_ABOVE(tutor::msg::kRemoveDisk);
  EXPECT_EQ(t.row(22), std::string(tutor::msg::kRemoveDisk.text).substr(0, 40));
  // Centring 72 cells on 40 columns would give column -16, so the start has to be held at 0 and
  // the width at the screen's edge.
  tutor::UNSAY_ABOVE(72);
  EXPECT_EQ(t.row(22), std::string(40, ' '));
}

TEST(MessageLines, SeparatorIsThePlainBottomBorder) {
  TutorHost t;
  t.start_window(10);
  tutor::SAY_BORDER(tutor::msg::kLeavePractice);
  tutor::DRAW_SEPARATOR();
  EXPECT_EQ(t.row(23), "└" + repeat("─", 78) + "┘");
  EXPECT_EQ(t.reverse(23), std::string(80, '.'));
}

// Rows 0 and 1 are kept whatever the window's position. A top row of 3 leaves just row 2 to blank,
// and a top row of 2 or less leaves none, written as a last row below the first.
TEST(MessageLines, EraseHostRowsBlanksRowsTwoToAboveTheWindow) {
  struct Case {
    int top_row;
    int first_blank, last_blank;  // last_blank < first_blank: none
  } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {3, 2, 2}, {18, 2, 17}, {25, 2, 24}};
  for (const Case& c : cases) {
    TutorHost t;
    t.start_window(c.top_row);
    for (int r = 0; r < 25; ++r) {
      host::SETCUR(0, static_cast<int16_t>(r));
      host::MESSAGEE("#");
    }
    tutor::ERASE_HOST_ROWS();
    for (int r = 0; r < 25; ++r) {
      const bool blanked = r >= c.first_blank && r <= c.last_blank;
      EXPECT_EQ(t.row(r)[0], blanked ? ' ' : '#') << "top row " << c.top_row << ", row " << r;
    }
  }
}

// Returns the bottom edge for a step of a lesson. The index counts from zero, so index 2 is drawn
// as step 3, and the total is two characters that need no terminator.
std::string bottom_row_for(int step_index, const char total[2], int cols = 80) {
  TutorHost t("", {.rows = 25, .cols = static_cast<int16_t>(cols)});
  t.start_window(18);
  state.MENU_PENDING = tutor::kOff;
  state.STEP_INDEX = static_cast<uint8_t>(step_index);
  state.STEP_TOTAL = {static_cast<uint8_t>(total[0]), static_cast<uint8_t>(total[1])};
  tutor::DRAW_FRAME();
  return t.row(23);
}

TEST(WindowFrame, StepCounterInTheBottomEdge) {
  struct Case {
    int step_index;
    const char* total;
    std::string counter_and_fill;  // the last 8 cells before the corner
  } cases[] = {
      {0, "05", " 1/5 ──"},
      {2, "05", " 3/5 ──"},
      {2, "12", " 3/12 ─"},
      {8, "10", " 9/10 ─"},
      {9, "12", " 10/12 "},
      {11, "12", " 12/12 "},
      {9, "05", " 10/5 ─"},
      {98, "99", " 99/99 "},
      // Past two digits the counter keeps its seven cells.
      {99, "12", " **/12 "},
      {0, "1:", " 1/** ─"},
  };
  for (const Case& c : cases) {
    const std::string row = bottom_row_for(c.step_index, c.total);
    // The cells add up to the screen width: 1 corner, 71 of line, 7 of counter and fill, 1 corner,
    // 80 in all.
    const std::string expected = "└" + repeat("─", 71) + c.counter_and_fill + "┘";
    EXPECT_EQ(row, expected) << "step " << c.step_index + 1 << " of " << c.total;
  }
}

TEST(WindowFrame, MenuHasNoCounter) {
  TutorHost t;
  t.start_window(18);
  state.MENU_PENDING = tutor::kOn;
  tutor::DRAW_FRAME();
  EXPECT_EQ(t.row(18), "┌" + repeat("─", 78) + "┐");
  EXPECT_EQ(t.row(19), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(t.row(23), "└" + repeat("─", 78) + "┘");
  // On 20 columns the line shrinks to 11 cells while the counter part keeps its 7. This call
  // starts another window and changes the global state, so the menu rows are checked before it.
  EXPECT_EQ(bottom_row_for(0, "05", 20), "└" + repeat("─", 11) + " 1/5 ──" + "┘");
}

TEST(WindowFrame, AlwaysOneInteriorRow) {
  TutorHost t;
  t.start_window(22);  // top border just above the bottom border's row
  state.MENU_PENDING = tutor::kOn;
  tutor::DRAW_FRAME();
  EXPECT_EQ(t.row(22), "┌" + repeat("─", 78) + "┐");
  EXPECT_EQ(t.row(23), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(t.row(24), "└" + repeat("─", 78) + "┘") << "the bottom edge lands below";
}

// Two pages of text expanded for the screen, shown one after the other.
void load_pages(const std::string& first, const std::string& second) {
  // The zeros are added as single characters because a string literal converted to std::string
  // would stop at the first one. A zero ends a page and 0xFF ends the text.
  std::string packed = first + '\0' + second + '\0' + '\xFF';
  std::copy(packed.begin(), packed.end(), state.PACKED_TEXT.begin());
  state.PACKED_TEXT_LEN = static_cast<uint16_t>(packed.size());
  state.SEG_COUNT = 2;
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(tutor::EXPAND_TEXT());
}

TEST(WindowPages, PagesContinueWhereThePreviousEnded) {
  TutorHost t;
  t.start_window(18);
  state.MENU_PENDING = tutor::kOn;
  tutor::DRAW_FRAME();
  load_pages("Hello", " there");
  tutor::REWIND_STEP();
  // The position is a cell number, row times 80 plus column. Row 19 is the first one inside the
  // frame, and the cell is that of its left border, since the first page opens with a border and a
  // blank.
  state.TEXT_CELL = 19 * 80;
  // Pages are numbered from 1 here, and SHOW_PAGE returns true once the number reaches SEG_COUNT,
  // the last page.
  state.SEG_INDEX = 1;
  EXPECT_FALSE(tutor::SHOW_PAGE());
  EXPECT_EQ(t.row(19), "│ Hello" + std::string(72, ' ') + "│");
  state.SEG_INDEX = 2;
  EXPECT_TRUE(tutor::SHOW_PAGE());
  EXPECT_EQ(t.row(19), "│ Hello there" + std::string(66, ' ') + "│");
  // 13 is the border, the blank and the 11 cells of both pages' text. The position was not set
  // again between the pages, so the second could only carry on from the first.
  EXPECT_EQ(state.TEXT_CELL, 19 * 80 + 13);
}

TEST(WindowPages, ShowWindowPutsTheCursorBackAndRedisplaysOnlyForANewSize) {
  for (bool same_size : {false, true}) {
    TutorHost t;
    t.start_window(18);
    host::SETCUR(0, 10);
    host::MESSAGEE("stray text");
    host::SETCUR(7, 4);
    state.SAME_SIZE = same_size ? tutor::kOn : tutor::kOff;
    state.STEP_LOAD = tutor::kOn;
    // These fields start away from zero so that the reset by SHOW_WINDOW can be seen.
    state.SEG_INDEX = 3;
    state.STREAM_NEXT = 8;
    tutor::SHOW_WINDOW();
    EXPECT_EQ(host::CURSX(), 7);
    EXPECT_EQ(host::CURSY(), 4);
    EXPECT_EQ(state.SEG_INDEX, 0);
    EXPECT_EQ(state.STEP_LOAD, 0);
    EXPECT_EQ(state.STREAM_NEXT, 0);
    EXPECT_EQ(t.row(10).substr(0, 10) == "stray text", same_size)
        << "a new size blanks and redisplays the host rows above the window";
    // The row is UTF-8, where the corner takes three bytes, so this compares a single cell.
    EXPECT_EQ(t.row(18).substr(0, 3), "┌");
  }
}

// The user-key reader, through the host's own keyboard routines.
struct KeyReading : TutorHost {
  explicit KeyReading(const std::string& script) : TutorHost(script) { start_window(18); }
};

// Three calls use up five keys, as the first one passes over both refused keys before it returns.
TEST(UserKey, ReturnsKeysAndDropsThoseTheHostRefuses) {
  KeyReading t("{CTRL-A}{CTRL-Z}a{HELP}{ZOOM}");
  EXPECT_EQ(tutor::USER_KEY(), 'a') << "refused [CONTROL]-a and -z are dropped outside practice";
  EXPECT_EQ(tutor::USER_KEY(), 0x190);
  EXPECT_EQ(tutor::USER_KEY(), 0x19A);
  EXPECT_EQ(host::DISP_FLAG() & 2, 2);
}

TEST(UserKey, IndicatorRefreshPutsTheHeadModeBack) {
  KeyReading t("x");
  // A value the test can recognise: if the refresh left its own mode behind, the check after the
  // call would differ.
  host::DSPHEAD_MODE() = 0x5A;
  host::DISP_FLAG() = 0;
  EXPECT_EQ(tutor::USER_KEY(), 'x');
  EXPECT_EQ(host::DSPHEAD_MODE(), 0x5A);
  EXPECT_EQ(host::DISP_FLAG(), 2);
}

// Practice lets only the second of these through: [CONTROL]-a is still dropped, and the call
// returns [CONTROL]-z.
TEST(UserKey, ControlZIsKeptDuringPractice) {
  KeyReading t("{CTRL-A}{CTRL-Z}");
  state.ON_YOUR_OWN = tutor::kOn;
  EXPECT_EQ(tutor::USER_KEY(), 0x1A);
}

TEST(UserKey, HelpAndZoomAreRefusedDuringPractice) {
  // [Zoom]; the refusal is dismissed with [CONTROL]-z (it does not end practice); then 'q'.
  KeyReading t("{ZOOM}{CTRL-Z}q");
  state.ON_YOUR_OWN = tutor::kOn;
  EXPECT_EQ(tutor::USER_KEY(), 'q');
  // The text of 53 cells starts at (80 - 53) / 2, rounded down to 13.
  EXPECT_EQ(t.chars(23).substr(13, 53), "Hold down [CONTROL] and press z to leave ON YOUR OWN.");
  EXPECT_EQ(t.row(22).substr(23, 33), std::string(33, ' ')) << "the refusal is taken away";
  EXPECT_EQ(state.FILTER_OFF, 0);
}

TEST(UserKey, HelpDuringItsOwnRefusalIsRefusedAgain) {
  // Outer [Help]; inner [Help]; 'a' dismisses the inner refusal, 'b' the outer; 'c' is read.
  KeyReading t("{HELP}{HELP}abc");
  state.ON_YOUR_OWN = tutor::kOn;
  EXPECT_EQ(tutor::USER_KEY(), 'c');
  // One call took all five keys: two refused, two to dismiss the refusals and the one returned.
  EXPECT_EQ(t.keyboard.keys_taken(), 5u);
}

// The marker {AHEAD} makes the key after it count as already waiting and is not a key itself.
// Three keys are thrown away, the refused [CONTROL]-a among them, and the unmarked c is left for
// the next read.
TEST(DrainKeys, ThrowsAwayOnlyKeysTypedAhead) {
  KeyReading t("{AHEAD}a{AHEAD}{CTRL-A}{AHEAD}bc");
  tutor::DRAIN_KEYS();
  EXPECT_EQ(t.keyboard.keys_taken(), 3u);
  EXPECT_EQ(tutor::USER_KEY(), 'c');
}

TEST(DrainKeys, WithNothingWaitingReturnsAtOnce) {
  KeyReading t("x");
  // Counted after the window has started, so only a refresh made by DRAIN_KEYS could change it.
  const int syncs = t.host->video_syncs();
  tutor::DRAIN_KEYS();
  EXPECT_EQ(t.host->video_syncs(), syncs) << "no indicator refresh";
  EXPECT_EQ(t.keyboard.keys_taken(), 0u);
}

}  // namespace
