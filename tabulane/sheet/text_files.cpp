/*
 * Turns text into rows of labels and numbers, stores such rows on a worksheet, and writes a range
 * of cells as comma-separated text. parse_import only fills the rows and touches no sheet;
 * import_rows then checks that all of them fit before it stores the first field. csv_text goes the
 * other way and quotes labels by the same number test, reads_as_number, that the import uses to
 * tell numbers from labels.
 */
#include "tabulane/sheet/text_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tabulane {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view field) {
  while (!field.empty() && is_blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_blank(field.back())) field.remove_suffix(1);
  return field;
}

std::string label_text(std::string_view text) {
  // The limit counts bytes, and it applies after quotes are undone, so doubled quotes count once.
  std::string label(text.substr(0, kLongestImportedLabel));
  std::replace(label.begin(), label.end(), '\t', ' ');
  return label;
}

// One field of a Numbers line as written between its separators (blanks trimmed).
std::optional<ImportedField> field_of(std::string_view written) {
  // An empty field is no entry at all, while a written "" goes on below and becomes an empty
  // label.
  if (written.empty()) return std::nullopt;
  if (written.front() == '"') {
    // Two quotes inside stand for one; what follows the closing quote is kept with the
    // label rather than lost.
    std::string label;
    // The text "a ""b"" c"d, for example, gives the label a "b" cd.
    size_t i = 1;
    while (i < written.size()) {
      if (written[i] == '"') {
        if (i + 1 < written.size() && written[i + 1] == '"') {
          label += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      label += written[i++];
    }
    label.append(written.substr(i));
    // Quoted text is a label even when it looks like a number, as "12" does.
    return ImportedField{true, label_text(label)};
  }
  if (reads_as_number(written)) return ImportedField{false, std::string(written)};
  return ImportedField{true, label_text(written)};
}

// The fields of one Numbers line, or false when a quote is left open.
bool split_numbers_line(std::string_view line, std::vector<std::optional<ImportedField>>& fields) {
  // Where the fields end: commas outside quotes, when there is one; else runs of blanks.
  bool in_quotes = false, has_comma = false;
  for (char c : line) {
    // A doubled quote flips the state twice and so leaves it as it was; pairs need no case of
    // their own here.
    if (c == '"') in_quotes = !in_quotes;
    if (c == ',' && !in_quotes) has_comma = true;
  }
  if (in_quotes) return false;
  size_t start = 0;
  in_quotes = false;
  // The index runs one past the last character so that the end of the line closes the last field.
  // With a comma in the line blanks no longer separate: New York,5 gives two fields, and 1,,2
  // gives three with the middle one empty, while 1 and 2 with several blanks between them give
  // two.
  for (size_t i = 0; i <= line.size(); ++i) {
    const bool end = i == line.size();
    if (!end && line[i] == '"') in_quotes = !in_quotes;
    const bool separator = end || (!in_quotes && (has_comma ? line[i] == ',' : is_blank(line[i])));
    if (!separator) continue;
    const std::string_view written = trimmed(line.substr(start, i - start));
    start = i + 1;
    // Runs of blanks are one separator: only commas make empty fields.
    if (written.empty() && !has_comma) continue;
    fields.push_back(field_of(written));
  }
  // A line of blanks alone, or commas alone, holds nothing.
  while (!fields.empty() && !fields.back()) fields.pop_back();
  return true;
}

// How a label is written so that it reads back as the same label.
bool needs_quotes(std::string_view text) {
  // Unquoted, an empty label would read as an empty field, and blanks at either end would be
  // trimmed away.
  if (text.empty() || is_blank(text.front()) || is_blank(text.back())) return true;
  if (text.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return reads_as_number(text);
}

}  // namespace

// Takes an optional sign, digits with at most one point, and an optional exponent, and nothing
// before or after. The check by hand comes first because strtod alone would also accept words such
// as inf and nan, hexadecimal, and a number followed by other text.
bool reads_as_number(std::string_view field) {
  size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  size_t digits = 0;
  while (i < field.size() && is_digit(field[i])) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && is_digit(field[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so .5 and 5. pass but a lone point or sign
  // does not.
  if (digits == 0) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < field.size() && is_digit(field[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != field.size()) return false;
  // A number too large for a double is no number the worksheet could hold.
  const std::string copy(field);
  // strtod needs a terminated string, which a view does not promise. 1e999 comes back infinite, so
  // such a field is imported as a label.
  return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

std::optional<std::string> parse_import(std::string_view text, ImportKind kind,
                                        ImportedRows& rows) {
  rows.clear();
  if (text.find('\0') != std::string_view::npos) return "not a text file (it holds a NUL byte)";
  size_t start = 0;
  int line_number = 0;
  // A newline at the very end starts no further line: two lines that both end in one give two
  // rows.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The row is added even for an empty line, so that row i always stands for line i + 1 and
    // later lines keep their distance on the sheet.
    std::vector<std::optional<ImportedField>>& fields = rows.emplace_back();
    if (kind == ImportKind::text) {
      if (!line.empty()) fields.push_back(ImportedField{true, label_text(line)});
    } else if (!split_numbers_line(line, fields)) {
      // Rows from the lines before are dropped too, so a caller never gets part of a file along
      // with an error.
      rows.clear();
      return "line " + std::to_string(line_number) + ": a quoted label without its closing quote";
    }
  }
  return std::nullopt;
}

ImportResult import_rows(Worksheet& sheet, CellRef at, const ImportedRows& rows, size_t cell_room) {
  ImportResult result;
  if (!on_sheet(at)) {
    result.error = "outside the worksheet";
    return result;
  }
  // Rows count from 0, so a start in the last row leaves room for one line. Empty lines count
  // towards the total as well.
  const size_t rows_left = static_cast<size_t>(Worksheet::kMaxRows - at.row);
  if (rows.size() > rows_left) {
    result.error = std::to_string(rows.size()) + " lines do not fit below row " +
                   std::to_string(at.row + 1) + " (the worksheet ends at row " +
                   std::to_string(Worksheet::kMaxRows) + ")";
    return result;
  }
  const size_t columns_left = static_cast<size_t>(Worksheet::kMaxColumns - at.column);
  // Every line is measured before anything is stored, so an import that does not fit leaves the
  // sheet untouched.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() > columns_left) {
      result.error = "line " + std::to_string(i + 1) + ": " + std::to_string(rows[i].size()) +
                     " fields do not fit right of column " + column_text(at.column) +
                     " (the worksheet ends at column " + column_text(Worksheet::kMaxColumns - 1) +
                     ")";
      return result;
    }
  }
  // Labels get the sheet's alignment character in front, the one csv_text takes off again; numbers
  // are stored as they were written.
  const std::string prefix(1, alignment_prefix(sheet.global_alignment()));
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t k = 0; k < rows[i].size(); ++k) {
      const std::optional<ImportedField>& field = rows[i][k];
      // An empty field stores nothing, so a cell already at that place keeps its entry.
      if (!field) continue;
      const int column = at.column + static_cast<int>(k), row = at.row + static_cast<int>(i);
      const std::string entry = field->label ? prefix + field->text : field->text;
      // Fields stored before the sheet filled up stay there; full is set and error is left alone.
      if (sheet.store(column, row, entry, cell_room) == Worksheet::StoreResult::full) {
        result.full = true;
        return result;
      }
    }
  }
  return result;
}

std::string csv_text(const Worksheet& sheet, const Range& requested) {
  // Rows and columns past the last cell in use would be empty fields only.
  Range range = requested;
  // With extents of 3 columns and 5 rows, a request for A1..Z100 shrinks to A1..C5. An extent of 0
  // makes the end -1, which the test below turns into empty text.
  range.last.column = std::min<int>(range.last.column, sheet.extent_columns() - 1);
  range.last.row = std::min<int>(range.last.row, sheet.extent_rows() - 1);
  std::string text;
  if (range.last.column < range.first.column || range.last.row < range.first.row) return text;
  for (int row = range.first.row; row <= range.last.row; ++row) {
    for (int column = range.first.column; column <= range.last.column; ++column) {
      // The comma comes before the cell is looked at, so an empty cell still holds its column: 1,
      // nothing, 3 is written 1,,3.
      if (column > range.first.column) text += ',';
      const Cell* cell = sheet.cell(column, row);
      if (!cell) continue;
      if (cell->kind == Cell::Kind::label) {
        // Drops the alignment character; a label's entry must hold at least that, as substr throws
        // on an empty one.
        const std::string_view label = std::string_view(cell->entry).substr(1);
        if (!needs_quotes(label)) {
          text += label;
          continue;
        }
        text += '"';
        for (char c : label) text += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += '"';
        continue;
      }
      const Value& value = cell->result;
      if (!value.is_number()) {
        text += value.kind == Value::Kind::na ? "NA" : "ERR";
        continue;
      }
      // The longest results, such as -1.23456789012345E-308, take 22 characters and the
      // terminator.
      char number[32];
      // 0 rather than -0; 15 significant digits, all a number holds for sure.
      std::snprintf(number, sizeof number, "%.15G", value.number == 0 ? 0.0 : value.number);
      text += number;
    }
    text += '\n';
  }
  return text;
}

}  // namespace tabulane
