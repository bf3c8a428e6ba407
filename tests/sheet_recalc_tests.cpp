// Recalculation: values follow their inputs in dependency order, each cell computed once
// per change; circular references are found exactly and never hang or crash; manual mode.
#include <gtest/gtest.h>

#include <string>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Worksheet;

void store(Worksheet& sheet, int column, int row, const std::string& entry) {
  ASSERT_EQ(sheet.store(column, row, entry, kSheetRoom), Worksheet::StoreResult::stored) << entry;
}

TEST(SheetRecalc, ALongChainGivesTheRightTotal) {
  // Entered bottom first, so the order of entry is the reverse of the order of computing.
  Worksheet sheet;
  constexpr int kLinks = 300;
  for (int row = kLinks; row >= 1; --row) {
    store(sheet, 0, row, "+A" + std::to_string(row) + "+1");
  }
  store(sheet, 0, 0, "5");
  EXPECT_EQ(sheet.value(0, kLinks), 5 + kLinks);
  EXPECT_FALSE(sheet.circular());

  // Ten thousand links across two columns, chained through @SUM ranges too.
  Worksheet wide;
  store(wide, 0, 0, "1");
  for (int link = 1; link < 10000; ++link) {
    const int column = link / 8000, row = link % 8000;
    const int prev_column = (link - 1) / 8000, prev_row = (link - 1) % 8000;
    const std::string previous = Worksheet::address(prev_column, prev_row);
    store(wide, column, row,
          link % 2 ? "+" + previous + "+1" : "@SUM(" + previous + ".." + previous + ")+1");
  }
  EXPECT_EQ(wide.value(1, 9999 % 8000), 10000);
  store(wide, 0, 0, "-5");  // one change runs the whole chain
  EXPECT_EQ(wide.value(1, 9999 % 8000), 9994);
  EXPECT_FALSE(wide.circular());
}

TEST(SheetRecalc, EachCellIsComputedOncePerChange) {
  // Every row reads the one above twice: evaluating references again would take 2^30 steps.
  Worksheet sheet;
  store(sheet, 0, 0, "1");
  for (int row = 1; row < 30; ++row) {
    const std::string above = "A" + std::to_string(row);
    store(sheet, 0, row, "+" + above + "+" + above);
  }
  EXPECT_EQ(sheet.value(0, 29), 536870912.0);
  store(sheet, 0, 0, "2");
  EXPECT_EQ(sheet.value(0, 29), 1073741824.0);
}

TEST(SheetRecalc, ValuesFollowInDependencyOrderThroughRangesAndNames) {
  Worksheet sheet;
  type_cells(sheet, {{"D1", "@SUM(A1..A3)*2"}, {"A1", "1"}, {"A2", "2"}});
  ASSERT_TRUE(sheet.define_name("total", range("D1")));
  type_cells(sheet, {{"E1", "+D1+TOTAL"}, {"A3", "3"}});
  EXPECT_EQ(value_at(sheet, "D1"), 12);
  EXPECT_EQ(value_at(sheet, "E1"), 24);
  sheet.erase(range("A1..A2"));
  EXPECT_EQ(value_at(sheet, "E1"), 12);
  ASSERT_TRUE(sheet.define_name("TOTAL", range("A3")));  // a redefined name is followed
  EXPECT_EQ(value_at(sheet, "E1"), 9);
}

