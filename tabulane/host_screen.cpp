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
    grid_.draw_column_header();
    if (sheet_view_) {
      sheet_view_();
    } else {
      grid_.draw();
      grid_.show_pointer();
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
  std::string text = Worksheet::address(grid_.pointer_column(), grid_.pointer_row()) + ":";
  const NumberFormat format = worksheet_.format(grid_.pointer_column(), grid_.pointer_row());
  if (format.kind != NumberFormat::default_) text += " (" + format_code(format) + ")";
  if (const Cell* cell = worksheet_.cell(grid_.pointer_column(), grid_.pointer_row()))
    text += " " + cell->entry;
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
  // A blank, then the mode's name cut to the indicator; fill_text_cells pads with blanks.
  const std::string_view name = mode_name(mode_);
  char text[kIndicatorWidth] = {' '};
  const size_t shown = std::min<size_t>(name.size(), kIndicatorWidth - 1);
  std::memcpy(text + 1, name.data(), shown);
  fill_text_cells(line_cells_, std::string_view(text, shown + 1), kIndicatorWidth, vars_.IVIDEO);
  screen_.call_display(V_TDWRITEA, screen_.cell_position(0, cols - kIndicatorWidth),
                       kIndicatorWidth * 2, line_cells_.data(), 0);
}

void Host::show_entry() {
  // The panel moves only as far as the cursor needs, and back to the start once it fits.
  panel_.set_text(std::string(entry_.shown(vars_.NSCOLS, mode_ == Mode::edit)));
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
  // The states a key left that change what the next key does, then a circle's warning.
  std::string indicators;
  if (end_pending_) indicators += "END ";
  if (mode_ == Mode::edit && entry_.overtype()) indicators += "OVR ";
  if (worksheet_.circular()) indicators += kCircIndicator;
  while (!indicators.empty() && indicators.back() == ' ') indicators.pop_back();
  if (!indicators.empty()) put_indicator(line_cells_, width, indicators.c_str());
  screen_.write_row(window_.status_row, line_cells_);
  draw_lock_indicators();
}

void Host::draw_lock_indicators() {
  const uint8_t locks = vars_.MODES;
  static_assert(kLockWidth == 5 + 4 + 6);
  char text[kLockWidth];  // each lock in its own place, blanks where it is off
  std::memcpy(text, (locks & 0x01) ? "CAPS " : "     ", 5);
  std::memcpy(text + 5, (locks & 0x02) ? "NUM " : "    ", 4);
  std::memcpy(text + 9, (locks & 0x04) ? "SCROLL" : "      ", 6);
  const int width = lock_width(vars_.NSCOLS);
  fill_text_cells(line_cells_, std::string_view(text, kLockWidth), width, kNormal);
  screen_.call_display(V_TDWRITEA, screen_.cell_position(window_.status_row, vars_.NSCOLS - width),
                       width * 2, line_cells_.data(), 0);
}

void Host::place_host_cursor() {
  if (mode_ == Mode::edit) {
    const auto column = static_cast<int>(entry_.cursor_column(true));
    screen_.set_cursor(std::min(column, vars_.NSCOLS - 1), 1);
  } else if (mode_ == Mode::label || mode_ == Mode::value || mode_ == Mode::point) {
    const auto column = static_cast<int>(entry_.cursor_column(false));
    screen_.set_cursor(std::min(column, vars_.NSCOLS - 1), 1);
  } else {
    screen_.set_cursor(std::min(grid_.column_x(grid_.pointer_column()), vars_.NSCOLS - 1),
                       window_.top_row + (grid_.pointer_row() - window_.first_row));
  }
}

}  // namespace tabulane
