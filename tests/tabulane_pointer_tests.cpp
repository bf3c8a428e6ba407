// Moving and scrolling: the cell pointer, the grid, long labels, and a layout that scales
// with the screen size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/boundary.h"
#include "tests/support/protected_region.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;

TEST(TabulanePointer, ArrowsPagesAndHomeMoveThePointerAndTheGridScrolls) {
  Tabulane t;
  EXPECT_EQ(t.reverse(3), "....RRRRRRRRR" + std::string(67, '.'));
  t.host.press(keys::kLeft);  // stays at A1
  t.host.press(keys::kUp);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  for (int i = 0; i < 20; ++i) t.host.press(keys::kDown);
  EXPECT_EQ(t.row(0).substr(0, 4), "A21:");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  t.host.press(keys::kDown);  // one past the bottom: the grid moves one row up
  EXPECT_EQ(t.row(3).substr(0, 4), "2   ");
  EXPECT_EQ(t.row(23).substr(0, 4), "22  ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  EXPECT_EQ(t.reverse(22).substr(4, 9), ".........");
  t.host.press(keys::kPageDown);  // a screenful, the pointer keeps its place
  EXPECT_EQ(t.row(0).substr(0, 4), "A43:");
  EXPECT_EQ(t.row(23).substr(0, 4), "43  ");
  for (int i = 0; i < 9; ++i) t.host.press(keys::kRight);
  EXPECT_EQ(t.row(0).substr(0, 4), "J43:");
  EXPECT_EQ(t.row(2).substr(0, 13), "        C    ");
  t.host.press(keys::kHome);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  EXPECT_EQ(t.row(2).substr(0, 13), "        A    ");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(3).substr(4, 9), "RRRRRRRRR");
}

// While a filter keeps the lower grid rows (the tutorial's window during practice), the
// user's [PGDN] and [PGUP] move by the rows above it, the pointer keeping its place there;
// the keys a lesson types (their auxiliary word says so) still move by the whole grid, as
// the lessons' texts say. Without a filter a page is the whole grid, 21 rows.
TEST(TabulanePointer, PagesMoveByTheRowsTheUserSees) {
  // Keys read as the tutorial hands over the ones its lessons type.
  static const auto typed_by_tutorial = +[](HostContext c) -> tutor_abi::KeyWords {
    const auto own = reinterpret_cast<tutor_abi::KeyReader>(
        tabulane::Host::own_vector_routine(tabulane::V_KBREAD));
    return {own(c).key, tutor_abi::key::kTypedByTutorial};
  };
  struct Case {
    const char* what;
    int protected_from;  // the first row the filter keeps, to the border row 23; 0: none
    bool lesson_keys;
    const char* keys;
    int pointer_row, first_row;  // from 0, after the keys
  } cases[] = {
      {"no filter", 0, false, "{PGDN}", 21, 21},
      {"no filter, and back", 0, false, "{PGDN}{PGDN}{PGUP}", 21, 21},
      {"rows 3 to 14 in view", 15, false, "{PGDN}", 12, 12},
      {"the pointer keeps its place", 15, false, "{DOWN}{DOWN}{DOWN}{PGDN}{PGDN}", 27, 24},
      {"and back up", 15, false, "{PGDN}{PGDN}{PGUP}", 12, 12},
      {"up from the first page", 15, false, "{DOWN}{PGUP}", 0, 0},
      {"the keys a lesson types", 15, true, "{PGDN}", 21, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tabulane t;
    if (c.protected_from != 0) {
      ProtectedRegion::start = c.protected_from * 160;
      ProtectedRegion::end = 24 * 160 - 1;
      ProtectedRegion::install(t.host);
    }
    if (c.lesson_keys) t.host.vars().KBREAD = reinterpret_cast<AnyRoutine>(typed_by_tutorial);
    play(t, c.keys);
    EXPECT_EQ(t.host.pointer_row(), c.pointer_row);
    EXPECT_EQ(t.host.window_record().first_row, c.first_row);
  }
}

TEST(TabulanePointer, ScrollingOneRowUsesTheScrollServices) {
  Tabulane t;
  static std::vector<int> scrolls;
  scrolls.clear();
  auto& v = t.host.vars();
  v.TDUP = reinterpret_cast<AnyRoutine>(
      +[](HostContext c, int16_t p, uint16_t n, const uint8_t* s, uint16_t value) -> uint16_t {
        scrolls.push_back(+1);
        return tabulane::DisplayServices::TDUP(c, p, n, s, value);
      });
  v.TDDOWN = reinterpret_cast<AnyRoutine>(
      +[](HostContext c, int16_t p, uint16_t n, const uint8_t* s, uint16_t value) -> uint16_t {
        scrolls.push_back(-1);
        EXPECT_EQ(p, 3 * 160);
        EXPECT_EQ(n, 160);
        EXPECT_EQ(value, 21);
        return tabulane::DisplayServices::TDDOWN(c, p, n, s, value);
      });
  for (int i = 0; i < 21; ++i) t.host.press(keys::kDown);
  for (int i = 0; i < 21; ++i) t.host.press(keys::kUp);
  EXPECT_EQ(scrolls, (std::vector<int>{+1, -1}));
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.row(4).substr(0, 4), "2   ");
}

TEST(TabulanePointer, LongLabelsSpillIntoEmptyCellsToTheRight) {
  Tabulane t;
  t.kb.type("A label longer than one column");
  t.kb.type(keys::kDown);
  t.kb.type("Second label here");
  t.kb.type(keys::kRight);
  t.run("1\r");
  EXPECT_EQ(t.row(3).substr(4, 30), "A label longer than one column");
  EXPECT_EQ(t.row(4).substr(4, 18), "Second la       1 ");  // cut where B2 begins
}

TEST(TabulaneScreen, LayoutScalesWithTheScreenSize) {
  HostOptions options;
  options.rows = 26;
  options.cols = 81;
  Tabulane t(options);
  t.run("x\r");
  EXPECT_EQ(t.row(0), placed("A1: 'x", 0, 81).replace(74, 7, " READY "));
  EXPECT_EQ(t.row(2).substr(0, 9), "        A");
  EXPECT_EQ(t.row(24).substr(0, 4), "22  ");  // the last grid row
  EXPECT_EQ(t.host.window_record().bottom_row, 24);
  EXPECT_EQ(t.host.vars().NCHARS, 26 * 81);
  EXPECT_EQ(t.host.screen_text().size(), 26u * 82u);
  EXPECT_THROW(Tabulane(screen(4, 80)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(25, 12)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(200, 200)), std::invalid_argument);
}

}  // namespace
