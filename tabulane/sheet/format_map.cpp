/*
 * Paints and reads number formats over rows cut into bands, each holding sorted runs of columns.
 * Painting cuts the bands at the range's top and bottom edges, rewrites the runs between the cuts,
 * then drops bands that have come to repeat the one above. Lookups and the extent lean on what
 * that leaves: runs in order and apart, and a first band with runs in it. Moving formats reads
 * them out as blocks before anything is cleared, then paints them back.
 */
#include "tabulane/sheet/format_map.h"

#include <algorithm>
#include <iterator>

namespace tabulane {

namespace {

constexpr Range kWholeSheet{{0, 0}, {kSheetColumns - 1, kSheetRows - 1}};

// `range` cut to the sheet; nullopt when nothing of it is left.
std::optional<Range> on_sheet_part(const Range& range) {
  const Range part{
      {std::max(range.first.column, 0), std::max(range.first.row, 0)},
      {std::min(range.last.column, kSheetColumns - 1), std::min(range.last.row, kSheetRows - 1)}};
  // Clamping never swaps corners, so a range given the wrong way round ends here as well as one
  // wholly off the sheet.
  if (part.first.column > part.last.column || part.first.row > part.last.row) return std::nullopt;
  return part;
}

}  // namespace

NumberFormat FormatMap::at(CellRef cell) const {
  if (!on_sheet(cell)) return {};
  auto band = bands_.upper_bound(cell.row);
  if (band == bands_.begin()) return {};
  const Runs& runs = std::prev(band)->second;
  const auto run = std::lower_bound(runs.begin(), runs.end(), cell.column,
                                    [](const Run& r, int column) { return r.last < column; });
  // The search gives the first run ending at or after the column, which may start past it: with
  // runs 2-4 and 7-9, column 5 finds 7-9 and has no format.
  if (run == runs.end() || run->first > cell.column) return {};
  return run->format;
}

void FormatMap::split_at(int row) {
  if (row >= kSheetRows) return;
  const auto next = bands_.upper_bound(row);
  if (next == bands_.begin()) {
    // No band reaches this row, so the new one starts empty. That may leave an empty first band
    // until join_bands runs at the end of set.
    bands_.emplace_hint(next, row, Runs{});
    return;
  }
  const auto band = std::prev(next);
  if (band->first != row) bands_.emplace_hint(next, row, band->second);
}

void FormatMap::join_bands(int first_row, int last_row) {
  for (auto band = bands_.lower_bound(first_row);
       band != bands_.end() && band->first <= last_row;) {
    // Repeats are erased on the way down, so each band is compared with the last one kept. The
    // first band has none above it and goes when it is empty.
    const bool repeats =
        band == bands_.begin() ? band->second.empty() : std::prev(band)->second == band->second;
    band = repeats ? bands_.erase(band) : std::next(band);
  }
}

void FormatMap::set(const Range& range, NumberFormat format) {
  const auto part = on_sheet_part(range);
  if (!part) return;
  const int first = part->first.column, last = part->last.column;
  split_at(part->first.row);
  // Without this cut the painting would spill into the rows below the range. The cut at the top
  // makes sure that find below hits a band.
  split_at(part->last.row + 1);
  Runs painted;
  for (auto band = bands_.find(part->first.row);
       band != bands_.end() && band->first <= part->last.row; ++band) {
    painted.clear();
    // A run next to one of its format grows instead, so the runs stay as few as they can.
    const auto add = [&painted](Run run) {
      if (!painted.empty() && painted.back().last + 1 == run.first &&
          painted.back().format == run.format) {
        painted.back().last = run.last;
      } else {
        painted.push_back(run);
      }
    };
    bool placed = false;
    const auto place = [&] {
      // The default format adds no run and so leaves a gap, but still counts as placed.
      if (!placed && format.kind != NumberFormat::default_) add({first, last, format});
      placed = true;
    };
    for (const Run& run : band->second) {
      if (run.last < first) {
        add(run);
      } else if (run.first > last) {
        place();
        add(run);
      } else {
        // Painting 3-5 over a run 0-9 keeps 0-2 and 6-9 in the old format with the new run between
        // them.
        if (run.first < first) add({run.first, first - 1, run.format});
        place();
        if (run.last > last) add({last + 1, run.last, run.format});
      }
    }
    place();
    band->second.swap(painted);
  }
  // The row after the range is included because the band starting there may now equal the last
  // painted one.
  join_bands(part->first.row, part->last.row + 1);
}

std::optional<Range> FormatMap::extent() const {
  if (bands_.empty()) return std::nullopt;
  Range extent{{kSheetColumns, bands_.begin()->first}, {-1, kSheetRows - 1}};
  for (auto band = bands_.begin(); band != bands_.end(); ++band) {
    if (band->second.empty()) continue;
    extent.first.column = std::min(extent.first.column, band->second.front().first);
    extent.last.column = std::max(extent.last.column, band->second.back().last);
    const auto next = std::next(band);
    // Empty bands are skipped, so the last band with runs decides: runs from row 2 and an empty
    // band at row 5 give a last row of 4.
    extent.last.row = next == bands_.end() ? kSheetRows - 1 : next->first - 1;
  }
  return extent;
}

std::vector<FormatMap::Block> FormatMap::blocks(const Range& within) const {
  std::vector<Block> done;
  const auto window = on_sheet_part(within);
  if (!window) return done;
  // The blocks still growing down, in column order, as each band's runs are.
  std::vector<Block> open, still_open;
  auto band = bands_.upper_bound(window->first.row);
  if (band != bands_.begin()) --band;
  for (; band != bands_.end() && band->first <= window->last.row; ++band) {
    const auto next = std::next(band);
    const int top = std::max(band->first, window->first.row);
    const int bottom =
        std::min(next == bands_.end() ? kSheetRows - 1 : next->first - 1, window->last.row);
    still_open.clear();
    size_t above = 0;
    for (const Run& run : band->second) {
      const int first = std::max(run.first, window->first.column);
      const int last = std::min(run.last, window->last.column);
      if (first > last) continue;
      // Both lists run in column order, so an open block starting left of this run can no longer
      // be continued and is finished.
      while (above < open.size() && open[above].range.first.column < first) {
        done.push_back(open[above++]);
      }
      if (above < open.size() && open[above].range.first.column == first &&
          open[above].range.last.column == last && open[above].format == run.format) {
        Block grown = open[above++];
        grown.range.last.row = bottom;
        still_open.push_back(grown);
      } else {
        still_open.push_back({{{first, top}, {last, bottom}}, run.format});
      }
    }
    done.insert(done.end(), open.begin() + static_cast<std::ptrdiff_t>(above), open.end());
    std::swap(open, still_open);
  }
  done.insert(done.end(), open.begin(), open.end());
  std::sort(done.begin(), done.end(), [](const Block& a, const Block& b) {
    return cell_key(a.range.first) < cell_key(b.range.first);
  });
  return done;
}

std::vector<FormatMap::Block> FormatMap::blocks() const {
  return blocks(kWholeSheet);
}

void FormatMap::relocate(std::span<const Range> cleared, std::span<const Move> moves) {
  std::vector<Block> moved;
  for (const Move& move : moves) {
    for (Block block : blocks(move.from)) {
      block.range.first.column += move.columns;
      block.range.last.column += move.columns;
      block.range.first.row += move.rows;
      block.range.last.row += move.rows;
      moved.push_back(block);
    }
  }
  // All blocks were copied out above, so clearing or overlapping moves can't spoil a source. Where
  // targets overlap, the later move wins.
  for (const Range& range : cleared) set(range, {});
  for (const Block& block : moved) set(block.range, block.format);
}

}  // namespace tabulane
