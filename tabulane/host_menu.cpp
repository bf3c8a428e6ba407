// The command menu ([SERVICES], '/'): its choices on row 1, keys read through entry 5 of
// the host's VECTOR table, ESC one level back.
#include <cstring>
#include <ctime>
#include <variant>

#include "host/boundary.h"
#include "storage/safe_file.h"
#include "tabulane/display_services.h"
#include "tabulane/file_store.h"
#include "tabulane/files.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

namespace {

constexpr int kNotChosen = -1;
constexpr const char* kPromptHelp =
    "Type the answer; the first character typed replaces the answer offered, BACKSPACE takes "
    "back a character. RETURN accepts the answer, ESC goes back to the menu.";
constexpr const char* kUnsavedQuestion = "Worksheet changes not saved. Erase anyway? ";

char upper(uint16_t key) {
  const char c = static_cast<char>(key);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

}  // namespace

bool Host::command_cancelled() const {
  return cancel_command_ || vars_.ABORT_FLAG || quit_;
}

// --- the menu tree ------------------------------------------------------------------------
// Every level of the command menu as data: the choices in the order they show, each with
// the line row 2 shows while it is highlighted. Lessons and docs/keys.md rely on the
// letters: the first letters of a level are distinct.

const Host::MenuLevel& Host::top_menu() {
  using C = MenuChoice;
  using L = MenuLevel;
  static constexpr C kInsert[] = {
      {"Row", "Insert blank rows above the pointer", nullptr, &Host::menu_insert, 0},
      {"Column", "Insert blank columns left of the pointer", nullptr, &Host::menu_insert, 1},
  };
  static constexpr C kDelete[] = {
      {"Row", "Delete whole rows; references to them become ERR", nullptr, &Host::menu_delete, 0},
      {"Column", "Delete whole columns; references to them become ERR", nullptr, &Host::menu_delete,
       1},
  };
  static constexpr C kColumn[] = {
      {"Set", "Set the width of the pointer's column, 1 to 72", nullptr, &Host::menu_column_set},
      {"Reset", "Give the pointer's column the global width again", nullptr,
       &Host::menu_column_reset},
  };
  using F = NumberFormat;
  static constexpr C kRangeFormats[] = {
      {"Fixed", "A fixed number of decimals: 1234.50", nullptr, &Host::menu_format, F::fixed},
      {"Scientific", "Exponent form: 1.23E+03", nullptr, &Host::menu_format, F::scientific},
      {"Currency", "Dollar sign and thousands separators: $1,234.50", nullptr, &Host::menu_format,
       F::currency},
      {"Percent", "Times 100 with a percent sign: 12.50%", nullptr, &Host::menu_format, F::percent},
      {",", "Comma: thousands separators, 1,234.50", nullptr, &Host::menu_format, F::comma},
      {"General", "The shortest form that fits the column", nullptr, &Host::menu_format,
       F::general},
      {"Reset", "Back to the global format", nullptr, &Host::menu_format, F::default_},
  };
  static constexpr C kGlobalFormats[] = {
      {"Fixed", "A fixed number of decimals: 1234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::fixed},
      {"Scientific", "Exponent form: 1.23E+03", nullptr, &Host::menu_format,
       kGlobalFormat + F::scientific},
      {"Currency", "Dollar sign and thousands separators: $1,234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::currency},
      {"Percent", "Times 100 with a percent sign: 12.50%", nullptr, &Host::menu_format,
       kGlobalFormat + F::percent},
      {",", "Comma: thousands separators, 1,234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::comma},
      {"General", "The shortest form that fits the column", nullptr, &Host::menu_format,
       kGlobalFormat + F::general},
  };
  static constexpr C kRecalculation[] = {
      {"Automatic", "Recalculate after every change", nullptr, &Host::menu_recalculation, 0},
      {"Manual", "Recalculate only on F9 [CALC]; the panel shows CALC meanwhile", nullptr,
       &Host::menu_recalculation, 1},
  };
  static constexpr L kGlobalFormatLevel{kGlobalFormats, 6};
  static constexpr L kRecalculationLevel{kRecalculation, 2};
  static constexpr C kGlobal[] = {
      {"Format", "The format of every cell without its own", &kGlobalFormatLevel},
      {"Column-width", "The width of every column without its own", nullptr,
       &Host::menu_global_width},
      {"Recalculation", "Automatic or manual recalculation", &kRecalculationLevel},
  };
  static constexpr L kInsertLevel{kInsert, 2}, kDeleteLevel{kDelete, 2}, kColumnLevel{kColumn, 2},
      kGlobalLevel{kGlobal, 3};
  static constexpr C kWorksheet[] = {
      {"Erase", "Erase the whole worksheet", nullptr, &Host::menu_worksheet_erase, 0,
       "Empties the worksheet after asking. Nothing is saved first: use File Save to keep "
       "it."},
      {"Insert", "Insert blank rows or columns", &kInsertLevel},
      {"Delete", "Delete whole rows or columns", &kDeleteLevel},
      {"Column", "Set or reset the width of one column", &kColumnLevel},
      {"Global", "Format, column width and recalculation for the whole worksheet", &kGlobalLevel},
  };

  using A = Alignment;
  static constexpr C kRangeLabel[] = {
      {"Left", "Labels start at the cell's left edge", nullptr, &Host::menu_range_label,
       static_cast<int>(A::left)},
      {"Right", "Labels end at the cell's right edge", nullptr, &Host::menu_range_label,
       static_cast<int>(A::right)},
      {"Centre", "Labels are centred in the cell", nullptr, &Host::menu_range_label,
       static_cast<int>(A::centre)},
  };
  static constexpr C kRangeName[] = {
      {"Create", "Give a range a name to use in formulas and prompts", nullptr,
       &Host::menu_name_create},
      {"Delete", "Remove a range name; formulas get its range written in", nullptr,
       &Host::menu_name_delete},
  };
  static constexpr L kRangeFormatLevel{kRangeFormats, 7};
  static constexpr L kRangeLabelLevel{kRangeLabel, 3}, kRangeNameLevel{kRangeName, 2};
  static constexpr C kRange[] = {
      {"Erase", "Empty the cells of a range", nullptr, &Host::menu_range_erase},
      {"Format", "How the numbers of a range are shown", &kRangeFormatLevel},
      {"Label", "Align the labels of a range left, right or centred", &kRangeLabelLevel},
      {"Name", "Create or delete a range name", &kRangeNameLevel},
  };

  static constexpr C kFile[] = {
      {"Save", "Save the worksheet in a file", nullptr, &Host::menu_file_save},
      {"Retrieve", "Replace the worksheet with one from a file", nullptr,
       &Host::menu_file_retrieve},
      {"List", "List the worksheet files", nullptr, &Host::menu_file_list},
      {"Erase", "Erase a worksheet file", nullptr, &Host::menu_file_erase},
  };
  static constexpr L kWorksheetLevel{kWorksheet, 5}, kRangeLevel{kRange, 4}, kFileLevel{kFile, 4};
  using G = GraphSettings::Type;
  static constexpr C kGraphType[] = {
      {"Bar", "Bars side by side for each X value", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::bar)},
      {"Line", "A line through the values of each data range", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::line)},
      {"Pie", "Range A's values as slices of a pie", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::pie)},
  };
  static constexpr C kGraphTitles[] = {
      {"First", "The chart's first title line", nullptr, &Host::menu_graph_title, 0},
      {"Second", "The chart's second title line", nullptr, &Host::menu_graph_title, 1},
      {"X-axis", "A title under the X axis", nullptr, &Host::menu_graph_title, 2},
      {"Y-axis", "A title above the Y axis", nullptr, &Host::menu_graph_title, 3},
  };
  static constexpr L kGraphTypeLevel{kGraphType, 3}, kGraphTitlesLevel{kGraphTitles, 4};
  static constexpr C kGraph[] = {
      {"Type", "Bar, line or pie chart", &kGraphTypeLevel},
      {"X", "The labels along the X axis (a pie's slices)", nullptr, &Host::menu_graph_range, 0},
      {"A", "The first data range", nullptr, &Host::menu_graph_range, 1},
      {"B", "The second data range", nullptr, &Host::menu_graph_range, 2},
      {"C", "The third data range", nullptr, &Host::menu_graph_range, 3},
      {"D", "The fourth data range", nullptr, &Host::menu_graph_range, 4},
      {"E", "The fifth data range", nullptr, &Host::menu_graph_range, 5},
      {"F", "The sixth data range", nullptr, &Host::menu_graph_range, 6},
      {"Options", "The chart's titles", &kGraphTitlesLevel},
      {"View", "Show the chart on the whole screen; any key returns", nullptr,
       &Host::menu_graph_view},
      {"Reset", "Forget the chart's type, ranges and titles", nullptr, &Host::menu_graph_reset},
      {"Quit", "Back to READY"},
  };
  static constexpr L kGraphLevel{kGraph, 12, true};

  static constexpr C kPrint[] = {
      {"Range", "The range to print", nullptr, &Host::menu_print_range},
      {"Header", "A line at the top of every page", nullptr, &Host::menu_print_line, 1},
      {"Footer", "A line at the bottom of every page", nullptr, &Host::menu_print_line, 0},
      {"Length", "Lines a page, 10 to 100", nullptr, &Host::menu_print_length},
      {"Go", "Print the range to a text file (.PRN)", nullptr, &Host::menu_print_go},
      {"Quit", "Back to READY"},
  };
  static constexpr L kPrintLevel{kPrint, 6, true};

  static constexpr C kCommunications[] = {
      {"Interface", "The serial port, COM1 to COM4", nullptr, &Host::menu_comm_port},
      {"Baud", "The speed, 110 to 19200 baud", nullptr, &Host::menu_comm_speed},
      {"Parity", "None, odd or even", nullptr, &Host::menu_comm_parity},
      {"Word-length", "7 or 8 data bits", nullptr, &Host::menu_comm_bits, 0},
      {"Stop-bits", "1 or 2 stop bits", nullptr, &Host::menu_comm_bits, 1},
      {"Dial", "The number to dial", nullptr, &Host::menu_comm_dial},
      {"Log", "A file the session would be logged to", nullptr, &Host::menu_comm_log},
      {"Test", "Show what would be sent; nothing is dialled", nullptr, &Host::menu_comm_test},
      {"Quit", "Back to READY"},
  };
  static constexpr L kCommunicationsLevel{kCommunications, 9, true, &Host::show_comm_sheet};
  static constexpr C kSettings[] = {
      {"Communications", "Settings for the asynchronous driver, kept in the worksheet",
       &kCommunicationsLevel, nullptr, 0, "", &Host::has_comm,
       "Not available: Tabulane runs without its asynchronous driver"},
  };
  static constexpr L kSettingsLevel{kSettings, 1};

  static constexpr C kTop[] = {
      {"Worksheet", "Erase, insert, delete, column widths, global settings", &kWorksheetLevel,
       nullptr, 0,
       "Erase empties the worksheet; Insert and Delete add or take away whole rows or "
       "columns, and formulas follow; Column sets one column's width; Global sets the format, "
       "the width and the recalculation of the whole worksheet."},
      {"Range", "Erase, format, align or name a range", &kRangeLevel, nullptr, 0,
       "Each Range command asks for a range: RETURN takes the cell offered, the arrows point "
       "(. anchors a corner) and an address, a range such as A1..B3 or a range name may be "
       "typed."},
      {"Copy", "Copy a range to another place; relative references follow", nullptr,
       &Host::menu_copy, 0,
       "Asks for the range to copy FROM and the range to copy TO. A formula's relative "
       "references move with it; a $ before a column letter or row number keeps that part. "
       "One cell, row or column copied fills the whole TO range."},
      {"Move", "Move a range; every formula that refers to it follows", nullptr, &Host::menu_move,
       0,
       "Asks for the range to move FROM and the cell to move TO. Formulas anywhere that refer "
       "to the moved cells refer to their new place."},
      {"File", "Save, retrieve, list or erase worksheet files", &kFileLevel, nullptr, 0,
       "Worksheet files are plain DOS names; .WKS is added to a name without an extension. "
       "Retrieve and Erase list the files to choose from with the arrows."},
      {"Print", "Print a range to a text file", &kPrintLevel, nullptr, 0,
       "Set the Range, a Header and Footer and the page Length, then Go writes the range as "
       "the grid shows it to a .PRN text file. Quit leaves the Print menu."},
      {"Graph", "Draw a chart of the worksheet's numbers", &kGraphLevel, nullptr, 0,
       "Choose the Type, the X range of labels and up to six data ranges A to F, and titles "
       "under Options; View shows the chart until a key is pressed. Quit leaves the Graph "
       "menu.",
       &Host::has_graphics, "Not available: Tabulane runs without its graphics driver"},
      {"Settings", "Communications settings", &kSettingsLevel, nullptr, 0,
       "Communications shows the settings sheet of the asynchronous driver: port, speed, "
       "parity, data and stop bits, a number to dial and a log file. Test shows what would be "
       "sent; nothing is ever dialled."},
      {"Quit", "End Tabulane", nullptr, &Host::menu_quit, 0,
       "Asks first, and says so when the worksheet has changes that were not saved."},
  };
  static constexpr L kTopLevel{kTop, 9};
  return kTopLevel;
}

void Host::run_menu() {
  in_menu_ = true;
  cancel_command_ = false;
  set_mode(Mode::menu);
  run_level(top_menu());
  in_menu_ = false;
  cancel_command_ = false;
  end_description();
  if (mode_ == Mode::menu) {
    set_mode(Mode::ready);
    set_panel_text("");
    show_pointer();
  }
}

bool Host::run_level(const MenuLevel& level) {
  const bool finished = run_level_choices(level);
  if (level.show) {  // the grid again instead of what the level showed
    draw_grid();
    show_pointer();
  }
  return finished;
}

bool Host::run_level_choices(const MenuLevel& level) {
  while (true) {
    if (level.show) (this->*level.show)();
    const int chosen = choose(level.choices, level.count);
    if (command_cancelled()) return true;
    if (chosen == kNotChosen) return false;
    const MenuChoice& choice = level.choices[chosen];
    if (!choice.below && !choice.command) return true;  // this level's Quit
    const bool finished =
        choice.below ? run_level(*choice.below) : (this->*choice.command)(choice.argument);
    if (command_cancelled() || mode_ == Mode::error) return true;  // an error ends the menu
    if (finished && !level.stays_open) return true;
  }
}

int Host::choose(const std::vector<std::string>& names, const std::string& prompt) {
  std::vector<MenuChoice> choices;
  for (const std::string& name : names) choices.push_back({name.c_str(), ""});
  return choose(choices.data(), static_cast<int>(choices.size()), prompt);
}

int Host::choose(const MenuChoice* choices, int count, const std::string& prompt) {
  int highlighted = 0;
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
      put(choices[i].name, i == highlighted ? vars_.IVIDEO : kNormal);
    }
    set_panel(std::move(cells));
    const MenuChoice& shown = choices[highlighted];
    const bool open = !shown.available || (this->*shown.available)();
    set_description(open ? shown.description : shown.unavailable);
    place_cursor(std::min<int>(cursor_column, vars_.NSCOLS - 1), 1);

