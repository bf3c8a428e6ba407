/*
 * Files each reader under the ranges it reads and takes it out again, in one of two stores picked
 * by the range's size alone. Small ranges go cell by cell into blocks_, with more_ for the
 * overflow; larger ones go into by_part_, under the parts that tile gives. Because add and remove
 * make the same choice and walk the same cells or parts, remove finds what add wrote. The counts
 * beside both stores must move with the entries, since for_each relies on them to skip places and
 * to know when more_ holds a list.
 */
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
  // Climbs from the leaves with high one past the end, taking a part whenever its parent would
  // reach outside the span. With 8 leaves and the span 2..5, low is 10 and high 14; one level up
  // they are 5 and 7, so parts 5 and 6 are visited and the walk ends.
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

ReaderIndex::CellReaders& ReaderIndex::make_readers_at(uint32_t key) {
  const uint32_t block = key / kBlockColumns;
  if (block >= blocks_.size()) {
    // To the end of the row, and at least twice the rows held, so that growing a sheet row
    // by row moves the table only now and then.
    const size_t row_blocks = kSheetColumns / kBlockColumns;
    // With 10 rows held, a key in row 10 (counted from 0) gives max(11, 20) = 20 rows, and one in
    // row 100 gives 101.
    const size_t rows = std::max<size_t>(block / row_blocks + 1, 2 * blocks_.size() / row_blocks);
    blocks_.resize(std::min<size_t>(rows, kSheetRows) * row_blocks);
  }
  std::unique_ptr<Block>& made = blocks_[block];
  if (!made) made = std::make_unique<Block>();
  return (*made)[key % kBlockColumns];
}

void ReaderIndex::add(const Range& range, uint32_t reader) {
  if (static_cast<long>(range.columns()) * range.rows() <= kCellByCell) {
    for (int row = range.first.row; row <= range.last.row; ++row) {
      for (int column = range.first.column; column <= range.last.column; ++column) {
        const uint32_t key = cell_key({column, row});
        CellReaders& place = make_readers_at(key);
        if (place.count < kInPlace) {
          place.first[place.count] = reader;
        } else {
          more_[key].push_back(reader);
        }
        ++place.count;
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
        const uint32_t key = cell_key({column, row});
        CellReaders* found = readers_at(key);
        if (!found || found->count == 0) continue;
        CellReaders& place = *found;
        // The list is first[0..], then more_[key]: the reader's item takes the last one.
        const auto more = place.count > kInPlace ? more_.find(key) : more_.end();
        uint32_t* item =
            std::find(place.first, place.first + std::min(place.count, kInPlace), reader);
        if (item == place.first + std::min(place.count, kInPlace)) {
          if (more == more_.end()) continue;
          const auto it = std::find(more->second.begin(), more->second.end(), reader);
          if (it == more->second.end()) continue;
          item = &*it;
        }
        // The last item of the whole list fills the hole, so first stays full while more_ has
        // items: {5, 6, 7} with {8, 9}, less 6, becomes {5, 9, 7} with {8}.
        if (more != more_.end()) {
          *item = more->second.back();
          more->second.pop_back();
          if (more->second.empty()) more_.erase(more);
        } else {
          *item = place.first[place.count - 1];
        }
        --place.count;
      }
    }
    return;
  }
  tile(range, [&](uint32_t column, uint32_t row) {
    const auto it = by_part_.find(part_key(column, row));
    if (it == by_part_.end()) return;
    const size_t before = it->second.size();
    erase_one(it->second, reader);
    // A reader that was not there must not lower the counters: a count wrongly at zero would make
    // for_each skip entries still held.
    if (it->second.size() == before) return;
    if (it->second.empty()) by_part_.erase(it);
    --column_entries_[column];
    --level_entries_[column * kRowLevels + level_of(row)];
    --large_entries_;
  });
}

void ReaderIndex::clear() {
  blocks_.clear();
  more_.clear();
  by_part_.clear();
  column_entries_.clear();
  level_entries_.clear();
  // This zero keeps for_each from indexing the counter tables just emptied.
  large_entries_ = 0;
}

}  // namespace tabulane
