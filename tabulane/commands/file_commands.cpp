// /F File: saving and retrieving the worksheet, listing and erasing worksheet files, and
// /Q Quit. Every file operation itself goes through the file store (tabulane/file_store.h):
// a name it refuses (a device, a link, a lesson file) or a write that fails shows why, and
// the old file stays as it was.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "host/boundary.h"
#include "tabulane/commands/commands.h"
#include "tabulane/file_store.h"
#include "tabulane/sheet/text_files.h"

namespace tabulane {

namespace {

constexpr int kNotChosen = Panel::kNotChosen;
constexpr const char* kWorksheetExtension = "WKS";
constexpr const char* kImportExtension = "PRN";
constexpr const char* kUnsavedQuestion = "Worksheet changes not saved. Erase anyway? ";

// The first FILEnnnn.WKS under which nothing stands yet (not even a link or a folder).
std::string automatic_name(const CommandContext& c) {
  const WorksheetFolders folders = c.host.file_folders();
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.WKS", n);
    const SaveTarget target = save_target(folders, name, "WKS");
    if (target.error.empty() && !target.exists) return name;
  }
  return "";
}

}  // namespace

// Saves go through the file store: a name it refuses (a device, a link, a lesson file)
// or a write that fails shows why, and the old file stays as it was.
std::variant<SaveTarget, bool> ask_file_to_write(CommandContext& c, const std::string& prompt,
                                                 std::string initial, const char* extension) {
  while (true) {
    const auto typed = c.panel.prompt_text(prompt, initial, Panel::Letters::capitals);
    if (c.panel.cancelled()) return true;
    if (!typed) return false;
    SaveTarget target = save_target(c.host.file_folders(), *typed, extension);
    // A refused name goes back as it is: writing it fails with the refusal, which the
    // caller shows as any failed save (the status line too).
    if (!target.error.empty() || !target.exists) return target;
    const int choice = c.panel.choose({"Cancel", "Replace"}, "File exists: ");
    if (c.panel.cancelled()) return true;
    if (choice == 1) return target;
    if (choice != kNotChosen) return true;  // Cancel
    initial = *typed;                       // back to the name
  }
}

bool menu_file_save(CommandContext& c) {
  std::string initial(c.vars.LASTFILE, strnlen(c.vars.LASTFILE, sizeof c.vars.LASTFILE));
  if (initial.empty() && c.vars.AUTONAME) initial = automatic_name(c);
  const auto asked = ask_file_to_write(c, "Name of file to save: ", initial, "WKS");
  if (const bool* finished = std::get_if<bool>(&asked)) return *finished;
  const SaveTarget& target = std::get<SaveTarget>(asked);
  const auto keep = c.host.keep_users_files();
  std::string caution;
  if (const auto failure = save_file(target, c.sheet.serialize(), "Cannot save",
                                     keep ? &*keep : nullptr, &caution)) {
    c.host.set_failed_save(*failure);
    c.host.show_status_line();
    c.host.show_error(*failure, std::nullopt);
    return true;
  }
  c.host.note_written(target);
  // Saved, even when the folder could not be synced after: the caution then stands on
  // the status line in place of the name and is told at once.
  c.host.set_failed_save(caution);
  c.sheet.mark_saved();
  c.host.discard_recovery_copy();
  std::snprintf(c.vars.LASTFILE, sizeof c.vars.LASTFILE, "%s", target.name.c_str());
  c.host.show_status_line();
  if (!caution.empty()) c.host.show_error(caution, std::nullopt);
  return true;
}