    const uint16_t key = read_menu_key().key;
    if (command_cancelled()) return kNotChosen;
    switch (key) {
      case keys::kEscape:
        return kNotChosen;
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
      case keys::kHelp: {
        const MenuChoice& choice = choices[highlighted];
        show_help(choice.name, std::string(choice.description) + ". " + choice.help);
        continue;
      }
      default:
        break;
    }
    int chosen = -1;
    if (key == keys::kReturn) chosen = highlighted;
    if (key < 0x100) {
      for (int i = 0; i < count && chosen < 0; ++i) {
        if (upper(key) == choices[i].name[0]) chosen = i;
      }
    }
    if (chosen >= 0) {
      const MenuChoice& choice = choices[chosen];
      if (!choice.available || (this->*choice.available)()) return chosen;
      highlighted = chosen;  // not available here: it says so, with a beep
    }
    HostRoutines::BEEP(this);
  }
}

std::optional<std::string> Host::prompt_text(const std::string& prompt,
                                             const std::string& initial) {
  std::string text = initial;
  bool untouched = true;  // the first character typed replaces the default
  end_description();
  while (true) {
    set_panel_text(prompt + text);
    place_cursor(std::min<int>(static_cast<int>(prompt.size() + text.size()), vars_.NSCOLS - 1), 1);
    const uint16_t key = read_menu_key().key;
    if (command_cancelled()) return std::nullopt;
    if (key == keys::kEscape) return std::nullopt;
    if (key == keys::kHelp) {
      show_help("Prompt", kPromptHelp);
      continue;
    }
    if (key == keys::kReturn) return text;
    type_into_answer(text, untouched, key);
  }
}

