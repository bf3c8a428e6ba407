#include "tabulane/sheet/reader_index.h"

#include <algorithm>

namespace tabulane {

namespace {

// Removes one item equal to `value`, not keeping the order.
void erase_one(std::vector<uint32_t>& items, uint32_t value) {
  const auto it = std::find(items.begin(), items.end(), value);
  if (it == items.end()) return;
  *it = items.back();
  items.pop_back();
}

// Calls visit(part) for the parts of a segment tree with `leaves` leaves that tile the
// leaves first..last.
template <typename Visit>
void tile_span(uint32_t leaves, uint32_t first, uint32_t last, Visit&& visit) {
  for (uint32_t low = first + leaves, high = last + leaves + 1; low < high; low >>= 1, high >>= 1) {
    if (low & 1) visit(low++);
    if (high & 1) visit(--high);
  }
}

}  // namespace

template <typename Visit>
void ReaderIndex::tile(const Range& range, Visit&& visit) {
  tile_span(kColumnLeaves, range.first.column, range.last.column, [&](uint32_t column) {
    tile_span(kRowLeaves, range.first.row, range.last.row,
              [&](uint32_t row) { visit(column, row); });
  });
}

void ReaderIndex::add(const Range& range, uint32_t reader) {
  if (static_cast<long>(range.columns()) * range.rows() <= kCellByCell) {
    for (int row = range.first.row; row <= range.last.row; ++row) {
      for (int column = range.first.column; column <= range.last.column; ++column) {
        by_cell_[cell_key({column, row})].push_back(reader);
      }
    }
    return;
  }
  if (column_entries_.empty()) {
    column_entries_.assign(2 * kColumnLeaves, 0);
    level_entries_.assign(2 * kColumnLeaves * kRowLevels, 0);
  }
  tile(range, [&](uint32_t column, uint32_t row) {
    by_part_[part_key(column, row)].push_back(reader);
    ++column_entries_[column];
    ++level_entries_[column * kRowLevels + level_of(row)];
    ++large_entries_;
  });
}

void ReaderIndex::remove(const Range& range, uint32_t reader) {
  if (static_cast<long>(range.columns()) * range.rows() <= kCellByCell) {
    for (int row = range.first.row; row <= range.last.row; ++row) {
      for (int column = range.first.column; column <= range.last.column; ++column) {
        const auto it = by_cell_.find(cell_key({column, row}));
        if (it == by_cell_.end()) continue;
        erase_one(it->second, reader);
        if (it->second.empty()) by_cell_.erase(it);
      }
    }
    return;
  }
  tile(range, [&](uint32_t column, uint32_t row) {
    const auto it = by_part_.find(part_key(column, row));
    if (it == by_part_.end()) return;
    const size_t before = it->second.size();
    erase_one(it->second, reader);
    if (it->second.size() == before) return;
    if (it->second.empty()) by_part_.erase(it);
    --column_entries_[column];
    --level_entries_[column * kRowLevels + level_of(row)];
    --large_entries_;
  });
}

void ReaderIndex::clear() {
  by_cell_.clear();
  by_part_.clear();
  column_entries_.clear();
  level_entries_.clear();
  large_entries_ = 0;
}

}  // namespace tabulane
