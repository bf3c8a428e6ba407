/*
 * Draws the panel's rows on the screen and reads its keys. Row 1 is kept in line_ as character and
 * attribute pairs, so draw() can restore it; progress lines and popped rows reach the screen
 * without passing through line_. The row above the grid is drawn by a callback, which
 * set_description() and end_description() ask to redraw. Both key readers first take down a
 * progress line, then count the read and sync the video before calling through a host vector.
 */
#include "tabulane/panel/panel.h"

#include <utility>

namespace tabulane {

Panel::Panel(HostVariables& vars, Screen& screen, const WindowRecord& window, const bool& quit)
    : vars_(vars), screen_(screen), window_(window), quit_(quit) {}

void Panel::clear() {
  line_.assign(static_cast<size_t>(vars_.NSCOLS) * 2, 0);
  set_text("");
}

// --- row 1 ---------------------------------------------------------------------------------

void Panel::set_cells(std::vector<uint8_t> cells) {
  // Two bytes a column, so 160 for 80 columns: longer input is cut at the right edge, shorter
  // input is padded with attribute 0 and blanked below.
  cells.resize(static_cast<size_t>(vars_.NSCOLS) * 2, 0);
  for (size_t i = 0; i < cells.size(); i += 2) {
    if (cells[i + 1] == 0) {  // unset cells are blanks
      cells[i] = ' ';
      cells[i + 1] = kNormal;
    }
  }
  line_ = std::move(cells);
  draw();
}

void Panel::set_text(const std::string& text) {
  fill_text_cells(line_, text, vars_.NSCOLS, kNormal);  // every cell set: nothing to blank
  draw();
}

void Panel::draw() const {
  if (hidden_) return;
  screen_.write_row(1, line_);
}

// --- the row above the grid ----------------------------------------------------------------

void Panel::set_description(std::string_view text) {
  description_ = text.empty() ? " " : text;  // a blank line, not the column letters
  if (draw_row_above_grid_) draw_row_above_grid_();
}

void Panel::end_description() {
  if (description_.empty()) return;
  description_.clear();
  if (draw_row_above_grid_) draw_row_above_grid_();
}

void Panel::draw_description() {
  fill_text_cells(description_cells_, description_, vars_.NSCOLS, kNormal);
  screen_.write_row(description_row(), description_cells_);
}

// --- PANEL_PUSH and PANEL_POP --------------------------------------------------------------

void Panel::push() {
  constexpr size_t kMaxDepth = 16;
  if (stack_.size() >= kMaxDepth) return;
  const size_t stride = static_cast<size_t>(vars_.NSCOLS) * 2;
  // Copied from the screen's cells, not from line_, so a progress line showing now is saved too.
  const std::vector<uint8_t>& video = screen_.video();
  std::array<std::vector<uint8_t>, 2> rows;
  for (size_t row = 0; row < 2; ++row) {
    rows[row].assign(video.begin() + static_cast<long>(row * stride),
                     video.begin() + static_cast<long>((row + 1) * stride));
  }
  stack_.push_back(std::move(rows));
}

void Panel::pop() {
  if (stack_.empty()) return;
  // Moved out before pop_back() destroys the element. line_ stays as it was, so the next draw()
  // replaces the restored row 1.
  const auto rows = std::move(stack_.back());
  stack_.pop_back();
  for (int row = 0; row < 2; ++row) screen_.write_row(row, rows[row]);
}

// --- keys ----------------------------------------------------------------------------------

void Panel::show_progress(const std::string& text) {
  if (hidden_) return;
  std::vector<uint8_t> cells(line_.size());
  fill_text_cells(cells, text, vars_.NSCOLS, kNormal);
  screen_.write_row(1, cells);
  progress_shown_ = true;
}

tutor_abi::KeyWords Panel::read_key() {
  if (progress_shown_) {
    progress_shown_ = false;
    draw();
  }
  // Counted before the wait, so keys_read() already includes the key to come while the reader
  // blocks.
  ++keys_read_;
  screen_.video_sync();
  return reinterpret_cast<tutor_abi::KeyReader>(vars_.KBREAD)(screen_.context());
}

tutor_abi::KeyWords Panel::read_menu_key() {
  if (progress_shown_) {
    progress_shown_ = false;
    draw();
  }
  ++keys_read_;
  screen_.video_sync();
  return reinterpret_cast<tutor_abi::KeyReader>(vars_.VECTOR[tutor_abi::kVectorKeyReader])(
      screen_.context());
}

}  // namespace tabulane
