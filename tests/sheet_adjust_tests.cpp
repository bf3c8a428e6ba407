// Reference adjustment: copy moves relative references and keeps `$` parts; move takes
// every reference to the moved cells along; insert and delete shift references, grow and
// shrink ranges at their edges and turn references to deleted cells into ERR.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::CellRef;
using tabulane::Worksheet;

TEST(SheetAdjust, CopyMovesRelativeReferencesAndKeepsAbsoluteParts) {
  struct Case {
    const char* entry;  // in B2, copied to D5
    const char* copied;
  };
  const Case cases[] = {
      {"+A1", "+C4"},
      {"+$A$1", "+$A$1"},
      {"+$A1+A$1", "+$A4+C$1"},
      {"@SUM(A1..A2)*2", "@SUM(C4..C5)*2"},
      {"@SUM( $A1..A$2 )", "@SUM( $A4..C$2 )"},  // blanks stay as typed
      {"@SUM(A2..$A$1)", "@SUM(C5..$A$1)"},
      {"+A1-B1", "+C4-D4"},
  };
  for (const Case& c : cases) {
    Worksheet sheet;
    type_cells(sheet, {{"B2", c.entry}});
    ASSERT_EQ(sheet.copy(range("B2"), range("D5"), kSheetRoom), Worksheet::StoreResult::stored);
    EXPECT_EQ(entry_at(sheet, "D5"), c.copied) << c.entry;
    EXPECT_EQ(entry_at(sheet, "B2"), c.entry);
  }
}

// Copied up and to the left, an absolute reference stays; only what moves off the sheet is
// lost.
TEST(SheetAdjust, CopyUpAndLeftKeepsAbsoluteReferences) {
  struct Case {
    const char* entry;  // in D5, copied to B2
    const char* copied;
  };
  const Case cases[] = {
      {"+$A$1", "+$A$1"},
      {"+$D$5*C4", "+$D$5*A1"},
      {"+$C4+C$1", "+$C1+A$1"},
      {"+$A3+B$9", "+@ERR+@ERR"},
      {"@SUM($A$1..$B$2)", "@SUM($A$1..$B$2)"},
      {"@SUM($A$1..C4)", "@SUM($A$1..A1)"},
  };
  for (const Case& c : cases) {
    Worksheet sheet;
    type_cells(sheet, {{"D5", c.entry}});
    ASSERT_EQ(sheet.copy(range("D5"), range("B2"), kSheetRoom), Worksheet::StoreResult::stored);
    EXPECT_EQ(entry_at(sheet, "B2"), c.copied) << c.entry;
  }
}

TEST(SheetAdjust, CopyFillsATargetRangeAndLosesReferencesOffTheSheet) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"A2", "+A1+1"}, {"B1", "'x"}, {"C1", "+A1*2"}});
  // One cell down a column: a running count.
  ASSERT_EQ(sheet.copy(range("A2"), range("A3..A10"), kSheetRoom), Worksheet::StoreResult::stored);
  EXPECT_EQ(entry_at(sheet, "A10"), "+A9+1");
  EXPECT_EQ(value_at(sheet, "A10"), 10);
  // A row copied down several rows.
  ASSERT_EQ(sheet.copy(range("A1..C1"), range("E1..E3"), kSheetRoom),
            Worksheet::StoreResult::stored);
  EXPECT_EQ(entry_at(sheet, "G3"), "+E3*2");
  EXPECT_EQ(entry_at(sheet, "F3"), "'x");
  // A reference that would go above row 1 is lost.
  ASSERT_EQ(sheet.copy(range("A2"), range("B1"), kSheetRoom), Worksheet::StoreResult::stored);
  EXPECT_EQ(entry_at(sheet, "B1"), "+@ERR+1");
  EXPECT_EQ(value_at(sheet, "B1"), std::nullopt);
  // Not enough room: nothing changes.
  const size_t cells = sheet.cell_count();
  EXPECT_EQ(sheet.copy(range("A1..A10"), range("K1"), cells + 5), Worksheet::StoreResult::full);
  EXPECT_EQ(sheet.cell_count(), cells);
  EXPECT_EQ(entry_at(sheet, "K1"), "");
}

