// What the host does for the menu commands (tabulane/commands/): it opens the menu, and it
// owns what they ask of it (CommandHost): the grid redrawn after a change, pages and
// pictures over the whole screen, the disk state the file commands work in.
#include <string>
#include <vector>

#include "host/boundary.h"
#include "tabulane/commands/menu_tree.h"
#include "tabulane/host.h"

namespace tabulane {

namespace {

// Cells for `text` in the normal attribute, cut or padded to `width` (a line without a
// width: as long as it is).
std::vector<uint8_t> cells_of(const std::string& text, int width) {
  std::vector<uint8_t> cells;
  fill_text_cells(cells, text, width, kNormal);
  return cells;
}

std::vector<uint8_t> cells_of(const std::string& text) {
  return cells_of(text, static_cast<int>(text.size()));
}

}  // namespace

void Host::run_menu() {
  panel_.begin_command();
  set_mode(Mode::menu);
  CommandContext context{worksheet_, panel_, screen_, vars_, options_, window_, *this};
  run_menu_level(context, top_menu());
  panel_.end_command();
  panel_.end_description();
  if (mode_ == Mode::menu) {
    set_mode(Mode::ready);
    panel_.set_text("");
    grid_.show_pointer();
  }
}

// After the worksheet changed: the grid, the pointer, the cell line and the indicators.
void Host::show_sheet_change() {
  sync_worksheet_extent();
  window_.column_width = static_cast<int16_t>(worksheet_.global_column_width());
  grid_.draw_column_header();
  grid_.redraw_changed_rows();
  grid_.show_pointer();
  draw_cell_line();
  draw_status_line();
}

// The manual setting is not consulted, so this recalculates in either mode.
void Host::recalculate_now() {
  worksheet_.recalculate();
  show_sheet_change();
}

// After the worksheet was replaced: back to A1 in READY mode, the grid drawn anew.
void Host::show_new_worksheet() {
  sync_worksheet_extent();
  window_.first_column = window_.first_row = 0;
  grid_.set_pointer(0, 0);
  set_mode(Mode::ready);
  panel_.set_text("");
  show_sheet_change();
}

WorksheetFolders Host::file_folders() const {
  return {dos_.current_directory(), options_.data_dir, options_.system_dir};
}

std::optional<KeepUsersFiles> Host::keep_users_files() const {
  if (!tutorial_running()) return std::nullopt;
  return KeepUsersFiles{&written_by_this_run_};
}

void Host::note_written(const SaveTarget& target) {
  if (!target.null_device) written_by_this_run_.insert(target.folder / target.disk_name);
}

void Host::show_page(const std::string& title, const std::vector<std::string>& lines) {
  const Mode before = mode_;
  set_mode(Mode::help);
  const auto draw = [this, &title, &lines] {
    const int cols = vars_.NSCOLS, rows = vars_.NSROWS;
    screen_.write_row(0, cells_of(title, cols));
    for (int row = 1; row < rows; ++row) {
      const int index = row - 2;
      std::string line;
      if (index >= 0 && index < static_cast<int>(lines.size())) line = "  " + lines[index];
      if (row == rows - 1) line = "Press any key to go back.";
      screen_.write_row(row, cells_of(line, cols));
    }
    grid_.forget_pointer_drawn();
  };
  draw();
  {
    const ViewShown shown(full_screen_view_, draw);
    panel_.read_menu_key();
  }
  set_mode(before);
  full_redisplay();
}

// A chart over the whole screen until a key; no mode indicator is drawn over it.
void Host::show_picture(const std::vector<std::string>& lines) {
  const Mode before = mode_;
  const auto draw = [this, &lines] {
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
      screen_.write_row(row, cells_of(lines[row]));
    }
    grid_.forget_pointer_drawn();
  };
  draw();
  mode_ = Mode::help;
  {
    const ViewShown shown(full_screen_view_, draw);
    picture_shown_ = true;
    struct PictureGone {
      bool& shown;
      ~PictureGone() { shown = false; }
    } gone{picture_shown_};
    panel_.read_menu_key();  // any key returns
  }
  set_mode(before);
  full_redisplay();
}

void Host::draw_over_grid(const std::vector<std::string>& lines) {
  grid_.forget_pointer_drawn();
  for (int row = window_.top_row; row <= window_.bottom_row; ++row) {
    const int index = row - window_.top_row;
    const std::string text = index < static_cast<int>(lines.size()) ? lines[index] : "";
    screen_.write_row(row, cells_of(text, vars_.NSCOLS));
  }
}

bool Host::with_sheet_view(const std::function<void()>& view, const std::function<bool()>& level) {
  bool finished;
  {
    const ViewShown shown(sheet_view_, view);
    finished = level();
  }
  grid_.draw();  // the grid again instead of what the level showed
  grid_.show_pointer();
  return finished;
}

void Host::quit() {
  if (tutorial_running()) call_entry(tutor_abi::ENTRY_TERMINATE);
  quit_ = true;
}

}  // namespace tabulane
