// Moving and scrolling: the cell pointer, the grid, long labels, and a layout that scales
// with the screen size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;

// On the 25-row screen the grid takes rows 3 to 23, 21 worksheet rows, with four positions for the
// row number and nine for each column. reverse() marks positions in reverse video with R, so the
// pointer at A1 is four dots, nine R's and 67 dots.
TEST(TabulanePointer, ArrowsPagesAndHomeMoveThePointerAndTheGridScrolls) {
  Tabulane t;
  EXPECT_EQ(t.reverse(3), "....RRRRRRRRR" + std::string(67, '.'));
  t.host.press(keys::kLeft);  // stays at A1
  t.host.press(keys::kUp);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  // Twenty steps reach A21 on the last grid row, still without scrolling; the next step is the
  // first that must move the grid.
  for (int i = 0; i < 20; ++i) t.host.press(keys::kDown);
  EXPECT_EQ(t.row(0).substr(0, 4), "A21:");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  t.host.press(keys::kDown);  // one past the bottom: the grid moves one row up
  EXPECT_EQ(t.row(3).substr(0, 4), "2   ");
  EXPECT_EQ(t.row(23).substr(0, 4), "22  ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  EXPECT_EQ(t.reverse(22).substr(4, 9), ".........");
  // The grid showed rows 2 to 22 and moves by 21, so it now shows 23 to 43, and the pointer goes
  // from A22 to A43.
  t.host.press(keys::kPageDown);  // a screenful, the pointer keeps its place
  EXPECT_EQ(t.row(0).substr(0, 4), "A43:");
  EXPECT_EQ(t.row(23).substr(0, 4), "43  ");
  for (int i = 0; i < 9; ++i) t.host.press(keys::kRight);
  EXPECT_EQ(t.row(0).substr(0, 4), "J43:");
  // Eight whole columns fit, as 4 + 8 * 9 = 76. With the pointer in J, the tenth column, the
  // leftmost one shown must be C.
  EXPECT_EQ(t.row(2).substr(0, 13), "        C    ");
  t.host.press(keys::kHome);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  EXPECT_EQ(t.row(2).substr(0, 13), "        A    ");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(3).substr(4, 9), "RRRRRRRRR");
}

// Each replacement notes the call and passes it on to the real service, so the screen still
// changes. The list is static because a lambda used as a plain function pointer cannot capture,
// and it is cleared in case the test runs more than once in a process.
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
        // The region in the service's terms: it starts at the byte offset of screen row 3, is 160
        // bytes wide (80 cells of two bytes) and 21 rows high.
        EXPECT_EQ(p, 3 * 160);
        EXPECT_EQ(n, 160);
        EXPECT_EQ(value, 21);
        return tabulane::DisplayServices::TDDOWN(c, p, n, s, value);
      });
  for (int i = 0; i < 21; ++i) t.host.press(keys::kDown);
  for (int i = 0; i < 21; ++i) t.host.press(keys::kUp);
  // Of 21 steps each way, 20 stay inside the grid, so just one in each direction scrolls.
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
  // The 30 characters fill A1, B1 and C1 and put the last three in D1, all of them empty to the
  // right of A1.
  EXPECT_EQ(t.row(3).substr(4, 30), "A label longer than one column");
  EXPECT_EQ(t.row(4).substr(4, 18), "Second la       1 ");  // cut where B2 begins
}

TEST(TabulaneScreen, LayoutScalesWithTheScreenSize) {
  HostOptions options;
  options.rows = 26;
  options.cols = 81;
  Tabulane t(options);
  t.run("x\r");
  // The mode indicator stays at the right edge: 81 - 7 = 74.
  EXPECT_EQ(t.row(0), placed("A1: 'x", 0, 81).replace(74, 7, " READY "));
  EXPECT_EQ(t.row(2).substr(0, 9), "        A");
  EXPECT_EQ(t.row(24).substr(0, 4), "22  ");  // the last grid row
  EXPECT_EQ(t.host.window_record().bottom_row, 24);
  EXPECT_EQ(t.host.vars().NCHARS, 26 * 81);
  // Each of the 26 rows takes 81 characters and one more that ends it.
  EXPECT_EQ(t.host.screen_text().size(), 26u * 82u);
  // Four rows leave no grid row between the three on top and the bottom line, and 12 columns are
  // one short of the row number and a single column (4 + 9). A 200 by 200 screen would need 80,000
  // bytes, more than the 16-bit positions and counts of the display services can express.
  EXPECT_THROW(Tabulane(screen(4, 80)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(25, 12)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(200, 200)), std::invalid_argument);
}

}  // namespace