bool Host::type_into_answer(std::string& text, bool& untouched, uint16_t key) {
  if (key == keys::kBackspace) {
    if (untouched) {
      text.clear();
    } else if (!text.empty()) {
      text.pop_back();
    }
  } else if (key >= 0x20 && key <= 0xFF) {
    if (untouched) text.clear();
    if (text.size() < kLongestAnswer) {
      text += static_cast<char>(key);
    } else {
      HostRoutines::BEEP(this);
    }
  } else {
    return false;
  }
  untouched = false;
  return true;
}

bool Host::menu_worksheet_erase(int) {
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed;
  const int choice = choose({"No", "Yes"}, unsaved ? kUnsavedQuestion : "Erase the worksheet? ");
  if (command_cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  worksheet_.clear();
  failed_save_.clear();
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
  show_sheet_change();
}

WorksheetFolders Host::file_folders() const {
  return {dos_.current_directory(), options_.data_dir, options_.system_dir};
}

// The first FILEnnnn.WKS under which nothing stands yet (not even a link or a folder).
std::string Host::automatic_name() const {
  const WorksheetFolders folders = file_folders();
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.WKS", n);
    const SaveTarget target = save_target(folders, name, "WKS");
    if (target.error.empty() && !target.exists) return name;
  }
  return "";
}

