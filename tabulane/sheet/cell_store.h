// The worksheet's cells by key (cell_key: row by row, then column). A cell is found by its
// key without a search; the cells are walked in the order of their keys, all of them, those
// of a range or those of part of a row.
//
// A cell stays where it is while no cell is added or erased: pointers and references to
// cells hold until the next add(), put(), erase() or clear().
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/formula.h"
#include "tabulane/sheet/row_pages.h"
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
  size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }

  // The cell at `key`, or null when it is empty.
  Cell* find(uint32_t key) {
    const uint32_t row = key / kSheetColumns;
    Cell* const* page = rows_.page(row);
    return page ? page[key % kSheetColumns] : nullptr;
  }
  const Cell* find(uint32_t key) const { return const_cast<CellStore*>(this)->find(key); }

  // Stores `cell` at `key`, which must be empty.
  Cell& add(uint32_t key, Cell cell) {
    Cell& added = cells_.emplace(key, std::move(cell)).first->second;
    rows_.make_page(key / kSheetColumns)[key % kSheetColumns] = &added;
    return added;
  }
  // Stores `cell` at `key`, in place of the cell there if there is one.
  void put(uint32_t key, Cell cell) {
    if (Cell* old = find(key)) {
      *old = std::move(cell);
    } else {
      add(key, std::move(cell));
    }
  }
  void erase(uint32_t key) {
    if (cells_.erase(key) == 0) return;
    rows_.make_page(key / kSheetColumns)[key % kSheetColumns] = nullptr;
  }
  // Every cell gone; the table of rows is kept for the next use.
  void clear() {
    cells_.clear();
    rows_.clear();
  }

  // The last row holding a cell, or -1 when there is none.
  int last_row() const { return cells_.empty() ? -1 : key_cell(cells_.rbegin()->first).row; }

  // visit(key, cell) for every cell, in the order of their keys.
  template <typename Visit>
  void for_each(Visit&& visit) {
    for (auto& [key, cell] : cells_) visit(key, cell);
  }
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [key, cell] : cells_) visit(key, cell);
  }

  // visit(key, cell) for each cell inside `range`, in the order of their keys. Rows and
  // columns outside it are skipped with one search each, so a walk costs the cells in the
  // range and the rows holding cells, not its area.
  template <typename Visit>
  void for_each_in(const Range& range, Visit&& visit) {
    walk_range(cells_, range, visit);
  }
  template <typename Visit>
  void for_each_in(const Range& range, Visit&& visit) const {
    walk_range(cells_, range, visit);
  }

  // visit(column, cell) for each cell of `row` from `first_column` to `last_column` (both
  // on the sheet), left to right.
  template <typename Visit>
  void for_each_in_row(int row, int first_column, int last_column, Visit&& visit) const {
    const uint32_t end = cell_key({last_column, row});
    for (auto it = cells_.lower_bound(cell_key({first_column, row}));
         it != cells_.end() && it->first <= end; ++it) {
      visit(key_cell(it->first).column, it->second);
    }
  }

 private:
  using CellMap = std::map<uint32_t, Cell>;

  template <typename Map, typename Visit>
  static void walk_range(Map& cells, const Range& range, Visit& visit) {
    const uint32_t end = cell_key(range.last);
    auto it = cells.lower_bound(cell_key(range.first));
    const auto skip_to = [&](uint32_t key) {
      const auto next = std::next(it);
      return next == cells.end() || next->first >= key ? next : cells.lower_bound(key);
    };
    while (it != cells.end() && it->first <= end) {
      const CellRef at = key_cell(it->first);
      if (at.column < range.first.column) {
        it = skip_to(cell_key({range.first.column, at.row}));
      } else if (at.column > range.last.column) {
        it = skip_to(cell_key({range.first.column, at.row + 1}));
      } else {
        visit(it->first, it->second);
        ++it;
      }
    }
  }

  CellMap cells_;
  // Each cell by its key: a page of pointers for each row holding a cell (the map's cells
  // never move while they are in it).
  RowPages<Cell*> rows_;
};

}  // namespace tabulane
