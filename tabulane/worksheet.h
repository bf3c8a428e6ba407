// Tabulane's worksheet: cells addressed by column and row from 0 (A1 is 0, 0), each
// holding a label or a value as typed. Values are numbers or formulas: + - * /, parentheses,
// cell references (A1, B12) and @SUM(A1..B5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tabulane {

struct Cell {
  enum class Kind { label, value };
  Kind kind = Kind::label;
  // As typed. A label always starts with its alignment prefix: ' left, " right, ^ centre.
  std::string entry;
};

class Worksheet {
 public:
  static constexpr int kMaxColumns = 256;  // A to IV
  static constexpr int kMaxRows = 8192;

  enum class StoreResult { stored, bad_value, full };

  // The cell, or null when it is empty.
  const Cell* cell(int column, int row) const;
  // Stores an entry typed at a cell: a value when it starts with a digit, + - . ( or @,
  // else a label (given the left prefix when it has none). An empty entry erases the
  // cell. A value that does not parse is refused (bad_value); a new cell beyond
  // `cell_room` cells is refused (full). Either way nothing changes.
  StoreResult store(int column, int row, std::string_view typed, size_t cell_room);
  void erase_cell(int column, int row);
  void clear();

  size_t cell_count() const { return cells_.size(); }
  // The extent: one past the last column and row holding a cell; 1 x 1 when empty.
  uint16_t extent_columns() const;
  uint16_t extent_rows() const;

  // A value cell's number (labels and empty cells count 0); nullopt when its formula
  // cannot be computed (division by zero, a circular reference).
  std::optional<double> value(int column, int row) const;
  // What the grid shows in a column `width` characters wide: a value right-aligned with a
  // blank after it, "ERR" for an error, asterisks when it does not fit; a label's text
  // without its prefix, aligned, not cut (the caller lets it spill or cuts it).
  std::string shown(int column, int row, int width) const;

  // Changed since the last clear(), load or mark_saved().
  bool changed() const { return changed_; }
  void mark_saved() { changed_ = false; }

  // The file format: a first line "TABULANE WORKSHEET 1", then one line per cell: its
  // address, one blank, and the entry as typed.
  std::string serialize() const;
  // Replaces the contents with a serialized worksheet. Returns an error text (the line and
  // what is wrong) and changes nothing when the text is not a worksheet.
  std::optional<std::string> load(std::string_view text);

  static std::string column_name(int column);       // 0 -> "A", 26 -> "AA"
  static std::string address(int column, int row);  // 0, 0 -> "A1"
  // Parses "A1" ... "IV8192"; nullopt for anything else.
  static std::optional<std::pair<int, int>> parse_address(std::string_view text);
  // True when the typed text starts a value rather than a label.
  static bool starts_value(char first);
  // Checks a value's syntax without computing it.
  static bool valid_value(std::string_view text);

 private:
  std::optional<double> evaluate(const Cell& cell, int depth) const;
  friend class FormulaParser;

  std::map<std::pair<int, int>, Cell> cells_;  // keyed by (row, column)
  bool changed_ = false;
};

}  // namespace tabulane