std::optional<KeepUsersFiles> Host::keep_users_files() const {
  if (!tutorial_running()) return std::nullopt;
  return KeepUsersFiles{&written_by_this_run_};
}

void Host::note_written(const SaveTarget& target) {
  if (!target.null_device) written_by_this_run_.insert(target.folder / target.disk_name);
}

// Saves go through the file store: a name it refuses (a device, a link, a lesson file)
// or a write that fails shows why, and the old file stays as it was.
std::variant<SaveTarget, bool> Host::ask_file_to_write(const std::string& prompt,
                                                       std::string initial, const char* extension) {
  while (true) {
    const auto typed = prompt_text(prompt, initial);
    if (command_cancelled()) return true;
    if (!typed) return false;
    SaveTarget target = save_target(file_folders(), *typed, extension);
    if (!target.error.empty()) {
      host_error(target.error, std::nullopt);
      return true;
    }
    if (!target.exists) return target;
    const int choice = choose({"Cancel", "Replace"}, "File exists: ");
    if (command_cancelled()) return true;
    if (choice == 1) return target;
    if (choice != kNotChosen) return true;  // Cancel
    initial = *typed;                       // back to the name
  }
}

bool Host::menu_file_save(int) {
  std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  if (initial.empty() && vars_.AUTONAME) initial = automatic_name();
  const auto asked = ask_file_to_write("Name of file to save: ", initial, "WKS");
  if (const bool* finished = std::get_if<bool>(&asked)) return *finished;
  const SaveTarget& target = std::get<SaveTarget>(asked);
  const auto keep = keep_users_files();
  if (const auto failure =
          save_file(target, worksheet_.serialize(), "Cannot save", keep ? &*keep : nullptr)) {
    failed_save_ = *failure;
    draw_status_line();
    host_error(*failure, std::nullopt);
    return true;
  }
  note_written(target);
  failed_save_.clear();
  worksheet_.mark_saved();
  recovery_.discard();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", target.name.c_str());
  draw_status_line();
  return true;
}

