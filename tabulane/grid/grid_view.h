// The worksheet window on the screen: the column letters above it, its rows of cells, the
// cell pointer (its place, drawn in reverse video) and the range POINT mode shows. It draws
// through the screen's display vectors and reads the worksheet; where the window stands is
// the record W1 points at (WindowRecord), which the module may read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tabulane/grid_rows.h"
#include "tabulane/panel/panel.h"
#include "tabulane/screen/screen.h"
#include "tabulane/sheet/worksheet.h"
#include "tabulane/variables.h"

namespace tabulane {

class GridView {
 public:
  // `zoomed`: the grid has the panel's rows too, and the row above it shows the column
  // letters even while the panel describes something.
  GridView(const Worksheet& sheet, Screen& screen, Panel& panel, HostVariables& vars,
           WindowRecord& window, const bool& zoomed)
      : sheet_(sheet),
        screen_(screen),
        panel_(panel),
        vars_(vars),
        window_(window),
        zoomed_(zoomed) {}
  GridView(const GridView&) = delete;
  GridView& operator=(const GridView&) = delete;

  // Called after every move_pointer(): the host shows the new cell on its cell line.
  void set_pointer_moved(std::function<void()> moved) { pointer_moved_ = std::move(moved); }

  // --- the pointer ---
  int pointer_column() const { return pointer_column_; }
  int pointer_row() const { return pointer_row_; }
  CellRef pointer() const { return {pointer_column_, pointer_row_}; }
  // Moves it without drawing (a worksheet replaced: back to A1).
  void set_pointer(int column, int row) {
    pointer_column_ = column;
    pointer_row_ = row;
  }
  // Moves it, clamped to the worksheet, scrolling the window as needed.
  void move_pointer(int column, int row);
  // BCCOL, BCROW and BCRANGE set to the pointer, and the pointer drawn.
  void show_pointer();
  // DSPBCUR's work: the pointer drawn at a cell of the window (none outside it).
  void draw_pointer(int column, int row);
  void erase_pointer();
  // Something was drawn over the grid: the pointer is no longer seen there.
  void forget_pointer_drawn() { pointer_drawn_ = false; }

  // --- drawing ---
  // The row above the grid: the column letters, or the panel's description while it has one.
  void draw_column_header();
  void draw();  // every row of the grid
  void draw_row(int screen_row);
  // After a change to the worksheet: the grid as draw() leaves it, writing only the rows
  // whose cells differ from the screen's.
  void redraw_changed_rows();

  // --- POINT mode's range, in reverse video ---
  const std::optional<Range>& pointed() const { return pointed_; }
  void show_pointed(const Range& range);  // the one shown before is cleared first
  void clear_pointed();
  void draw_pointed();  // again, after something was drawn over it

  // --- the window's geometry ---
  int rows_shown() const { return window_.bottom_row - window_.top_row + 1; }
  // The rows from the window's top that its writes reach: all of them, unless a filter
  // protects rows below (the tutorial's window during a lesson and its practice), which
  // the pointer then stays above.
  int rows_in_view();
  int columns_shown() const { return columns_fitting(window_.first_column); }
  // Columns have their own widths: the window shows as many whole columns from `first` as
  // fit, and at least one (cut at the screen's edge when it is wider).
  int columns_fitting(int first_column) const;
  int column_x(int column) const;     // where a shown worksheet column starts on the screen
  int shown_width(int column) const;  // its width there, cut at the screen's edge

 private:
  void lay_out();  // before building grid rows
  const std::vector<uint8_t>& row_cells(int screen_row);

  const Worksheet& sheet_;
  Screen& screen_;
  Panel& panel_;
  HostVariables& vars_;
  WindowRecord& window_;
  const bool& zoomed_;
  std::function<void()> pointer_moved_;

  GridRows rows_;
  std::vector<uint8_t> header_cells_;  // the column letters: storage kept from call to call
  int pointer_column_ = 0, pointer_row_ = 0;
  bool pointer_drawn_ = false;
  int pointer_drawn_position_ = 0;
  int pointer_drawn_width_ = 0;
  std::optional<Range> pointed_;
};

}  // namespace tabulane
