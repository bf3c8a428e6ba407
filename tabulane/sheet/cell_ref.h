// Cell addresses and ranges: columns and rows counted from 0 (A1 is column 0, row 0),
// written as letters and a row number from 1 ("A1" ... "IV8192").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulane {

inline constexpr int kSheetColumns = 256;  // A to IV
inline constexpr int kSheetRows = 8192;

struct CellRef {
  int column = 0, row = 0;
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A rectangle of cells; `first` is the top left corner and `last` the bottom right one.
struct Range {
  CellRef first, last;
  friend bool operator==(const Range&, const Range&) = default;

  // The range spanned by two corners given in any order.
  static Range spanning(CellRef a, CellRef b);
  static Range single(CellRef cell) { return {cell, cell}; }
  bool contains(CellRef cell) const {
    return cell.column >= first.column && cell.column <= last.column && cell.row >= first.row &&
           cell.row <= last.row;
  }
  int columns() const { return last.column - first.column + 1; }
  int rows() const { return last.row - first.row + 1; }
};

inline bool on_sheet(CellRef cell) {
  return cell.column >= 0 && cell.column < kSheetColumns && cell.row >= 0 && cell.row < kSheetRows;
}

// One number per cell, ordered by row and then column: the order of the sheet's cell map.
inline uint32_t cell_key(CellRef cell) {
  return static_cast<uint32_t>(cell.row) * kSheetColumns + static_cast<uint32_t>(cell.column);
}
inline CellRef key_cell(uint32_t key) {
  return {static_cast<int>(key % kSheetColumns), static_cast<int>(key / kSheetColumns)};
}

std::string column_text(int column);  // 0 -> "A", 26 -> "AA"
std::string cell_text(CellRef cell);  // {0, 0} -> "A1"
// "A1..B3", and "A1..A1" for a single cell (the form range prompts offer).
std::string range_text(const Range& range);

// Parses "A1" ... "IV8192" in either case, with or without `$` marks; nullopt for anything
// else. `absolute_column` and `absolute_row`, when given, say which parts had a `$`.
std::optional<CellRef> parse_cell_text(std::string_view text, bool* absolute_column = nullptr,
                                       bool* absolute_row = nullptr);
// Parses "A1", "A1..B3" or "A1.B3" (corners in any order, `$` marks allowed, blanks around
// ignored); nullopt for anything else. Names are the worksheet's business.
std::optional<Range> parse_range_text(std::string_view text);

// The letters and digits at the start of `text` that form an address with optional `$`
// marks: their length, or 0 when the text does not start with one.
size_t address_length(std::string_view text);

}  // namespace tabulane
