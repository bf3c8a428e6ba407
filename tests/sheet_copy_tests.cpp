// Copy over source and target blocks of every shape: the whole resulting sheet (entries,
// values, formats) as the file writes it, for blocks that overlap, one cell spread over a
// range, a row or column repeated, and blanks in the source over filled target cells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::NumberFormat;
using tabulane::Worksheet;

// A1..C3 holds numbers, formulas and a label with blanks between them (A3, B2, C1, C3);
// D1..F5 holds cells where the source's blanks land for several copies.
void fill(Worksheet& sheet) {
  type_cells(sheet, {{"A1", "1"},
                     {"A2", "+A1+1"},
                     {"B1", "'x"},
                     {"B3", "@SUM(A1..A2)"},
                     {"C2", "+$A$1*B1+A2"},
                     {"D1", "9"},
                     {"D3", "+D1"},
                     {"E2", "'old"},
                     {"F1", "5"},
                     {"F3", "6"},
                     {"F5", "+F3*2"},
                     {"H1", "+E2+F3"}});
  sheet.set_format(range("A1..A2"), {NumberFormat::fixed, 2});
  sheet.set_format(range("B2..C3"), {NumberFormat::percent, 1});
  sheet.set_format(range("D1..F5"), {NumberFormat::currency, 0});
}

// Each filled cell of A1..H6 with its entry and value, then the file's format lines.
std::string contents(const Worksheet& sheet) {
  std::string lines;
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 8; ++column) {
      const tabulane::Cell* cell = sheet.cell(column, row);
      if (!cell) continue;
      const auto value = sheet.value(column, row);
      lines += tabulane::cell_text({column, row}) + " " + cell->entry + " = " +
               (value ? std::to_string(static_cast<int>(*value)) : "-") + "\n";
    }
  }
  std::istringstream in(sheet.serialize());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FORMAT ", 0) == 0) lines += line + "\n";
  }
  return lines;
}

