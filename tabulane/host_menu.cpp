// The command menu ([SERVICES], '/'): its choices on row 1, keys read through entry 5 of
// the host's VECTOR table, ESC one level back.
#include <cstring>
#include <fstream>
#include <sstream>

#include "tabulane/display_services.h"
#include "tabulane/files.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

namespace {

constexpr int kNotChosen = -1;
constexpr const char* kUnsavedQuestion = "Worksheet changes not saved. Erase anyway? ";

char upper(uint16_t key) {
  const char c = static_cast<char>(key);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

}  // namespace

bool Host::command_cancelled() const {
  return cancel_command_ || vars_.ABORT_FLAG || quit_;
}

// Each level's function returns true when its command ran or was abandoned, false when
// [ESCAPE] asked for the level above.
void Host::run_menu() {
  in_menu_ = true;
  cancel_command_ = false;
  set_mode(Mode::menu);
  enum Top { kWorksheet, kFile, kQuit };
  while (true) {
    const int top = choose({"Worksheet", "File", "Quit"});
    if (top == kNotChosen || command_cancelled()) break;
    const bool finished = top == kWorksheet ? menu_worksheet()
                          : top == kFile    ? menu_file()
                                            : menu_quit();
    if (finished || command_cancelled()) break;
  }
  in_menu_ = false;
  cancel_command_ = false;
  if (mode_ == Mode::menu) {
    set_mode(Mode::ready);
    set_panel_text("");
    show_pointer();
  }
}

bool Host::menu_worksheet() {
  while (true) {
    const int choice = choose({"Erase"});
    if (command_cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (menu_worksheet_erase()) return true;
  }
}

bool Host::menu_file() {
  enum FileChoice { kSave, kRetrieve };
  while (true) {
    const int choice = choose({"Save", "Retrieve"});
    if (command_cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (choice == kSave ? menu_file_save() : menu_file_retrieve()) return true;
  }
}

int Host::choose(const std::vector<std::string>& choices, const std::string& prompt) {
  int highlighted = 0;
  const int count = static_cast<int>(choices.size());
  while (true) {
    // Row 1: the prompt, then the choices two blanks apart, the highlighted one reversed.
    std::vector<uint8_t> cells;
    auto put = [&](const std::string& text, uint8_t attribute) {
      for (char c : text) {
        cells.push_back(static_cast<uint8_t>(c));
        cells.push_back(attribute);
      }
    };
    put(prompt, kNormal);
    int cursor_column = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0) put("  ", kNormal);
      if (i == highlighted) cursor_column = static_cast<int>(cells.size() / 2);
      put(choices[i], i == highlighted ? vars_.IVIDEO : kNormal);
    }
    set_panel(std::move(cells));
    place_cursor(std::min<int>(cursor_column, vars_.NSCOLS - 1), 1);

    const uint16_t key = read_menu_key().key;
    if (command_cancelled()) return kNotChosen;
    switch (key) {
      case keys::kEscape:
        return kNotChosen;
      case keys::kReturn:
        return highlighted;
      case keys::kLeft:
        highlighted = (highlighted + count - 1) % count;
        continue;
      case keys::kRight:
      case keys::kSpace:
        highlighted = (highlighted + 1) % count;
        continue;
      case keys::kHome:
        highlighted = 0;
        continue;
      case keys::kEnd:
        highlighted = count - 1;
        continue;
      default:
        break;
    }
    bool matched = false;
    if (key < 0x100) {
      for (int i = 0; i < count; ++i) {
        if (upper(key) == choices[i].front()) return i;
      }
    }
    if (!matched) HostRoutines::BEEP(this);
  }
}

std::optional<std::string> Host::prompt_text(const std::string& prompt,
                                             const std::string& initial) {
  constexpr size_t kLongest = 64;
  std::string text = initial;
  bool untouched = true;  // the first character typed replaces the default
  while (true) {
    set_panel_text(prompt + text);
    place_cursor(std::min<int>(static_cast<int>(prompt.size() + text.size()), vars_.NSCOLS - 1), 1);
    const uint16_t key = read_menu_key().key;
    if (command_cancelled()) return std::nullopt;
    if (key == keys::kEscape) return std::nullopt;
    if (key == keys::kReturn) return text;
    if (key == keys::kBackspace) {
      if (untouched) {
        text.clear();
      } else if (!text.empty()) {
        text.pop_back();
      }
      untouched = false;
    } else if (key >= 0x20 && key <= 0xFF) {
      if (untouched) text.clear();
      untouched = false;
      if (text.size() < kLongest) {
        text += static_cast<char>(key);
      } else {
        HostRoutines::BEEP(this);
      }
    }
  }
}

bool Host::menu_worksheet_erase() {
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != 0xFF;
  const int choice = choose({"No", "Yes"}, unsaved ? kUnsavedQuestion : "Erase the worksheet? ");
  if (command_cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  worksheet_.clear();
  show_new_worksheet();
  return true;
}

// After the worksheet was replaced: back to A1 in READY mode, the grid drawn anew.
void Host::show_new_worksheet() {
  sync_worksheet_extent();
  window_.first_column = window_.first_row = 0;
  pointer_col_ = pointer_row_ = 0;
  set_mode(Mode::ready);
  set_panel_text("");
  draw_column_header();
  draw_grid();
  show_pointer();
  draw_cell_line();
}

std::string Host::automatic_name() const {
  const std::string directory = dos_.current_directory();
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.WKS", n);
    if (!find_file(directory, name)) return name;
  }
  return "";
}

bool Host::menu_file_save() {
  std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  if (initial.empty() && vars_.AUTONAME) initial = automatic_name();
  std::string name;
  std::optional<std::filesystem::path> path;
  while (true) {
    const auto typed = prompt_text("Name of file to save: ", initial);
    if (command_cancelled()) return true;
    if (!typed) return false;
    const auto plain = plain_file_name(*typed, "WKS");
    if (!plain) {
      host_error("Invalid file name", std::nullopt);
      return true;
    }
    name = *plain;
    if (is_device_name(name)) {
      // The null device takes the worksheet and keeps nothing; the others are no files.
      if (name.rfind("NUL", 0) == 0 && (name.size() == 3 || name[3] == '.')) {
        worksheet_.mark_saved();
        std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", name.c_str());
        draw_status_line();
      } else {
        host_error("Invalid file name", std::nullopt);
      }
      return true;
    }
    const std::filesystem::path directory = dos_.current_directory();
    if (directory.empty()) {
      host_error("Disk error: no directory to save in", std::nullopt);
      return true;
    }
    path = find_file(directory, name);
    if (!path) {
      path = directory / name;
      break;
    }
    const int choice = choose({"Cancel", "Replace"}, "File exists: ");
    if (command_cancelled()) return true;
    if (choice == 1) break;
    if (choice != kNotChosen) return true;  // Cancel
    initial = *typed;                       // back to the name
  }
  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  file << worksheet_.serialize();
  file.close();
  if (!file) {
    host_error("Disk error: cannot write " + name, std::nullopt);
    return true;
  }
  worksheet_.mark_saved();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", name.c_str());
  draw_status_line();
  return true;
}

bool Host::menu_file_retrieve() {
  if (worksheet_.changed() && vars_.TDFLAG != 0xFF) {
    const int choice = choose({"No", "Yes"}, kUnsavedQuestion);
    if (command_cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (choice != 1) return true;
  }
  const std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  const auto typed = prompt_text("Name of file to retrieve: ", initial);
  if (command_cancelled()) return true;
  if (!typed) return false;
  const auto name = plain_file_name(*typed, "WKS");
  if (!name) {
    host_error("Invalid file name", std::nullopt);
    return true;
  }
  const auto path = is_device_name(*name) || dos_.current_directory().empty()
                        ? std::nullopt
                        : find_file(dos_.current_directory(), *name);
  if (!path) {
    host_error("File not found", uint16_t{10});
    return true;
  }
  std::ifstream file(*path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) {
    host_error("Disk error: cannot read " + *name, std::nullopt);
    return true;
  }
  Worksheet loaded;
  if (const auto problem = loaded.load(text.str())) {
    host_error("Not a worksheet: " + *name, std::nullopt);
    return true;
  }
  if (loaded.cell_count() > options_.cell_room) {
    host_error("Memory full", uint16_t{0});
    return true;
  }
  worksheet_ = std::move(loaded);
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", name->c_str());
  show_new_worksheet();
  draw_status_line();
  return true;
}

bool Host::menu_quit() {
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != 0xFF;
  const int choice =
      choose({"No", "Yes"}, unsaved ? "Worksheet changes not saved. Quit anyway? " : "Quit? ");
  if (command_cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  if (tutorial_running()) call_entry(tutor_abi::ENTRY_TERMINATE);
  quit_ = true;
  return true;
}

}  // namespace tabulane
