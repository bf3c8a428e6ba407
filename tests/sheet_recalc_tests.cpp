// Recalculation: values follow their inputs in dependency order, each cell computed once
// per change; circular references are found exactly and never hang or crash; manual mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tabulane/sheet/volatile_sources.h"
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

TEST(SheetRecalc, AChangeThroughTwoCirclesStepsEachOnceAndComputesWhatFollows) {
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
  EXPECT_EQ(value_at(sheet, "C1"), 5);   // the first circle, B1 then C1, from A1's new value
  EXPECT_EQ(value_at(sheet, "D1"), 55);  // between them: from the first circle's new values
  EXPECT_EQ(value_at(sheet, "F1"), 55);
  EXPECT_EQ(value_at(sheet, "G1"), 60);  // after both
}

// Each recalculation computes the cells of a circle once, row by row, each from the values
// standing: the same whichever way the sheet was made, and repeated recalculation steps a
// circle towards where it converges.
TEST(SheetRecalc, EachRecalculationStepsACircleOnce) {
  using Cells = std::initializer_list<std::pair<const char*, const char*>>;
  using Values = std::initializer_list<std::pair<const char*, double>>;
  struct Case {
    const char* name;
    bool manual;
    Cells typed;
    Values after_typing;
    int recalculations;
    Values after;
  };
  const Case cases[] = {
      // A1 is computed first, from A2's value; then A2 from A1's new one.
      {"a two-cell circle",
       false,
       {{"A1", "+A2*0.1"}, {"A2", "100+A1"}},
       {{"A1", 0}, {"A2", 100}},
       1,
       {{"A1", 10}, {"A2", 110}}},
      {"stepped again",
       false,
       {{"A1", "+A2*0.1"}, {"A2", "100+A1"}},
       {},
       3,
       {{"A1", 11.1}, {"A2", 111.1}}},
      {"the other way round",
       false,
       {{"A2", "100+A1"}, {"A1", "+A2*0.1"}},
       {{"A1", 10}, {"A2", 110}},
       1,
       {{"A1", 11}, {"A2", 111}}},
      // A change that reaches a circle steps it too.
      {"a change into a circle",
       false,
       {{"A1", "5"}, {"A2", "+A1+A3"}, {"A3", "+A2"}, {"A1", "6"}},
       {{"A2", 11}, {"A3", 11}},
       1,
       {{"A2", 17}, {"A3", 17}}},
      // A cell reading itself: typed into an empty cell it starts from 0, over 5 from 5.
      {"itself, typed into an empty cell", false, {{"A1", "+A1*2"}}, {{"A1", 0}}, 1, {{"A1", 0}}},
      {"itself, typed over a 5",
       false,
       {{"A1", "5"}, {"A1", "+A1*2"}},
       {{"A1", 10}},
       2,
       {{"A1", 40}}},
      {"itself, adding one", false, {{"A1", "+A1+1"}}, {{"A1", 1}}, 2, {{"A1", 3}}},
      // Manual recalculation computes only the entry; each recalculation then steps.
      {"manual",
       true,
       {{"A1", "+A2*0.1"}, {"A2", "100+A1"}},
       {{"A1", 0}, {"A2", 100}},
       2,
       {{"A1", 11}, {"A2", 111}}},
      {"manual, itself", true, {{"A1", "5"}, {"A1", "+A1*2"}}, {{"A1", 10}}, 1, {{"A1", 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    sheet.set_manual(c.manual);
    type_cells(sheet, c.typed);
    EXPECT_EQ(sheet.circular(), !c.manual);  // manual finds circles when it recalculates
    for (const auto& [address, expected] : c.after_typing) {
      EXPECT_DOUBLE_EQ(value_at(sheet, address).value_or(-1), expected) << address;
    }
    for (int i = 0; i < c.recalculations; ++i) sheet.recalculate();
    EXPECT_TRUE(sheet.circular());
    for (const auto& [address, expected] : c.after) {
      EXPECT_DOUBLE_EQ(value_at(sheet, address).value_or(-1), expected) << address;
    }
  }
}

TEST(SheetRecalc, TheIterationCountComputesACircleThatManyTimesARecalculation) {
  Worksheet sheet;
  EXPECT_EQ(sheet.iterations(), 1);
  for (const int refused : {0, 51, -1}) EXPECT_FALSE(sheet.set_iterations(refused)) << refused;
  ASSERT_TRUE(sheet.set_iterations(3));
  type_cells(sheet, {{"A1", "+A2*0.1"}, {"A2", "100+A1"}, {"B1", "+A2*2"}, {"C1", "+C1+1"}});
  EXPECT_DOUBLE_EQ(*value_at(sheet, "A1"), 11);  // three steps at the closing entry
  EXPECT_DOUBLE_EQ(*value_at(sheet, "A2"), 111);
  EXPECT_DOUBLE_EQ(*value_at(sheet, "B1"), 222);  // after the circle: once, from its values
  EXPECT_DOUBLE_EQ(*value_at(sheet, "C1"), 3);
  sheet.recalculate();
  EXPECT_DOUBLE_EQ(*value_at(sheet, "A2"), 111.111);
  EXPECT_DOUBLE_EQ(*value_at(sheet, "C1"), 6);
  ASSERT_TRUE(sheet.set_iterations(50));
  sheet.recalculate();
  EXPECT_NEAR(*value_at(sheet, "A2"), 1000.0 / 9, 1e-9);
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

// Every recalculation gives the cells calling @RAND, @NOW or @TODAY new values, and the cells
// reading them, whatever changed: any change in automatic mode, F9 in either mode; in manual
// mode an entry elsewhere leaves them. Each is computed once a recalculation.
TEST(SheetRecalc, VolatileCellsChangeAtEveryRecalculation) {
  static int draws;
  static double now;
  struct Sources {
    Sources() {
      draws = 0;
      now = 46000.25;
      tabulane::set_random_source([] { return ++draws / 1000.0; });
      tabulane::set_clock_source([] { return now; });
    }
    ~Sources() {
      tabulane::set_random_source(nullptr);
      tabulane::set_clock_source(nullptr);
    }
  };
  const auto make_sheet = [](Worksheet& sheet) {
    type_cells(sheet, {{"A1", "@RAND"},
                       {"A2", "+A1*1000"},
                       {"A3", "@NOW+B1*0"},
                       {"A4", "+A3+1"},
                       {"A5", "@IF(@TODAY>0,A4,0)"},
                       {"B1", "7"}});
  };
  // After the change: whether the volatile cells were computed again.
  const auto expect_new_values = [](const Worksheet& sheet, bool again, int draws_before,
                                    double now_before) {
    const int drawn = again ? draws_before + 1 : draws_before;
    const double clock = again ? now : now_before;
    EXPECT_EQ(draws, drawn);
    EXPECT_EQ(value_at(sheet, "A1"), drawn / 1000.0);
    EXPECT_EQ(value_at(sheet, "A2"), drawn);
    EXPECT_EQ(value_at(sheet, "A3"), clock);
    EXPECT_EQ(value_at(sheet, "A5"), clock + 1);
  };
  struct Case {
    const char* name;
    bool manual;
    std::function<void(Worksheet&)> change;
    bool again;
  };
  const Case cases[] = {
      {"an entry elsewhere", false,
       [](Worksheet& s) {
         type_cells(s, {{"C9", "1"}});
       },
       true},
      {"an entry read by one of them", false,
       [](Worksheet& s) {
         type_cells(s, {{"B1", "8"}});
       },
       true},
      {"an erasure elsewhere", false, [](Worksheet& s) { s.erase(range("B1")); }, true},
      {"a copy", false, [](Worksheet& s) { s.copy(range("B1"), range("C1..C3"), kSheetRoom); },
       true},
      {"F9", false, [](Worksheet& s) { s.recalculate(); }, true},
      {"an entry in manual mode", true,
       [](Worksheet& s) {
         type_cells(s, {{"C9", "1"}});
       },
       false},
      {"F9 in manual mode", true, [](Worksheet& s) { s.recalculate(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sources sources;
    Worksheet sheet;
    make_sheet(sheet);
    sheet.set_manual(c.manual);
    const int draws_before = draws;
    const double now_before = now;
    now += 0.5;
    c.change(sheet);
    expect_new_values(sheet, c.again, draws_before, now_before);
  }

  // The cells are known wherever they go and whichever way they came, and forgotten when
  // they go.
  const Sources sources;
  Worksheet sheet;
  make_sheet(sheet);
  const auto draws_for = [](const std::function<void()>& change) {
    const int before = draws;
    change();
    return draws - before;
  };
  ASSERT_TRUE(sheet.insert_rows(0, 1));
  EXPECT_EQ(draws_for([&] { type_cells(sheet, {{"C9", "1"}}); }), 1);
  EXPECT_EQ(value_at(sheet, "A3"), draws);
  Worksheet loaded;
  ASSERT_FALSE(loaded.load(sheet.serialize()));
  EXPECT_EQ(draws_for([&] { type_cells(loaded, {{"C9", "2"}}); }), 1);
  EXPECT_EQ(value_at(loaded, "A3"), draws);
  loaded.erase(range("A2"));
  EXPECT_EQ(draws_for([&] { type_cells(loaded, {{"C9", "3"}}); }), 0);
  // A new one: it and the one already there, each once.
  EXPECT_EQ(draws_for([&] { type_cells(sheet, {{"D1", "@RAND"}}); }), 2);
}

}  // namespace
