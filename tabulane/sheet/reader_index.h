// Which formulas read a cell: every range a formula reads (a single reference is a range of
// one cell) is kept so that the readers of a cell are found without testing ranges that do
// not hold it.
//
// A small range is kept under each of its cells, in a table of the sheet's places by row and
// block of 16 columns, whose first few readers a place holds itself: a lookup reads the
// place, next to its neighbours' (a hash search only for a cell read by more than three
// small ranges, as the cells of a long @SUM are not: it is a large range). A larger one
// goes into a two-level segment tree: the columns are split in halves, quarters ... down to
// single columns, and the rows likewise, and a range is kept in the few (column part, row
// part) pairs that tile it exactly (at most 16 x 26; A1..IU8192 takes 8). The parts holding a
// cell are its ancestors in each tree (9 column parts, 14 row parts), so a lookup looks in at
// most 126 places, skips those no range uses with a counter per column part and row level,
// and finds only ranges that really hold the cell: the cost follows the readers found, not
// the number of ranges in the sheet.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

  // Calls visit(reader) once for every range held that contains the cell `key`.
  template <typename Visit>
  void for_each(uint32_t key, Visit&& visit) const {
    if (const CellReaders* place = readers_at(key); place && place->count != 0) {
      visited_ += place->count;
      const uint32_t count = place->count;
      for (uint32_t i = 0; i < std::min(count, kInPlace); ++i) visit(place->first[i]);
      if (count > kInPlace) {
        for (const uint32_t reader : more_.find(key)->second) visit(reader);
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

  // The readers of a cell's small ranges, in the order they came (as a list: taking one
  // away puts the last in its place): the first kInPlace in the place itself, the others in
  // more_ under the cell's key.
  static constexpr uint32_t kInPlace = 3;
  struct CellReaders {
    uint32_t count = 0;
    uint32_t first[kInPlace];
  };
  static constexpr uint32_t kBlockColumns = 16;
  static_assert(kSheetColumns % kBlockColumns == 0);
  using Block = std::array<CellReaders, kBlockColumns>;
  const CellReaders* readers_at(uint32_t key) const {
    const uint32_t block = key / kBlockColumns;
    return block < blocks_.size() && blocks_[block] ? &(*blocks_[block])[key % kBlockColumns]
                                                    : nullptr;
  }
  CellReaders* readers_at(uint32_t key) {
    return const_cast<CellReaders*>(static_cast<const ReaderIndex&>(*this).readers_at(key));
  }
  CellReaders& make_readers_at(uint32_t key);
  // A block of places by row, then by 16 columns (cell_key / 16), made at its first reader;
  // the table grows to the last row with one.
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> more_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> by_part_;
  // Entries in each column part, and in each of its row levels (empty until the first large
  // range is added).
  std::vector<uint32_t> column_entries_, level_entries_;
  size_t large_entries_ = 0;
  mutable size_t visited_ = 0;
};

}  // namespace tabulane
