// Data Fill and Data Sort in the worksheet engine: sequences down and across a range, and
// rows put in order with every reference following its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Worksheet;
using Key = Worksheet::SortKey;

TEST(SheetData, FillWritesASequenceDownEachColumnUpToItsStop) {
  struct Case {
    const char* range;
    double start, step, stop;
    std::vector<std::pair<const char*, const char*>> entries;  // "" for an empty cell
    int filled;
  };
  const Case cases[] = {
      {"A1..A4", 1, 1, 100, {{"A1", "1"}, {"A4", "4"}}, 4},
      {"A1..B2", 10, 5, 100, {{"A2", "15"}, {"B1", "20"}, {"B2", "25"}}, 4},
      {"A1..A5", 1, 1, 3, {{"A3", "3"}, {"A4", ""}}, 3},
      // Counted from the start, not summed: no 0.30000000000000004.
      {"A1..A4", 0, 0.1, 1, {{"A4", "0.3"}}, 4},
      {"A1..A3", 5, -2, -10, {{"A2", "3"}, {"A3", "1"}}, 3},
      {"A1..A3", 5, -2, 4, {{"A1", "5"}, {"A2", ""}}, 1},
      {"A1..A3", 2, 0, 2, {{"A3", "2"}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Worksheet sheet;
    const auto result = sheet.fill(range(c.range), c.start, c.step, c.stop, kSheetRoom);
    EXPECT_EQ(result.filled, c.filled);
    EXPECT_FALSE(result.full);
    for (const auto& [address, entry] : c.entries)
      EXPECT_EQ(entry_at(sheet, address), entry) << address;
  }
}

TEST(SheetData, FillStopsAtTheCellRoomKeepingWhatItFilled) {
  Worksheet sheet;
  const auto result = sheet.fill(range("A1..A10"), 1, 1, 100, 3);
  EXPECT_EQ(result.filled, 3);
  EXPECT_TRUE(result.full);
  EXPECT_EQ(entry_at(sheet, "A3"), "3");
  EXPECT_EQ(sheet.cell_count(), 3u);
}

TEST(SheetData, SortOrdersRowsByOneOrTwoKeys) {
  struct Case {
    std::vector<Key> keys;
    const char* names;  // column A top to bottom afterwards
  };
  // Names in A, a group in B, a number in C; row 6 holds a blank key.
  const Case cases[] = {
      {{{2, true}}, "'dee 'al 'cy 'bo 'eve 'fay "},
      {{{2, false}}, "'bo 'cy 'al 'dee 'eve 'fay "},
      {{{0, true}}, "'al 'bo 'cy 'dee 'eve 'fay "},
      {{{1, true}, {2, false}}, "'cy 'al 'dee 'bo 'eve 'fay "},
      {{{1, false}, {0, true}}, "'bo 'eve 'al 'cy 'dee 'fay "},
  };
  for (const Case& c : cases) {
    Worksheet sheet;
    type_cells(sheet, {{"A1", "cy"},
                       {"B1", "x"},
                       {"C1", "7"},
                       {"A2", "al"},
                       {"B2", "x"},
                       {"C2", "5"},
                       {"A3", "bo"},
                       {"B3", "Y"},
                       {"C3", "9"},
                       {"A4", "dee"},
                       {"B4", "x"},
                       {"C4", "1"},
                       {"A5", "eve"},
                       {"B5", "y"},
                       {"C5", "@NA"},
                       {"A6", "fay"}});
    ASSERT_TRUE(sheet.sort_rows(range("A1..C6"), c.keys));
    std::string names;
    for (int row = 0; row < 6; ++row) names += sheet.cell(0, row)->entry + " ";
    EXPECT_EQ(names, c.names);
  }
}

// As when rows move: a formula's references to cells of the sorted rows follow them,
// wherever the formula is, and a range over all the sorted rows keeps its rows.
TEST(SheetData, SortMovesReferencesWithTheirRows) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "3"},
                     {"B1", "+A1*10"},
                     {"A2", "1"},
                     {"B2", "+A2*10"},
                     {"A3", "2"},
                     {"B3", "+A3*10"},
                     {"D1", "+A1"},
                     {"D2", "@SUM(A1..A3)"},
                     {"D3", "+B3"}});
  const Key key{0, true};
  ASSERT_TRUE(sheet.sort_rows(range("A1..B3"), std::span(&key, 1)));
  EXPECT_EQ(entry_at(sheet, "A1"), "1");
  EXPECT_EQ(entry_at(sheet, "B1"), "+A1*10");
  EXPECT_EQ(value_at(sheet, "B3"), 30);
  EXPECT_EQ(entry_at(sheet, "D1"), "+A3");  // the 3 it read is now in row 3
  EXPECT_EQ(value_at(sheet, "D1"), 3);
  EXPECT_EQ(entry_at(sheet, "D2"), "@SUM(A1..A3)");
  EXPECT_EQ(entry_at(sheet, "D3"), "+B2");
  EXPECT_EQ(value_at(sheet, "D3"), 20);
}

TEST(SheetData, SortRefusesAKeyOffTheSheetAndLeavesSortedRowsAlone) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"A2", "2"}});
  const Key off{300, true};
  EXPECT_FALSE(sheet.sort_rows(range("A1..A2"), std::span(&off, 1)));
  EXPECT_FALSE(sheet.sort_rows(range("A1..A2"), {}));
  const Key key{0, true};
  EXPECT_TRUE(sheet.sort_rows(range("A1..A2"), std::span(&key, 1)));
  EXPECT_EQ(entry_at(sheet, "A1"), "1");
}

}  // namespace

namespace {

// [END] and an arrow: along a block to its last filled cell, across a gap to the next
// filled one, and to the worksheet's edge past the last.
TEST(SheetData, EdgeOfBlockIsWhereEndAndAnArrowGo) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A6", "6"}, {"C1", "x"}});
  struct Case {
    const char* from;
    int columns, rows;
    const char* to;
  };
  const Case cases[] = {
      {"A1", 0, 1, "A3"},                          // along the block
      {"A3", 0, 1, "A6"},                          // across the gap
      {"A6", 0, 1, "A8192"},                       // nothing more: the edge
      {"A4", 0, 1, "A6"},                          // from an empty cell
      {"A6", 0, -1, "A3"},   {"A1", 0, -1, "A1"},  // at the edge already
      {"A1", 1, 0, "C1"},    {"C1", 1, 0, "IV1"}, {"C1", -1, 0, "A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(tabulane::cell_text(sheet.edge_of_block(at(c.from), c.columns, c.rows)), c.to);
  }
}

}  // namespace
