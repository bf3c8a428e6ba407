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

// Holds the command menu as constant tables and walks them. run_menu starts at top_menu; run_level
// recurses into a choice's lower level or calls its command, and the bool that comes back says
// whether the work is finished (true) or the level above should offer its choices again (false). A
// cancel or an error mode overrides that and unwinds the open levels. The erase, save, retrieve
// and quit commands follow, with the recovery copies; they share worksheet_, the name in
// vars_.LASTFILE and the message in failed_save_. A worksheet read from disk is loaded into a
// local first and replaces worksheet_ only once it has loaded without a problem.
constexpr int kNotChosen = Panel::kNotChosen;
// Shared by Worksheet Erase and File Retrieve, which both put something else in place of the
// cells; menu_quit words its own question.
constexpr const char* kUnsavedQuestion = "Worksheet changes not saved. Erase anyway? ";

}  // namespace

// --- the menu tree ------------------------------------------------------------------------
// Every level of the command menu as data: the choices in the order they show, each with
// the line row 2 shows while it is highlighted. Lessons and docs/keys.md rely on the
// letters: the first letters of a level are distinct.

const Host::MenuLevel& Host::top_menu() {
  using C = MenuChoice;
  using L = MenuLevel;
  // An entry is the name, the row 2 line, the level below, the command, the command's argument and
  // the help text. An entry has either a level below or a command; with neither it is a Quit that
  // leaves its level. The tables are static because they point at one another and top_menu returns
  // a reference into them, and a lower table must be declared before the one that takes its
  // address.
  static constexpr C kInsert[] = {
      {"Row", "Insert blank rows above the pointer", nullptr, &Host::menu_insert, 0,
       "Asks for the rows to insert: RETURN takes the pointer's row, or point or type a range to "
       "insert as many rows as it spans. The rows below move down and formulas follow them. It is "
       "refused when cells would be pushed off the bottom of the worksheet."},
      {"Column", "Insert blank columns left of the pointer", nullptr, &Host::menu_insert, 1,
       "Asks for the columns to insert: RETURN takes the pointer's column, or point or type a "
       "range to insert as many columns as it spans. The columns to the right move over and "
       "formulas follow them. It is refused when cells would be pushed off the right edge of the "
       "worksheet."},
  };
  // The argument tells one handler which way to work, as in the insert table: 0 for rows, 1 for
  // columns. The two tables must keep the same order of meaning.
  static constexpr C kDelete[] = {
      {"Row", "Delete whole rows; references to them become ERR", nullptr, &Host::menu_delete, 0,
       "Asks for the rows to delete: RETURN takes the pointer's row, or point or type a range to "
       "delete every row it spans. Nothing more is asked and it cannot be undone; the rows below "
       "move up."},
      {"Column", "Delete whole columns; references to them become ERR", nullptr, &Host::menu_delete,
       1,
       "Asks for the columns to delete: RETURN takes the pointer's column, or point or type a "
       "range to delete every column it spans. Nothing more is asked and it cannot be undone; the "
       "columns to the right move over."},
  };
  static constexpr C kColumn[] = {
      {"Set", "Set the width of the pointer's column, 1 to 72", nullptr, &Host::menu_column_set, 0,
       "Asks for the width, offering the column's width now. A number outside 1 to 72 beeps and is "
       "asked again. Only the pointer's column changes; move the pointer first to set another."},
      {"Reset", "Give the pointer's column the global width again", nullptr,
       &Host::menu_column_reset, 0,
       "Nothing is asked: the pointer's column takes the global width at once, as set by Worksheet "
       "Global Column-width."},
  };
  using F = NumberFormat;
  // menu_format gets the bare NumberFormat value here. Reset passes default_, which stands for "no
  // format of its own", so it belongs in this table and has no counterpart among the global
  // formats.
  static constexpr C kRangeFormats[] = {
      {"Fixed", "A fixed number of decimals: 1234.50", nullptr, &Host::menu_format, F::fixed,
       "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. "
       "Labels in the range are not changed."},
      {"Scientific", "Exponent form: 1.23E+03", nullptr, &Host::menu_format, F::scientific,
       "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. "
       "Very large and very small numbers read best in this form."},
      {"Currency", "Dollar sign and thousands separators: $1,234.50", nullptr, &Host::menu_format,
       F::currency,
       "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. "
       "Labels in the range are not changed."},
      {"Percent", "Times 100 with a percent sign: 12.50%", nullptr, &Host::menu_format, F::percent,
       "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. "
       "A cell holding 0.125 shows as 12.50% with two places; the value itself does not change."},
      {",", "Comma: thousands separators, 1,234.50", nullptr, &Host::menu_format, F::comma,
       "Asks for the number of decimal places (0 to 15, 2 offered), then for the range to format. "
       "Like Currency without the dollar sign."},
      {"General", "The shortest form that fits the column", nullptr, &Host::menu_format, F::general,
       "Asks only for the range to format. Numbers are shown as briefly as the column's width "
       "allows."},
      {"Reset", "Back to the global format", nullptr, &Host::menu_format, F::default_,
       "Asks only for the range: its cells lose their own format and show numbers in the global "
       "format again (Worksheet Global Format)."},
  };
  // The same handler as for a range, but with kGlobalFormat added to the format value. That offset
  // is all that separates the two uses, so a global entry written without it would pass exactly
  // the argument of the range entry of the same name.
  static constexpr C kGlobalFormats[] = {
      {"Fixed", "A fixed number of decimals: 1234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::fixed,
       "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. "
       "Cells given a format of their own with Range Format keep it."},
      {"Scientific", "Exponent form: 1.23E+03", nullptr, &Host::menu_format,
       kGlobalFormat + F::scientific,
       "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. "
       "Cells given a format of their own with Range Format keep it."},
      {"Currency", "Dollar sign and thousands separators: $1,234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::currency,
       "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. "
       "Cells given a format of their own with Range Format keep it."},
      {"Percent", "Times 100 with a percent sign: 12.50%", nullptr, &Host::menu_format,
       kGlobalFormat + F::percent,
       "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. "
       "Cells given a format of their own with Range Format keep it."},
      {",", "Comma: thousands separators, 1,234.50", nullptr, &Host::menu_format,
       kGlobalFormat + F::comma,
       "Asks for the number of decimal places (0 to 15, 2 offered) and sets the format at once. "
       "Cells given a format of their own with Range Format keep it."},
      {"General", "The shortest form that fits the column", nullptr, &Host::menu_format,
       kGlobalFormat + F::general,
       "Nothing more is asked: the format is set at once. Cells given a format of their own with "
       "Range Format keep it."},
  };
  // The argument is 0 for automatic and 1 for manual.
  static constexpr C kRecalculation[] = {
      {"Automatic", "Recalculate after every change", nullptr, &Host::menu_recalculation, 0,
       "Nothing more is asked. Formulas are worked out again after every change; a worksheet that "
       "waited in manual mode is recalculated at once."},
      {"Manual", "Recalculate only on F9 [CALC]; the panel shows CALC meanwhile", nullptr,
       &Host::menu_recalculation, 1,
       "Nothing more is asked. Formulas keep their old results until F9 [CALC] is pressed, which "
       "suits a large worksheet. The setting is saved with the worksheet."},
  };
  // The count is written by hand and choose_from trusts it: change it together with the table. A
  // count too small hides the last choices, and one too large reads past the end of the array.
  static constexpr L kGlobalFormatLevel{kGlobalFormats, 6};
  static constexpr L kRecalculationLevel{kRecalculation, 2};
  static constexpr C kGlobal[] = {
      {"Format", "The format of every cell without its own", &kGlobalFormatLevel, nullptr, 0,
       "Opens the list of formats: Fixed, Scientific, Currency, Percent, , (comma) and General. "
       "The format is set for the whole worksheet; cells with a format of their own from Range "
       "Format keep it."},
      {"Column-width", "The width of every column without its own", nullptr,
       &Host::menu_global_width, 0,
       "Asks for the width (1 to 72), offering the width now. Columns given a width of their own "
       "with Worksheet Column Set keep it."},
      {"Recalculation", "Automatic or manual recalculation", &kRecalculationLevel, nullptr, 0,
       "Opens the choice of Automatic or Manual. In Manual, F9 [CALC] works the formulas out "
       "again."},
  };
  // None of these sets stays_open, so a finished command closes its level and the levels above it.
  // After Worksheet Global Format Fixed, for instance, true passes up through the Format, Global,
  // Worksheet and top levels, and the menu ends.
  static constexpr L kInsertLevel{kInsert, 2}, kDeleteLevel{kDelete, 2}, kColumnLevel{kColumn, 2},
      kGlobalLevel{kGlobal, 3};
  static constexpr C kWorksheet[] = {
      {"Erase", "Erase the whole worksheet", nullptr, &Host::menu_worksheet_erase, 0,
       "Empties the worksheet after asking. Nothing is saved first: use File Save to keep "
       "it."},
      {"Insert", "Insert blank rows or columns", &kInsertLevel, nullptr, 0,
       "Opens the choice of Row or Column. The pointer's row or column is offered; a range inserts "
       "as many as it spans, and formulas follow the cells that move."},
      {"Delete", "Delete whole rows or columns", &kDeleteLevel, nullptr, 0,
       "Opens the choice of Row or Column. Everything in the rows or columns deleted is lost, "
       "nothing more is asked, and formulas that referred to them show ERR."},
      {"Column", "Set or reset the width of one column", &kColumnLevel, nullptr, 0,
       "Opens the choice of Set or Reset, for the column the pointer is in. Widths run from 1 to "
       "72 characters."},
      {"Global", "Format, column width and recalculation for the whole worksheet", &kGlobalLevel,
       nullptr, 0,
       "Opens the choices Format, Column-width and Recalculation. They apply to the whole "
       "worksheet; what a cell or column was given of its own stays."},
  };

  using A = Alignment;
  // The argument is a plain int, so the Alignment value is cast on its way in; the numbers follow
  // the enumeration and not the order of this table.
  static constexpr C kRangeLabel[] = {
      {"Left", "Labels start at the cell's left edge", nullptr, &Host::menu_range_label,
       static_cast<int>(A::left),
       "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
       "labels typed later are not aligned by it."},
      {"Right", "Labels end at the cell's right edge", nullptr, &Host::menu_range_label,
       static_cast<int>(A::right),
       "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
       "labels typed later are not aligned by it."},
      {"Centre", "Labels are centred in the cell", nullptr, &Host::menu_range_label,
       static_cast<int>(A::centre),
       "Asks for the range of labels. Numbers and formulas in the range are not changed, and "
       "labels typed later are not aligned by it."},
  };
  static constexpr C kRangeName[] = {
      {"Create", "Give a range a name to use in formulas and prompts", nullptr,
       &Host::menu_name_create, 0,
       "Asks for the name, then for its range. A name starts with a letter and holds letters, "
       "digits and _ only, and must not read as a cell address; a name that does not pass beeps. A "
       "name that exists already gets the new range."},
      {"Delete", "Remove a range name; formulas get its range written in", nullptr,
       &Host::menu_name_delete, 0,
       "Asks for the name to delete; the names are listed to choose from with the arrows. Formulas "
       "that used the name keep reading the same cells: its range is written in for it."},
  };
  // Seven entries against the six of the global level, the extra one being Reset.
  static constexpr L kRangeFormatLevel{kRangeFormats, 7};
  static constexpr L kRangeLabelLevel{kRangeLabel, 3}, kRangeNameLevel{kRangeName, 2};
  static constexpr C kRange[] = {
      {"Erase", "Empty the cells of a range", nullptr, &Host::menu_range_erase, 0,
       "Asks for the range to erase, offering the pointer's cell. Its entries are gone at once and "
       "nothing more is asked: this cannot be undone. The formats set with Range Format stay."},
      {"Format", "How the numbers of a range are shown", &kRangeFormatLevel, nullptr, 0,
       "Opens the list of formats: Fixed, Scientific, Currency, Percent, , (comma), General and "
       "Reset. Each asks for the range after any decimal places."},
      {"Label", "Align the labels of a range left, right or centred", &kRangeLabelLevel, nullptr, 0,
       "Opens the choice of Left, Right or Centre, then asks for the range. Only the labels "
       "already in the range change."},
      {"Name", "Create or delete a range name", &kRangeNameLevel, nullptr, 0,
       "Opens the choice of Create or Delete. A range name can stand for its range in formulas and "
       "at every range prompt."},
  };

  // These handlers take an argument only because every command shares one signature; Save and
  // Retrieve below leave theirs unnamed.
  static constexpr C kFile[] = {
      {"Save", "Save the worksheet in a file", nullptr, &Host::menu_file_save, 0,
       "Asks for the file name, offering the name of the last file saved or retrieved; .WKS is "
       "added to a name without an extension. A file of that name asks Cancel or Replace first. "
       "The file goes to the folder that File List shows."},
      {"Retrieve", "Replace the worksheet with one from a file", nullptr, &Host::menu_file_retrieve,
       0,
       "Asks first when the worksheet has changes that were not saved: they are lost. Then the "
       "worksheet files are listed to choose from with the arrows, or a name may be typed. A file "
       "that cannot be read or loaded leaves the worksheet on the screen as it was."},
      {"List", "List the worksheet files", nullptr, &Host::menu_file_list, 0,
       "Shows the worksheet files of the folder on the whole screen, with its place on disk; any "
       "key returns to READY. Nothing is changed."},
      {"Erase", "Erase a worksheet file", nullptr, &Host::menu_file_erase, 0,
       "Asks for the file to erase, listing the worksheet files to choose from with the arrows, "
       "and then No or Yes. Yes removes the file from the disk: it cannot be undone. The worksheet "
       "on the screen is not touched."},
  };
  static constexpr L kWorksheetLevel{kWorksheet, 5}, kRangeLevel{kRange, 4}, kFileLevel{kFile, 4};
  using G = GraphSettings::Type;
  // Like the alignments, the chart type travels as the int value of its enumerator, so reordering
  // the entries changes the display and not the meaning.
  static constexpr C kGraphType[] = {
      {"Bar", "Bars side by side for each X value", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::bar),
       "Sets the type at once and the Graph menu stays. The X range's labels name the groups of "
       "bars along the bottom."},
      {"Line", "A line through the values of each data range", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::line),
       "Sets the type at once and the Graph menu stays. The X range's labels run along the "
       "bottom."},
      {"Pie", "Range A's values as slices of a pie", nullptr, &Host::menu_graph_type,
       static_cast<int>(G::pie),
       "Sets the type at once and the Graph menu stays. Only data range A is drawn, each value a "
       "slice; the X range names the slices."},
  };
  static constexpr C kGraphTitles[] = {
      {"First", "The chart's first title line", nullptr, &Host::menu_graph_title, 0,
       "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
       "shows again afterwards."},
      {"Second", "The chart's second title line", nullptr, &Host::menu_graph_title, 1,
       "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
       "shows again afterwards."},
      {"X-axis", "A title under the X axis", nullptr, &Host::menu_graph_title, 2,
       "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
       "shows again afterwards."},
      {"Y-axis", "A title above the Y axis", nullptr, &Host::menu_graph_title, 3,
       "Asks for the text, offering the title now; an empty answer removes it. The Graph menu "
       "shows again afterwards."},
  };
  // These two levels leave stays_open unset although the Graph level sets it. A finished choice of
  // Bar therefore closes the Type level with true, and the Graph level, which stays open, offers
  // its own choices again.
  static constexpr L kGraphTypeLevel{kGraphType, 3}, kGraphTitlesLevel{kGraphTitles, 4};
  // menu_graph_range is told the range by number: 0 for X and 1 to 6 for A to F. The numbers are
  // written out one by one, so an entry moved within the table keeps its range.
  static constexpr C kGraph[] = {
      {"Type", "Bar, line or pie chart", &kGraphTypeLevel, nullptr, 0,
       "Opens the choice of Bar, Line or Pie. The type is kept in the worksheet and saved with "
       "it."},
      {"X", "The labels along the X axis (a pie's slices)", nullptr, &Host::menu_graph_range, 0,
       "Asks for the range, offering the one set before or the pointer's cell. Its cells are shown "
       "as the grid shows them: labels, or numbers in their format."},
      {"A", "The first data range", nullptr, &Host::menu_graph_range, 1,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0."},
      {"B", "The second data range", nullptr, &Host::menu_graph_range, 2,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
      {"C", "The third data range", nullptr, &Host::menu_graph_range, 3,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
      {"D", "The fourth data range", nullptr, &Host::menu_graph_range, 4,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
      {"E", "The fifth data range", nullptr, &Host::menu_graph_range, 5,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
      {"F", "The sixth data range", nullptr, &Host::menu_graph_range, 6,
       "Asks for the range, offering the one set before or the pointer's cell. Its numbers are "
       "drawn; a label or a blank cell counts as 0. A pie shows only range A."},
      {"Options", "The chart's titles", &kGraphTitlesLevel, nullptr, 0,
       "Opens the choice of First, Second, X-axis and Y-axis. Each asks for a line of text."},
      {"View", "Show the chart on the whole screen; any key returns", nullptr,
       &Host::menu_graph_view, 0,
       "Draws the chart from the worksheet's numbers as they are now. Nothing is asked and nothing "
       "is changed; the Graph menu shows again after the key."},
      {"Reset", "Forget the chart's type, ranges and titles", nullptr, &Host::menu_graph_reset, 0,
       "Nothing is asked: the type goes back to Bar and every range and title is forgotten at "
       "once. It cannot be undone."},
      {"Quit", "Back to READY", nullptr, nullptr, 0,
       "Leaves the Graph menu. The chart's settings stay in the worksheet and are saved with it."},
  };
  // The third value is stays_open: a finished command brings this level's choices back, so several
  // settings can be made in one visit. The ways out are Quit, ESC, a cancel, and a command that
  // ends in error mode.
  static constexpr L kGraphLevel{kGraph, 12, true};

  // Header and Footer share menu_print_line, with 1 for the header and 0 for the footer; the
  // numbers run against the order shown.
  static constexpr C kPrint[] = {
      {"Range", "The range to print", nullptr, &Host::menu_print_range, 0,
       "Asks for the range, offering the one set before or the pointer's cell. Rows and columns "
       "past the last cell in use are not printed."},
      {"Header", "A line at the top of every page", nullptr, &Host::menu_print_line, 1,
       "Asks for the text, offering the header now; an empty answer removes it. A header takes a "
       "line and a blank line of each page."},
      {"Footer", "A line at the bottom of every page", nullptr, &Host::menu_print_line, 0,
       "Asks for the text, offering the footer now; an empty answer removes it. A footer takes a "
       "line and a blank line of each page."},
      {"Length", "Lines a page, 10 to 100", nullptr, &Host::menu_print_length, 0,
       "Asks for the number of lines on a page, offering the one now. A number outside 10 to 100 "
       "beeps and is asked again."},
      {"Go", "Print the range to a text file (.PRN)", nullptr, &Host::menu_print_go, 0,
       "Needs a range set with Range first. Asks for the file name, offering the worksheet's name "
       "with .PRN; .PRN is added to a name without an extension, and a file of that name asks "
       "Cancel or Replace. The file goes to the folder that File List shows; nothing is sent to a "
       "printer."},
      {"Quit", "Back to READY", nullptr, nullptr, 0,
       "Leaves the Print menu. The print settings stay in the worksheet and are saved with it."},
  };
  static constexpr L kPrintLevel{kPrint, 6, true};

  // Word-length and Stop-bits share menu_comm_bits, with 0 for the data bits and 1 for the stop
  // bits.
  static constexpr C kCommunications[] = {
      {"Interface", "The serial port, COM1 to COM4", nullptr, &Host::menu_comm_port, 0,
       "Offers COM1 to COM4 to choose from; the sheet above shows the one set now."},
      {"Baud", "The speed, 110 to 19200 baud", nullptr, &Host::menu_comm_speed, 0,
       "Asks for the speed, offering the one set now. One of 110, 150, 300, 600, 1200, 2400, 4800, "
       "9600 or 19200 must be typed; anything else beeps and is asked again."},
      {"Parity", "None, odd or even", nullptr, &Host::menu_comm_parity, 0,
       "Offers None, Odd and Even to choose from; the sheet above shows the one set now."},
      {"Word-length", "7 or 8 data bits", nullptr, &Host::menu_comm_bits, 0,
       "Offers 7 and 8 to choose from; the sheet above shows the one set now."},
      {"Stop-bits", "1 or 2 stop bits", nullptr, &Host::menu_comm_bits, 1,
       "Offers 1 and 2 to choose from; the sheet above shows the one set now."},
      {"Dial", "The number to dial", nullptr, &Host::menu_comm_dial, 0,
       "Asks for the number, offering the one set now. Digits, blanks and , - ( ) * # are allowed, "
       "with a + in front, up to 32 characters; anything else beeps. Nothing is dialled."},
      {"Log", "A file the session would be logged to", nullptr, &Host::menu_comm_log, 0,
       "Asks for a plain file name, offering the one set now; .LOG is added to a name without an "
       "extension and an empty answer means no log. A path or a device name beeps. Nothing is "
       "written to it."},
      {"Test", "Show what would be sent; nothing is dialled", nullptr, &Host::menu_comm_test, 0,
       "Shows on the whole screen what Tabulane would do with these settings: the port, the line "
       "settings, what would be sent to the modem and the log. Nothing is dialled or sent; any key "
       "returns."},
      {"Quit", "Back to READY", nullptr, nullptr, 0,
       "Leaves the Communications menu. The settings stay in the worksheet and are saved with it."},
  };
  // The one level with a fourth value, the method that draws its sheet. Having it sends run_level
  // down the longer path that puts the grid back afterwards.
  static constexpr L kCommunicationsLevel{kCommunications, 9, true, &Host::show_comm_sheet};
  // The last two values go together: a test called each time the level is offered, and the text
  // given to the panel for when the test fails. Entries without them are available at all times.
  static constexpr C kSettings[] = {
      {"Communications", "Settings for the asynchronous driver, kept in the worksheet",
       &kCommunicationsLevel, nullptr, 0,
       "Opens the Communications menu over a sheet that shows the settings: the port, the speed, "
       "parity, data and stop bits, the number to dial and the log file. They are saved with the "
       "worksheet; nothing is ever dialled.",
       &Host::has_comm, "Not available: Tabulane runs without its asynchronous driver"},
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
  // The reference handed out stays valid for the whole run, since the table has static storage;
  // the levels can be walked without copying them.
  static constexpr L kTopLevel{kTop, 9};
  return kTopLevel;
}

// Runs one whole visit to the menu, from the top level until a command finishes, ESC leaves the
// top level or a cancel unwinds it. The result of run_level is dropped because both answers mean
// the same at the top: there is no level above to return to.
void Host::run_menu() {
  panel_.begin_command();
  set_mode(Mode::menu);
  run_level(top_menu());
  panel_.end_command();
  panel_.end_description();
  // A command may have set another mode already: show_new_worksheet sets READY, and a failure
  // leaves the error mode. Only a menu that is still in menu mode is tidied here; doing it
  // regardless would wipe the error state just set.
  if (mode_ == Mode::menu) {
    set_mode(Mode::ready);
    panel_.set_text("");
    show_pointer();
  }
}

// Returns what run_level_choices returns: true when the menu is done at this level, false when ESC
// asks for the level above. For a level with a sheet, it also surrounds the choices with the view
// and the redrawing.
bool Host::run_level(const MenuLevel& level) {
  if (!level.show) return run_level_choices(level);
  bool finished;
  {
    // The block bounds the life of this object: it must be gone before draw_grid runs below, so
    // that the sheet's drawing is no longer the registered view when the grid comes back. The
    // lambda holds level by reference, which is sound because the object ends within this call.
    const ViewShown shown(sheet_view_, [this, &level] { (this->*level.show)(); });
    finished = run_level_choices(level);
  }
  draw_grid();  // the grid again instead of what the level showed
  show_pointer();
  return finished;
}

// Offers one level until something ends it. Recursion goes through run_level, so the depth of the
// calls is the depth of the open menus, and each turn of the loop starts from the level's choices
// again.
bool Host::run_level_choices(const MenuLevel& level) {
  while (true) {
    // Drawn on every turn and not just on entry, so a setting changed by the last command shows in
    // the sheet while the next choice is made.
    if (level.show) (this->*level.show)();
    const int chosen = choose_from(level);
    // Tested before the index, because a cancel and an ESC differ: a cancel returns true and
    // closes the levels, while kNotChosen returns false and makes the caller's loop offer its
    // choices again.
    if (panel_.cancelled()) return true;
    if (chosen == kNotChosen) return false;
    const MenuChoice& choice = level.choices[chosen];
    // Quit answers true without looking at stays_open, which is how a level that stays open is
    // left. Quit in Communications passes true to Settings and then to the top level, neither of
    // which stays open, so the whole menu ends.
    if (!choice.below && !choice.command) return true;  // this level's Quit
    // Both branches give the same kind of answer. False, from ESC in a lower level or at a
    // command's first prompt, falls through the two tests below and loops, which is the step back
    // of one level.
    const bool finished =
        choice.below ? run_level(*choice.below) : (this->*choice.command)(choice.argument);
    // Checked ahead of stays_open so that neither state can be held up by it: a cancel inside
    // Graph Titles, for example, leaves the titles level, the Graph level and the top level in
    // turn, each making this same test.
    if (panel_.cancelled() || mode_ == Mode::error) return true;  // an error ends the menu
    if (finished && !level.stays_open) return true;
  }
}

// The level's choices as the panel offers them: a choice whose driver is missing is shown
// but cannot be chosen.
int Host::choose_from(const MenuLevel& level) {
  // Built anew for each offer, so the availability tests are asked again every time. Missing
  // drivers do not shorten the list: the index the panel returns is used directly on
  // level.choices, and a skipped entry would shift all those after it.
  std::vector<PanelChoice> choices;
  for (int i = 0; i < level.count; ++i) {
    const MenuChoice& choice = level.choices[i];
    // A null test means the choice depends on no driver. Otherwise the member function is called
    // on this Host.
    const bool available = !choice.available || (this->*choice.available)();
    // The last value names the start option that belongs to the driver. It is picked by comparing
    // the test function, with "--no-comm" for everything that is not has_graphics, so a choice
    // depending on a third driver needs a case of its own here.
    choices.push_back({choice.name, choice.description, choice.help, available, choice.unavailable,
                       choice.available == &Host::has_graphics ? "--no-graphics" : "--no-comm"});
  }
  return panel_.choose(choices);
}

// Answers by the menu's rule: ESC gives false and the Worksheet level returns, while No, Yes and a
// cancel give true and end the menu.
bool Host::menu_worksheet_erase(int) {
  // Changes count as unsaved only while the user has not already agreed to lose them, which TDFLAG
  // records. The question is asked either way; just its wording depends on this.
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed;
  const int choice =
      panel_.choose({"No", "Yes"}, unsaved ? kUnsavedQuestion : "Erase the worksheet? ");
  if (panel_.cancelled()) return true;
  if (choice == kNotChosen) return false;
  // The index follows the list above, 0 for No and 1 for Yes, so anything but an explicit Yes
  // leaves the cells alone.
  if (choice != 1) return true;
  worksheet_.clear();
  // The message was about saving the worksheet that has just gone, so it must not outlive it.
  failed_save_.clear();
  show_new_worksheet();
  return true;
}

// After the worksheet was replaced: back to A1 in READY mode, the grid drawn anew.
void Host::show_new_worksheet() {
  // The extent is brought into line with the new worksheet_ first, before anything is positioned
  // or drawn from it. Callers must have put the new contents in place by now.
  sync_worksheet_extent();
  // Columns and rows count from 0, so A1 is column 0, row 0. The window and the pointer are reset
  // together; otherwise the pointer could stand outside the part of the sheet on view.
  window_.first_column = window_.first_row = 0;
  pointer_col_ = pointer_row_ = 0;
  // Leaving menu mode here is what makes run_menu skip its own return to READY when an erase or a
  // retrieve comes back to it.
  set_mode(Mode::ready);
  panel_.set_text("");
  show_sheet_change();
}

// Put together on every call and not kept, so the DOS current directory is the one in force at
// that moment.
WorksheetFolders Host::file_folders() const {
  return {dos_.current_directory(), options_.data_dir, options_.system_dir};
}

// The first FILEnnnn.WKS under which nothing stands yet (not even a link or a folder).
std::string Host::automatic_name() const {
  const WorksheetFolders folders = file_folders();
  // With FILE0001.WKS and FILE0002.WKS present, the third turn returns FILE0003.WKS. Each turn
  // asks the file store about one name, so the search lengthens with the number of names taken.
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    // Four digits make the base name eight characters, the most DOS allows. The full name is 12
    // characters and its terminator, which fits the 16 bytes.
    std::snprintf(name, sizeof name, "FILE%04d.WKS", n);
    const SaveTarget target = save_target(folders, name, "WKS");
    // A name the store refuses is passed over just like one that exists, since offering it would
    // lead to a failed save.
    if (target.error.empty() && !target.exists) return name;
  }
  // All 9999 names are taken or refused: the save prompt then simply starts empty.
  return "";
}

// Outside the tutorial there is nothing to pass on, and menu_file_save turns the empty optional
// into a null pointer. During it the result points at the set itself and not at a copy, so it must
// not outlive this Host.
std::optional<KeepUsersFiles> Host::keep_users_files() const {
  if (!tutorial_running()) return std::nullopt;
  return KeepUsersFiles{&written_by_this_run_};
}

// Called after a save has succeeded, so that a failed one leaves no entry. The null device is left
// out because no file stands behind it; for the rest the entry is the full path with the name as
// it is on disk.
void Host::note_written(const SaveTarget& target) {
  if (!target.null_device) written_by_this_run_.insert(target.folder / target.disk_name);
}

// Saves go through the file store: a name it refuses (a device, a link, a lesson file)
// or a write that fails shows why, and the old file stays as it was.
std::variant<SaveTarget, bool> Host::ask_file_to_write(const std::string& prompt,
                                                       std::string initial, const char* extension) {
  // The result is either a target to write to or the bool the calling command must return at once:
  // true to end the menu, false to step back to the level it came from. Callers have to test for
  // the bool first.
  while (true) {
    const auto typed = panel_.prompt_text(prompt, initial);
    if (panel_.cancelled()) return true;
    if (!typed) return false;
    SaveTarget target = save_target(file_folders(), *typed, extension);
    // A refused name goes back as it is: writing it fails with the refusal, which the
    // caller shows as any failed save (the status line too).
    if (!target.error.empty() || !target.exists) return target;
    // ESC at this question goes back one step only, to the name. With BUDGET typed and the file
    // present, ESC shows the name prompt again with BUDGET in it, and a second ESC returns false.
    const int choice = panel_.choose({"Cancel", "Replace"}, "File exists: ");
    if (panel_.cancelled()) return true;
    if (choice == 1) return target;
    if (choice != kNotChosen) return true;  // Cancel
    initial = *typed;                       // back to the name
  }
}

bool Host::menu_file_save(int) {
  // The field is a fixed array that may be filled to its last byte, so strnlen limits the read to
  // its size instead of relying on a terminator.
  std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  // An automatic name is made up only when there is no earlier name to offer and AUTONAME asks for
  // it; the user may still change it at the prompt.
  if (initial.empty() && vars_.AUTONAME) initial = automatic_name();
  const auto asked = ask_file_to_write("Name of file to save: ", initial, "WKS");
  // No target was settled on: the bool is already the answer the menu expects, and nothing has
  // been changed.
  if (const bool* finished = std::get_if<bool>(&asked)) return *finished;
  const SaveTarget& target = std::get<SaveTarget>(asked);
  // Kept in a local because save_file gets a pointer into it, which has to hold for the length of
  // the call.
  const auto keep = keep_users_files();
  std::string caution;
  // A returned value is the reason for the failure, and an empty optional means the file was
  // written. The caution is a separate channel for a save that succeeded with something to tell.
  if (const auto failure = save_file(target, worksheet_.serialize(), "Cannot save",
                                     keep ? &*keep : nullptr, &caution)) {
    // Stored before the status line is drawn, which shows it. The method leaves here with the
    // worksheet still marked as changed, the recovery copy undisturbed and LASTFILE as it was, so
    // the user can try again without losing anything.
    failed_save_ = *failure;
    draw_status_line();
    host_error(*failure, std::nullopt);
    return true;
  }
  note_written(target);
  // Saved, even when the folder could not be synced after: the caution then stands on
  // the status line in place of the name and is told at once.
  failed_save_ = caution;
  // From here the unsaved question is no longer asked by Erase, Retrieve or Quit, until the next
  // change.
  worksheet_.mark_saved();
  // Must come after the save is known to have worked: until then the recovery copy may be the only
  // record of the changes on disk.
  recovery_.discard();
  // snprintf cuts a name too long for the field and still terminates it. It comes before
  // draw_status_line so that the new name is the one drawn.
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", target.name.c_str());
  draw_status_line();
  if (!caution.empty()) host_error(caution, std::nullopt);
  return true;
}

// Goes through four stages: agreement to lose changes, the name, reading the text, and loading it.
// worksheet_ is not touched until the last has succeeded, so a refusal at any point leaves the
// user's cells in place.
bool Host::menu_file_retrieve(int) {
  // Asked before the name, and skipped altogether when nothing would be lost or the loss is
  // already agreed to. ESC here returns to the File level.
  if (worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed) {
    const int choice = panel_.choose({"No", "Yes"}, kUnsavedQuestion);
    if (panel_.cancelled()) return true;
    if (choice == kNotChosen) return false;
    if (choice != 1) return true;
  }
  const std::string initial(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE));
  const auto typed = panel_.prompt_name("Name of file to retrieve: ", initial, worksheet_files());
  if (panel_.cancelled()) return true;
  if (!typed) return false;
  std::string name, text;
  // name receives the name to show and remember, which can differ from what was typed, since the
  // extension WKS is supplied here. The missing file is recognised by comparing the message text,
  // so a change to that wording must be made in both places or the tutorial no longer gets its
  // code.
  if (const auto problem = read_worksheet_file(file_folders(), *typed, "WKS", name, text)) {
    // The tutorial hears of a missing file (kErrorFileNotFound), as of DOS's own.
    host_error(*problem, *problem == "File not found"
                             ? std::optional<uint16_t>{tutor_abi::kErrorFileNotFound}
                             : std::nullopt);
    return true;
  }
  // A separate object takes the load, because a file can turn out to be wrong halfway through,
  // after some cells have been filled in.
  Worksheet loaded;
  // The text is checked for being cut short before it is parsed, and load runs only if that found
  // nothing; the first problem is the one reported.
  std::optional<std::string> problem = cut_short(text);
  // More cells than the room holds: refused as the reader meets the first one too many.
  if (!problem) problem = loaded.load(text, options_.cell_room);
  // An empty optional is unequal to any message, so a good load passes this test. A full memory is
  // reported with an explicit code of 0, which differs from nullopt, the absence of a code used
  // for a faulty line below.
  if (problem == Worksheet::kMemoryFull) {
    host_error(*problem, uint16_t{0});
    return true;
  }
  if (problem) {
    // The line that is wrong; the worksheet on the screen stays as it was.
    host_error(name + ": " + *problem, std::nullopt);
    return true;
  }
  // The point of no return: the old cells are gone after this. What follows brings the rest into
  // step, namely the failure message, the name, the pointer and mode, and at last the status line,
  // which needs the new name.
  worksheet_ = std::move(loaded);
  failed_save_.clear();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", name.c_str());
  show_new_worksheet();
  draw_status_line();
  return true;
}

// --- recovery copies ----------------------------------------------------------------------

void Host::offer_recovery() {
  // At most one offer is made in a run. With recovery turned off the method leaves before setting
  // the flag, so the attempt is not used up.
  if (recovery_offered_ || !recovery_.enabled()) return;
  // Set before the search, so finding no copy or leaving the question undecided also counts as the
  // one offer.
  recovery_offered_ = true;
  const auto copy = find_recovery_copy(options_.data_dir);
  if (!copy) return;
  // The question is asked outside run_menu, so the mode and the panel's description have to be set
  // and cleared here by hand.
  set_mode(Mode::menu);
  const int choice = panel_.choose({"No", "Yes"}, recovery_question(*copy));
  panel_.end_description();
  if (panel_.cancelled() || choice == kNotChosen) {
    panel_.set_text("");  // undecided: the copy stays for the next start
  } else if (choice == 0) {
    // An explicit No is the one answer that deletes the copy. The file name comes from the copy
    // found in this same folder.
    storage::remove_file_in_folder(options_.data_dir, copy->file_name);
    panel_.set_text("");
  } else if (retrieve_recovery_copy(*copy)) {
    // retrieve_recovery_copy has already left the right mode behind, READY after a load and the
    // error state after a failure. Running on to the lines below would replace that error with
    // READY.
    return;
  }
  // A cancel stays noted in the panel until it is forgotten. Left standing, it would make the next
  // command's first test of cancelled() end that command at once.
  panel_.forget_cancel();
  set_mode(Mode::ready);
  show_pointer();
}

// The copy becomes the worksheet, still unsaved, under the name it had; a copy that does
// not load is left where it is and the worksheet stays empty.
bool Host::retrieve_recovery_copy(const RecoveryCopy& copy) {
  std::string text;
  Worksheet loaded;
  // Three hurdles in order: reading within the size limit, the check for a cut-off text, and the
  // load with the room for cells. Each runs only if the ones before found nothing, so the first
  // problem is the one shown.
  std::optional<std::string> problem =
      storage::read_file_in_folder(options_.data_dir, copy.file_name, kMaxWorksheetFileBytes, text);
  if (!problem) problem = cut_short(text);
  if (!problem) problem = loaded.load(text, options_.cell_room);
  if (problem) {
    // Done on this path as well as on the good one, because offer_recovery returns straight away
    // and does not reach its own call.
    panel_.forget_cancel();
    host_error("Recovery copy not retrieved: " + *problem, std::nullopt);
    return true;
  }
  worksheet_ = std::move(loaded);
  // The contents exist only as a recovery copy and not in the user's file, so they must count as
  // unsaved: Quit, Erase and Retrieve then warn about them. menu_file_retrieve has no such step,
  // as its cells match a file.
  worksheet_.mark_changed();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", copy.worksheet_name.c_str());
  // The copy's file is not removed here, as it is after a No. It is handed to recovery_, whose
  // discard is called by menu_file_save once the worksheet has been saved under a name.
  recovery_.adopt(copy);
  panel_.forget_cancel();
  show_new_worksheet();
  draw_status_line();
  return true;
}

// While the tutorial runs, the worksheet is its practice (the user agreed to lose the
// one before): no copy is written or removed then.
void Host::keep_recovery_copy() {
  if (!recovery_.enabled() || tutorial_running()) return;
  // The option can supply the clock, which lets the time be controlled from outside; without it
  // the system time in seconds is used.
  const int64_t now =
      options_.clock_seconds ? options_.clock_seconds() : static_cast<int64_t>(std::time(nullptr));
  recovery_.keep(worksheet_,
                 std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)), now);
}

void Host::write_recovery_copy() {
  // The tutorial is kept out here too, so practice cells do not end up in a recovery copy. Unlike
  // keep_recovery_copy this passes no time: the write is asked for now.
  if (tutorial_running()) return;
  recovery_.write_now(worksheet_,
                      std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)));
}

// Follows the same pattern of answers as the erase command. No returns true, so declining ends the
// menu as well and does not go back to the top level; ESC does that.
bool Host::menu_quit(int) {
  const bool unsaved = worksheet_.changed() && vars_.TDFLAG != tutor_abi::kLossAgreed;
  const int choice = panel_.choose(
      {"No", "Yes"}, unsaved ? "Worksheet changes not saved. Quit anyway? " : "Quit? ");
  if (panel_.cancelled()) return true;
  if (choice == kNotChosen) return false;
  if (choice != 1) return true;
  // The tutorial gets its terminating call while the host is still fully running, before the flag
  // is raised, and only after the user has said Yes.
  if (tutorial_running()) call_entry(tutor_abi::ENTRY_TERMINATE);
  // Only a flag: nothing is shut down here. The true below lets the menu levels and run_menu
  // finish normally first.
  quit_ = true;
  return true;
}

}  // namespace tabulane
