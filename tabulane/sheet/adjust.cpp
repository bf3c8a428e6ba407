// Copy, move, insert and delete, with every reference adjusted. Adjusting rewrites only the
// references in an entry (the rest stays as typed); a reference that no longer has a cell
// to point at is written as @ERR.
#include <algorithm>
#include <functional>
#include <utility>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

constexpr std::string_view kLostReference = "@ERR";

// The result may lie off the sheet: a caller tests it with on_sheet or knows beforehand that it
// fits.
CellRef shifted(CellRef cell, int columns, int rows) {
  return {cell.column + columns, cell.row + rows};
}

// `range` (normalised) with its corners in the order `written` had them, so that each
// corner keeps its own `$` marks.
Range oriented_like(const Range& written, Range range) {
  // Columns and rows are swapped independently. A range written B1 to A3 that moves down one row
  // arrives as A2 to B4 and leaves as B2 to A4.
  if (written.first.column > written.last.column) {
    std::swap(range.first.column, range.last.column);
  }
  if (written.first.row > written.last.row) std::swap(range.first.row, range.last.row);
  return range;
}

}  // namespace

// How a structural change moves things: where a cell's contents go, what a reference to a
// cell becomes and what a range becomes (for a formula held at `holder`, before the
// change). nullopt: dropped, or for a reference, lost. Formats go as the cells do, but
// block by block: the ranges whose formats go, then the ranges whose formats move.
struct Worksheet::Relocation {
  std::function<std::optional<CellRef>(CellRef)> place;
  std::function<std::optional<CellRef>(CellRef)> cell;
  std::function<std::optional<Range>(Range, std::optional<CellRef> holder)> range;
  std::vector<Range> cleared_formats;
  std::vector<FormatMap::Move> moved_formats;
};

void Worksheet::relocate(const Relocation& relocation) {
  std::map<std::string, Range> names;
  for (const auto& [name, range] : names_) {
    if (const auto moved = relocation.range(range, std::nullopt)) names[name] = *moved;
  }
  CellStore cells;
  cells_.for_each([&](uint32_t key, Cell& cell) {
    const CellRef at = key_cell(key);
    const auto place = relocation.place(at);
    if (!place) return;
    const auto adjusted = [&](const Operand& operand) -> std::optional<std::string> {
      switch (operand.kind) {
        case Operand::Kind::name:
          if (names.count(operand.name)) return std::nullopt;
          return std::string(kLostReference);
        case Operand::Kind::cell: {
          const auto moved = relocation.cell(operand.range.first);
          if (!moved) return std::string(kLostReference);
          return operand_text(operand, Range::single(*moved));
        }
        case Operand::Kind::range: {
          const Range& written = operand.range;
          const auto moved = relocation.range(Range::spanning(written.first, written.last), at);
          if (!moved) return std::string(kLostReference);
          return operand_text(operand, oriented_like(written, *moved));
        }
      }
      return std::nullopt;
    };
    if (cell.kind == Cell::Kind::value && !cell.formula.operands.empty()) {
      cell.entry = rewrite_operands(cell.entry, cell.formula, adjusted);
    }
    cells.put(cell_key(*place), std::move(cell));
  });
  formats_.relocate(relocation.cleared_formats, relocation.moved_formats);
  const auto moved_range = [&](std::optional<Range>& range) {
    if (range) range = relocation.range(*range, std::nullopt);
  };
  moved_range(graph_.x);
  for (auto& data : graph_.data) moved_range(data);
  moved_range(print_.range);

  cells_ = std::move(cells);
  names_ = std::move(names);
  changed_ = true;
  rebuild();
}

