// The menu commands, one function each, named after the letters that choose it: the
// command /W I R (Worksheet Insert Row) is menu_worksheet_insert_row. Each asks its
// questions on the panel and does its work on the worksheet; it returns true when it ran
// or was abandoned (an error shown, a cancel), false for [ESCAPE] back to its menu level.
// The menu tree (menu_tree.cpp) names the function of every choice.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "tabulane/chart.h"
#include "tabulane/commands/context.h"
#include "tabulane/sheet/number_format.h"
#include "tabulane/sheet/settings.h"
#include "tabulane/sheet/worksheet.h"

namespace tabulane {

// --- /W Worksheet (worksheet_commands.cpp) ---
bool menu_worksheet_erase(CommandContext& c);
bool menu_worksheet_insert_row(CommandContext& c);
bool menu_worksheet_insert_column(CommandContext& c);
bool menu_worksheet_delete_row(CommandContext& c);
bool menu_worksheet_delete_column(CommandContext& c);
bool menu_worksheet_column_set(CommandContext& c);
bool menu_worksheet_column_reset(CommandContext& c);
// /W G F: the global format of the kind chosen, decimals asked where it has them.
bool worksheet_global_format(CommandContext& c, NumberFormat::Kind kind);
template <NumberFormat::Kind kKind>
bool menu_worksheet_global_format(CommandContext& c) {
  return worksheet_global_format(c, kKind);
}
// /W G L L, /W G L R, /W G L C
bool worksheet_global_label_prefix(CommandContext& c, Alignment alignment);
template <Alignment kAlignment>
bool menu_worksheet_global_label_prefix(CommandContext& c) {
  return worksheet_global_label_prefix(c, kAlignment);
}
bool menu_worksheet_global_column_width(CommandContext& c);
bool menu_worksheet_global_recalculation_automatic(CommandContext& c);
bool menu_worksheet_global_recalculation_manual(CommandContext& c);
bool menu_worksheet_global_recalculation_iteration(CommandContext& c);

// --- /R Range (range_commands.cpp) ---
bool menu_range_erase(CommandContext& c);
// /R F: the format of the kind chosen for a range, decimals asked first where it has them.
bool range_format(CommandContext& c, NumberFormat::Kind kind);
template <NumberFormat::Kind kKind>
bool menu_range_format(CommandContext& c) {
  return range_format(c, kKind);
}
// /R L L, /R L R, /R L C
bool range_label(CommandContext& c, Alignment alignment);
template <Alignment kAlignment>
bool menu_range_label(CommandContext& c) {
  return range_label(c, kAlignment);
}
bool menu_range_name_create(CommandContext& c);
bool menu_range_name_delete(CommandContext& c);

// --- /C Copy and /M Move (copy_move_commands.cpp) ---
bool menu_copy(CommandContext& c);
bool menu_move(CommandContext& c);

// --- /F File (file_commands.cpp) and /Q Quit ---
bool menu_file_save(CommandContext& c);
bool menu_file_retrieve(CommandContext& c);
bool menu_file_list(CommandContext& c);
bool menu_file_erase(CommandContext& c);
// /F I T, /F I N: a text file's lines as labels, or as rows of numbers and quoted labels,
// into the rows from the pointer down.
bool menu_file_import_text(CommandContext& c);
bool menu_file_import_numbers(CommandContext& c);
bool menu_quit(CommandContext& c);
// Asks for the name of a file to write, offering `initial` (`extension` added when the
// name has none), and whether to replace a file that exists. The place to write (a
// refused one with its `error` set, which save_file() returns as its failure), or what
// the command returns instead: true when it ended (cancelled), false for [ESCAPE] back
// to the menu level.
std::variant<SaveTarget, bool> ask_file_to_write(CommandContext& c, const std::string& prompt,
                                                 std::string initial, const char* extension);
// The worksheet files of the folder File commands work in.
std::vector<std::string> worksheet_files(const CommandContext& c);

// --- /D Data (data_commands.cpp) ---
bool menu_data_fill(CommandContext& c);
bool menu_data_sort_data_range(CommandContext& c);
bool menu_data_sort_primary_key(CommandContext& c);
bool menu_data_sort_secondary_key(CommandContext& c);
bool menu_data_sort_reset(CommandContext& c);
bool menu_data_sort_go(CommandContext& c);

// --- /P Print (print_commands.cpp) ---
bool menu_print_range(CommandContext& c);
bool menu_print_header(CommandContext& c);
bool menu_print_footer(CommandContext& c);
bool menu_print_length(CommandContext& c);
bool menu_print_go(CommandContext& c);
// /P C: the print range as comma-separated values in a .CSV file.
bool menu_print_csv(CommandContext& c);
// The text /P Go writes for `settings`: the range as the grid shows it, in pages.
std::string print_text(const Worksheet& sheet, const PrintSettings& settings);

// --- /G Graph (graph_commands.cpp) ---
// /G T B, /G T L, /G T P
bool graph_type(CommandContext& c, GraphSettings::Type type);
template <GraphSettings::Type kType>
bool menu_graph_type(CommandContext& c) {
  return graph_type(c, kType);
}
// The X range or a data range A to F: /G X, /G A ... /G F.
enum class GraphRange { x, a, b, c, d, e, f };
bool graph_range(CommandContext& c, GraphRange which);
template <GraphRange kRange>
bool menu_graph_range(CommandContext& c) {
  return graph_range(c, kRange);
}
// /G O F, /G O S, /G O X, /G O Y
enum class GraphTitle { first, second, x_axis, y_axis };
bool graph_options(CommandContext& c, GraphTitle which);
template <GraphTitle kTitle>
bool menu_graph_options(CommandContext& c) {
  return graph_options(c, kTitle);
}
bool menu_graph_view(CommandContext& c);
// What /G View draws: the chart's type, titles, labels and series from the worksheet.
ChartData chart_data(const Worksheet& sheet);
bool menu_graph_reset(CommandContext& c);

// --- /S Settings Communications (settings_commands.cpp) ---
void show_communications_sheet(CommandContext& c);  // over the grid while its level is open
bool menu_settings_communications_interface(CommandContext& c);
bool menu_settings_communications_baud(CommandContext& c);
bool menu_settings_communications_parity(CommandContext& c);
bool menu_settings_communications_word_length(CommandContext& c);
bool menu_settings_communications_stop_bits(CommandContext& c);
bool menu_settings_communications_dial(CommandContext& c);
bool menu_settings_communications_log(CommandContext& c);
bool menu_settings_communications_test(CommandContext& c);
// The communications settings sheet, and what Settings Communications Test shows.
std::vector<std::string> comm_sheet_lines(const CommSettings& settings);
std::vector<std::string> comm_test_lines(const CommSettings& settings);

}  // namespace tabulane
