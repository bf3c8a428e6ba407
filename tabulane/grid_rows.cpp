/*
 * Turns worksheet rows into screen cells of two bytes, the character and then its attribute.
 * GridRows::lay_out fixes the column positions and widths that build then reads for each row, so
 * it has to run first. build resets one shared buffer to blanks, writes the row number and places
 * the row's cells from left to right. Value texts go through a cache indexed by grid line and
 * shown column, while labels are placed afresh on each build.
 */
#include "tabulane/grid_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "tabulane/screen/cells.h"

namespace tabulane {

int columns_fitting(const Worksheet& sheet, int first_column, int margin, int screen_cols) {
  int x = margin, count = 0;
  for (int column = first_column; column < Worksheet::kMaxColumns; ++column) {
    x += sheet.column_width(column);
    // With a margin of 4, widths of 9 and 80 screen columns, eight columns end at 76 and the ninth
    // would reach 85, so the count stays 8. The count test lets an overwide first column through.
    if (x > screen_cols && count > 0) break;
    ++count;
    if (x >= screen_cols) break;
  }
  return std::max(1, count);
}

void GridRows::lay_out(const Worksheet& sheet, int first_column, int margin, int screen_cols,
                       int lines) {
  first_column_ = first_column;
  margin_ = margin;
  screen_cols_ = screen_cols;
  const int count = columns_fitting(sheet, first_column, margin, screen_cols);
  widths_.resize(static_cast<size_t>(count));
  x_.resize(static_cast<size_t>(count) + 1);
  int x = margin;
  for (int i = 0; i < count; ++i) {
    x_[i] = x;
    widths_[i] = sheet.column_width(first_column + i);
    x += widths_[i];
  }
  x_[count] = x;
  grid_end_ = std::min(screen_cols, x);
  if (blank_.size() != static_cast<size_t>(screen_cols) * 2) {
    blank_.resize(static_cast<size_t>(screen_cols) * 2);
    for (size_t i = 0; i < blank_.size(); i += 2) {
      blank_[i] = ' ';
      blank_[i + 1] = kNormal;
    }
    cells_.resize(blank_.size());
  }
  // The formatted values are kept by place; a grid with more places starts afresh.
  if (lines > lines_ || count > values_stride_) {
    // Neither dimension shrinks: 20 lines by 8 columns followed by 10 by 12 gives 20 by 12. The
    // stride decides where each place lies, so changing it means emptying them all.
    lines_ = std::max(lines, lines_);
    values_stride_ = std::max(count, values_stride_);
    values_.assign(static_cast<size_t>(lines_) * values_stride_, ShownValue{});
  }
}

// Writes the character bytes alone, leaving the attributes from the blank row. Nothing is checked
// here: callers cut the length to fit the row.
void GridRows::put_text(int x, const char* text, int length) {
  uint8_t* out = cells_.data() + 2 * x;  // a local pointer: the stores cannot move it
  for (int i = 0; i < length; ++i) out[2 * i] = static_cast<uint8_t>(text[i]);
}

const std::string& GridRows::value_text(const Worksheet& sheet, const Cell& cell, int column,
                                        int row, int width, int line, int index) {
  ShownValue& kept = values_[static_cast<size_t>(line) * values_stride_ + index];
  const NumberFormat format = sheet.effective_format(column, row);
  // What the text is made from is compared in full, so a kept text is never stale. Text
  // shows the entry, which the value does not tell: it is made afresh.
  if (kept.width != width || !(kept.value == cell.result) || !(kept.format == format) ||
      format.kind == NumberFormat::text) {
    kept.text = sheet.shown(column, row, width);
    kept.width = width;
    kept.value = cell.result;
    kept.format = format;
  }
  return kept.text;
}

const std::vector<uint8_t>& GridRows::build(const Worksheet& sheet, int row, int line) {
  std::memcpy(cells_.data(), blank_.data(), cells_.size());
  if (row >= Worksheet::kMaxRows) return cells_;

  char number[16];
  const auto end = std::to_chars(number, number + sizeof number, row + 1).ptr;
  put_text(0, number, std::min(static_cast<int>(end - number), std::min(margin_, screen_cols_)));

  const int count = shown_columns();
  // The cells are gathered before any is drawn because a label's room depends on the next cell.
  row_cells_.clear();
  sheet.for_each_in_row(
      row, first_column_, first_column_ + count - 1,
      [&](int column, const Cell& cell) { row_cells_.emplace_back(column, &cell); });
  const bool keep_values = line >= 0 && line < lines_;
  for (size_t k = 0; k < row_cells_.size(); ++k) {
    const auto [column, cell] = row_cells_[k];
    const int index = column - first_column_;
    const int x = x_[index], width = widths_[index];
    if (cell->kind == Cell::Kind::label) {
      if (sheet.effective_format(column, row).kind == NumberFormat::hidden) continue;
      // A long label spills into the empty cells to its right, up to the next cell.
      const int next = k + 1 < row_cells_.size() ? row_cells_[k + 1].first - first_column_ : count;
      // A label at x 4 whose next cell starts at 22 has room for 18 characters. A hidden cell in
      // the list still ends the spill, though it draws nothing itself.
      const int room = std::max(0, std::min(x_[next] - x, grid_end_ - x));
      const Worksheet::LabelPlacement placed = Worksheet::place_label(*cell, width);
      if (placed.repeat) {
        scratch_ = Worksheet::repeated(placed.text, std::min(width, room));
        put_text(x, scratch_.data(), static_cast<int>(scratch_.size()));
        continue;
      }
      const int shown = std::min(static_cast<int>(placed.text.size()), room - placed.indent);
      // An indent larger than the room makes the count negative, and then nothing is drawn.
      if (shown > 0) put_text(x + placed.indent, placed.text.data(), shown);
    } else {
      // Unlike a label, a value stays within its own column even when the next one is empty.
      const int room = std::max(0, std::min(width, grid_end_ - x));
      const std::string& text = keep_values
                                    ? value_text(sheet, *cell, column, row, width, line, index)
                                    : (scratch_ = sheet.shown(column, row, width));
      put_text(x, text.data(), std::min(static_cast<int>(text.size()), room));
    }
  }
  return cells_;
}

}  // namespace tabulane