Worksheet::StoreResult Worksheet::copy(const Range& from, const Range& to, size_t cell_room) {
  // A single column (row) is copied across every column (row) of the target; a block once.
  const int copies_across = from.columns() == 1 ? to.columns() : 1;
  const int copies_down = from.rows() == 1 ? to.rows() : 1;
  const CellRef far_corner = {to.first.column + copies_across * from.columns() - 1,
                              to.first.row + copies_down * from.rows() - 1};
  if (!on_sheet(from.first) || !on_sheet(from.last) || !on_sheet(to.first) ||
      !on_sheet(far_corner)) {
    parse_error_ = {0, "The copy would leave the worksheet"};
    return StoreResult::bad_value;
  }
  // The source's filled cells, kept apart: the copy may overlap its source, and storing
  // cells moves the ones in the store.
  struct Source {
    CellRef at;
    Cell cell;  // kind, entry and formula
  };
  std::vector<Source> sources;
  cells_.for_each_in(from, [&](uint32_t key, const Cell& cell) {
    sources.push_back({key_cell(key), Cell{cell.kind, cell.entry, cell.formula}});
  });
  // The copies tile `area`. A target cell changes when its source is filled or when it is
  // filled itself; the others stay blank, so the copy costs the cells it fills and the
  // ones it empties, not the area. They are changed copy by copy (columns across, then
  // rows down), in key order inside each, whatever fills them.
  const Range area{to.first, far_corner};
  struct Target {
    int copy;      // its place in the order above
    uint32_t key;  // where it lands
    int source;    // in sources, or -1: blank
  };
  std::vector<Target> targets;
  const auto copy_of = [&](CellRef cell) {
    const int across = (cell.column - to.first.column) / from.columns();
    const int down = (cell.row - to.first.row) / from.rows();
    return across * copies_down + down;
  };
  long cells_after = static_cast<long>(cells_.size());
  // A blank source fills nothing: its copies are not walked.
  for (int across = 0; !sources.empty() && across < copies_across; ++across) {
    for (int down = 0; down < copies_down; ++down) {
      const int dx = to.first.column + across * from.columns() - from.first.column;
      const int dy = to.first.row + down * from.rows() - from.first.row;
      for (size_t i = 0; i < sources.size(); ++i) {
        const uint32_t key = cell_key(shifted(sources[i].at, dx, dy));
        if (!cells_.find(key)) ++cells_after;
        targets.push_back({across * copies_down + down, key, static_cast<int>(i)});
      }
    }
  }
  // A filled target cell whose source is blank is emptied.
  cells_.for_each_in(area, [&](uint32_t key, const Cell&) {
    const CellRef cell = key_cell(key);
    const CellRef source{from.first.column + (cell.column - to.first.column) % from.columns(),
                         from.first.row + (cell.row - to.first.row) % from.rows()};
    if (cells_.find(cell_key(source))) return;
    --cells_after;
    targets.push_back({copy_of(cell), key, -1});
  });
  if (cells_after > static_cast<long>(cells_.size()) &&
      cells_after > static_cast<long>(cell_room)) {
    return StoreResult::full;
  }
  std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    return a.copy != b.copy ? a.copy < b.copy : a.key < b.key;
  });
  copy_formats(from, area, copies_across, copies_down);
  std::vector<uint32_t> changed;
  changed.reserve(targets.size());
  for (const Target& target : targets) {
    changed.push_back(target.key);
    if (target.source < 0) {
      const Cell* old = cells_.find(target.key);
      remove_reader(target.key, *old);
      drop_cell(target.key, *old);
      continue;
    }
    const Source& source = sources[target.source];
    const CellRef at = key_cell(target.key);
    const int dx = at.column - source.at.column, dy = at.row - source.at.row;
    Cell copied;
    copied.kind = source.cell.kind;
    copied.entry = source.cell.entry;
    if (copied.kind == Cell::Kind::value) {
      copied.entry = rewrite_operands(copied.entry, source.cell.formula,
                                      [&](const Operand& operand) -> std::optional<std::string> {
                                        if (operand.kind == Operand::Kind::name)
                                          return std::nullopt;
                                        Range range = operand.range;
                                        CellRef* corners[2] = {&range.first, &range.last};
                                        // A cell has one corner: its unused second one never moves
                                        // off the sheet in its place.
                                        const int count =
                                            operand.kind == Operand::Kind::cell ? 1 : 2;
                                        for (int i = 0; i < count; ++i) {
                                          if (!operand.absolute_column[i]) corners[i]->column += dx;
                                          if (!operand.absolute_row[i]) corners[i]->row += dy;
                                          if (!on_sheet(*corners[i]))
                                            return std::string(kLostReference);
                                        }
                                        if (operand.kind == Operand::Kind::cell)
                                          range.last = range.first;
                                        return operand_text(operand, range);
                                      });
    }
    compile(copied);
    set_cell(target.key, std::move(copied));
  }
  changed_ = true;
  after_change(changed);
  return StoreResult::stored;
}

// Each copy of `from` takes its formats, and its cells without one lose theirs. A source
// repeated across (down) is one column (row) wide, so each of its blocks is stretched over
// the copies at once: a block a copy would cost two million blocks for one cell copied over
// the sheet.
void Worksheet::copy_formats(const Range& from, const Range& area, int copies_across,
                             int copies_down) {
  const int dx = area.first.column - from.first.column, dy = area.first.row - from.first.row;
  std::vector<FormatMap::Block> blocks = formats_.blocks(from);
  formats_.set(area, {});
  for (FormatMap::Block& block : blocks) {
    block.range.first = shifted(block.range.first, dx, dy);
    block.range.last = shifted(block.range.last, dx + copies_across - 1, dy + copies_down - 1);
    formats_.set(block.range, block.format);
  }
}

