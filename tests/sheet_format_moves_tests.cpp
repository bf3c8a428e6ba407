// The cells' own formats through the operations that move cells: they go where the cells
// go, a range format stays a range however large, and the file keeps them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::CellRef;
using tabulane::kSheetColumns;
using tabulane::kSheetRows;
using tabulane::NumberFormat;
using tabulane::Range;
using tabulane::Worksheet;

std::string format_lines(const Worksheet& sheet) {
  std::istringstream in(sheet.serialize());
  std::string lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FORMAT ", 0) == 0) lines += line + "\n";
  }
  return lines;
}

// A format set over the whole sheet stays one block (a line or a few of the file) through
// every operation, which takes it from the cells it moved off and only those; the file
// writes a block as wide as the sheet as one range (a run of formats that reached IV once
// ran on into the next row's A).
TEST(SheetFormatMoves, AWholeSheetFormatStaysABlock) {
  const NumberFormat fixed{NumberFormat::fixed, 2};
  struct Case {
    const char* name;
    std::function<bool(Worksheet&)> operation;
    const char* lines;
  };
  const Case cases[] = {
      {"delete rows", [](Worksheet& s) { return s.delete_rows(4, 3); }, "FORMAT A1..IV8189 F2\n"},
      {"delete columns", [](Worksheet& s) { return s.delete_columns(0, 6); },
       "FORMAT A1..IP8192 F2\n"},
      // Rows pushed off the sheet would take their formats with them.
      {"insert rows", [](Worksheet& s) { return !s.insert_rows(2, 1); }, "FORMAT A1..IV8192 F2\n"},
      {"move", [](Worksheet& s) { return s.move(range("A1..B2"), at("D1")); },
       "FORMAT C1..IV2 F2\nFORMAT A3..IV8192 F2\n"},
      {"copy of an unformatted cell",
       [](Worksheet& s) {
         s.set_format(range("Z9"), {});
         return s.copy(range("Z9"), range("A1..IV1"), kSheetRoom) == Worksheet::StoreResult::stored;
       },
       "FORMAT A2..IV8 F2\nFORMAT A9..Y9 F2\nFORMAT AA9..IV9 F2\nFORMAT A10..IV8192 F2\n"},
      {"sort",
       [](Worksheet& s) {
         type_cells(s, {{"A1", "3"}, {"A2", "1"}, {"A3", "2"}});
         const Worksheet::SortKey key{0, true};
         return s.sort_rows(range("A1..IV8192"), std::span(&key, 1));
       },
       "FORMAT A1..IV8192 F2\n"},
      {"erase",
       [](Worksheet& s) {
         s.erase(range("A1..IV8192"));
         return true;
       },
       "FORMAT A1..IV8192 F2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    sheet.set_format(range("A1..IV8192"), fixed);
    ASSERT_TRUE(c.operation(sheet));
    EXPECT_EQ(format_lines(sheet), c.lines);
    Worksheet loaded;
    ASSERT_FALSE(loaded.load(sheet.serialize()));
    EXPECT_EQ(format_lines(loaded), c.lines);
  }
  // Once the last rows are free of formats, rows can be inserted above them.
  Worksheet sheet;
  sheet.set_format(range("A1..IV8191"), fixed);
  ASSERT_TRUE(sheet.insert_rows(0, 1));
  EXPECT_EQ(format_lines(sheet), "FORMAT A2..IV8192 F2\n");
  EXPECT_EQ(sheet.format(0, 0), NumberFormat{});
  EXPECT_EQ(sheet.format(kSheetColumns - 1, kSheetRows - 1), fixed);
}

// Random sheets in which every cell holding a label names its own format (an empty cell
// has none) go through every operation that moves cells; cells and formats must go
// together, so each format still matches its cell's label, and the file keeps them.
TEST(SheetFormatMoves, FormatsGoWhereTheirCellsGo) {
  const char* const codes[] = {"F0", "F2", "C2", "P1", "G", "D1", ",2", "S3", "T", "H"};
  std::mt19937 random(20270102);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Mostly near the top left; now and then at the sheet's bottom edge, where inserting is
  // refused while something would be pushed off.
  const auto any_range = [&] {
    const int top = below(8) == 0 ? kSheetRows - 4 : 0;
    const CellRef a{below(6), top + below(4)}, b{below(6), top + below(4)};
    return Range::spanning(a, b);
  };
  const auto label_format = [](const Worksheet& sheet, int column, int row) {
    const tabulane::Cell* cell = sheet.cell(column, row);
    if (!cell) return NumberFormat{};
    return tabulane::parse_format_code(cell->entry.substr(1)).value();
  };
  constexpr int kColumnsSeen = 24, kRowsSeen = 48;
  // The cells the file's FORMAT lines cover: as many as hold labels, so no format is left
  // outside the rows and columns looked at.
  const auto formatted_cells = [](const Worksheet& sheet) {
    std::istringstream lines(format_lines(sheet));
    size_t cells = 0;
    for (std::string word, cells_text, code; lines >> word >> cells_text >> code;) {
      const Range block = range(cells_text.c_str());
      cells += static_cast<size_t>(block.columns()) * static_cast<size_t>(block.rows());
    }
    return cells;
  };
  const auto check = [&](const Worksheet& sheet, const std::string& done) {
    ASSERT_EQ(formatted_cells(sheet), sheet.cell_count()) << "after" << done;
    for (int row = 0; row < kRowsSeen; ++row) {
      for (const int at_row : {row, kSheetRows - kRowsSeen + row}) {
        for (int column = 0; column < kColumnsSeen; ++column) {
          ASSERT_EQ(sheet.format(column, at_row), label_format(sheet, column, at_row))
              << Worksheet::address(column, at_row) << " after" << done;
        }
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    Worksheet sheet;
    std::string done;
    for (int step = 0; step < 16; ++step) {
      const Range r = any_range();
      switch (below(9)) {
        case 0:
        case 1: {
          const int code = below(11);
          done += " format " + Worksheet::range_text(r);
          if (code == 10) {
            sheet.set_format(r, {});
            sheet.erase(r);
            break;
          }
          sheet.set_format(r, *tabulane::parse_format_code(codes[code]));
          for (int row = r.first.row; row <= r.last.row; ++row) {
            for (int column = r.first.column; column <= r.last.column; ++column) {
              sheet.store(column, row, std::string("'") + codes[code], kSheetRoom);
            }
          }
          break;
        }
        case 2: {
          const int at = r.first.row, count = 1 + below(2);
          done += " insert rows " + std::to_string(at) + "+" + std::to_string(count);
          sheet.insert_rows(at, count);
          break;
        }
        case 3:
          done += " delete rows " + std::to_string(r.first.row);
          sheet.delete_rows(r.first.row, 1 + below(2));
          break;
        case 4:
          done += " insert column " + std::to_string(r.first.column);
          sheet.insert_columns(r.first.column, 1);
          break;
        case 5:
          done += " delete columns " + std::to_string(r.first.column);
          sheet.delete_columns(r.first.column, 1 + below(2));
          break;
        case 6: {
          const Range to = any_range();
          done += " copy " + Worksheet::range_text(r) + " to " + Worksheet::range_text(to);
          sheet.copy(r, to, kSheetRoom);
          break;
        }
        case 7: {
          const Range to = any_range();
          done += " move " + Worksheet::range_text(r) + " to " + Worksheet::range_text(to);
          sheet.move(r, to.first);
          break;
        }
        default: {
          const Worksheet::SortKey key{r.first.column + below(2), below(2) == 0};
          done += " sort " + Worksheet::range_text(r);
          sheet.sort_rows(r, std::span(&key, 1));
          break;
        }
      }
      check(sheet, done);
      if (HasFatalFailure()) return;
    }
    Worksheet loaded;
    ASSERT_FALSE(loaded.load(sheet.serialize()));
    check(loaded, done + " and a save");
    EXPECT_EQ(loaded.serialize(), sheet.serialize());
    if (HasFatalFailure()) return;
  }
}

}  // namespace