TEST(SheetAdjust, MoveTakesEveryReferenceAlong) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "10"},
                     {"A2", "20"},
                     {"A3", "@SUM(A1..A2)"},
                     {"C1", "+A1*2"},
                     {"C2", "@SUM(A1..A3)"},
                     {"C3", "+$A$2"},
                     {"D1", "'gone"},
                     {"E1", "+D1"}});
  ASSERT_TRUE(sheet.move(range("A1..A3"), at("D1")));
  EXPECT_EQ(entry_at(sheet, "A1"), "");
  EXPECT_EQ(entry_at(sheet, "D3"), "@SUM(D1..D2)");  // moved with its cells
  EXPECT_EQ(entry_at(sheet, "C1"), "+D1*2");
  EXPECT_EQ(entry_at(sheet, "C2"), "@SUM(D1..D3)");
  EXPECT_EQ(entry_at(sheet, "C3"), "+$D$2");  // a move takes absolute references too
  EXPECT_EQ(entry_at(sheet, "E1"), "+@ERR");  // it read the cell the move wrote over
  EXPECT_EQ(value_at(sheet, "C2"), 60);
  EXPECT_EQ(value_at(sheet, "C1"), 20);
  EXPECT_FALSE(sheet.move(range("A1"), CellRef{255, 8191 + 1}));
}

TEST(SheetAdjust, InsertShiftsReferencesAndGrowsRanges) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"},
                     {"A2", "2"},
                     {"A3", "3"},
                     {"A4", "@SUM(A1..A3)"},
                     {"B1", "+A3*2"},
                     {"C1", "@SUM(A1..A2)"}});
  ASSERT_TRUE(sheet.define_name("PART", range("A2..A3")));
  // A row inside the summed rows: the ranges spanning it grow.
  ASSERT_TRUE(sheet.insert_rows(1, 1));
  EXPECT_EQ(entry_at(sheet, "A5"), "@SUM(A1..A4)");
  EXPECT_EQ(entry_at(sheet, "B1"), "+A4*2");
  EXPECT_EQ(entry_at(sheet, "C1"), "@SUM(A1..A3)");
  EXPECT_EQ(sheet.names().at("PART"), range("A3..A4"));
  // Rows inserted right above the total: the total keeps summing every row above it.
  ASSERT_TRUE(sheet.insert_rows(4, 2));
  EXPECT_EQ(entry_at(sheet, "A7"), "@SUM(A1..A6)");
  EXPECT_EQ(entry_at(sheet, "C1"), "@SUM(A1..A3)");  // C1 is no total of those rows
  type_cells(sheet, {{"A5", "10"}});
  EXPECT_EQ(value_at(sheet, "A7"), 16);
  // Columns the same way.
  ASSERT_TRUE(sheet.insert_columns(0, 1));
  EXPECT_EQ(entry_at(sheet, "B7"), "@SUM(B1..B6)");
  EXPECT_EQ(entry_at(sheet, "C1"), "+B4*2");
  // A cell in the last row cannot be pushed off the sheet.
  type_cells(sheet, {{"A8192", "1"}});
  EXPECT_FALSE(sheet.insert_rows(0, 1));
  EXPECT_EQ(entry_at(sheet, "B7"), "@SUM(B1..B6)");
}

TEST(SheetAdjust, DeleteTurnsLostReferencesIntoErrAndShrinksRanges) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"},
                     {"A2", "2"},
                     {"A3", "3"},
                     {"A4", "4"},
                     {"A6", "@SUM(A1..A4)"},
                     {"B1", "+A2"},
                     {"B2", "@SUM(A2..A3)"},
                     {"B3", "+A4+1"}});
  ASSERT_TRUE(sheet.define_name("PART", range("A2..A3")));
  type_cells(sheet, {{"B4", "@SUM(PART)"}});
  ASSERT_TRUE(sheet.delete_rows(1, 2));  // rows 2 and 3
  EXPECT_EQ(entry_at(sheet, "A4"), "@SUM(A1..A2)");
  EXPECT_EQ(value_at(sheet, "A4"), 5);
  EXPECT_EQ(entry_at(sheet, "B1"), "+@ERR");
  EXPECT_EQ(value_at(sheet, "B1"), std::nullopt);
  EXPECT_EQ(entry_at(sheet, "A2"), "4");           // B2 and B3 went with their rows
  EXPECT_EQ(entry_at(sheet, "B2"), "@SUM(@ERR)");  // the name's cells are gone, and the name
  EXPECT_EQ(sheet.names().count("PART"), 0u);
  // Columns: a range losing its first column keeps the rest.
  type_cells(sheet, {{"C1", "5"}, {"D1", "@SUM(A1..C1)"}});
  ASSERT_TRUE(sheet.delete_columns(0, 1));
  EXPECT_EQ(entry_at(sheet, "C1"), "@SUM(A1..B1)");
  EXPECT_FALSE(sheet.delete_rows(8191, 2));
}

