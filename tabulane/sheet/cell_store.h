// The worksheet's cells by key (cell_key: row by row, then column). A cell is found by its
// key without a search; the cells are walked in the order of their keys, all of them, those
// of a range or those of part of a row.
//
// The cells themselves lie side by side in one array, and each row holding one has a page
// that gives, for each column, the cell's place in the array, with a bit a column saying
// which places are filled. A walk reads the pages' bits in order; once put_in_order() has
// laid the array out in the order of the keys (a load does, and entries made in that order
// keep it), a walk through the cells reads memory from start to end, as a recalculation
// of the whole sheet does.
//
// Pointers and references to cells hold until the next add(), put() of a new cell, erase(),
// clear() or put_in_order(); a visitor may change the cell it is given, but not add or
// erase cells.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/formula.h"
#include "tabulane/sheet/value.h"

namespace tabulane {

struct Cell {
  enum class Kind { label, value };
  Kind kind = Kind::label;
  // As typed. A label always starts with its alignment prefix: ' left, " right, ^ centre.
  std::string entry;

  // Kept by the worksheet: a value's parsed entry and its last computed value.
  Formula formula;
  Value result = Value::err();  // ERR until first computed

  // Kept by recalculation: whether the cell was found on a circle.
  bool on_circle = false;
};

class CellStore {
 public:
  CellStore() = default;
  // A store moved from is empty.
  CellStore(CellStore&& other) noexcept { *this = std::move(other); }
  CellStore& operator=(CellStore&& other) noexcept {
    cells_ = std::exchange(other.cells_, {});
    keys_ = std::exchange(other.keys_, {});
    pages_ = std::exchange(other.pages_, {});
    used_ = std::exchange(other.used_, {});
    in_order_ = std::exchange(other.in_order_, true);
    last_row_ = std::exchange(other.last_row_, -1);
    return *this;
  }
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;

  size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }

  // The cell at `key`, or null when it is empty.
  Cell* find(uint32_t key) {
    const uint32_t row = key / kSheetColumns;
    if (row >= pages_.size() || !pages_[row]) return nullptr;
    const uint32_t place = pages_[row]->place[key % kSheetColumns];
    return place == kEmpty ? nullptr : &cells_[place];
  }
  const Cell* find(uint32_t key) const { return const_cast<CellStore*>(this)->find(key); }

  // Stores `cell` at `key`, which must be empty.
  Cell& add(uint32_t key, Cell cell) {
    const uint32_t row = key / kSheetColumns, column = key % kSheetColumns;
    Page& page = page_of(row);
    page.place[column] = static_cast<uint32_t>(cells_.size());
    page.filled[column / 64] |= uint64_t{1} << (column % 64);
    ++page.count;
    in_order_ = in_order_ && (keys_.empty() || keys_.back() < key);
    last_row_ = std::max(last_row_, static_cast<int>(row));
    keys_.push_back(key);
    return cells_.emplace_back(std::move(cell));
  }
  // Stores `cell` at `key`, in place of the cell there if there is one.
  void put(uint32_t key, Cell cell) {
    if (Cell* old = find(key)) {
      *old = std::move(cell);
    } else {
      add(key, std::move(cell));
    }
  }
  // Drops the cell at `key`, if there is one. The last cell of the array takes its place.
  void erase(uint32_t key) {
    const uint32_t row = key / kSheetColumns, column = key % kSheetColumns;
    if (row >= pages_.size() || !pages_[row]) return;
    Page& page = *pages_[row];
    const uint32_t place = page.place[column];
    if (place == kEmpty) return;
    page.place[column] = kEmpty;
    page.filled[column / 64] &= ~(uint64_t{1} << (column % 64));
    --page.count;
    const uint32_t last = static_cast<uint32_t>(cells_.size() - 1);
    if (place != last) {
      cells_[place] = std::move(cells_[last]);
      keys_[place] = keys_[last];
      pages_[keys_[place] / kSheetColumns]->place[keys_[place] % kSheetColumns] = place;
      in_order_ = false;
    }
    cells_.pop_back();
    keys_.pop_back();
    while (last_row_ >= 0 && (!pages_[last_row_] || pages_[last_row_]->count == 0)) --last_row_;
  }
  // Every cell gone; the table of rows is kept for the next use.
  void clear() {
    for (const uint32_t row : used_) pages_[row].reset();
    used_.clear();
    cells_ = {};
    keys_ = {};
    in_order_ = true;
    last_row_ = -1;
  }

