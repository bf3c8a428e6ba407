// /W Worksheet: erasing it, inserting and deleting rows and columns, column widths and the
// global settings. The worksheet (tabulane/sheet/worksheet.h) adjusts every formula.
#include "host/boundary.h"
#include "tabulane/commands/commands.h"
#include "tabulane/commands/format_prompt.h"

namespace tabulane {

namespace {

constexpr int kNotChosen = Panel::kNotChosen;
constexpr const char* kUnsavedQuestion = "Worksheet changes not saved. Erase anyway? ";

}  // namespace

// Only the answer Yes, index 1, reaches clear(). An answer of No ends the command with true and
// the worksheet untouched, while leaving the menu without a choice returns false.
bool menu_worksheet_erase(CommandContext& c) {
  // A changed worksheet gets the stronger question only while TDFLAG differs from kLossAgreed.
  // With that value set the plain question is asked instead, so a Yes is still needed before
  // anything is erased.
  const bool unsaved = c.sheet.changed() && c.vars.TDFLAG != tutor_abi::kLossAgreed;
  const int choice =
      c.panel.choose({"No", "Yes"}, unsaved ? kUnsavedQuestion : "Erase the worksheet? ");
  // Cancelling is tested before the choice is looked at, so a cancelled panel gives true whatever
  // value choose() came back with. The other commands here keep the same order.
  if (c.panel.cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  c.sheet.clear();
  c.host.set_failed_save("");
  c.host.show_new_worksheet();
  return true;
}

namespace {

// Rows or columns: what the pointed range spans of them.
bool insert(CommandContext& c, bool columns) {
  const auto range = c.host.prompt_range_here(columns ? "Enter column insert range: "
                                                      : "Enter row insert range: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  // Only one axis of the range matters. With B2..D5 pointed, columns inserts three starting at B,
  // and rows inserts four starting at row 2.
  const bool done = columns ? c.sheet.insert_columns(range->first.column, range->columns())
                            : c.sheet.insert_rows(range->first.row, range->rows());
  // A refused insert is reported and still returns true, since the command has run its course. The
  // sheet change is not announced in that case.
  if (!done) {
    c.host.show_error("Cells would be pushed off the worksheet", std::nullopt);
    return true;
  }
  c.host.show_sheet_change();
  return true;
}

// Takes the range apart as insert does, but the worksheet's delete calls give no result to test,
// so a given range always ends in a redisplay.
bool delete_lines(CommandContext& c, bool columns) {
  const auto range = c.host.prompt_range_here(columns ? "Enter range of columns to delete: "
                                                      : "Enter range of rows to delete: ");
  if (c.panel.cancelled()) return true;
  if (!range) return false;
  if (columns) {
    c.sheet.delete_columns(range->first.column, range->columns());
  } else {
    c.sheet.delete_rows(range->first.row, range->rows());
  }
  c.host.show_sheet_change();
  return true;
}

// Shared by the Automatic and Manual entries, which differ only in the flag they pass. Nothing is
// asked, so there is no cancelled case.
bool recalculation(CommandContext& c, bool manual) {
  c.sheet.set_manual(manual);
  c.host.show_sheet_change();
  return true;
}

}  // namespace

bool menu_worksheet_insert_row(CommandContext& c) {
  return insert(c, false);
}
bool menu_worksheet_insert_column(CommandContext& c) {
  return insert(c, true);
}
bool menu_worksheet_delete_row(CommandContext& c) {
  return delete_lines(c, false);
}
bool menu_worksheet_delete_column(CommandContext& c) {
  return delete_lines(c, true);
}

bool menu_worksheet_column_set(CommandContext& c) {
  // The column is the one the pointer stands in, and its present width is offered as the answer.
  // The 1..72 in the prompt is plain text, so it has to be changed together with kMinColumnWidth
  // and kMaxColumnWidth.
  const auto width = c.panel.prompt_number(
      "Enter column width (1..72): ", c.sheet.column_width(c.host.pointer().column),
      Worksheet::kMinColumnWidth, Worksheet::kMaxColumnWidth);
  if (c.panel.cancelled()) return true;
  if (!width) return false;
  c.sheet.set_column_width(c.host.pointer().column, *width);
  c.host.refit_window();  // the window may hold fewer columns now
  c.host.show_sheet_change();
  return true;
}

bool menu_worksheet_column_reset(CommandContext& c) {
  c.sheet.reset_column_width(c.host.pointer().column);
  // Dropping the column's own width can change how many columns fit, so the window is refitted
  // before the sheet is shown again.
  c.host.refit_window();
  c.host.show_sheet_change();
  return true;
}

bool menu_worksheet_global_column_width(CommandContext& c) {
  const auto width =
      c.panel.prompt_number("Enter global column width (1..72): ", c.sheet.global_column_width(),
                            Worksheet::kMinColumnWidth, Worksheet::kMaxColumnWidth);
  if (c.panel.cancelled()) return true;
  if (!width) return false;
  c.sheet.set_global_column_width(*width);
  // One new global width can alter many columns at once, so the refit has to come before the
  // redisplay here too.
  c.host.refit_window();
  c.host.show_sheet_change();
  return true;
}

// The decimals of a format that has them, then the format set at once.
bool worksheet_global_format(CommandContext& c, NumberFormat::Kind kind) {
  // Cancelling inside ask_format shows up in the panel, not in the returned value, so both are
  // tested before the format is used.
  const auto format = ask_format(c, kind);
  if (c.panel.cancelled()) return true;
  if (!format) return false;
  c.sheet.set_global_format(*format);
  c.host.show_sheet_change();
  return true;
}

bool worksheet_global_label_prefix(CommandContext& c, Alignment alignment) {
  c.sheet.set_global_alignment(alignment);
  c.host.show_sheet_change();
  return true;
}

bool menu_worksheet_global_recalculation_automatic(CommandContext& c) {
  return recalculation(c, false);
}
bool menu_worksheet_global_recalculation_manual(CommandContext& c) {
  return recalculation(c, true);
}

bool menu_worksheet_global_recalculation_iteration(CommandContext& c) {
  // The present count is offered as the answer. As with the widths, the limits stand both in the
  // prompt text and in the constants passed along.
  const auto count = c.panel.prompt_number("Enter iteration count (1..50): ", c.sheet.iterations(),
                                           Worksheet::kMinIterations, Worksheet::kMaxIterations);
  if (c.panel.cancelled()) return true;
  if (!count) return false;
  c.sheet.set_iterations(*count);
  c.host.show_sheet_change();
  return true;
}

}  // namespace tabulane
