/*
 * Converts between cell addresses as text and column and row numbers counted from 0. Parsing and
 * printing are inverse: the parser lowers the column and row by one, and the printer adds the one
 * back to the row. The length scan only checks the shape of an address and leaves the sheet's
 * limits to the parser, which range parsing also uses for each corner.
 */
#include "tabulane/sheet/cell_ref.h"

#include <algorithm>
#include <cctype>

namespace tabulane {

namespace {

bool is_letter(char c) {
  // The cast matters: std::isalpha is undefined for a negative char, which a byte above 0x7F can
  // be.
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

Range Range::spanning(CellRef a, CellRef b) {
  // Columns and rows are sorted separately, so B1 and A3 give A1..B3.
  return {{std::min(a.column, b.column), std::min(a.row, b.row)},
          {std::max(a.column, b.column), std::max(a.row, b.row)}};
}

std::string column_text(int column) {
  std::string name;
  // For 255, 255 / 26 = 9 gives 'I' and 255 % 26 = 21 gives 'V': "IV".
  if (column >= 26) name += static_cast<char>('A' + column / 26 - 1);
  name += static_cast<char>('A' + column % 26);
  return name;
}

std::string cell_text(CellRef cell) {
  return column_text(cell.column) + std::to_string(cell.row + 1);
}

std::string range_text(const Range& range) {
  return cell_text(range.first) + ".." + cell_text(range.last);
}

size_t address_length(std::string_view text) {
  size_t pos = 0;
  if (pos < text.size() && text[pos] == '$') ++pos;
  const size_t letters_start = pos;
  while (pos < text.size() && is_letter(text[pos]) && pos - letters_start < 3) ++pos;
  const size_t letters = pos - letters_start;
  // The scan takes up to three letters so that a word like "SUM" is refused here.
  if (letters == 0 || letters > 2) return 0;
  if (pos < text.size() && text[pos] == '$') ++pos;
  const size_t digits_start = pos;
  while (pos < text.size() && is_digit(text[pos]) && pos - digits_start < 6) ++pos;
  if (pos == digits_start) return 0;
  // "AB12C" or "A1_" is a name, not an address followed by more.
  if (pos < text.size() && (is_letter(text[pos]) || is_digit(text[pos]) || text[pos] == '_')) {
    return 0;
  }
  return parse_cell_text(text.substr(0, pos)) ? pos : 0;
}

std::optional<CellRef> parse_cell_text(std::string_view text, bool* absolute_column,
                                       bool* absolute_row) {
  size_t pos = 0;
  const bool dollar_column = pos < text.size() && text[pos] == '$';
  if (dollar_column) ++pos;
  int column = 0, letters = 0;
  while (pos < text.size() && is_letter(text[pos])) {
    // Letters count from 1: "IV" is 9 * 26 + 22 = 256, and the decrement below makes it 255.
    column = column * 26 + (std::toupper(static_cast<unsigned char>(text[pos])) - 'A' + 1);
    ++pos;
    if (++letters > 2) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  const bool dollar_row = pos < text.size() && text[pos] == '$';
  if (dollar_row) ++pos;
  if (pos == text.size() || text[pos] == '0') return std::nullopt;
  int row = 0;
  for (; pos < text.size(); ++pos) {
    if (!is_digit(text[pos])) return std::nullopt;
    row = row * 10 + (text[pos] - '0');
    // Tested after each digit, so a long row number is refused before it can overflow.
    if (row > kSheetRows) return std::nullopt;
  }
  --column;
  if (column >= kSheetColumns || row < 1) return std::nullopt;
  // The flags are written only on success; a failed parse leaves the caller's variables alone.
  if (absolute_column) *absolute_column = dollar_column;
  if (absolute_row) *absolute_row = dollar_row;
  return CellRef{column, row - 1};
}

std::optional<Range> parse_range_text(std::string_view text) {
  text = trimmed(text);
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    const auto cell = parse_cell_text(text);
    if (!cell) return std::nullopt;
    return Range::single(*cell);
  }
  const size_t second = dot + 1 < text.size() && text[dot + 1] == '.' ? dot + 2 : dot + 1;
  const auto a = parse_cell_text(trimmed(text.substr(0, dot)));
  const auto b = parse_cell_text(trimmed(text.substr(second)));
  if (!a || !b) return std::nullopt;
  return Range::spanning(*a, *b);
}

}  // namespace tabulane
