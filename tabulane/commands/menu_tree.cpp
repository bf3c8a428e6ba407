// The command menu's tree, every level as data: the choices in the order they show, each
// with the line shown above the grid while it is highlighted, the level below it or the
// command it runs (tabulane/commands/commands.h, named after the letters that choose it),
// and more for its help screen. Lessons and docs/keys.md rely on the letters: the first
// letters of a level are distinct.
#include "tabulane/commands/menu_tree.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

#include "tabulane/commands/commands.h"

namespace tabulane {

namespace {

using C = MenuChoice;
using L = MenuLevel;
using F = NumberFormat;

// --- the number formats: Range Format and Worksheet Global Format offer them from here ---

struct FormatRow {
  // Has to be a constant, because it becomes the template argument of menu_range_format and
  // menu_worksheet_global_format; it also decides which help lead the entry gets.
  F::Kind kind;
  // The first character is what the user types to pick the format, so "," and "+" count as letters
  // here and may not start a second name in the table.
  const char* name;
  const char* description;
  const char* range_help;  // for Range Format, after what it asks
  // Added up as 0 or 1 when kGlobalFormatCount is worked out, and tested again when
  // kGlobalFormatRows is filled, so this one flag moves a row in or out of the global menu.
  bool global;             // Worksheet Global Format offers it too
};
// Both format menus show these rows in this order. A new row needs a first character that no other
// row has, and the lists of formats written out in the help of kGlobal and kRange need the same
// change. Reset has global false because it takes away a cell's own format and falls back to the
// global one, which has nothing further to fall back to.
constexpr FormatRow kFormats[] = {
    {F::fixed, "Fixed", "A fixed number of decimals: 1234.50",
     "Labels in the range are not changed.", true},
    {F::scientific, "Scientific", "Exponent form: 1.23E+03",
     "Very large and very small numbers read best in this form.", true},
    {F::currency, "Currency", "Dollar sign and thousands separators: $1,234.50",
     "Labels in the range are not changed.", true},
    {F::percent, "Percent", "Times 100 with a percent sign: 12.50%",
     "A cell holding 0.125 shows as 12.50% with two places; the value itself does not change.",
     true},
    {F::comma, ",", "Comma: thousands separators, 1,234.50",
     "Like Currency without the dollar sign.", true},
    {F::general, "General", "The shortest form that fits the column",
     "Asks only for the range to format. Numbers are shown as briefly as the column's width "
     "allows.",
     true},
    {F::bar, "+/-", "A bar of + (or - below 0), one a whole unit: 3 is +++",
     "Asks only for the range to format. A number between -1 and 1 shows a dot; a bar longer "
     "than the column shows asterisks.",
     true},
    {F::date, "Date", "A date serial as a date: 02-Jan-27",
     "Asks which of the five forms (1 DD-MMM-YY, 2 DD-MMM, 3 MMM-YY, 4 MM/DD/YY, 5 MM/DD), then "
     "for the range. @DATE, @TODAY and @NOW give date serials: 1 is 1 January 1900.",
     true},
    {F::text, "Text", "Formulas as written, numbers as General",
     "Asks only for the range to format. A formula longer than the column is cut at its end.",
     true},
    {F::hidden, "Hidden", "Nothing shown; the cell line still shows the contents",
     "Asks only for the range to format. Values and labels alike are hidden; formulas that read "
     "the cells compute as before.",
     true},
    {F::default_, "Reset", "Back to the global format",
     "Asks only for the range: its cells lose their own format and show numbers in the global "
     "format again (Worksheet Global Format).",
     false},
};

// The limits and the offer repeat what ask_format passes to its prompt: 0 to
// NumberFormat::kMaxDecimals, with 2 offered. Change them together. The blank at the end keeps
// this sentence apart from the row's range_help, which follows it on the help screen.
constexpr std::string_view kRangeAsksDecimals =
    "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. ";
// The global command has no range to ask for, so this lead ends with the setting itself where the
// Range lead goes on to the range.
constexpr std::string_view kGlobalAsksDecimals =
    "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. ";
// Matches the date branch of ask_format: forms 1 to NumberFormat::kDateForms, with 1 offered. The
// chosen form travels in the decimals field of the NumberFormat.
constexpr std::string_view kRangeAsksDateForm =
    "Asks for the date form (1 to 5, 1 offered), then for the range to format. ";
// The date lead for the global menu. As with decimals, the answer takes effect without a range
// prompt.
constexpr std::string_view kGlobalAsksDateForm =
    "Asks for the date form (1 to 5, 1 offered) and sets the format at once. ";
// For formats with neither decimals nor a date form. The Range menu has no matching lead: it
// passes an empty one, because those rows already say "Asks only for the range" in their own
// range_help.
constexpr std::string_view kGlobalAsksNothing =
    "Nothing more is asked: the format is set at once. ";
// Takes the place of range_help in the global menu, since the rows' own texts speak of a range
// that is not asked for there.
constexpr std::string_view kGlobalKeepsOwn =
    "Cells given a format of their own with Range Format keep it.";

// Makes one menu entry for each row of kFormats. An index pack is used instead of a loop because
// the row's kind must be a template argument, and a loop variable is not a constant expression.
template <size_t... I>
constexpr std::array<C, sizeof...(I)> range_format_choices(std::index_sequence<I...>) {
  // The outer braces are for std::array, the next for the array inside it, and the innermost make
  // one MenuChoice that the pack repeats. The lead is chosen in the order ask_format asks:
  // decimals first, then the date form, then nothing. For I = 7 the row is Date, so the entry runs
  // menu_range_format<F::date> and its lead is kRangeAsksDateForm. The nullptr says that no level
  // lies below a format.
  return {
      {{kFormats[I].name, kFormats[I].description, nullptr, &menu_range_format<kFormats[I].kind>,
        has_decimals(kFormats[I].kind) ? kRangeAsksDecimals
        : kFormats[I].kind == F::date  ? kRangeAsksDateForm
                                       : std::string_view{},
        kFormats[I].range_help}...}};
}

// Worked out at compile time because it is the size of an array type. The table has eleven rows
// and Reset is the one that is not global, so the count is 10.
constexpr size_t kGlobalFormatCount = [] {
  size_t count = 0;
  // A bool adds 0 or 1, so the sum is the number of rows offered globally.
  for (const FormatRow& row : kFormats) count += row.global;
  return count;
}();
// Maps a place in the global menu to its row in kFormats. With Reset last it holds 0 to 9, but the
// mapping still works if a row that is not global is put in the middle: were row 3 not global,
// place 3 would hold 4.
constexpr std::array<size_t, kGlobalFormatCount> kGlobalFormatRows = [] {
  // The empty braces matter: before C++20 a constexpr function may not declare a variable without
  // initialising it.
  std::array<size_t, kGlobalFormatCount> rows{};
  size_t next = 0;
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    // next cannot run past the end, because the array's size was counted with the same flag over
    // the same rows.
    if (kFormats[i].global) rows[next++] = i;
  }
  return rows;
}();

template <size_t... I>
constexpr std::array<C, sizeof...(I)> global_format_choices(std::index_sequence<I...>) {
  return {{{kFormats[kGlobalFormatRows[I]].name, kFormats[kGlobalFormatRows[I]].description,
            nullptr, &menu_worksheet_global_format<kFormats[kGlobalFormatRows[I]].kind>,
            has_decimals(kFormats[kGlobalFormatRows[I]].kind) ? kGlobalAsksDecimals
            : kFormats[kGlobalFormatRows[I]].kind == F::date  ? kGlobalAsksDateForm
                                                              : kGlobalAsksNothing,
            kGlobalKeepsOwn}...}};
}

// The index sequence takes its length from the table, so a row added to kFormats appears in the
// Range menu without a change here. The result is a named constant, so the entries stay in place
// as long as the program runs.
constexpr auto kRangeFormats =
    range_format_choices(std::make_index_sequence<std::size(kFormats)>());
// Uses the count of global rows and not the size of kFormats; a longer sequence would index past
// the end of kGlobalFormatRows and fail to compile.
constexpr auto kGlobalFormats =
    global_format_choices(std::make_index_sequence<kGlobalFormatCount>());
// Leaves stays_open unset, unlike kGraphLevel. A format command that returns false brings this
// list back, and one that returns true closes it.
constexpr L kRangeFormatLevel{kRangeFormats};
// Stands ahead of kGlobal, whose Format entry takes its address.
constexpr L kGlobalFormatLevel{kGlobalFormats};

// --- the levels, lowest first ---

constexpr C kInsert[] = {
    {"Row",
     "Insert blank rows above the pointer",
     nullptr,
     &menu_worksheet_insert_row,
     {},
     "Asks for the rows to insert: RETURN takes the pointer's row, or point or type a range to "
     "insert as many rows as it spans. The rows below move down and formulas follow them. It is "
     "refused when cells would be pushed off the bottom of the worksheet."},
    {"Column",
     "Insert blank columns left of the pointer",
     nullptr,
     &menu_worksheet_insert_column,
     {},
     "Asks for the columns to insert: RETURN takes the pointer's column, or point or type a "
     "range to insert as many columns as it spans. The columns to the right move over and "
     "formulas follow them. It is refused when cells would be pushed off the right edge of the "
     "worksheet."},
};
// The values of an entry are, in order, its name, the line shown while it is highlighted, the
// level below, the command, the help's lead, the help, and a driver where one is needed. An entry
// gives a level or a command and leaves the other nullptr. The empty braces are the lead, which
// the generated format entries alone make use of.
constexpr C kDelete[] = {
    {"Row",
     "Delete whole rows; references to them become ERR",
     nullptr,
     &menu_worksheet_delete_row,
     {},
     "Asks for the rows to delete: RETURN takes the pointer's row, or point or type a range to "
     "delete every row it spans. Nothing more is asked and it cannot be undone; the rows below "
     "move up."},
    {"Column",
     "Delete whole columns; references to them become ERR",
     nullptr,
     &menu_worksheet_delete_column,
     {},
     "Asks for the columns to delete: RETURN takes the pointer's column, or point or type a "
     "range to delete every column it spans. Nothing more is asked and it cannot be undone; the "
     "columns to the right move over."},
};
// The limits 1 to 72 are written into these texts and again into the Global and Worksheet entries.
// Nothing ties them to the check in the commands, so a new limit means changing each text by hand.
constexpr C kColumn[] = {
    {"Set",
     "Set the width of the pointer's column, 1 to 72",
     nullptr,
     &menu_worksheet_column_set,
     {},
     "Asks for the width, offering the column's width now. A number outside 1 to 72 beeps and is "
     "asked again. Only the pointer's column changes; move the pointer first to set another."},
    {"Reset",
     "Give the pointer's column the global width again",
     nullptr,
     &menu_worksheet_column_reset,
     {},
     "Nothing is asked: the pointer's column takes the global width at once, as set by Worksheet "
     "Global Column-width."},
};
// The count's limits, 1 to 50, stand in the help as plain text and must be kept equal to what the
// Iteration command accepts.
constexpr C kRecalculation[] = {
    {"Automatic",
     "Recalculate after every change",
     nullptr,
     &menu_worksheet_global_recalculation_automatic,
     {},
     "Nothing more is asked. Formulas are worked out again after every change; a worksheet that "
     "waited in manual mode is recalculated at once."},
    {"Manual",
     "Recalculate only on F9 [CALC]; the panel shows CALC meanwhile",
     nullptr,
     &menu_worksheet_global_recalculation_manual,
     {},
     "Nothing more is asked. Formulas keep their old results until F9 [CALC] is pressed, which "
     "suits a large worksheet. The setting is saved with the worksheet."},
    {"Iteration",
     "How many times a recalculation works out a circular reference",
     nullptr,
     &menu_worksheet_global_recalculation_iteration,
     {},
     "Asks for the count (1 to 50), offering the count now. Each recalculation works out the "
     "cells of a circular reference [CIRC] that many times in a row, row by row, each from the "
     "values standing; every other cell once. The count is saved with the worksheet."},
};
// A level has to be declared before the table that points to it, which is why each one follows its
// own entries directly and the tree is written from the bottom up.
constexpr L kRecalculationLevel{kRecalculation};
// One command template serves the three entries, with the Alignment as its argument, so the
// argument must agree with the name and with the prefix character quoted in the help. These set
// the prefix for labels still to be typed; kRangeLabel holds the entries for labels already there.
constexpr C kGlobalLabel[] = {
    {"Left",
     "Labels typed from now on start at the cell's left edge (')",
     nullptr,
     &menu_worksheet_global_label_prefix<Alignment::left>,
     {},
     "Nothing more is asked. Labels typed without a prefix are given ' from now on; the "
     "setting is saved with the worksheet."},
    {"Right",
     "Labels typed from now on end at the cell's right edge (\")",
     nullptr,
     &menu_worksheet_global_label_prefix<Alignment::right>,
     {},
     "Nothing more is asked. Labels typed without a prefix are given \" from now on; the "
     "setting is saved with the worksheet."},
    {"Centre",
     "Labels typed from now on are centred in the cell (^)",
     nullptr,
     &menu_worksheet_global_label_prefix<Alignment::centre>,
     {},
     "Nothing more is asked. Labels typed without a prefix are given ^ from now on; the "
     "setting is saved with the worksheet."},
};
// Opened from Label-Prefix in kGlobal.
constexpr L kGlobalLabelLevel{kGlobalLabel};
// Column-width runs a command, while the other three entries open a level. run_level_choices looks
// at the level first, so an entry that gave both would never run its command.
constexpr C kGlobal[] = {
    {"Format",
     "The format of every cell without its own",
     &kGlobalFormatLevel,
     nullptr,
     {},
     "Opens the list of formats: Fixed, Scientific, Currency, Percent, , (comma), General, "
     "+/-, Date, Text and Hidden. The format is set for the whole worksheet; cells with a "
     "format of their own from Range Format keep it."},
    {"Label-Prefix",
     "How labels typed without a prefix are aligned",
     &kGlobalLabelLevel,
     nullptr,
     {},
     "Opens the choice of Left, Right or Centre: the prefix (' \" or ^) a label typed without "
     "one is given from now on. Labels already in the worksheet keep theirs."},
    {"Column-width",
     "The width of every column without its own",
     nullptr,
     &menu_worksheet_global_column_width,
     {},
     "Asks for the width (1 to 72), offering the width now. Columns given a width of their own "
     "with Worksheet Column Set keep it."},
    {"Recalculation",
     "Automatic or manual recalculation, and the iteration count",
     &kRecalculationLevel,
     nullptr,
     {},
     "Opens the choice of Automatic or Manual, and the Iteration count for circular "
     "references. In Manual, F9 [CALC] works the formulas out again."},
};
// Plain levels, with neither stays_open nor a sheet to show. kGlobalLevel can be declared here
// because the levels it leads to stand above.
constexpr L kInsertLevel{kInsert}, kDeleteLevel{kDelete}, kColumnLevel{kColumn},
    kGlobalLevel{kGlobal};
// /W I R passes through this table into kInsert and runs menu_worksheet_insert_row. If that
// command returns false, the choice of Row or Column is offered again; [ESCAPE] there comes back
// to this table. If it returns true, each open level returns true in turn and the menu closes.
constexpr C kWorksheet[] = {
    {"Erase",
     "Erase the whole worksheet",
     nullptr,
     &menu_worksheet_erase,
     {},
     "Empties the worksheet after asking. Nothing is saved first: use File Save to keep "
     "it."},
    {"Insert",
     "Insert blank rows or columns",
     &kInsertLevel,
     nullptr,
     {},
     "Opens the choice of Row or Column. The pointer's row or column is offered; a range inserts "
     "as many as it spans, and formulas follow the cells that move."},
    {"Delete",
     "Delete whole rows or columns",
     &kDeleteLevel,
     nullptr,
     {},
     "Opens the choice of Row or Column. Everything in the rows or columns deleted is lost, "
     "nothing more is asked, and formulas that referred to them show ERR."},
    {"Column",
     "Set or reset the width of one column",
     &kColumnLevel,
     nullptr,
     {},
     "Opens the choice of Set or Reset, for the column the pointer is in. Widths run from 1 to "
     "72 characters."},
    {"Global",
     "Format, column width and recalculation for the whole worksheet",
     &kGlobalLevel,
     nullptr,
     {},
     "Opens the choices Format, Label-Prefix, Column-width and Recalculation. They apply to "
     "the whole "
     "worksheet; what a cell or column was given of its own stays."},
};

// Same names and letters as kGlobalLabel, but a different command template: this one asks for a
// range and changes labels that are already in it.
constexpr C kRangeLabel[] = {
    {"Left",
     "Labels start at the cell's left edge",
     nullptr,
     &menu_range_label<Alignment::left>,
     {},
     "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
     "labels typed later are not aligned by it."},
    {"Right",
     "Labels end at the cell's right edge",
     nullptr,
     &menu_range_label<Alignment::right>,
     {},
     "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
     "labels typed later are not aligned by it."},
    {"Centre",
     "Labels are centred in the cell",
     nullptr,
     &menu_range_label<Alignment::centre>,
     {},
     "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
     "labels typed later are not aligned by it."},
};
// The help of Create spells out the rule for names. It must agree with the check in the command,
// since a refused name gives a beep and no explanation.
constexpr C kRangeName[] = {
    {"Create",
     "Give a range a name to use in formulas and prompts",
     nullptr,
     &menu_range_name_create,
     {},
     "Asks for the name, then for its range. A name starts with a letter and holds letters, "
     "digits and _ only, and must not read as a cell address; a name that does not pass beeps. A "
     "name that exists already gets the new range."},
    {"Delete",
     "Remove a range name; formulas get its range written in",
     nullptr,
     &menu_range_name_delete,
     {},
     "Asks for the name to delete; the names are listed to choose from with the arrows. Formulas "
     "that used the name keep reading the same cells: its range is written in for it."},
};
// Both are needed before kRange, which points to them. kRangeFormatLevel is already declared next
// to the format table.
constexpr L kRangeLabelLevel{kRangeLabel}, kRangeNameLevel{kRangeName};
// Erase empties cells but leaves their formats; taking those away is the work of Format Reset. The
// Format help lists Reset as well, which the Global help does not, in line with the global flag in
// kFormats.
constexpr C kRange[] = {
    {"Erase",
     "Empty the cells of a range",
     nullptr,
     &menu_range_erase,
     {},
     "Asks for the range to erase, offering the pointer's cell. Its entries are gone at once and "
     "nothing more is asked: this cannot be undone. The formats set with Range Format stay."},
    {"Format",
     "How the numbers of a range are shown",
     &kRangeFormatLevel,
     nullptr,
     {},
     "Opens the list of formats: Fixed, Scientific, Currency, Percent, , (comma), General, "
     "+/-, Date, Text, Hidden and Reset. Each asks for the range after any decimal places or "
     "date form."},
    {"Label",
     "Align the labels of a range left, right or centred",
     &kRangeLabelLevel,
     nullptr,
     {},
     "Opens the choice of Left, Right or Centre, then asks for the range. Only the labels "
     "already in the range change."},
    {"Name",
     "Create or delete a range name",
     &kRangeNameLevel,
     nullptr,
     {},
     "Opens the choice of Create or Delete. A range name can stand for its range in formulas and "
     "at every range prompt."},
};

// Both commands go through import_file and differ in the ImportKind they pass. The text is parsed
// in full before the worksheet is touched, so a line that cannot be read changes nothing. When the
// cell room runs out during the import, the sheet is redrawn first and "Memory full" is shown
// after it.
constexpr C kImport[] = {
    {"Text",
     "Each line of a text file (.PRN) as a label, down from the pointer",
     nullptr,
     &menu_file_import_text,
     {},
     "Asks for the file, listing the .PRN files to choose from; .PRN is added to a name without "
     "an extension. Each line goes into the pointer's column as a label, the first line at the "
     "pointer, the next below it; an empty line leaves its cell as it is. Cells already there "
     "are replaced."},
    {"Numbers",
     "Numbers and \"quoted\" labels of a text file (.PRN), a line a row",
     nullptr,
     &menu_file_import_numbers,
     {},
     "Asks for the file as Text does. Each line is a row from the pointer rightwards: numbers "
     "separated by commas or blanks, labels in double quotes (as comma-separated files write "
     "them); two commas with nothing between leave a cell as it is. Cells already there are "
     "replaced."},
};
// Used by the Import entry of kFile, the one entry there that opens a level.
constexpr L kImportLevel{kImport};

// Retrieve can promise that a bad file leaves the screen as it was because it loads into a
// separate Worksheet and moves that over the current one only after the load has succeeded. Save
// offers LASTFILE; when that is empty and AUTONAME is set, it offers the first free numbered name,
// so with FILE0001.WKS present it offers FILE0002.WKS.
constexpr C kFile[] = {
    {"Save",
     "Save the worksheet in a file",
     nullptr,
     &menu_file_save,
     {},
     "Asks for the file name, offering the name of the last file saved or retrieved; .WKS is "
     "added to a name without an extension. A file of that name asks Cancel or Replace first. "
     "The file goes to the folder that File List shows."},
    {"Retrieve",
     "Replace the worksheet with one from a file",
     nullptr,
     &menu_file_retrieve,
     {},
     "Asks first when the worksheet has changes that were not saved: they are lost. Then the "
     "worksheet files are listed to choose from with the arrows, or a name may be typed. A file "
     "that cannot be read or loaded leaves the worksheet on the screen as it was."},
    {"List",
     "List the worksheet files",
     nullptr,
     &menu_file_list,
     {},
     "Shows the worksheet files of the folder on the whole screen, with its place on disk; any "
     "key returns to READY. Nothing is changed."},
    {"Erase",
     "Erase a worksheet file",
     nullptr,
     &menu_file_erase,
     {},
     "Asks for the file to erase, listing the worksheet files to choose from with the arrows, "
     "and then No or Yes. Yes removes the file from the disk: it cannot be undone. The worksheet "
     "on the screen is not touched."},
    {"Import",
     "Read a text file into the worksheet at the pointer",
     &kImportLevel,
     nullptr,
     {},
     "Opens the choice of Text (each line a label) or Numbers (numbers and quoted labels, a "
     "line a row). A file whose lines would run past the worksheet's edge is refused, and "
     "nothing changes."},
};
// The levels of three top entries, declared together once their tables are complete.
constexpr L kWorksheetLevel{kWorksheet}, kRangeLevel{kRange}, kFileLevel{kFile};
// graph_type stores the type and returns true, which closes this level, and the Graph level above
// stays open. chart_data casts GraphSettings::Type to ChartData::Type by number, so a type added
// here needs the same position in both enumerations.
constexpr C kGraphType[] = {
    {"Bar",
     "Bars side by side for each X value",
     nullptr,
     &menu_graph_type<GraphSettings::Type::bar>,
     {},
     "Sets the type at once and the Graph menu stays. The X range's labels name the groups of "
     "bars along the bottom."},
    {"Line",
     "A line through the values of each data range",
     nullptr,
     &menu_graph_type<GraphSettings::Type::line>,
     {},
     "Sets the type at once and the Graph menu stays. The X range's labels run along the "
     "bottom."},
    {"Pie",
     "Range A's values as slices of a pie",
     nullptr,
     &menu_graph_type<GraphSettings::Type::pie>,
     {},
     "Sets the type at once and the Graph menu stays. Only data range A is drawn, each value a "
     "slice; the X range names the slices."},
};
// graph_options uses the GraphTitle as an index into its lists of titles and prompts, which run
// first, second, X axis, Y axis. An entry with the wrong argument would change another title
// without any error. An empty answer is stored like any other text, and that is how a title is
// removed.
constexpr C kGraphTitles[] = {
    {"First",
     "The chart's first title line",
     nullptr,
     &menu_graph_options<GraphTitle::first>,
     {},
     "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
     "shows again afterwards."},
    {"Second",
     "The chart's second title line",
     nullptr,
     &menu_graph_options<GraphTitle::second>,
     {},
     "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
     "shows again afterwards."},
    {"X-axis",
     "A title under the X axis",
     nullptr,
     &menu_graph_options<GraphTitle::x_axis>,
     {},
     "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
     "shows again afterwards."},
    {"Y-axis",
     "A title above the Y axis",
     nullptr,
     &menu_graph_options<GraphTitle::y_axis>,
     {},
     "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
     "shows again afterwards."},
};
// Neither level sets stays_open, so a single choice returns to the Graph menu.
constexpr L kGraphTypeLevel{kGraphType}, kGraphTitlesLevel{kGraphTitles};
// The letters T, X, A to F, O, V, R and Q are all different, which a new entry has to respect.
// GraphRange counts X as 0 and A to F as 1 to 6, so F is 6, is kept in settings.data[5], and is
// asked for as 'A' + 6 - 1. View needs at least one data range; an X range alone gives an error.
// Quit has neither a level nor a command, and that is how run_level_choices knows it.
constexpr C kGraph[] = {
    {"Type",
     "Bar, line or pie chart",
     &kGraphTypeLevel,
     nullptr,
     {},
     "Opens the choice of Bar, Line or Pie. The type is kept in the worksheet and saved with "
     "it."},
    {"X",
     "The labels along the X axis (a pie's slices)",
     nullptr,
     &menu_graph_range<GraphRange::x>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its cells are shown "
     "as the grid shows them: labels, or numbers in their format."},
    {"A",
     "The first data range",
     nullptr,
     &menu_graph_range<GraphRange::a>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0."},
    {"B",
     "The second data range",
     nullptr,
     &menu_graph_range<GraphRange::b>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
    {"C",
     "The third data range",
     nullptr,
     &menu_graph_range<GraphRange::c>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
    {"D",
     "The fourth data range",
     nullptr,
     &menu_graph_range<GraphRange::d>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
    {"E",
     "The fifth data range",
     nullptr,
     &menu_graph_range<GraphRange::e>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
    {"F",
     "The sixth data range",
     nullptr,
     &menu_graph_range<GraphRange::f>,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
     "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
    {"Options",
     "The chart's titles",
     &kGraphTitlesLevel,
     nullptr,
     {},
     "Opens the choice of First, Second, X-axis and Y-axis. Each asks for a line of text."},
    {"View",
     "Show the chart on the whole screen; any key returns",
     nullptr,
     &menu_graph_view,
     {},
     "Draws the chart from the worksheet's numbers as they are now. Nothing is asked and nothing "
     "is changed; the Graph menu shows again after the key."},
    {"Reset",
     "Forget the chart's type, ranges and titles",
     nullptr,
     &menu_graph_reset,
     {},
     "Nothing is asked: the type goes back to Bar and every range and title is forgotten at "
     "once. It cannot be undone."},
    {"Quit",
     "Back to READY",
     nullptr,
     nullptr,
     {},
     "Leaves the Graph menu. The chart's settings stay in the worksheet and are saved with it."},
};
// The true is stays_open: after a command has finished, the choices are offered again, so that
// several settings can be made in a row. Quit, [ESCAPE], a cancel or an error still leave the
// level. View with no data range set therefore ends the whole menu.
constexpr L kGraphLevel{kGraph, true};

// Going by these texts, a header and a footer together use four lines of a page, so the smallest
// Length, 10, leaves 6 for rows. The limits 10 to 100 are plain text here and must match the
// command. Go and CSV come after the settings because both need the Range first.
constexpr C kPrint[] = {
    {"Range",
     "The range to print",
     nullptr,
     &menu_print_range,
     {},
     "Asks for the range, offering the one set before or the pointer's cell. Rows and columns "
     "past the last cell in use are not printed."},
    {"Header",
     "A line at the top of every page",
     nullptr,
     &menu_print_header,
     {},
     "Asks for the text, offering the header now; an empty answer removes it. A header takes a "
     "line and a blank line of each page."},
    {"Footer",
     "A line at the bottom of every page",
     nullptr,
     &menu_print_footer,
     {},
     "Asks for the text, offering the footer now; an empty answer removes it. A footer takes a "
     "line and a blank line of each page."},
    {"Length",
     "Lines a page, 10 to 100",
     nullptr,
     &menu_print_length,
     {},
     "Asks for the number of lines on a page, offering the one now. A number outside 10 to 100 "
     "beeps and is asked again."},
    {"Go",
     "Print the range to a text file (.PRN)",
     nullptr,
     &menu_print_go,
     {},
     "Needs a range set with Range first. Asks for the file name, offering the worksheet's name "
     "with .PRN; .PRN is added to a name without an extension, and a file of that name asks "
     "Cancel or Replace. The file goes to the folder that File List shows; nothing is sent to a "
     "printer."},
    {"CSV",
     "Write the range to a comma-separated file (.CSV)",
     nullptr,
     &menu_print_csv,
     {},
     "Needs a range set with Range first. Asks for the file name as Go does, with .CSV. Each row "
     "of the range is a line: values as numbers, labels as text (in double quotes where a "
     "reader needs them), empty cells as nothing between the commas. Header, footer and page "
     "length do not apply."},
    {"Quit",
     "Back to READY",
     nullptr,
     nullptr,
     {},
     "Leaves the Print menu. The print settings stay in the worksheet and are saved with it."},
};
// Stays open, so that Range, Header, Footer and Length can be set one after another before Go.
constexpr L kPrintLevel{kPrint, true};

// A key keeps only the column of the cell pointed at: C7 and C20 both mean column C. Ascending is
// choice 0 of the order prompt. Go without a data range or a primary key shows an error, which
// closes the menu even though the level stays open. The secondary key is optional and is put after
// the primary one, so it decides between rows whose primary keys are equal.
constexpr C kSort[] = {
    {"Data-Range",
     "The rows to put in order",
     nullptr,
     &menu_data_sort_data_range,
     {},
     "Asks for the range whose rows are sorted, offering the one set before or the pointer's "
     "cell. Leave titles and totals out of it: every row of the range moves."},
    {"Primary-Key",
     "The column the rows are ordered by",
     nullptr,
     &menu_data_sort_primary_key,
     {},
     "Asks for a cell in the key column, then Ascending or Descending. Numbers come before "
     "labels, labels are ordered without regard to case, ERR, NA and empty cells go last."},
    {"Secondary-Key",
     "The column that orders rows with equal primary keys",
     nullptr,
     &menu_data_sort_secondary_key,
     {},
     "Asks for a cell in the second key column, then Ascending or Descending. Rows whose keys "
     "are all equal keep the order they had."},
    {"Reset",
     "Forget the range and the keys",
     nullptr,
     &menu_data_sort_reset,
     {},
     "Forgets the data range and both keys."},
    {"Go",
     "Sort the rows now",
     nullptr,
     &menu_data_sort_go,
     {},
     "Needs the data range and the primary key. Each row moves as a whole, and every formula "
     "that reads a moved cell follows it, as with Move; a range over all the sorted rows, "
     "such as the total's @SUM, keeps its rows."},
    {"Quit",
     "Back to READY",
     nullptr,
     nullptr,
     {},
     "Leaves the Sort menu. The range and keys stay until the worksheet is erased or another "
     "is retrieved; they are not saved in the file."},
};
// Stays open, since a sort takes at least three steps: range, key, Go. Quit here returns true, and
// because the Data level above does not stay open, that goes straight back to READY.
constexpr L kSortLevel{kSort, true};

// The offers named in the help, 0, 1 and 8191, are the ones menu_data_fill passes to its prompts.
// With those taken, the range A1..B3 gets 0, 1, 2 down column A and 3, 4, 5 down column B. Leaving
// the Start, Step or Stop prompt ends the command without filling and does not go back to the
// prompt before.
constexpr C kData[] = {
    {"Fill",
     "Fill a range with a sequence of numbers",
     nullptr,
     &menu_data_fill,
     {},
     "Asks for the range, then the Start (0 offered), the Step (1) and the Stop (8191). The "
     "numbers go down each column of the range, then on in the next column, until the range "
     "is full or the next number would pass the Stop."},
    {"Sort",
     "Put the rows of a range in order",
     &kSortLevel,
     nullptr,
     {},
     "Set the Data-Range and the Primary-Key (and a Secondary-Key for ties), then Go. Formulas "
     "follow the rows they read."},
};
// Closes after Fill; for Sort, the level below stays open by its own setting.
constexpr L kDataLevel{kData};

// The accepted speeds, the characters of a dial number and its 32-character limit are repeated in
// the help and must follow the commands' checks. Several texts say that nothing is dialled, sent
// or written; a command added here has to keep to that or the texts must change.
constexpr C kCommunications[] = {
    {"Interface",
     "The serial port, COM1 to COM4",
     nullptr,
     &menu_settings_communications_interface,
     {},
     "Offers COM1 to COM4 to choose from; the sheet above shows the one set now."},
    {"Baud",
     "The speed, 110 to 19200 baud",
     nullptr,
     &menu_settings_communications_baud,
     {},
     "Asks for the speed, offering the one set now. One of 110, 150, 300, 600, 1200, 2400, 4800, "
     "9600 or 19200 must be typed; anything else beeps and is asked again."},
    {"Parity",
     "None, odd or even",
     nullptr,
     &menu_settings_communications_parity,
     {},
     "Offers None, Odd and Even to choose from; the sheet above shows the one set now."},
    {"Word-length",
     "7 or 8 data bits",
     nullptr,
     &menu_settings_communications_word_length,
     {},
     "Offers 7 and 8 to choose from; the sheet above shows the one set now."},
    {"Stop-bits",
     "1 or 2 stop bits",
     nullptr,
     &menu_settings_communications_stop_bits,
     {},
     "Offers 1 and 2 to choose from; the sheet above shows the one set now."},
    {"Dial",
     "The number to dial",
     nullptr,
     &menu_settings_communications_dial,
     {},
     "Asks for the number, offering the one set now. Digits, blanks and , - ( ) * # are allowed, "
     "with a + in front, up to 32 characters; anything else beeps. Nothing is dialled."},
    {"Log",
     "A file the session would be logged to",
     nullptr,
     &menu_settings_communications_log,
     {},
     "Asks for a plain file name, offering the one set now; .LOG is added to a name without an "
     "extension and an empty answer means no log. A path or a device name beeps. Nothing is "
     "written to it."},
    {"Test",
     "Show what would be sent; nothing is dialled",
     nullptr,
     &menu_settings_communications_test,
     {},
     "Shows on the whole screen what Tabulane would do with these settings: the port, the line "
     "settings, what would be sent to the modem and the log. Nothing is dialled or sent; any key "
     "returns."},
    {"Quit",
     "Back to READY",
     nullptr,
     nullptr,
     {},
     "Leaves the Communications menu. The settings stay in the worksheet and are saved with it."},
};
// The third value is the function that draws the settings sheet. Because it is set, run_menu_level
// runs the level inside with_sheet_view, and run_level_choices calls it again before each round of
// choices, so a setting just changed is on the sheet when the menu returns.
constexpr L kCommunicationsLevel{kCommunications, true, &show_communications_sheet};
// The driver is asked for here, at the way in, so the entries of kCommunications need no mark of
// their own. Without the driver the entry is still shown, with the reason, but cannot be chosen.
constexpr C kSettings[] = {
    {"Communications",
     "Settings for the asynchronous driver, kept in the worksheet",
     &kCommunicationsLevel,
     nullptr,
     {},
     "Opens the Communications menu over a sheet that shows the settings: the port, the speed, "
     "parity, data and stop bits, the number to dial and the log file. They are saved with the "
     "worksheet; nothing is ever dialled.",
     Driver::communications},
};
// A level with a single entry, reached from Settings in kTop.
constexpr L kSettingsLevel{kSettings};

// The first letters are W, R, C, M, F, P, G, D, S and Q; a new entry needs another one. Copy, Move
// and Quit run a command directly. This Quit ends the program after asking, so it has a command,
// unlike the Quit entries of the Graph, Print, Sort and Communications levels, which have none and
// just leave the menu. Graph needs the graphics driver, and its mark covers everything below it.
constexpr C kTop[] = {
    {"Worksheet",
     "Erase, insert, delete, column widths, global settings",
     &kWorksheetLevel,
     nullptr,
     {},
     "Erase empties the worksheet; Insert and Delete add or take away whole rows or "
     "columns, and formulas follow; Column sets one column's width; Global sets the format, "
     "the width and the recalculation of the whole worksheet."},
    {"Range",
     "Erase, format, align or name a range",
     &kRangeLevel,
     nullptr,
     {},
     "Each Range command asks for a range: RETURN takes the cell offered, the arrows point "
     "(. anchors a corner) and an address, a range such as A1..B3 or a range name may be "
     "typed."},
    {"Copy",
     "Copy a range to another place; relative references follow",
     nullptr,
     &menu_copy,
     {},
     "Asks for the range to copy FROM and the range to copy TO. A formula's relative "
     "references move with it; a $ before a column letter or row number keeps that part. "
     "One cell, row or column copied fills the whole TO range."},
    {"Move",
     "Move a range; every formula that refers to it follows",
     nullptr,
     &menu_move,
     {},
     "Asks for the range to move FROM and the cell to move TO. Formulas anywhere that refer "
     "to the moved cells refer to their new place."},
    {"File",
     "Save, retrieve, list or erase worksheet files; import text files",
     &kFileLevel,
     nullptr,
     {},
     "Worksheet files are plain DOS names; .WKS is added to a name without an extension. "
     "Retrieve and Erase list the files to choose from with the arrows."},
    {"Print",
     "Print a range to a text file, or write it as CSV",
     &kPrintLevel,
     nullptr,
     {},
     "Set the Range, a Header and Footer and the page Length, then Go writes the range as "
     "the grid shows it to a .PRN text file; CSV writes the range's values to a .CSV file. "
     "Quit leaves the Print menu."},
    {"Graph",
     "Draw a chart of the worksheet's numbers",
     &kGraphLevel,
     nullptr,
     {},
     "Choose the Type, the X range of labels and up to six data ranges A to F, and titles "
     "under Options; View shows the chart until a key is pressed. Quit leaves the Graph "
     "menu.",
     Driver::graphics},
    {"Data",
     "Fill a range with numbers, sort rows",
     &kDataLevel,
     nullptr,
     {},
     "Fill writes a sequence of numbers into a range; Sort puts the rows of a range in order "
     "by one or two key columns, the formulas following their rows."},
    {"Settings",
     "Communications settings",
     &kSettingsLevel,
     nullptr,
     {},
     "Communications shows the settings sheet of the asynchronous driver: port, speed, "
     "parity, data and stop bits, a number to dial and a log file. Test shows what would be "
     "sent; nothing is ever dialled."},
    {"Quit",
     "End Tabulane",
     nullptr,
     &menu_quit,
     {},
     "Asks first, and says so when the worksheet has changes that were not saved."},
};
// Declared last because it leads, through its entries, to every other level. It does not stay
// open, so a finished command anywhere below ends the menu.
constexpr L kTopLevel{kTop};

}  // namespace

// The way into the tree for other files, since the tables are local to this one. The caller gets a
// reference to a constant that lasts as long as the program, so there is nothing to copy or free,
// and being constexpr it is ready even for code that runs before main.
const MenuLevel& top_menu() {
  return kTopLevel;
}

}  // namespace tabulane
