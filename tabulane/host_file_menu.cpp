// The File menu's choosing and listing: a name prompt that offers the worksheet files to
// choose from with the arrows, File List and File Erase. Every file operation itself goes
// through the file store (tabulane/file_store.h).
#include <algorithm>
#include <string>
#include <vector>

#include "tabulane/display_services.h"
#include "tabulane/file_store.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

namespace {

// Listing and erasing share this extension, given without a dot, so File Erase works on the same
// kind of file that File List shows.
constexpr const char* kWorksheetExtension = "WKS";

// Builds one screen row as pairs of character and attribute, so column i has its attribute at 2 *
// i + 1. Text is cut or padded with blanks to the width: "AB" at width 4 gives 8 bytes, the last
// two pairs blank.
std::vector<uint8_t> cells_of(const std::string& text, int width) {
  std::vector<uint8_t> cells(static_cast<size_t>(width) * 2);
  for (int i = 0; i < width; ++i) {
    cells[2 * i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    cells[2 * i + 1] = kNormal;
  }
  return cells;
}

}  // namespace

std::vector<std::string> Host::worksheet_files() const {
  return list_files(file_folders(), kWorksheetExtension);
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
    pointer_drawn_ = false;
  };
  draw();
  {
    const ViewShown shown(full_screen_view_, draw);
    panel_.read_menu_key();
  }
  set_mode(before);
  full_redisplay();
}

bool Host::menu_file_list(int) {
  const auto files = worksheet_files();
  const int cols = vars_.NSCOLS;
  // The names in columns of 14 characters.
  const int per_line = std::max(1, (cols - 2) / 14);
  // The two columns taken off are the indent show_page adds: 80 columns leave 78, or 5 names a
  // line.
  std::vector<std::string> lines;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i % per_line == 0) lines.emplace_back();
    std::string name = files[i];
    // Shorter names are padded and longer ones cut, which keeps the columns aligned.
    name.resize(14, ' ');
    lines.back() += name;
  }
  if (files.empty()) lines.push_back("No worksheet files.");
  // What does not fit on the screen is counted on its last line.
  const size_t room = static_cast<size_t>(std::max(1, vars_.NSROWS - 3));
  if (lines.size() > room) {
    // One line is given up for the count. With 25 rows, 5 names a line and 120 files, 24 lines
    // exceed the room of 22, so 21 lines show 105 names and the last says "and 15 more".
    const size_t shown = (room - 1) * per_line;
    lines.resize(room - 1);
    lines.push_back("and " + std::to_string(files.size() - shown) + " more");
  }
  const std::string folder = save_folder(file_folders()).string();
  show_page("Worksheet files in " + folder + ": " + std::to_string(files.size()), lines);
  return true;
}

bool Host::menu_file_erase(int) {
  while (true) {
    const auto typed = panel_.prompt_name("Name of file to erase: ", "", worksheet_files());
    if (panel_.cancelled()) return true;
    if (!typed) return false;
    const int choice = panel_.choose({"No", "Yes"}, "Erase " + *typed + "? ");
    if (panel_.cancelled()) return true;
    if (choice == -1) continue;  // back to the name
    if (choice != 1) return true;
    const auto keep = keep_users_files();
    if (const auto failure =
            erase_file(file_folders(), *typed, kWorksheetExtension, keep ? &*keep : nullptr)) {
      host_error(*failure, std::nullopt);
    }
    return true;
  }
}

}  // namespace tabulane