bool menu_file_retrieve(CommandContext& c) {
  if (c.sheet.changed() && c.vars.TDFLAG != tutor_abi::kLossAgreed) {
    const int choice = c.panel.choose({"No", "Yes"}, kUnsavedQuestion);
    if (c.panel.cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (choice != 1) return true;
  }
  const std::string initial(c.vars.LASTFILE, strnlen(c.vars.LASTFILE, sizeof c.vars.LASTFILE));
  const auto typed = c.panel.prompt_name("Name of file to retrieve: ", initial, worksheet_files(c));
  if (c.panel.cancelled()) return true;
  if (!typed) return false;
  std::string name, text;
  if (const auto problem = read_worksheet_file(c.host.file_folders(), *typed, "WKS", name, text)) {
    // The tutorial hears of a missing file (kErrorFileNotFound), as of DOS's own.
    c.host.show_error(*problem, *problem == "File not found"
                                    ? std::optional<uint16_t>{tutor_abi::kErrorFileNotFound}
                                    : std::nullopt);
    return true;
  }
  Worksheet loaded;
  c.host.watch_long_work(loaded);
  std::optional<std::string> problem = cut_short(text);
  // More cells than the room holds: refused as the reader meets the first one too many.
  if (!problem) problem = loaded.load(text, c.options.cell_room);
  if (problem == Worksheet::kMemoryFull) {
    c.host.show_error(*problem, uint16_t{0});
    return true;
  }
  if (problem) {
    // The line that is wrong; the worksheet on the screen stays as it was.
    c.host.show_error(name + ": " + *problem, std::nullopt);
    return true;
  }
  c.sheet = std::move(loaded);
  c.host.set_failed_save("");
  std::snprintf(c.vars.LASTFILE, sizeof c.vars.LASTFILE, "%s", name.c_str());
  c.host.show_new_worksheet();
  c.host.show_status_line();
  return true;
}

std::vector<std::string> worksheet_files(const CommandContext& c) {
  return list_files(c.host.file_folders(), kWorksheetExtension);
}

bool menu_file_list(CommandContext& c) {
  const auto files = worksheet_files(c);
  const int cols = c.vars.NSCOLS;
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
  const size_t room = static_cast<size_t>(std::max(1, c.vars.NSROWS - 3));
  if (lines.size() > room) {
    const size_t shown = (room - 1) * per_line;
    lines.resize(room - 1);
    lines.push_back("and " + std::to_string(files.size() - shown) + " more");
  }
  const std::string folder = save_folder(c.host.file_folders()).string();
  c.host.show_page("Worksheet files in " + folder + ": " + std::to_string(files.size()), lines);
  return true;
}

bool menu_file_erase(CommandContext& c) {
  while (true) {
    const auto typed = c.panel.prompt_name("Name of file to erase: ", "", worksheet_files(c));
    if (c.panel.cancelled()) return true;
    if (!typed) return false;
    // Asked with the name as DOS keeps it, its extension added as the erase adds it.
    std::string shown = *typed;
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (shown.find('.') == std::string::npos) shown += std::string(".") + kWorksheetExtension;
    const int choice = c.panel.choose({"No", "Yes"}, "Erase " + shown + "? ");
    if (c.panel.cancelled()) return true;
    if (choice == -1) continue;  // back to the name
    if (choice != 1) return true;
    const auto keep = c.host.keep_users_files();
    if (const auto failure = erase_file(c.host.file_folders(), *typed, kWorksheetExtension,
                                        keep ? &*keep : nullptr)) {
      c.host.show_error(*failure, std::nullopt);
    }
    return true;
  }
}

namespace {

// /F I: a text file read into the rows from the pointer down, through the same reader as
// File Retrieve (the save folder, then the lessons folder; no links, devices or huge files).
bool import_file(CommandContext& c, ImportKind kind) {
  const auto typed = c.panel.prompt_name("Name of file to import: ", "",
                                         list_files(c.host.file_folders(), kImportExtension));
  if (c.panel.cancelled()) return true;
  if (!typed) return false;
  std::string name, text;
  if (const auto problem =
          read_worksheet_file(c.host.file_folders(), *typed, kImportExtension, name, text)) {
    if (*problem == "File not found") {
      c.host.show_error(name + ": File not found", tutor_abi::kErrorFileNotFound);
    } else {
      c.host.show_error(*problem, std::nullopt);
    }
    return true;
  }
  ImportedRows rows;
  if (const auto problem = parse_import(text, kind, rows)) {
    c.host.show_error(name + ": " + *problem, std::nullopt);
    return true;
  }
  const ImportResult result = import_rows(c.sheet, c.host.pointer(), rows, c.options.cell_room);
  if (result.error) {
    c.host.show_error(name + ": " + *result.error, std::nullopt);
    return true;
  }
  c.host.show_sheet_change();
  if (result.full) c.host.show_error("Memory full", tutor_abi::kErrorMemoryFull);
  return true;
}

}  // namespace

bool menu_file_import_text(CommandContext& c) {
  return import_file(c, ImportKind::text);
}

bool menu_file_import_numbers(CommandContext& c) {
  return import_file(c, ImportKind::numbers);
}

bool menu_quit(CommandContext& c) {
  const bool unsaved = c.sheet.changed() && c.vars.TDFLAG != tutor_abi::kLossAgreed;
  const int choice = c.panel.choose(
      {"No", "Yes"}, unsaved ? "Worksheet changes not saved. Quit anyway? " : "Quit? ");
  if (c.panel.cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  c.host.quit();
  return true;
}

}  // namespace tabulane
