// The cells of the worksheet window's grid rows as the grid shows them: the row number in
// the margin, each shown column's value or label (a long label spilling into the empty
// cells to its right), cut at the screen's edge, all in the normal attribute.
//
// The grid is redrawn often (after every entry, at every full redisplay), so a row is
// built into one buffer kept from row to row, a row's cells are found with one search, and
// every shown value keeps its formatted text together with what it was formatted from
// (its value, format and width): a redraw formats again only the values that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

// How many whole columns from `first_column` fit after a margin of `margin` on a screen
// `screen_cols` wide, and at least one (cut at the screen's edge when it is wider).
int columns_fitting(const Worksheet& sheet, int first_column, int margin, int screen_cols);

class GridRows {
 public:
  // Lays out the columns the window shows from `first_column`, for a grid of `lines` rows.
  // Call it before building rows whenever widths, the window or the screen may have moved.
  void lay_out(const Worksheet& sheet, int first_column, int margin, int screen_cols, int lines);

  int shown_columns() const { return static_cast<int>(widths_.size()); }

  // Builds worksheet row `row` (one past the sheet's last row: a blank row) for grid line
  // `line` (0 is the window's top row): screen_cols cells of two bytes. The cells stay
  // valid until the next build or lay_out.
  const std::vector<uint8_t>& build(const Worksheet& sheet, int row, int line);

 private:
  // A value cell's text as last formatted for one place of the grid, and what from.
  struct ShownValue {
    int width = 0;  // 0: nothing kept yet
    Value value;
    NumberFormat format;
    std::string text;
  };
  const std::string& value_text(const Worksheet& sheet, const Cell& cell, int column, int row,
                                int width, int line, int index);
  std::string scratch_;  // a value's text for a line outside the places kept
  void put_text(int x, const char* text, int length);

  int first_column_ = 0, margin_ = 0, screen_cols_ = 0, lines_ = 0;
  std::vector<int> x_;       // where each shown column starts; one more: where the last ends
  std::vector<int> widths_;  // each shown column's width
  int grid_end_ = 0;         // the screen column after the last shown cell
  std::vector<uint8_t> cells_;
  std::vector<uint8_t> blank_;  // a row of blanks in the normal attribute
  // The row being built: its cells' columns and cells, left to right.
  std::vector<std::pair<int, const Cell*>> row_cells_;
  // lines_ x values_stride_ places, line by line.
  std::vector<ShownValue> values_;
  int values_stride_ = 0;
};

}  // namespace tabulane