TEST(SheetCopy, LeavesEveryTargetCellAsItsSourceIsAndOnlyThose) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"range to range, blanks over filled cells", "A1..C3", "D1",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "D1 1 = 1\n"
       "E1 'x = 0\n"
       "H1 +E2+F3 = 0\n"
       "A2 +A1+1 = 2\n"
       "C2 +$A$1*B1+A2 = 2\n"
       "D2 +D1+1 = 2\n"
       "F2 +$A$1*E1+D2 = 2\n"
       "B3 @SUM(A1..A2) = 3\n"
       "E3 @SUM(D1..D2) = 3\n"
       "F5 +F3*2 = 0\n"
       "FORMAT A1..A2 F2\n"
       "FORMAT D1..D2 F2\n"
       "FORMAT B2..C3 P1\n"
       "FORMAT E2..F3 P1\n"
       "FORMAT D4..F5 C0\n"},
      {"overlapping, down and right", "A1..C3", "B2",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "D1 9 = 9\n"
       "F1 5 = 5\n"
       "H1 +E2+F3 = 6\n"
       "A2 +A1+1 = 2\n"
       "B2 1 = 1\n"
       "C2 'x = 0\n"
       "E2 'old = 0\n"
       "B3 +B2+1 = 2\n"
       "D3 +$A$1*C2+B3 = 2\n"
       "F3 6 = 6\n"
       "C4 @SUM(B2..B3) = 3\n"
       "F5 +F3*2 = 12\n"
       "FORMAT A1 F2\n"
       "FORMAT D1..F1 C0\n"
       "FORMAT A2..B2 F2\n"
       "FORMAT E2..F4 C0\n"
       "FORMAT B3 F2\n"
       "FORMAT C3..D4 P1\n"
       "FORMAT D5..F5 C0\n"},
      {"overlapping, up and left", "B2..C3", "A1",
       "B1 +$A$1*@ERR+@ERR = -\n"
       "D1 9 = 9\n"
       "F1 5 = 5\n"
       "H1 +E2+F3 = 6\n"
       "A2 @SUM(@ERR) = -\n"
       "C2 +$A$1*B1+A2 = -\n"
       "E2 'old = 0\n"
       "B3 @SUM(A1..A2) = -\n"
       "D3 +D1 = 9\n"
       "F3 6 = 6\n"
       "F5 +F3*2 = 12\n"
       "FORMAT A1..B1 P1\n"
       "FORMAT D1..F5 C0\n"
       "FORMAT A2..C2 P1\n"
       "FORMAT B3..C3 P1\n"},
      {"one cell to a range", "A2", "D1..F5",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "D1 +@ERR+1 = -\n"
       "E1 +@ERR+1 = -\n"
       "F1 +@ERR+1 = -\n"
       "H1 +E2+F3 = -\n"
       "A2 +A1+1 = 2\n"
       "C2 +$A$1*B1+A2 = 2\n"
       "D2 +D1+1 = -\n"
       "E2 +E1+1 = -\n"
       "F2 +F1+1 = -\n"
       "B3 @SUM(A1..A2) = 3\n"
       "D3 +D2+1 = -\n"
       "E3 +E2+1 = -\n"
       "F3 +F2+1 = -\n"
       "D4 +D3+1 = -\n"
       "E4 +E3+1 = -\n"
       "F4 +F3+1 = -\n"
       "D5 +D4+1 = -\n"
       "E5 +E4+1 = -\n"
       "F5 +F4+1 = -\n"
       "FORMAT A1..A2 F2\n"
       "FORMAT D1..F5 F2\n"
       "FORMAT B2..C3 P1\n"},
      {"one blank cell to a range", "G2", "D1..F5",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "H1 +E2+F3 = 0\n"
       "A2 +A1+1 = 2\n"
       "C2 +$A$1*B1+A2 = 2\n"
       "B3 @SUM(A1..A2) = 3\n"
       "FORMAT A1..A2 F2\n"
       "FORMAT B2..C3 P1\n"},
      {"one column across", "A1..A3", "D1..F1",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "D1 1 = 1\n"
       "E1 1 = 1\n"
       "F1 1 = 1\n"
       "H1 +E2+F3 = 2\n"
       "A2 +A1+1 = 2\n"
       "C2 +$A$1*B1+A2 = 2\n"
       "D2 +D1+1 = 2\n"
       "E2 +E1+1 = 2\n"
       "F2 +F1+1 = 2\n"
       "B3 @SUM(A1..A2) = 3\n"
       "F5 +F3*2 = 0\n"
       "FORMAT A1..A2 F2\n"
       "FORMAT D1..F2 F2\n"
       "FORMAT B2..C3 P1\n"
       "FORMAT D4..F5 C0\n"},
      {"one row down", "A1..C1", "D3..D5",
       "A1 1 = 1\n"
       "B1 'x = 0\n"
       "D1 9 = 9\n"
       "F1 5 = 5\n"
       "H1 +E2+F3 = 0\n"
       "A2 +A1+1 = 2\n"
       "C2 +$A$1*B1+A2 = 2\n"
       "E2 'old = 0\n"
       "B3 @SUM(A1..A2) = 3\n"
       "D3 1 = 1\n"
       "E3 'x = 0\n"
       "D4 1 = 1\n"
       "E4 'x = 0\n"
       "D5 1 = 1\n"
       "E5 'x = 0\n"
       "FORMAT A1..A2 F2\n"
       "FORMAT D1..F2 C0\n"
       "FORMAT B2..C3 P1\n"
       "FORMAT D3..D5 F2\n"},
      {"a column across itself", "A1..A3", "A1..C1",
       "A1 1 = 1\n"
       "B1 1 = 1\n"
       "C1 1 = 1\n"
       "D1 9 = 9\n"
       "F1 5 = 5\n"
       "H1 +E2+F3 = 6\n"
       "A2 +A1+1 = 2\n"
       "B2 +B1+1 = 2\n"
       "C2 +C1+1 = 2\n"
       "E2 'old = 0\n"
       "D3 +D1 = 9\n"
       "F3 6 = 6\n"
       "F5 +F3*2 = 12\n"
       "FORMAT A1..C2 F2\n"
       "FORMAT D1..F5 C0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    fill(sheet);
    ASSERT_EQ(sheet.copy(range(c.from), range(c.to), kSheetRoom), Worksheet::StoreResult::stored);
    EXPECT_EQ(contents(sheet), c.expected);
  }
}

// With recalculation manual, the cells a copy fills are computed from the values as they
// stand, one copy after another: down the first column of copies, then the next column.
TEST(SheetCopy, ManualRecalculationComputesTheCopiesInOrder) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* cell;
    double value;
  };
  const Case cases[] = {
      {"down a column", "A2", "A3..A6", "A6", 6},
      {"across a row", "B1", "C1..F1", "F1", 6},
      // C4 reads D3, which the next column of copies fills: it still reads as 0.
      {"a column of copies before the next", "B2", "C3..D4", "C4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    sheet.set_manual(true);
    type_cells(sheet, {{"A1", "1"}, {"A2", "+A1+1"}, {"B1", "+A1+1"}, {"B2", "+C1+1"}});
    ASSERT_EQ(sheet.copy(range(c.from), range(c.to), kSheetRoom), Worksheet::StoreResult::stored);
    EXPECT_EQ(value_at(sheet, c.cell), c.value);
  }
}

}  // namespace