bool Worksheet::move(const Range& from, CellRef to) {
  const int dx = to.column - from.first.column, dy = to.row - from.first.row;
  const Range target{to, shifted(from.last, dx, dy)};
  if (!on_sheet(from.first) || !on_sheet(from.last) || !on_sheet(target.first) ||
      !on_sheet(target.last)) {
    return false;
  }
  if (dx == 0 && dy == 0) return true;
  Relocation relocation;
  const auto overwritten = [=](CellRef cell) {
    return target.contains(cell) && !from.contains(cell);
  };
  relocation.place = [=](CellRef cell) -> std::optional<CellRef> {
    if (from.contains(cell)) return shifted(cell, dx, dy);
    if (overwritten(cell)) return std::nullopt;
    return cell;
  };
  relocation.cell = relocation.place;
  relocation.range = [=](Range range, std::optional<CellRef>) -> std::optional<Range> {
    const bool first_moves = from.contains(range.first), last_moves = from.contains(range.last);
    if (!first_moves && !last_moves) {
      if (overwritten(range.first) && overwritten(range.last)) return std::nullopt;
      return range;
    }
    // A corner inside the moved block goes with it; the range stretches between them.
    const CellRef first = first_moves ? shifted(range.first, dx, dy) : range.first;
    const CellRef last = last_moves ? shifted(range.last, dx, dy) : range.last;
    return Range::spanning(first, last);
  };
  relocation.cleared_formats = {from, target};
  relocation.moved_formats = {{from, dx, dy}};
  relocate(relocation);
  return true;
}

namespace {

// Inserting along one axis (rows or columns): the members of CellRef that axis counts.
struct Axis {
  int CellRef::*along;   // the coordinate that changes
  int CellRef::*across;  // the other one
  int size;
};

constexpr Axis kRows{&CellRef::row, &CellRef::column, kSheetRows};
constexpr Axis kColumns{&CellRef::column, &CellRef::row, kSheetColumns};

// Lines `first` to `last` of the axis, across the whole sheet.
Range lines(const Axis& axis, int first, int last) {
  Range range{{0, 0}, {kSheetColumns - 1, kSheetRows - 1}};
  range.first.*axis.along = first;
  range.last.*axis.along = last;
  return range;
}

// The formats from line `at` on go; those of lines `from` on (if any are left on the
// sheet) come back `by` lines along.
void move_line_formats(const Axis& axis, int at, int from, int by,
                       std::vector<Range>& cleared_formats,
                       std::vector<FormatMap::Move>& moved_formats) {
  cleared_formats = {lines(axis, at, axis.size - 1)};
  const int last = std::min(axis.size - 1, axis.size - 1 - by);
  if (from > last) return;
  CellRef step{};
  step.*axis.along = by;
  moved_formats = {{lines(axis, from, last), step.column, step.row}};
}

}  // namespace

// Shared by insert_rows and insert_columns, delete_rows and delete_columns.
static bool insert_lines(const Axis& axis, int at, int count,
                         const std::function<bool(int)>& occupied_from,
                         std::function<std::optional<CellRef>(CellRef)>& place,
                         std::function<std::optional<Range>(Range, std::optional<CellRef>)>& range,
                         std::vector<Range>& cleared_formats,
                         std::vector<FormatMap::Move>& moved_formats) {
  if (at < 0 || count < 1 || count > axis.size - at) return false;
  if (occupied_from(axis.size - count)) return false;  // something would be pushed off
  move_line_formats(axis, at, at, count, cleared_formats, moved_formats);
  place = [=](CellRef cell) -> std::optional<CellRef> {
    if (cell.*axis.along >= at) cell.*axis.along += count;
    if (cell.*axis.along >= axis.size) return std::nullopt;
    return cell;
  };
  range = [=](Range r, std::optional<CellRef> holder) -> std::optional<Range> {
    // A total right after its range, at the insertion line, keeps summing the lines
    // inserted above it.
    const bool total_below = holder && r.last.*axis.along == at - 1 &&
                             (*holder).*axis.along == at &&
                             (*holder).*axis.across >= r.first.*axis.across &&
                             (*holder).*axis.across <= r.last.*axis.across;
    if (r.first.*axis.along >= at) r.first.*axis.along += count;
    if (r.last.*axis.along >= at || total_below) r.last.*axis.along += count;
    if (r.first.*axis.along >= axis.size) return std::nullopt;
    r.last.*axis.along = std::min(r.last.*axis.along, axis.size - 1);
    return r;
  };
  return true;
}