bool Host::menu_file_retrieve(int) {
  if (worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed) {
    const int choice = choose({"No", "Yes"}, kUnsavedQuestion);
    if (command_cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (choice != 1) return true;
  }
  const std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  const auto typed = prompt_file_name("Name of file to retrieve: ", initial, worksheet_files());
  if (command_cancelled()) return true;
  if (!typed) return false;
  std::string name, text;
  if (const auto problem = read_worksheet_file(file_folders(), *typed, "WKS", name, text)) {
    // The tutorial hears of a missing file (kErrorFileNotFound), as of DOS's own.
    host_error(*problem, *problem == "File not found"
                             ? std::optional<uint16_t>{tutor_abi::kErrorFileNotFound}
                             : std::nullopt);
    return true;
  }
  Worksheet loaded;
  std::optional<std::string> problem = cut_short(text);
  // More cells than the room holds: refused as the reader meets the first one too many.
  if (!problem) problem = loaded.load(text, options_.cell_room);
  if (problem == Worksheet::kMemoryFull) {
    host_error(*problem, uint16_t{0});
    return true;
  }
  if (problem) {
    // The line that is wrong; the worksheet on the screen stays as it was.
    host_error(name + ": " + *problem, std::nullopt);
    return true;
  }
  worksheet_ = std::move(loaded);
  failed_save_.clear();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", name.c_str());
  show_new_worksheet();
  draw_status_line();
  return true;
}

// --- recovery copies ----------------------------------------------------------------------

void Host::offer_recovery() {
  if (recovery_offered_ || !recovery_.enabled()) return;
  recovery_offered_ = true;
  const auto copy = find_recovery_copy(options_.data_dir);
  if (!copy) return;
  set_mode(Mode::menu);
  const int choice = choose({"No", "Yes"}, recovery_question(*copy));
  end_description();
  if (command_cancelled() || choice == kNotChosen) {
    set_panel_text("");  // undecided: the copy stays for the next start
  } else if (choice == 0) {
    storage::remove_file_in_folder(options_.data_dir, copy->file_name);
    set_panel_text("");
  } else if (retrieve_recovery_copy(*copy)) {
    return;
  }
  cancel_command_ = false;
  set_mode(Mode::ready);
  show_pointer();
}

// The copy becomes the worksheet, still unsaved, under the name it had; a copy that does
// not load is left where it is and the worksheet stays empty.
bool Host::retrieve_recovery_copy(const RecoveryCopy& copy) {
  std::string text;
  Worksheet loaded;
  std::optional<std::string> problem =
      storage::read_file_in_folder(options_.data_dir, copy.file_name, kMaxWorksheetFileBytes, text);
  if (!problem) problem = cut_short(text);
  if (!problem) problem = loaded.load(text, options_.cell_room);
  if (problem) {
    cancel_command_ = false;
    host_error("Recovery copy not retrieved: " + *problem, std::nullopt);
    return true;
  }
  worksheet_ = std::move(loaded);
  worksheet_.mark_changed();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", copy.worksheet_name.c_str());
  recovery_.adopt(copy);
  cancel_command_ = false;
  show_new_worksheet();
  draw_status_line();
  return true;
}

// While the tutorial runs, the worksheet is its practice (the user agreed to lose the
// one before): no copy is written or removed then.
void Host::keep_recovery_copy() {
  if (!recovery_.enabled() || tutorial_running()) return;
  const int64_t now =
      options_.clock_seconds ? options_.clock_seconds() : static_cast<int64_t>(std::time(nullptr));
  recovery_.keep(worksheet_,
                 std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)), now);
}

void Host::write_recovery_copy() {
  if (tutorial_running()) return;
  recovery_.write_now(worksheet_,
                      std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)));
}

bool Host::menu_quit(int) {
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed;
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
