#include "tabulane/grid/grid_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tabulane/screen/cells.h"

namespace tabulane {

// Columns have their own widths: the window shows as many whole columns from `first` as
// fit, and at least one (cut at the screen's edge when it is wider).
int GridView::columns_fitting(int first) const {
  return tabulane::columns_fitting(sheet_, first, window_.margin, vars_.NSCOLS);
}

int GridView::column_x(int column) const {
  int x = window_.margin;
  for (int c = window_.first_column; c < column; ++c) x += sheet_.column_width(c);
  return x;
}

int GridView::shown_width(int column) const {
  return std::max(0, std::min(sheet_.column_width(column), vars_.NSCOLS - column_x(column)));
}

// The row above the grid: the column letters, or while a menu level shows the description
// of its highlighted choice.
void GridView::draw_column_header() {
  const int cols = vars_.NSCOLS;
  const int header_row = window_.top_row - 1;
  if (panel_.describing() && !zoomed_) {
    panel_.draw_description();
    return;
  }
  // Each column's letters centred over it (a column narrower than its letters is widened
  // here to hold them), cut at the screen's edge.
  fill_text_cells(header_cells_, "", cols, kNormal);
  int x = window_.margin;
  const int shown_columns = columns_shown();
  for (int i = 0; i < shown_columns && x < cols; ++i) {
    const int column = window_.first_column + i;
    char name[2];
    int length = 0;
    if (column < Worksheet::kMaxColumns) {
      if (column >= 26) name[length++] = static_cast<char>('A' + column / 26 - 1);
      name[length++] = static_cast<char>('A' + column % 26);
    }
    const int width = std::max(sheet_.column_width(column), length);
    const int left = (width - length) / 2;
    for (int k = 0; k < length && x + left + k < cols; ++k) {
      header_cells_[2 * (x + left + k)] = static_cast<uint8_t>(name[k]);
    }
    x += width;
  }
  screen_.write_row(header_row, header_cells_);
}

void GridView::lay_out() {
  rows_.lay_out(sheet_, window_.first_column, window_.margin, vars_.NSCOLS, rows_shown());
}

const std::vector<uint8_t>& GridView::row_cells(int screen_row) {
  const int line = screen_row - window_.top_row;
  return rows_.build(sheet_, window_.first_row + line, line);
}

void GridView::draw_row(int screen_row) {
  if (screen_row < window_.top_row || screen_row > window_.bottom_row) return;
  lay_out();
  screen_.write_row(screen_row, row_cells(screen_row));
}

void GridView::draw() {
  lay_out();
  for (int row = window_.top_row; row <= window_.bottom_row; ++row) {
    screen_.write_row(row, row_cells(row));
  }
  pointer_drawn_ = false;  // the rows were rewritten in the normal attribute
}

// Writes only the rows whose cells differ from the screen's. A row that already shows what
// it would be written with is left alone: writing it would change no byte, whatever a
// filter lets through, so the screen ends as after draw(), and so does the pointer's
// state (a row under the pointer differs by its attributes, or the pointer is not seen).
void GridView::redraw_changed_rows() {
  lay_out();
  const size_t stride = static_cast<size_t>(vars_.NSCOLS) * 2;
  for (int row = window_.top_row; row <= window_.bottom_row; ++row) {
    const std::vector<uint8_t>& cells = row_cells(row);
    const size_t start = static_cast<size_t>(row) * stride;
    const std::vector<uint8_t>& video = screen_.video();
    if (start + stride > video.size() ||
        std::memcmp(cells.data(), video.data() + start, stride) != 0) {
      screen_.write_row(row, cells);
    }
  }
  pointer_drawn_ = false;
}

void GridView::draw_pointer(int column, int row) {
  const int visible_row = row - window_.first_row, visible_column = column - window_.first_column;
  if (visible_row < 0 || visible_row >= rows_shown() || visible_column < 0 ||
      visible_column >= columns_shown()) {
    return;
  }
  erase_pointer();
  const int position = screen_.cell_position(window_.top_row + visible_row, column_x(column));
  const int width = shown_width(column);
  screen_.call_display(V_TDATTRSET, position, width * 2, nullptr, vars_.IVIDEO);
  pointer_drawn_ = true;
  pointer_drawn_position_ = position;
  pointer_drawn_width_ = width;
}

void GridView::erase_pointer() {
  if (!pointer_drawn_) return;
  screen_.call_display(V_ATTRCLR, pointer_drawn_position_, pointer_drawn_width_ * 2, nullptr, 0);
  pointer_drawn_ = false;
}

void GridView::show_pointer() {
  vars_.BCCOL = static_cast<uint16_t>(pointer_column_);
  vars_.BCROW = static_cast<uint16_t>(pointer_row_);
  vars_.BCRANGE = 1;
  draw_pointer(pointer_column_, pointer_row_);
}

int GridView::rows_in_view() {
  const int rows = rows_shown();
  int reached = 0;
  while (reached < rows && screen_.reaches(screen_.cell_position(window_.top_row + reached, 0))) {
    ++reached;
  }
  // A filter over the whole grid leaves nothing to keep the pointer in: the grid as it is.
  return reached == 0 ? rows : reached;
}

void GridView::move_pointer(int column, int row) {
  column = std::clamp(column, 0, Worksheet::kMaxColumns - 1);
  row = std::clamp(row, 0, Worksheet::kMaxRows - 1);
  const int rows = rows_shown();
  // The pointer stays in the rows the screen shows of the grid: above the tutorial's
  // window when that covers the lower rows, so moving down scrolls the grid above it.
  const int in_view = rows_in_view();
  erase_pointer();
  // Rows a page away keep the pointer's place on the screen.
  const int jump = row - pointer_row_;
  int first_row = window_.first_row;
  if (std::abs(jump) == rows) first_row += jump;
  first_row = std::clamp(first_row, std::max(0, row - in_view + 1), row);
  first_row = std::min(first_row, Worksheet::kMaxRows - in_view);
  int first_column = std::min<int>(window_.first_column, column);
  while (column >= first_column + columns_fitting(first_column)) ++first_column;

  const int region = screen_.cell_position(window_.top_row, 0);
  const int region_width = vars_.NSCOLS * 2;
  pointer_column_ = column;
  pointer_row_ = row;
  if (first_column != window_.first_column) {
    window_.first_column = static_cast<uint16_t>(first_column);
    window_.first_row = static_cast<uint16_t>(first_row);
    draw_column_header();
    draw();
  } else if (first_row == window_.first_row + 1) {
    window_.first_row = static_cast<uint16_t>(first_row);
    screen_.call_display(V_TDUP, region, region_width, nullptr, static_cast<uint16_t>(rows));
    draw_row(window_.bottom_row);
  } else if (first_row == window_.first_row - 1) {
    window_.first_row = static_cast<uint16_t>(first_row);
    screen_.call_display(V_TDDOWN, region, region_width, nullptr, static_cast<uint16_t>(rows));
    draw_row(window_.top_row);
  } else if (first_row != window_.first_row) {
    window_.first_row = static_cast<uint16_t>(first_row);
    draw();
  }
  show_pointer();
  if (pointer_moved_) pointer_moved_();
}

void GridView::draw_pointed() {
  if (!pointed_) return;
  const Range& range = *pointed_;
  for (int row = range.first.row; row <= range.last.row; ++row) {
    const int visible_row = row - window_.first_row;
    if (visible_row < 0 || visible_row >= rows_shown()) continue;
    const int first = std::max<int>(range.first.column, window_.first_column);
    const int last = std::min<int>(range.last.column, window_.first_column + columns_shown() - 1);
    if (last < first) continue;
    const int left = column_x(first), right = column_x(last) + shown_width(last);
    const int position = screen_.cell_position(window_.top_row + visible_row, left);
    screen_.call_display(V_TDATTRSET, position, (right - left) * 2, nullptr, vars_.IVIDEO);
  }
}

void GridView::clear_pointed() {
  if (!pointed_) return;
  const Range range = *pointed_;
  pointed_.reset();
  for (int row = range.first.row; row <= range.last.row; ++row) {
    draw_row(window_.top_row + (row - window_.first_row));
  }
  pointer_drawn_ = false;
  show_pointer();
}

void GridView::show_pointed(const Range& range) {
  clear_pointed();
  pointed_ = range;
  draw_pointed();
}

}  // namespace tabulane