static bool delete_lines(const Axis& axis, int at, int count,
                         std::function<std::optional<CellRef>(CellRef)>& place,
                         std::function<std::optional<Range>(Range, std::optional<CellRef>)>& range,
                         std::vector<Range>& cleared_formats,
                         std::vector<FormatMap::Move>& moved_formats) {
  if (at < 0 || count < 1 || count > axis.size - at) return false;
  const int end = at + count;
  move_line_formats(axis, at, end, -count, cleared_formats, moved_formats);
  place = [=](CellRef cell) -> std::optional<CellRef> {
    int& line = cell.*axis.along;
    if (line >= at && line < end) return std::nullopt;
    if (line >= end) line -= count;
    return cell;
  };
  range = [=](Range r, std::optional<CellRef>) -> std::optional<Range> {
    int& first = r.first.*axis.along;
    int& last = r.last.*axis.along;
    if (first >= at && last < end) return std::nullopt;
    // Corners on deleted lines move to the nearest line left inside the range.
    first = first < at ? first : first >= end ? first - count : at;
    last = last < at ? last : last >= end ? last - count : at - 1;
    return r;
  };
  return true;
}

bool Worksheet::insert_rows(int at, int count) {
  Relocation relocation;
  const auto occupied_from = [&](int row) {
    if (row < 0 || row >= kMaxRows) return false;
    const auto formats = formats_.extent();
    return cells_.last_row() >= row || (formats && formats->last.row >= row);
  };
  if (!insert_lines(kRows, at, count, occupied_from, relocation.place, relocation.range,
                    relocation.cleared_formats, relocation.moved_formats)) {
    return false;
  }
  relocation.cell = relocation.place;
  relocate(relocation);
  return true;
}

bool Worksheet::insert_columns(int at, int count) {
  Relocation relocation;
  const auto occupied_from = [&](int column) {
    for (int c = std::max(column, 0); c < kMaxColumns; ++c) {
      if (column_cells_[c] != 0) return true;
    }
    const auto formats = formats_.extent();
    return formats && formats->last.column >= column;
  };
  if (!insert_lines(kColumns, at, count, occupied_from, relocation.place, relocation.range,
                    relocation.cleared_formats, relocation.moved_formats)) {
    return false;
  }
  relocation.cell = relocation.place;
  std::map<int, int> widths;
  for (const auto& [column, width] : column_widths_) {
    const int moved = column >= at ? column + count : column;
    if (moved < kMaxColumns) widths[moved] = width;
  }
  column_widths_ = std::move(widths);
  relocate(relocation);
  return true;
}

bool Worksheet::delete_rows(int at, int count) {
  Relocation relocation;
  if (!delete_lines(kRows, at, count, relocation.place, relocation.range,
                    relocation.cleared_formats, relocation.moved_formats)) {
    return false;
  }
  relocation.cell = relocation.place;
  relocate(relocation);
  return true;
}

bool Worksheet::delete_columns(int at, int count) {
  Relocation relocation;
  if (!delete_lines(kColumns, at, count, relocation.place, relocation.range,
                    relocation.cleared_formats, relocation.moved_formats)) {
    return false;
  }
  relocation.cell = relocation.place;
  std::map<int, int> widths;
  for (const auto& [column, width] : column_widths_) {
    if (column >= at && column < at + count) continue;
    widths[column >= at + count ? column - count : column] = width;
  }
  column_widths_ = std::move(widths);
  relocate(relocation);
  return true;
}

// As when rows move: a cell of the range goes to its row's new place and every reference
// to it follows; a range reaching over all of the permuted rows keeps its rows.
void Worksheet::permute_rows(const Range& range, const std::vector<int>& destination) {
  const auto moved = [&range, &destination](CellRef at) -> CellRef {
    if (!range.contains(at)) return at;
    return {at.column,
            range.first.row + destination[static_cast<size_t>(at.row - range.first.row)]};
  };
  Relocation relocation;
  relocation.place = [=](CellRef at) -> std::optional<CellRef> { return moved(at); };
  relocation.cell = relocation.place;
  relocation.range = [=](Range r, std::optional<CellRef>) -> std::optional<Range> {
    const bool over_all_rows = r.first.row <= range.first.row && r.last.row >= range.last.row;
    if (over_all_rows || (!range.contains(r.first) && !range.contains(r.last))) return r;
    return Range::spanning(moved(r.first), moved(r.last));
  };
  relocation.cleared_formats = {range};
  for (int r = 0; r < range.rows(); ++r) {
    const int row = range.first.row + r;
    const int by = destination[static_cast<size_t>(r)] - r;
    relocation.moved_formats.push_back(
        {{{range.first.column, row}, {range.last.column, row}}, 0, by});
  }
  relocate(relocation);
}

}  // namespace tabulane
