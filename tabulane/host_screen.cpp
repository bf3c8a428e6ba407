// The host's own drawing. Everything goes through the display vectors, one screen row (or
// less) per call, so a filter hooked into them can keep any region of the screen.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "host/boundary.h"
#include "tabulane/grid_rows.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "tabulane/screen/cells.h"

namespace tabulane {

namespace {

constexpr int kIndicatorWidth = 7;  // " READY " at the right end of row 0
constexpr int kLockWidth = 15;      // "CAPS NUM SCROLL" at the right end of the status line
constexpr const char* kCalcIndicator = "CALC";
constexpr const char* kCircIndicator = "CIRC";

// `word` at the right end of a row of `width` cells, a blank after it.
void put_indicator(std::vector<uint8_t>& cells, int width, const char* word) {
  const int length = static_cast<int>(std::strlen(word));
  const int start = width - length - 1;
  if (start < 0) return;
  for (int i = 0; i < length; ++i) cells[2 * (start + i)] = static_cast<uint8_t>(word[i]);
}

// A narrow screen keeps at least half its status line for the file name.
int lock_width(int cols) {
  return std::min(kLockWidth, cols / 2);
}

}  // namespace

// --- what DISPLAY and DSPIND draw ----------------------------------------------------------

void Host::full_redisplay() {
  vars_.REDRAW = tutor_abi::kRedrawAll;
  vars_.DISP_FLAG = tutor_abi::kDisplayAll;
  display_marked();
}

// REDRAW nonzero: the worksheet window (column letters, grid, pointer). DISP_FLAG's bits
// (host/boundary.h): the panel (rows 0 and 1), the status line. Both are cleared after.
void Host::display_marked() {
  if (full_screen_view_) {  // it covers the panel and the status line too
    if (vars_.REDRAW || vars_.DISP_FLAG) full_screen_view_();
    vars_.REDRAW = 0;
    vars_.DISP_FLAG = 0;
    return;
  }
  if (vars_.REDRAW) {
    draw_column_header();
    if (sheet_view_) {
      sheet_view_();
    } else {
      draw_grid();
      show_pointer();
    }
  }
  if (vars_.DISP_FLAG & tutor_abi::kDisplayPanel) {
    draw_cell_line();
    panel_.draw();
  }
  if (vars_.DISP_FLAG & tutor_abi::kDisplayStatusLine) draw_status_line();
  vars_.REDRAW = 0;
  vars_.DISP_FLAG = 0;
}

// The mode indicator; with DSPHEAD_MODE the whole cell line; the lock indicators unless
// DISP_FLAG's status-line bit leaves the status line to the next DISPLAY.
void Host::show_indicators() {
  vars_.MODES = keyboard_.lock_state();
  if (vars_.DSPHEAD_MODE) {
    draw_cell_line();
  } else {
    draw_mode_indicator();
  }
  if (!(vars_.DISP_FLAG & tutor_abi::kDisplayStatusLine)) draw_lock_indicators();
}

// Row 0: the pointer's address, the cell's own format and its contents; CALC at the
// right, before the mode indicator, while a manual worksheet needs recalculating.
void Host::draw_cell_line() {
  if (zoomed_) return;  // the grid has the panel's rows
  const int cols = vars_.NSCOLS;
  std::string text = Worksheet::address(pointer_col_, pointer_row_) + ":";
  const NumberFormat format = worksheet_.format(pointer_col_, pointer_row_);
  if (format.kind != NumberFormat::default_) text += " (" + format_code(format) + ")";
  if (const Cell* cell = worksheet_.cell(pointer_col_, pointer_row_)) text += " " + cell->entry;
  const int width = cols - kIndicatorWidth;
  fill_text_cells(line_cells_, text, width, kNormal);
  if (worksheet_.needs_recalc()) put_indicator(line_cells_, width, kCalcIndicator);
  screen_.write_row(0, line_cells_);
  draw_mode_indicator();
}

void Host::draw_mode_indicator() {
  if (zoomed_) return;
  if (picture_shown_) return;  // a chart has the whole screen: no corner of it is the panel's
  const int cols = vars_.NSCOLS;
  char text[kIndicatorWidth + 1] = " ";
  std::strncat(text, mode_name(mode_), kIndicatorWidth - 1);
  fill_text_cells(line_cells_, text, kIndicatorWidth, vars_.IVIDEO);
  screen_.call_display(V_TDWRITEA, screen_.cell_position(0, cols - kIndicatorWidth),
                       kIndicatorWidth * 2, line_cells_.data(), 0);
}

void Host::show_entry() {
  // The panel moves only as far as the cursor needs, and back to the start once it fits.
  panel_.set_text(std::string(entry_.shown(vars_.NSCOLS, mode_ == Mode::edit)));
}

// Columns have their own widths: the window shows as many whole columns from `first` as
// fit, and at least one (cut at the screen's edge when it is wider).
int Host::columns_fitting(int first) const {
  return tabulane::columns_fitting(worksheet_, first, window_.margin, vars_.NSCOLS);
}

int Host::grid_columns() const {
  return columns_fitting(window_.first_column);
}

int Host::column_x(int column) const {
  int x = window_.margin;
  for (int c = window_.first_column; c < column; ++c) x += worksheet_.column_width(c);
  return x;
}

int Host::shown_width(int column) const {
  return std::max(0, std::min(worksheet_.column_width(column), vars_.NSCOLS - column_x(column)));
}

// The row above the grid: the column letters, or while a menu level shows the description
// of its highlighted choice.
void Host::draw_column_header() {
  const int cols = vars_.NSCOLS;
  const int header_row = window_.top_row - 1;
  if (panel_.describing() && !zoomed_) {
    panel_.draw_description();
    return;
  }
  // Each column's letters centred over it (a column narrower than its letters is widened
  // here to hold them), cut at the screen's edge.
  fill_text_cells(line_cells_, "", cols, kNormal);
  int x = window_.margin;
  const int shown_columns = grid_columns();
  for (int i = 0; i < shown_columns && x < cols; ++i) {
    const int column = window_.first_column + i;
    char name[2];
    int length = 0;
    if (column < Worksheet::kMaxColumns) {
      if (column >= 26) name[length++] = static_cast<char>('A' + column / 26 - 1);
      name[length++] = static_cast<char>('A' + column % 26);
    }
    const int width = std::max(worksheet_.column_width(column), length);
    const int left = (width - length) / 2;
    for (int k = 0; k < length && x + left + k < cols; ++k) {
      line_cells_[2 * (x + left + k)] = static_cast<uint8_t>(name[k]);
    }
    x += width;
  }
  screen_.write_row(header_row, line_cells_);
}

void Host::lay_out_grid() {
  grid_.lay_out(worksheet_, window_.first_column, window_.margin, vars_.NSCOLS, grid_rows());
}

const std::vector<uint8_t>& Host::grid_row_cells(int screen_row) {
  const int line = screen_row - window_.top_row;
  return grid_.build(worksheet_, window_.first_row + line, line);
}

void Host::draw_grid_row(int screen_row) {
  if (screen_row < window_.top_row || screen_row > window_.bottom_row) return;
  lay_out_grid();
  screen_.write_row(screen_row, grid_row_cells(screen_row));
}

void Host::draw_grid() {
  lay_out_grid();
  for (int row = window_.top_row; row <= window_.bottom_row; ++row) {
    screen_.write_row(row, grid_row_cells(row));
  }
  pointer_drawn_ = false;  // the rows were rewritten in the normal attribute
}

// Writes only the rows whose cells differ from the screen's. A row that already shows what
// it would be written with is left alone: writing it would change no byte, whatever a
// filter lets through, so the screen ends as after draw_grid(), and so does the pointer's
// state (a row under the pointer differs by its attributes, or the pointer is not seen).
void Host::redraw_changed_grid_rows() {
  lay_out_grid();
  const size_t stride = static_cast<size_t>(vars_.NSCOLS) * 2;
  for (int row = window_.top_row; row <= window_.bottom_row; ++row) {
    const std::vector<uint8_t>& cells = grid_row_cells(row);
    const size_t start = static_cast<size_t>(row) * stride;
    const std::vector<uint8_t>& video = screen_.video();
    if (start + stride > video.size() ||
        std::memcmp(cells.data(), video.data() + start, stride) != 0) {
      screen_.write_row(row, cells);
    }
  }
  pointer_drawn_ = false;
}

void Host::draw_status_line() {
  const int cols = vars_.NSCOLS;
  // A failed save says why; else unsaved changes that no recovery copy holds say so; else
  // the hint of a plain start, or the name of the last file.
  const std::string no_copy =
      recovery_.failure() ? std::string(kNoRecoveryCopy) + *recovery_.failure() : "";
  const std::string_view name =
      !failed_save_.empty() ? std::string_view(failed_save_)
      : !no_copy.empty()    ? std::string_view(no_copy)
      : !startup_hint_.empty()
          ? std::string_view(startup_hint_)
          : std::string_view(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  const int width = cols - lock_width(cols);
  fill_text_cells(line_cells_, name, width, kNormal);
  if (worksheet_.circular()) put_indicator(line_cells_, width, kCircIndicator);
  screen_.write_row(window_.status_row, line_cells_);
  draw_lock_indicators();
}

void Host::draw_lock_indicators() {
  const uint8_t locks = vars_.MODES;
  char text[kLockWidth + 1] = "";
  std::strcat(text, (locks & 0x01) ? "CAPS " : "     ");
  std::strcat(text, (locks & 0x02) ? "NUM " : "    ");
  std::strcat(text, (locks & 0x04) ? "SCROLL" : "      ");
  const int width = lock_width(vars_.NSCOLS);
  fill_text_cells(line_cells_, text, width, kNormal);
  screen_.call_display(V_TDWRITEA, screen_.cell_position(window_.status_row, vars_.NSCOLS - width),
                       width * 2, line_cells_.data(), 0);
}

// --- the cell pointer ----------------------------------------------------------------------

void Host::draw_pointer(int column, int row) {
  const int visible_row = row - window_.first_row, visible_column = column - window_.first_column;
  if (visible_row < 0 || visible_row >= grid_rows() || visible_column < 0 ||
      visible_column >= grid_columns()) {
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

void Host::erase_pointer() {
  if (!pointer_drawn_) return;
  screen_.call_display(V_ATTRCLR, pointer_drawn_position_, pointer_drawn_width_ * 2, nullptr, 0);
  pointer_drawn_ = false;
}

void Host::show_pointer() {
  vars_.BCCOL = static_cast<uint16_t>(pointer_col_);
  vars_.BCROW = static_cast<uint16_t>(pointer_row_);
  vars_.BCRANGE = 1;
  draw_pointer(pointer_col_, pointer_row_);
}

void Host::place_host_cursor() {
  if (mode_ == Mode::edit) {
    const auto column = static_cast<int>(entry_.cursor_column(true));
    screen_.set_cursor(std::min(column, vars_.NSCOLS - 1), 1);
  } else if (mode_ == Mode::label || mode_ == Mode::value || mode_ == Mode::point) {
    const auto column = static_cast<int>(entry_.cursor_column(false));
    screen_.set_cursor(std::min(column, vars_.NSCOLS - 1), 1);
  } else {
    screen_.set_cursor(std::min(column_x(pointer_col_), vars_.NSCOLS - 1),
                       window_.top_row + (pointer_row_ - window_.first_row));
  }
}

void Host::move_pointer(int column, int row) {
  column = std::clamp(column, 0, Worksheet::kMaxColumns - 1);
  row = std::clamp(row, 0, Worksheet::kMaxRows - 1);
  const int rows_shown = grid_rows();
  erase_pointer();
  // Rows a page away keep the pointer's place on the screen.
  const int jump = row - pointer_row_;
  int first_row = window_.first_row;
  if (std::abs(jump) == rows_shown) first_row += jump;
  first_row = std::clamp(first_row, std::max(0, row - rows_shown + 1), row);
  first_row = std::min(first_row, Worksheet::kMaxRows - rows_shown);
  int first_column = std::min<int>(window_.first_column, column);
  while (column >= first_column + columns_fitting(first_column)) ++first_column;

  const int region = screen_.cell_position(window_.top_row, 0);
  const int region_width = vars_.NSCOLS * 2;
  pointer_col_ = column;
  pointer_row_ = row;
  if (first_column != window_.first_column) {
    window_.first_column = static_cast<uint16_t>(first_column);
    window_.first_row = static_cast<uint16_t>(first_row);
    draw_column_header();
    draw_grid();
  } else if (first_row == window_.first_row + 1) {
    window_.first_row = static_cast<uint16_t>(first_row);
    screen_.call_display(V_TDUP, region, region_width, nullptr, static_cast<uint16_t>(rows_shown));
    draw_grid_row(window_.bottom_row);
  } else if (first_row == window_.first_row - 1) {
    window_.first_row = static_cast<uint16_t>(first_row);
    screen_.call_display(V_TDDOWN, region, region_width, nullptr,
                         static_cast<uint16_t>(rows_shown));
    draw_grid_row(window_.top_row);
  } else if (first_row != window_.first_row) {
    window_.first_row = static_cast<uint16_t>(first_row);
    draw_grid();
  }
  show_pointer();
  draw_cell_line();
}

}  // namespace tabulane
