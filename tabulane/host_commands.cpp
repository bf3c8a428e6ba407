// The commands that change the worksheet: Copy, Move, the Range and Worksheet commands and
// F9 CALC. Each asks its questions (range prompts point), then hands the work to the
// worksheet (tabulane/sheet/worksheet.h), which adjusts every formula.
#include <cctype>
#include <charconv>
#include <string>

#include "host/boundary.h"
#include "tabulane/display_services.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

// After the worksheet changed: the grid, the pointer, the cell line and the indicators.
void Host::show_sheet_change() {
  sync_worksheet_extent();
  window_.column_width = static_cast<int16_t>(worksheet_.global_column_width());
  draw_column_header();
  redraw_changed_grid_rows();
  show_pointer();
  draw_cell_line();
  draw_status_line();
}

bool Host::menu_copy(int) {
  const auto from = prompt_range_here("Enter range to copy FROM: ");
  if (panel_.cancelled()) return true;
  if (!from) return false;
  const auto to = prompt_range_here("Enter range to copy TO: ");
  if (panel_.cancelled()) return true;
  if (!to) return false;
  switch (worksheet_.copy(*from, *to, options_.cell_room)) {
    case Worksheet::StoreResult::full:
      host_error("Memory full", tutor_abi::kErrorMemoryFull);
      return true;
    case Worksheet::StoreResult::bad_value:  // nothing copied: the user is told why
      host_error(worksheet_.parse_error().reason, std::nullopt);
      return true;
    case Worksheet::StoreResult::stored:
      break;
  }
  show_sheet_change();
  return true;
}

bool Host::menu_move(int) {
  const auto from = prompt_range_here("Enter range to move FROM: ");
  if (panel_.cancelled()) return true;
  if (!from) return false;
  const auto to = prompt_range_here("Enter range to move TO: ");
  if (panel_.cancelled()) return true;
  if (!to) return false;
  if (!worksheet_.move(*from, to->first)) {
    host_error("The range would leave the worksheet", std::nullopt);
    return true;
  }
  show_sheet_change();
  return true;
}

bool Host::menu_range_erase(int) {
  const auto range = prompt_range_here("Enter range to erase: ");
  if (panel_.cancelled()) return true;
  if (!range) return false;
  worksheet_.erase(*range);
  show_sheet_change();
  return true;
}

// The decimals of a format that has them, then (for a range) the range.
bool Host::menu_format(int code) {
  const bool global = code >= kGlobalFormat;
  const auto kind = static_cast<NumberFormat::Kind>(code % kGlobalFormat);
  NumberFormat format{kind, 2};
  if (kind != NumberFormat::general && kind != NumberFormat::default_) {
    const auto decimals = panel_.prompt_number("Enter number of decimal places (0..15): ", 2, 0,
                                               NumberFormat::kMaxDecimals);
    if (panel_.cancelled()) return true;
    if (!decimals) return false;
    format.decimals = *decimals;
  }
  if (global) {
    worksheet_.set_global_format(format);
  } else {
    const auto range = prompt_range_here("Enter range to format: ");
    if (panel_.cancelled()) return true;
    if (!range) return false;
    worksheet_.set_format(*range, format);
  }
  show_sheet_change();
  return true;
}

bool Host::menu_range_label(int alignment) {
  const auto range = prompt_range_here("Enter range of labels: ");
  if (panel_.cancelled()) return true;
  if (!range) return false;
  worksheet_.set_alignment(*range, static_cast<Alignment>(alignment));
  show_sheet_change();
  return true;
}

bool Host::menu_name_create(int) {
  std::string offered;
  while (true) {
    const auto name = panel_.prompt_text("Enter name: ", offered);
    if (panel_.cancelled()) return true;
    if (!name) return false;
    if (!Worksheet::valid_name(*name)) {
      // A name is a letter, then letters, digits or _, and no cell address.
      screen_.beep();
      offered = *name;
      continue;
    }
    // A name defined already offers its range, so RETURN keeps it rather than moving it.
    const std::string prompt = "Enter range for " + *name + ": ";
    const auto& names = worksheet_.names();
    std::string key = *name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto defined = names.find(key);
    const auto range = defined == names.end() ? prompt_range_here(prompt)
                                              : prompt_range(prompt, defined->second, true);
    if (panel_.cancelled()) return true;
    if (!range) continue;
    worksheet_.define_name(*name, *range);
    show_sheet_change();
    return true;
  }
}

bool Host::menu_name_delete(int) {
  std::vector<std::string> names;
  for (const auto& [name, range] : worksheet_.names()) names.push_back(name);
  const auto name =
      panel_.prompt_name("Enter name to delete: ", "", names, ChooserList::range_names);
  if (panel_.cancelled()) return true;
  if (!name) return false;
  if (!worksheet_.delete_name(*name)) {
    host_error("No range of that name", std::nullopt);
    return true;
  }
  show_sheet_change();
  return true;
}

// Rows or columns: what the pointed range spans of them.
bool Host::menu_insert(int columns) {
  const auto range =
      prompt_range_here(columns ? "Enter column insert range: " : "Enter row insert range: ");
  if (panel_.cancelled()) return true;
  if (!range) return false;
  const bool done = columns ? worksheet_.insert_columns(range->first.column, range->columns())
                            : worksheet_.insert_rows(range->first.row, range->rows());
  if (!done) {
    host_error("Cells would be pushed off the worksheet", std::nullopt);
    return true;
  }
  show_sheet_change();
  return true;
}

bool Host::menu_delete(int columns) {
  const auto range = prompt_range_here(columns ? "Enter range of columns to delete: "
                                               : "Enter range of rows to delete: ");
  if (panel_.cancelled()) return true;
  if (!range) return false;
  if (columns) {
    worksheet_.delete_columns(range->first.column, range->columns());
  } else {
    worksheet_.delete_rows(range->first.row, range->rows());
  }
  show_sheet_change();
  return true;
}

bool Host::menu_column_set(int) {
  const auto width =
      panel_.prompt_number("Enter column width (1..72): ", worksheet_.column_width(pointer_col_),
                           Worksheet::kMinColumnWidth, Worksheet::kMaxColumnWidth);
  if (panel_.cancelled()) return true;
  if (!width) return false;
  worksheet_.set_column_width(pointer_col_, *width);
  move_pointer(pointer_col_, pointer_row_);  // the window may hold fewer columns now
  show_sheet_change();
  return true;
}

bool Host::menu_column_reset(int) {
  worksheet_.reset_column_width(pointer_col_);
  move_pointer(pointer_col_, pointer_row_);
  show_sheet_change();
  return true;
}

bool Host::menu_global_width(int) {
  const auto width =
      panel_.prompt_number("Enter global column width (1..72): ", worksheet_.global_column_width(),
                           Worksheet::kMinColumnWidth, Worksheet::kMaxColumnWidth);
  if (panel_.cancelled()) return true;
  if (!width) return false;
  worksheet_.set_global_column_width(*width);
  move_pointer(pointer_col_, pointer_row_);
  show_sheet_change();
  return true;
}

bool Host::menu_recalculation(int manual) {
  worksheet_.set_manual(manual != 0);
  show_sheet_change();
  return true;
}

void Host::recalculate_now() {
  worksheet_.recalculate();
  show_sheet_change();
}

}  // namespace tabulane
