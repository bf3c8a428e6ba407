// Plain text files in and out of the worksheet: File Import reads lines as labels, or as
// numbers and quoted labels the way numbers-and-text files are usually written; Print CSV
// writes a range as comma-separated values. Only the text: where the files live and how
// they are read and written safely is the file store's (tabulane/file_store.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/worksheet.h"

namespace tabulane {

enum class ImportKind {
  text,     // each line one label
  numbers,  // each line a row of fields: numbers, and labels in double quotes
};

// One field of an imported line: a number as written in the file, or a label's text.
struct ImportedField {
  bool label = false;
  std::string text;
};

// Each line's fields from the first column on; an empty field (an empty line, nothing
// between two commas) leaves its cell as it is.
using ImportedRows = std::vector<std::vector<std::optional<ImportedField>>>;

// A label is cut to what a typed entry may hold, its prefix included.
inline constexpr size_t kLongestImportedLabel = 239;

// The fields of `text`. In a Numbers file, a line with a comma outside quotes has its
// fields separated by commas (blanks around them ignored); any other line by runs of
// blanks. A field in double quotes is a label (two quotes inside stand for one); an
// unquoted field that reads as a number (`-12.5`, `1E3`) is that number, anything else a
// label. A carriage return before a line feed is dropped, tabs count as blanks. nullopt,
// or what is wrong: "line 3: a quoted label without its closing quote", "not a text file
// (it holds a NUL byte)".
std::optional<std::string> parse_import(std::string_view text, ImportKind kind, ImportedRows& rows);

// Stores `rows` with their first field at `at`, down and right, each label with the
// sheet's global label prefix. Refused before anything changes when the rows run past
// the worksheet's last row or column ("12 lines do not fit below row 8190"). Stops at the
// cell room: `full`, and the cells stored before it stay.
struct ImportResult {
  std::optional<std::string> error;
  bool full = false;
};
ImportResult import_rows(Worksheet& sheet, CellRef at, const ImportedRows& rows, size_t cell_room);

// Whether `field` reads as a number in an imported file.
bool reads_as_number(std::string_view field);

// `range` (cut at the last row and column in use) as comma-separated values, one line a
// row, each row as many fields as the range has columns: a value as its number (to 15
// significant digits), ERR or NA; a label's text without its prefix, in double quotes
// where a reader would otherwise take it for something else (a comma, a quote, blanks at
// either end, an empty text, a text that reads as a number); an empty cell as nothing.
std::string csv_text(const Worksheet& sheet, const Range& range);

}  // namespace tabulane
