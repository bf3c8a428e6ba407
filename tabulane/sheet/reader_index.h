// Which formulas read a cell: every range a formula reads (a single reference is a range of
// one cell) is kept so that the readers of a cell are found without testing ranges that do
// not hold it.
//
// A small range is kept under each of its cells: a lookup is one hash search. A larger one
// goes into a two-level segment tree: the columns are split in halves, quarters ... down to
// single columns, and the rows likewise, and a range is kept in the few (column part, row
// part) pairs that tile it exactly (at most 16 x 26; A1..IU8192 takes 8). The parts holding a
// cell are its ancestors in each tree (9 column parts, 14 row parts), so a lookup looks in at
// most 126 places, skips those no range uses with a counter per column part and row level,
// and finds only ranges that really hold the cell: the cost follows the readers found, not
// the number of ranges in the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tabulane/sheet/cell_ref.h"

namespace tabulane {

class ReaderIndex {
 public:
  // Ranges of at most this many cells are kept cell by cell.
  static constexpr int kCellByCell = 16;

  void add(const Range& range, uint32_t reader);
  // Takes away one entry added with the same range and reader.
  void remove(const Range& range, uint32_t reader);
  void clear();
  // Room for the small ranges of `cells` formula cells, so that filling it does not rehash.
  void reserve(size_t cells) { by_cell_.reserve(cells); }

  // Calls visit(reader) once for every range held that contains the cell `key`.
  template <typename Visit>
  void for_each(uint32_t key, Visit&& visit) const {
    if (!by_cell_.empty()) {
      if (const auto it = by_cell_.find(key); it != by_cell_.end()) {
        visited_ += it->second.size();
        for (const uint32_t reader : it->second) visit(reader);
      }
    }
    if (large_entries_ == 0) return;
    const CellRef at = key_cell(key);
    for (uint32_t column = kColumnLeaves + static_cast<uint32_t>(at.column); column != 0;
         column >>= 1) {
      if (column_entries_[column] == 0) continue;
      uint32_t row = kRowLeaves + static_cast<uint32_t>(at.row);
      for (int level = kRowLevels - 1; level >= 0; --level, row >>= 1) {
        if (level_entries_[column * kRowLevels + level] == 0) continue;
        const auto it = by_part_.find(part_key(column, row));
        if (it == by_part_.end()) continue;
        visited_ += it->second.size();
        for (const uint32_t reader : it->second) visit(reader);
      }
    }
  }

  // Entries for_each has handed out since the index was made: with this index each one is
  // a reader of the cell asked about. Tests hold with it that the work of a change follows
  // the readers it reaches.
  size_t visited() const { return visited_; }

 private:
  static constexpr uint32_t kColumnLeaves = kSheetColumns;  // a power of two
  static constexpr uint32_t kRowLeaves = kSheetRows;        // a power of two
  static constexpr int kRowLevels = 14;                     // 8192 = 2^13: levels 0 to 13
  static_assert((kColumnLeaves & (kColumnLeaves - 1)) == 0 &&
                (kRowLeaves >> (kRowLevels - 1)) == 1);

  static uint32_t part_key(uint32_t column, uint32_t row) { return column << kRowLevels | row; }
  static int level_of(uint32_t row_part) {
    int level = -1;
    for (; row_part != 0; row_part >>= 1) ++level;
    return level;
  }
  // Calls visit(column part, row part) for each pair that tiles `range`.
  template <typename Visit>
  static void tile(const Range& range, Visit&& visit);

  std::unordered_map<uint32_t, std::vector<uint32_t>> by_cell_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> by_part_;
  // Entries in each column part, and in each of its row levels (empty until the first large
  // range is added).
  std::vector<uint32_t> column_entries_, level_entries_;
  size_t large_entries_ = 0;
  mutable size_t visited_ = 0;
};

}  // namespace tabulane
