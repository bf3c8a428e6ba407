/*
 * Builds the escape sequences that take a terminal from the last picture to a new one. paint()
 * compares rows with a stored copy, sends differing ones whole, then keeps the new picture as the
 * base for the next call. Each returned string must therefore reach the terminal, in order.
 */
#include "tabulane/frontend/screen_painter.h"

#include <algorithm>

#include "text/cp437.h"

namespace tabulane {
namespace {

// Terminal positions count from 1: cell (0, 0) becomes "1;1H".
std::string cursor_to(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

// The leading 0 clears the look before it, so sequences do not add up: 0x1F gives "0;7;1".
std::string terminal_look_sgr(uint8_t attribute) {
  const CellLook look = cell_look(attribute);
  std::string sgr = "\x1b[0";
  if (look.reverse) sgr += ";7";
  if (look.bold) sgr += ";1";
  return sgr + "m";
}

std::string ScreenPainter::paint(const ScreenImage& image) {
  if (!image.video) return {};
  const std::vector<uint8_t>& video = *image.video;
  const size_t row_bytes = static_cast<size_t>(image.cols) * 2;
  if (video.size() < row_bytes * static_cast<size_t>(image.rows)) return {};
  // A changed size forces a full picture, so previous_ is never compared using another row length.
  const bool first = !have_previous_ || image.rows != rows_ || image.cols != cols_;
  std::string out;
  if (first) out += "\x1b[?7l\x1b[H\x1b[2J";  // no wrapping at the last column
  for (int row = 0; row < image.rows; ++row) {
    const auto cells = video.begin() + static_cast<std::ptrdiff_t>(row * row_bytes);
    if (!first && std::equal(cells, cells + static_cast<std::ptrdiff_t>(row_bytes),
                             previous_.begin() + static_cast<std::ptrdiff_t>(row * row_bytes))) {
      continue;
    }
    out += cursor_to(row, 0);
    // Matches no attribute byte, so each row's first cell selects its look after the reset ending
    // the row before.
    int attribute = -1;
    for (int col = 0; col < image.cols; ++col) {
      const uint8_t character = cells[2 * col];
      const uint8_t cell_attribute = cells[2 * col + 1];
      if (cell_attribute != attribute) {
        out += sgr_(cell_attribute);
        attribute = cell_attribute;
      }
      append_utf8(out, cp437_to_unicode(character));
    }
    out += "\x1b[0m";
  }
  const bool screen_changed = !out.empty();
  const bool cursor_moved = image.cursor_row != cursor_row_ || image.cursor_col != cursor_col_;
  if (screen_changed || cursor_moved) out += cursor_to(image.cursor_row, image.cursor_col);
  if (first || image.cursor_visible != cursor_visible_) {
    out += image.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
  }
  if (out.empty()) return out;

  previous_.assign(video.begin(),
                   video.begin() + static_cast<std::ptrdiff_t>(row_bytes * image.rows));
  have_previous_ = true;
  rows_ = image.rows;
  cols_ = image.cols;
  cursor_row_ = image.cursor_row;
  cursor_col_ = image.cursor_col;
  cursor_visible_ = image.cursor_visible;
  return out;
}

}  // namespace tabulane