TEST(SheetAdjust, DeletedNameIsWrittenOutInItsFormulas) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"A2", "2"}});
  ASSERT_TRUE(sheet.define_name("Sales", range("A1..A2")));
  ASSERT_TRUE(sheet.define_name("FIRST", range("A1")));
  EXPECT_FALSE(sheet.define_name("A1", range("A1")));
  EXPECT_FALSE(sheet.define_name("2X", range("A1")));
  type_cells(sheet, {{"B1", "@SUM(sales)+first"}});
  EXPECT_EQ(value_at(sheet, "B1"), 4);
  EXPECT_EQ(sheet.parse_range("SALES"), range("A1..A2"));
  ASSERT_TRUE(sheet.delete_name("SALES"));
  ASSERT_TRUE(sheet.delete_name("first"));
  EXPECT_EQ(entry_at(sheet, "B1"), "@SUM(A1..A2)+A1");
  EXPECT_EQ(value_at(sheet, "B1"), 4);
  EXPECT_FALSE(sheet.delete_name("SALES"));
}

// A name of several cells where only a value may stand computes as ERR; its range written
// there would not parse, and the worksheet file holding it would not read back.
TEST(SheetAdjust, ADeletedNameLeavesEntriesThatReadBack) {
  struct Case {
    const char* entry;
    const char* written;
    std::optional<double> value;  // nullopt: ERR
    std::optional<double> value_after = value;
  };
  const Case cases[] = {
      {"+PAIR", "+@ERR", std::nullopt},
      {"+PAIR*2", "+@ERR*2", std::nullopt},
      {"@ABS(PAIR)", "@ABS(@ERR)", std::nullopt},
      {"@SUM(PAIR)", "@SUM(A1..A2)", 12},
      {"@SUM( pair ,1)", "@SUM( A1..A2 ,1)", 13},
      {"@SUM((PAIR))", "@SUM((A1..A2))", 12},
      {"@SUM(( PAIR ),1)", "@SUM(( A1..A2 ),1)", 13},
      {"@SUM(PAIR+1)", "@SUM(@ERR+1)", std::nullopt},
      {"@MAX(PAIR)+PAIR", "@MAX(A1..A2)+@ERR", std::nullopt},
      {"+ONE*2", "+A1*2", 10},
      {"@VLOOKUP(5,PAIR,0)", "@VLOOKUP(5,A1..A2,0)", 5},  // a lookup's table is a range
      {"@CHOOSE(0,PAIR)", "@CHOOSE(0,@ERR)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Worksheet sheet;
    type_cells(sheet, {{"A1", "5"}, {"A2", "7"}});
    ASSERT_TRUE(sheet.define_name("PAIR", range("A1..A2")));
    ASSERT_TRUE(sheet.define_name("ONE", range("A1")));
    type_cells(sheet, {{"B1", c.entry}});
    EXPECT_EQ(value_at(sheet, "B1"), c.value);
    ASSERT_TRUE(sheet.delete_name("PAIR"));
    ASSERT_TRUE(sheet.delete_name("ONE"));
    EXPECT_EQ(entry_at(sheet, "B1"), c.written);
    EXPECT_EQ(value_at(sheet, "B1"), c.value_after);
    Worksheet loaded;
    const auto error = loaded.load(sheet.serialize());
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(value_at(loaded, "B1"), c.value_after);
  }
}

}  // namespace

