// Data Fill and Data Sort: a range filled with a sequence of numbers, and the rows of a
// range put in order by one or two key columns, every reference following the moved rows;
// and the edges of blocks of filled cells, where [END] and an arrow go.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

Worksheet::FillResult Worksheet::fill(const Range& range, double start, double step, double stop,
                                      size_t cell_room) {
  FillResult result;
  if (!on_sheet(range.first) || !on_sheet(range.last)) return result;
  // Down each column, then the next column; counted from the start rather than summed,
  // so that a step such as 0.1 does not drift.
  const int64_t cells = static_cast<int64_t>(range.rows()) * range.columns();
  for (int64_t i = 0; i < cells; ++i) {
    const double number = start + static_cast<double>(i) * step;
    if (!std::isfinite(number) || (step >= 0 ? number > stop : number < stop)) break;
    const int column = range.first.column + static_cast<int>(i / range.rows());
    const int row = range.first.row + static_cast<int>(i % range.rows());
    // To 15 significant digits, as the grid shows numbers: 0.1 times 3 is 0.3.
    char typed[32];
    std::snprintf(typed, sizeof typed, "%.15G", number);
    if (store(column, row, typed, cell_room) == StoreResult::full) {
      result.full = true;
      break;
    }
    ++result.filled;
  }
  return result;
}

namespace {

// Where a row's key cell stands in the order: numbers, then labels by their text without
// regard to case, then ERR and NA, then empty cells (always last, whichever direction).
struct SortValue {
  int group = 3;  // 0 number, 1 label, 2 error, 3 empty
  double number = 0;
  std::string text;
};

SortValue sort_value(const Cell* cell) {
  SortValue value;
  if (!cell) return value;
  if (cell->kind == Cell::Kind::label) {
    value.group = 1;
    for (size_t i = 1; i < cell->entry.size(); ++i) {
      value.text += static_cast<char>(std::tolower(static_cast<unsigned char>(cell->entry[i])));
    }
  } else if (cell->result.is_number()) {
    value.group = 0;
    value.number = cell->result.number;
  } else {
    value.group = 2;
  }
  return value;
}

// <0, 0 or >0 as `a` comes before, with or after `b` in ascending order.
int compare(const SortValue& a, const SortValue& b) {
  if (a.group != b.group) return a.group < b.group ? -1 : 1;
  if (a.group == 0 && a.number != b.number) return a.number < b.number ? -1 : 1;
  if (a.group == 1) return a.text.compare(b.text);
  return 0;
}

}  // namespace

bool Worksheet::sort_rows(const Range& range, std::span<const SortKey> keys) {
  if (!on_sheet(range.first) || !on_sheet(range.last) || keys.empty()) return false;
  for (const SortKey& key : keys) {
    if (key.column < 0 || key.column >= kMaxColumns) return false;
  }
  const int rows = range.rows();
  const auto all_rows = static_cast<size_t>(rows);
  // Progress counts the rows whose keys are read; a stop before the rows move leaves them.
  std::vector<std::vector<SortValue>> values(keys.size());
  for (int r = 0; r < rows; ++r) {
    for (size_t k = 0; k < keys.size(); ++k) {
      values[k].push_back(sort_value(cell(keys[k].column, range.first.row + r)));
    }
    const auto read = static_cast<size_t>(r) + 1;
    if (read % kProgressInterval == 0 && !keep_going(Work::sort, read, all_rows)) return false;
  }
  // order[i]: the row (counted in the range) that goes to place i. A stable sort keeps
  // rows of equal keys in the order they had.
  std::vector<int> order(static_cast<size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const SortValue& x = values[k][static_cast<size_t>(a)];
      const SortValue& y = values[k][static_cast<size_t>(b)];
      int c = compare(x, y);
      // Descending turns the order of numbers and labels round; ERR, NA and empty cells
      // stay last.
      if (!keys[k].ascending && x.group <= 1 && y.group <= 1) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<int> destination(static_cast<size_t>(rows));  // a row's place after the sort
  bool moves = false;
  for (int place = 0; place < rows; ++place) {
    destination[static_cast<size_t>(order[static_cast<size_t>(place)])] = place;
    moves = moves || order[static_cast<size_t>(place)] != place;
  }
  if (!moves) return true;
  // The last moment to stop (a stop asked for while the rows were put in order).
  if (all_rows >= kProgressInterval && !keep_going(Work::sort, all_rows, all_rows)) return false;

  permute_rows(range, destination);
  return true;
}

CellRef Worksheet::edge_of_block(CellRef from, int columns, int rows) const {
  const auto step = [=](CellRef at) { return CellRef{at.column + columns, at.row + rows}; };
  const auto filled = [this](CellRef at) { return on_sheet(at) && cell(at) != nullptr; };
  CellRef next = step(from);
  if (!on_sheet(next)) return from;
  if (filled(from) && filled(next)) {
    while (filled(step(next))) next = step(next);
    return next;
  }
  while (on_sheet(step(next)) && !filled(next)) next = step(next);
  return next;
}

}  // namespace tabulane