  // Lays the cells out in the order of their keys (nothing to do when they are).
  void put_in_order() {
    if (in_order_) return;
    std::vector<Cell> cells;
    std::vector<uint32_t> keys;
    cells.reserve(cells_.size());
    keys.reserve(keys_.size());
    for_each_place(0, last_row_, 0, kSheetColumns - 1, [&](uint32_t key, uint32_t& place) {
      cells.push_back(std::move(cells_[place]));
      keys.push_back(key);
      place = static_cast<uint32_t>(keys.size() - 1);
    });
    cells_ = std::move(cells);
    keys_ = std::move(keys);
    in_order_ = true;
  }

  // The last row holding a cell, or -1 when there is none.
  int last_row() const { return last_row_; }

  // visit(key, cell) for every cell, in the order of their keys.
  template <typename Visit>
  void for_each(Visit&& visit) {
    if (in_order_) {
      for (size_t i = 0; i < cells_.size(); ++i) visit(keys_[i], cells_[i]);
      return;
    }
    for_each_in({{0, 0}, {kSheetColumns - 1, last_row_}}, visit);
  }
  template <typename Visit>
  void for_each(Visit&& visit) const {
    const_cast<CellStore*>(this)->for_each(
        [&visit](uint32_t key, const Cell& cell) { visit(key, cell); });
  }

  // visit(key, cell) for each cell inside `range` (on the sheet), in the order of their
  // keys: the walk costs the rows of the range and the cells in it.
  template <typename Visit>
  void for_each_in(const Range& range, Visit&& visit) {
    for_each_place(range.first.row, range.last.row, range.first.column, range.last.column,
                   [&](uint32_t key, uint32_t place) { visit(key, cells_[place]); });
  }
  template <typename Visit>
  void for_each_in(const Range& range, Visit&& visit) const {
    const_cast<CellStore*>(this)->for_each_in(
        range, [&visit](uint32_t key, const Cell& cell) { visit(key, cell); });
  }

  // visit(column, cell) for each cell of `row` from `first_column` to `last_column` (all on
  // the sheet), left to right.
  template <typename Visit>
  void for_each_in_row(int row, int first_column, int last_column, Visit&& visit) const {
    const_cast<CellStore*>(this)->for_each_place(
        row, row, first_column, last_column, [&](uint32_t key, uint32_t place) {
          visit(static_cast<int>(key % kSheetColumns), static_cast<const Cell&>(cells_[place]));
        });
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr int kWords = kSheetColumns / 64;
  struct Page {
    Page() { place.fill(kEmpty); }
    std::array<uint64_t, kWords> filled{};      // a bit a column: the place holds a cell
    std::array<uint32_t, kSheetColumns> place;  // in cells_, or kEmpty
    uint32_t count = 0;                         // the cells of the row
  };

  Page& page_of(uint32_t row) {
    if (pages_.empty()) pages_.resize(kSheetRows);
    std::unique_ptr<Page>& page = pages_[row];
    if (!page) {
      page = std::make_unique<Page>();
      used_.push_back(row);
    }
    return *page;
  }

  // visit(key, place) for each filled place of rows `first_row` to `last_row` and columns
  // `first_column` to `last_column`, in key order; `place` may be written.
  template <typename Visit>
  void for_each_place(int first_row, int last_row, int first_column, int last_column,
                      Visit&& visit) {
    last_row = std::min(last_row, last_row_);
    for (int row = std::max(first_row, 0); row <= last_row; ++row) {
      Page* page = pages_[row].get();
      if (!page || page->count == 0) continue;
      for (int word = first_column / 64; word <= last_column / 64; ++word) {
        uint64_t bits = page->filled[word];
        // Only the columns asked for: those before first_column and after last_column off.
        if (word == first_column / 64) bits &= ~uint64_t{0} << (first_column % 64);
        if (word == last_column / 64 && last_column % 64 != 63) {
          bits &= (uint64_t{1} << (last_column % 64 + 1)) - 1;
        }
        while (bits) {
          const int column = word * 64 + std::countr_zero(bits);
          bits &= bits - 1;
          visit(static_cast<uint32_t>(row) * kSheetColumns + column, page->place[column]);
        }
      }
    }
  }

  std::vector<Cell> cells_;
  std::vector<uint32_t> keys_;  // keys_[i]: the key of cells_[i]
  // The page of each row that holds or held a cell, made at its first cell.
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<uint32_t> used_;  // the rows with a page
  bool in_order_ = true;        // cells_ is in the order of the keys
  int last_row_ = -1;
};

}  // namespace tabulane