namespace {

// Random sheets worked on by every operation that rewrites entries: whatever they leave
// is written to a file that reads back to the same text and the same values (a deleted
// name once left a range where only a value may stand, and the file did not read back).
TEST(SheetAdjust, WhatTheOperationsLeaveReadsBackFromItsFile) {
  std::mt19937 random(20261225);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto reference = [&] {
    std::string text = below(3) == 0 ? "$" : "";
    text += static_cast<char>('A' + below(6));
    if (below(3) == 0) text += '$';
    return text + std::to_string(1 + below(8));
  };
  const auto range_text = [&] { return reference() + (below(2) ? ".." : ".") + reference(); };
  const std::string names[] = {"P", "Q", "SALES"};
  const std::function<std::string(int)> expression = [&](int depth) -> std::string {
    switch (below(depth > 3 ? 3 : 9)) {
      case 0:
        return std::to_string(below(100));
      case 1:
        return reference();
      case 2:
        return names[below(3)];
      case 3:
        return "(" + expression(depth + 1) + ")";
      case 4:
        return expression(depth + 1) + "+" + expression(depth + 1);
      case 5: {
        const int kind = below(3);
        const std::string& name = names[below(3)];
        const std::string listed = kind == 0 ? range_text() : kind == 1 ? name : "(" + name + ")";
        return "@SUM(" + listed + "," + expression(depth + 1) + ")";
      }
      case 6:
        return "@IF(" + expression(depth + 1) + "," + expression(depth + 1) + "," +
               expression(depth + 1) + ")";
      case 7:
        return "-" + expression(depth + 1);
      default:
        return expression(depth + 1) + "*" + reference();
    }
  };
  const auto any_range = [&] { return *tabulane::parse_range_text(range_text()); };
  const auto entry = [&] { return below(3) ? std::to_string(below(50)) : "+" + expression(0); };
  for (int round = 0; round < 2000; ++round) {
    Worksheet sheet;
    for (const std::string& name : names) sheet.define_name(name, any_range());
    for (int i = 0; i < 12; ++i) sheet.store(below(6), below(8), entry(), kSheetRoom);
    for (int step = 0; step < 12; ++step) {
      switch (below(9)) {
        case 0:
          sheet.insert_rows(below(8), 1 + below(2));
          break;
        case 1:
          sheet.delete_rows(below(8), 1 + below(2));
          break;
        case 2:
          sheet.insert_columns(below(6), 1);
          break;
        case 3:
          sheet.delete_columns(below(6), 1 + below(2));
          break;
        case 4:
          sheet.copy(any_range(), any_range(), kSheetRoom);
          break;
        case 5: {
          const tabulane::Range from = any_range();
          sheet.move(tabulane::Range::spanning(from.first, from.last), {below(6), below(8)});
          break;
        }
        case 6:
          sheet.delete_name(names[below(3)]);
          break;
        case 7:
          sheet.define_name(names[below(3)], any_range());
          break;
        default:
          sheet.store(below(6), below(8), entry(), kSheetRoom);
          break;
      }
    }
    const std::string text = sheet.serialize();
    Worksheet loaded;
    const auto error = loaded.load(text);
    ASSERT_FALSE(error) << "round " << round << ": " << *error << "\n" << text;
    ASSERT_EQ(loaded.serialize(), text) << "round " << round;
    if (sheet.circular()) continue;  // a cycle's cells keep the values they had
    for (int column = 0; column < 12; ++column) {
      for (int row = 0; row < 16; ++row) {
        ASSERT_EQ(loaded.result(column, row), sheet.result(column, row))
            << "round " << round << ": " << Worksheet::address(column, row) << "\n"
            << text;
      }
    }
  }
}

TEST(SheetAdjust, TheExtentFollowsEveryOperation) {
  Worksheet sheet;
  type_cells(sheet, {{"A1", "1"}, {"B3", "2"}});
  EXPECT_EQ(sheet.extent_columns(), 2);
  EXPECT_EQ(sheet.extent_rows(), 3);
  ASSERT_TRUE(sheet.move(range("B3"), at("F2")));
  EXPECT_EQ(sheet.extent_columns(), 6);
  EXPECT_EQ(sheet.extent_rows(), 2);
  ASSERT_TRUE(sheet.delete_columns(1, 2));
  EXPECT_EQ(sheet.extent_columns(), 4);
  ASSERT_EQ(sheet.copy(range("A1"), range("H1..H9"), kSheetRoom), Worksheet::StoreResult::stored);
  EXPECT_EQ(sheet.extent_columns(), 8);
  sheet.erase(range("B1..IV8192"));
  EXPECT_EQ(sheet.extent_columns(), 1);
  sheet.erase_cell(0, 0);
  EXPECT_EQ(sheet.extent_columns(), 1);
  EXPECT_EQ(sheet.cell_count(), 0u);
  ASSERT_FALSE(sheet.load("TABULANE WORKSHEET 1\nC1 1\n"));
  EXPECT_EQ(sheet.extent_columns(), 3);
}

// The columns on both sides of each 64-column word the extent is looked up in, alone and
// with a cell further left that stays when they go.
TEST(SheetAdjust, TheExtentAtEveryWordEdge) {
  for (const int column : {0, 1, 62, 63, 64, 65, 127, 128, 191, 192, 254, 255}) {
    SCOPED_TRACE(column);
    Worksheet sheet;
    ASSERT_EQ(sheet.store(column, 4, "1", kSheetRoom), Worksheet::StoreResult::stored);
    EXPECT_EQ(sheet.extent_columns(), column + 1);
    ASSERT_EQ(sheet.store(column, 9, "2", kSheetRoom), Worksheet::StoreResult::stored);
    sheet.erase_cell(column, 4);
    EXPECT_EQ(sheet.extent_columns(), column + 1);  // the column still holds a cell
    if (column > 0) {
      ASSERT_EQ(sheet.store(column - 1, 0, "3", kSheetRoom), Worksheet::StoreResult::stored);
    }
    sheet.erase_cell(column, 9);
    EXPECT_EQ(sheet.extent_columns(), std::max(column, 1));
  }
}

}  // namespace