TEST(SheetRecalc, CircularReferencesAreFoundAndKeepTheirValues) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> cells;
  };
  const Case cases[] = {
      {"itself", {{"A1", "+A1+1"}}},
      {"two cells", {{"A1", "@SUM(A1..B1)"}, {"B1", "+A1"}}},
      {"through a range", {{"A1", "1"}, {"B1", "+A1"}, {"A1", "@SUM(B1..B5)"}}},
      {"three cells", {{"A1", "+C1"}, {"B1", "+A1"}, {"C1", "+B1*2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    type_cells(sheet, c.cells);
    EXPECT_TRUE(sheet.circular());
    sheet.recalculate();  // recalculating the whole sheet ends too
    EXPECT_TRUE(sheet.circular());
    sheet.erase_cell(0, 0);
    EXPECT_FALSE(sheet.circular());
  }
}

TEST(SheetRecalc, CellsAfterACircleUseItsLastValues) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "5"}, {"B1", "+A1"}, {"C1", "+B1*10"}});
  type_cells(sheet, {{"A1", "+B1"}});  // the circle A1 <-> B1 keeps 5 and 5
  EXPECT_TRUE(sheet.circular());
  EXPECT_EQ(value_at(sheet, "A1"), 5);
  EXPECT_EQ(value_at(sheet, "B1"), 5);
  EXPECT_EQ(value_at(sheet, "C1"), 50);
  type_cells(sheet, {{"D1", "+D2"}, {"D2", "+D1"}});
  EXPECT_EQ(value_at(sheet, "D2"), 0);  // computed once, from D1 as it stood
  type_cells(sheet, {{"A1", "3"}});     // the first circle is broken
  EXPECT_EQ(value_at(sheet, "C1"), 30);
  EXPECT_TRUE(sheet.circular());  // the second one is still there
  sheet.erase(range("D1..D2"));
  EXPECT_FALSE(sheet.circular());
}

TEST(SheetRecalc, ChangeThroughTwoCirclesComputesWhatLiesBetweenAndAfter) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"},
                     {"B1", "+A1"},
                     {"C1", "+B1"},
                     {"D1", "+C1*10+A1"},
                     {"E1", "+D1"},
                     {"F1", "+E1"},
                     {"G1", "+F1+A1"}});
  type_cells(sheet, {{"B1", "+A1+C1*0"}, {"E1", "+D1+F1*0"}});  // B1<->C1 and E1<->F1
  EXPECT_TRUE(sheet.circular());
  type_cells(sheet, {{"A1", "5"}});
  EXPECT_EQ(value_at(sheet, "C1"), 1);   // the circles keep their values
  EXPECT_EQ(value_at(sheet, "D1"), 15);  // between them: from C1's value and the new A1
  EXPECT_EQ(value_at(sheet, "F1"), 11);
  EXPECT_EQ(value_at(sheet, "G1"), 16);  // after both
}

// A circle closed in manual recalculation ends, after a recalculation, with the values the
// same entries give in automatic recalculation, and both say it is circular.
TEST(SheetRecalc, ACircleEndsTheSameInBothModes) {
  const std::initializer_list<std::pair<const char*, const char*>> circles[] = {
      {{"A1", "+A2"}, {"A2", "+A1"}},
      {{"A1", "7"}, {"B1", "+A1*2"}, {"A1", "+B1+1"}, {"C1", "+A1"}},
      {{"A1", "+A1+1"}},
  };
  for (const auto& cells : circles) {
    Worksheet automatic, manual;
    manual.set_manual(true);
    type_cells(automatic, cells);
    type_cells(manual, cells);
    manual.recalculate();
    EXPECT_TRUE(automatic.circular());
    EXPECT_TRUE(manual.circular());
    for (const char* address : {"A1", "A2", "B1", "C1"}) {
      EXPECT_EQ(value_at(manual, address), value_at(automatic, address))
          << cells.begin()->second << ": " << address;
    }
  }
}

TEST(SheetRecalc, ManualModeWaitsForRecalculate) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"A2", "+A1*2"}});
  sheet.set_manual(true);
  EXPECT_FALSE(sheet.needs_recalc());
  type_cells(sheet, {{"A1", "4"}, {"A3", "+A1+1"}});
  EXPECT_TRUE(sheet.needs_recalc());
  EXPECT_EQ(value_at(sheet, "A2"), 2);  // not yet
  EXPECT_EQ(value_at(sheet, "A3"), 5);  // the entry itself is computed
  sheet.recalculate();
  EXPECT_FALSE(sheet.needs_recalc());
  EXPECT_EQ(value_at(sheet, "A2"), 8);
  type_cells(sheet, {{"A1", "5"}});
  sheet.set_manual(false);  // back to automatic: brought up to date at once
  EXPECT_EQ(value_at(sheet, "A2"), 10);
}

}  // namespace
