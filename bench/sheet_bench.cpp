// Worksheet recalculation: a sheet of formula cells (a column of running totals and a
// block of @SUMs reading the column to their left), one value changed, then one screen of
// cells drawn with shown(). The change reaches the cells below it, so moving it up or down
// the sheet sets how many cells it affects, independently of the sheet's size.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "tabulane/sheet/worksheet.h"

namespace {

using tabulane::Worksheet;

constexpr int kColumns = 13;  // A: running totals; B to M: @SUMs
constexpr size_t kRoom = 1000000;
constexpr int kScreenRows = 20, kScreenColumns = 8;

// The sheet of `rows` rows, built once per size.
Worksheet& sheet_of(int rows) {
  static std::map<int, std::unique_ptr<Worksheet>> sheets;
  auto& sheet = sheets[rows];
  if (sheet) return *sheet;
  sheet = std::make_unique<Worksheet>();
  sheet->store(0, 0, "1", kRoom);
  for (int row = 1; row < rows; ++row) {
    sheet->store(0, row, "+A" + std::to_string(row) + "+1", kRoom);
  }
  for (int column = 1; column < kColumns; ++column) {
    const std::string left = Worksheet::column_name(column - 1);
    for (int row = 0; row < rows; ++row) {
      const int above = row == 0 ? 1 : row;  // 1-based row of the cell above
      sheet->store(
          column, row,
          "@SUM(" + left + std::to_string(above) + ".." + left + std::to_string(row + 1) + ")",
          kRoom);
    }
  }
  return *sheet;
}

// state.range(0): cells in the sheet; state.range(1): cells the change reaches.
void BM_ChangeOneValue(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)) / kColumns;
  const int rows_reached = std::max(1, static_cast<int>(state.range(1)) / kColumns);
  Worksheet& sheet = sheet_of(rows);
  const int changed_row = rows - rows_reached;
  const int first_shown = std::min(changed_row, rows - kScreenRows);
  int number = 0;
  size_t shown_bytes = 0;
  for (auto _ : state) {
    sheet.store(0, changed_row, std::to_string(++number % 7 + 1), kRoom);
    // The host asks for the extent after every entry.
    shown_bytes += sheet.extent_columns() + sheet.extent_rows();
    for (int row = first_shown; row < first_shown + kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        shown_bytes += sheet.shown(column, row).size();
      }
    }
  }
  benchmark::DoNotOptimize(shown_bytes);
  state.counters["sheet_cells"] = static_cast<double>(sheet.cell_count());
  state.counters["cells_reached"] = static_cast<double>(rows_reached * kColumns);
}

// The cost grows with the cells reached...
BENCHMARK(BM_ChangeOneValue)
    ->Args({100000, 100})
    ->Args({100000, 1000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    // ...and not with the sheet's size.
    ->Args({10000, 1000})
    ->Args({30000, 1000})
    ->Unit(benchmark::kMicrosecond);

// The whole sheet recalculated (F9), for comparison.
void BM_RecalculateAll(benchmark::State& state) {
  Worksheet& sheet = sheet_of(static_cast<int>(state.range(0)) / kColumns);
  for (auto _ : state) sheet.recalculate();
  state.counters["sheet_cells"] = static_cast<double>(sheet.cell_count());
}
BENCHMARK(BM_RecalculateAll)->Arg(100000)->Unit(benchmark::kMillisecond);

// Retrieving the sheet from its file text: parsing every entry once and computing it all.
void BM_LoadSheet(benchmark::State& state) {
  const std::string text = sheet_of(static_cast<int>(state.range(0)) / kColumns).serialize();
  for (auto _ : state) {
    Worksheet loaded;
    benchmark::DoNotOptimize(loaded.load(text));
  }
}
BENCHMARK(BM_LoadSheet)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
