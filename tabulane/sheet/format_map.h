// The cells' own number formats, kept by the blocks they were set on rather than cell by
// cell: a format set over the whole sheet costs one entry, not two million. The sheet's
// rows are cut into bands of rows that share one layout of formats across the columns
// (runs of columns, each with its format), so a lookup is a search for the band and one
// for the run.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "tabulane/sheet/cell_ref.h"
#include "tabulane/sheet/number_format.h"

namespace tabulane {

class FormatMap {
 public:
  struct Block {
    Range range;
    NumberFormat format;
    friend bool operator==(const Block&, const Block&) = default;
  };
  // Formats moving with cells: the ones `from` held go `columns` across and `rows` down.
  struct Move {
    Range from;
    int columns = 0, rows = 0;
  };

  // The cell's own format; default_ where none was set.
  NumberFormat at(CellRef cell) const;
  // Gives every cell of `range` (cut to the sheet) `format`; default_ takes their formats
  // away. A range whose corners are the wrong way round holds no cells.
  void set(const Range& range, NumberFormat format);
  bool empty() const { return bands_.empty(); }
  void clear() { bands_.clear(); }
  // The smallest range holding every cell with a format of its own.
  std::optional<Range> extent() const;
  // The formats set inside `within` (cut to it) as blocks in the order of their top left
  // corners: the runs of one format along a row, a run joined with the same columns and
  // format in the rows right below it.
  std::vector<Block> blocks(const Range& within) const;
  std::vector<Block> blocks() const;
  // The formats of every range in `cleared` go, then each move takes the formats its range
  // held before anything changed to their new place (which must be on the sheet).
  void relocate(std::span<const Range> cleared, std::span<const Move> moves);

  friend bool operator==(const FormatMap&, const FormatMap&) = default;

 private:
  struct Run {
    int first, last;  // columns
    NumberFormat format;
    friend bool operator==(const Run&, const Run&) = default;
  };
  using Runs = std::vector<Run>;  // in column order, never touching a run of its format
  // By the first row of each band; a band reaches to the next one's first row, the last to
  // the sheet's end. Rows above the first band have no formats, neighbouring bands differ
  // and the first band is never empty, so a sheet without formats has no band at all.
  std::map<int, Runs> bands_;

  // Makes `row` the first row of a band (nothing at the sheet's end).
  void split_at(int row);
  // Drops the bands from `first_row` to `last_row` that repeat the band above them.
  void join_bands(int first_row, int last_row);
};

}  // namespace tabulane
