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

constexpr const char* kWorksheetExtension = "WKS";

std::vector<uint8_t> cells_of(const std::string& text, int width) {
  std::vector<uint8_t> cells(static_cast<size_t>(width) * 2);
  for (int i = 0; i < width; ++i) {
    cells[2 * i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    cells[2 * i + 1] = kNormal;
  }
  return cells;
}

constexpr const char* kFileChooserHelp =
    "Type the file name, or choose one of the worksheet files listed on the row below with the "
    "arrows, HOME and END; the first character typed replaces the name offered, BACKSPACE "
    "takes back a character. RETURN accepts the name, ESC goes back to the menu.";

constexpr const char* kRangeNameChooserHelp =
    "Type the range name, or choose one of the range names listed on the row below with the "
    "arrows, HOME and END; the first character typed replaces the name offered, BACKSPACE "
    "takes back a character. RETURN accepts the name, ESC goes back to the menu. Range Name "
    "Create defines names.";

}  // namespace

std::optional<std::string> Host::prompt_file_name(const std::string& prompt,
                                                  const std::string& initial,
                                                  const std::vector<std::string>& files,
                                                  ChooserList listed) {
  const bool names = listed == ChooserList::range_names;
  std::string text = initial;
  if (text.empty() && !files.empty()) text = files.front();
  auto index_of = [&](const std::string& name) {
    const auto it = std::find(files.begin(), files.end(), name);
    return it == files.end() ? -1 : static_cast<int>(it - files.begin());
  };
  int highlighted = index_of(text);
  bool untouched = true;  // the first character typed replaces the name offered
  std::optional<std::string> answer;
  while (true) {
    // Row 2: the files, from one that keeps the highlighted one on the screen.
    const int cols = vars_.NSCOLS;
    int first = 0, width = 0;
    for (int i = 0; i <= highlighted; ++i) {
      width += static_cast<int>(files[i].size()) + 2;
      while (width > cols && first < i) width -= static_cast<int>(files[first++].size()) + 2;
    }
    std::string list;
    if (files.empty()) list = names ? "No range names defined" : "No worksheet files";
    std::vector<std::pair<int, int>> spans;  // column and length of each name shown
    for (int i = first; i < static_cast<int>(files.size()); ++i) {
      if (!list.empty()) list += "  ";
      spans.push_back({static_cast<int>(list.size()), static_cast<int>(files[i].size())});
      list += files[i];
    }
    description_ = list;
    auto row = cells_of(list, cols);
    if (highlighted >= first && highlighted - first < static_cast<int>(spans.size())) {
      const auto [column, length] = spans[highlighted - first];
      for (int i = column; i < std::min(cols, column + length); ++i) row[2 * i + 1] = vars_.IVIDEO;
    }
    screen_.write_row(window_.top_row - 1, row);
    set_panel_text(prompt + text);
    screen_.set_cursor(std::min<int>(static_cast<int>(prompt.size() + text.size()), cols - 1), 1);

    const uint16_t key = read_menu_key().key;
    if (command_cancelled() || key == keys::kEscape) break;
    if (key == keys::kReturn) {
      answer = text;
      break;
    }
    if (key == keys::kHelp) {
      show_help("Choosing a name", names ? kRangeNameChooserHelp : kFileChooserHelp);
      continue;  // the list and the panel are drawn again
    }
    const int count = static_cast<int>(files.size());
    int move_to = -2;
    if (key == keys::kRight || key == keys::kDown) move_to = highlighted + 1;
    if (key == keys::kLeft || key == keys::kUp) move_to = highlighted <= 0 ? 0 : highlighted - 1;
    if (key == keys::kHome) move_to = 0;
    if (key == keys::kEnd) move_to = count - 1;
    if (move_to != -2) {
      if (count == 0) continue;
      highlighted = std::clamp(move_to, 0, count - 1);
      text = files[highlighted];
      untouched = true;
    } else if (type_into_answer(text, untouched, key)) {
      highlighted = index_of(text);
    }
  }
  end_description();
  return answer;
}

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
    read_menu_key();
  }
  set_mode(before);
  full_redisplay();
}

bool Host::menu_file_list(int) {
  const auto files = worksheet_files();
  const int cols = vars_.NSCOLS;
  // The names in columns of 14 characters.
  const int per_line = std::max(1, (cols - 2) / 14);
  std::vector<std::string> lines;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i % per_line == 0) lines.emplace_back();
    std::string name = files[i];
    name.resize(14, ' ');
    lines.back() += name;
  }
  if (files.empty()) lines.push_back("No worksheet files.");
  // What does not fit on the screen is counted on its last line.
  const size_t room = static_cast<size_t>(std::max(1, vars_.NSROWS - 3));
  if (lines.size() > room) {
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
    const auto typed = prompt_file_name("Name of file to erase: ", "", worksheet_files());
    if (command_cancelled()) return true;
    if (!typed) return false;
    const int choice = choose({"No", "Yes"}, "Erase " + *typed + "? ");
    if (command_cancelled()) return true;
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
