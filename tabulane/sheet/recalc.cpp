// Natural-order recalculation. Every formula registers the cells and ranges it reads in the
// reader index; a change finds the cells it reaches through the index and computes each of
// them once, after everything it reads (Kahn's algorithm over just those cells). What is
// left when no cell is ready holds a circle: its strongly connected parts are found exactly
// (Tarjan's algorithm, without recursion) and taken in order. A circle's cells are computed
// `iterations_` times in the order of their keys (row by row), each from the values standing
// at that moment, so every recalculation steps a circle once towards where it converges,
// whichever way the sheet was made; the cells after a circle are computed from its values.
//
// A pass keeps its bookkeeping in the cells themselves (the pass number, the count of cells
// still to compute that each one reads) and in lists kept from pass to pass, so it makes no
// map and allocates nothing once the lists have grown. Constants and labels are not
// ordered: a constant is computed where the pass starts, and nothing waits for it.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

constexpr int32_t kComputed = -1;

// A value cell that reads other cells (a constant reads none).
bool reads_cells(const Cell& cell) {
  return cell.kind == Cell::Kind::value && !cell.formula.operands.empty();
}

}  // namespace

// --- the cells by key ---

void Worksheet::put_slot(uint32_t key, Cell* cell) {
  const uint32_t row = key / kSheetColumns;
  if (rows_.empty()) rows_.resize(kSheetRows);
  auto& page = rows_[row];
  if (!page) {
    if (!cell) return;
    page = std::make_unique<Cell*[]>(kSheetColumns);  // null pointers
  }
  page[key % kSheetColumns] = cell;
}

void Worksheet::index_cells() {
  for (auto& page : rows_) page.reset();
  for (auto& [key, cell] : cells_) put_slot(key, &cell);
}

// --- the reader index ---

namespace {

// The distinct ranges a formula reads, in a list kept from call to call: a formula that
// names one range many times is registered once for it.
template <typename RangeOf>
const std::vector<Range>& distinct_ranges(const Cell& cell, RangeOf&& range_of) {
  thread_local std::vector<Range> ranges;
  ranges.clear();
  if (cell.kind != Cell::Kind::value) return ranges;
  for (const Operand& operand : cell.formula.operands) {
    if (const auto range = range_of(operand)) ranges.push_back(*range);
  }
  const auto order = [](const Range& a, const Range& b) {
    return std::make_tuple(cell_key(a.first), cell_key(a.last)) <
           std::make_tuple(cell_key(b.first), cell_key(b.last));
  };
  std::sort(ranges.begin(), ranges.end(), order);
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  return ranges;
}

}  // namespace

void Worksheet::add_reader(uint32_t key, const Cell& cell) {
  const auto range_of = [this](const Operand& operand) { return operand_range(operand); };
  for (const Range& range : distinct_ranges(cell, range_of)) readers_.add(range, key);
}

void Worksheet::remove_reader(uint32_t key, const Cell& cell) {
  const auto range_of = [this](const Operand& operand) { return operand_range(operand); };
  for (const Range& range : distinct_ranges(cell, range_of)) readers_.remove(range, key);
}

// --- recalculation ---

bool Worksheet::recalculate_from(const std::vector<uint32_t>& changed, Sweep sweep) {
  if (++pass_ == 0) {  // the pass number came round: no cell may look reached
    for (auto& entry : cells_) entry.second.pass = 0;
    pass_ = 1;
  }
  const uint32_t pass = pass_;
  std::vector<uint32_t>& reached = reached_;
  reached.clear();
  const auto reach = [&](uint32_t key, Cell& cell) {
    cell.pass = pass;
    cell.waiting = 0;
    if (cell.on_circle) {  // found again below if it still is
      cell.on_circle = false;
      --circular_cells_;
    }
    reached.push_back(key);
  };
  const auto compute = [&](uint32_t key, Cell& cell) {
    if (cell.kind == Cell::Kind::value) cell.result = evaluate(cell.formula, key_cell(key));
  };

  // What the pass starts from: formula cells to order, constants computed at once.
  if (sweep == Sweep::change) {
    const auto start = [&](uint32_t key) {
      Cell* cell = slot(key);
      if (cell && reads_cells(*cell)) {
        if (cell->pass != pass) reach(key, *cell);
        return;
      }
      if (cell) {
        if (cell->on_circle) {
          cell->on_circle = false;
          --circular_cells_;
        }
        compute(key, *cell);
      }
      readers_.for_each(key, [&](uint32_t reader) {
        Cell& read_by = *slot(reader);
        if (read_by.pass != pass) reach(reader, read_by);
      });
    };
    for (const uint32_t key : changed) start(key);
    for (const uint32_t key : stopped_cells_) start(key);
  } else {
    circular_cells_ = 0;
    for (auto& [key, cell] : cells_) {
      cell.on_circle = false;
      if (reads_cells(cell)) {
        reach(key, cell);
      } else {
        compute(key, cell);
      }
    }
  }
  stopped_cells_.clear();

  // Every cell reached, each counting the reached cells it reads.
  for (size_t i = 0; i < reached.size(); ++i) {
    readers_.for_each(reached[i], [&](uint32_t reader) {
      Cell& read_by = *slot(reader);
      if (read_by.pass != pass) reach(reader, read_by);
      ++read_by.waiting;
    });
  }

  size_t computed = 0;
  bool stopped = false;
  const auto compute_counted = [&](uint32_t key, Cell& cell) {
    compute(key, cell);
    cell.waiting = kComputed;
    if (++computed % kProgressInterval == 0 &&
        !keep_going(Work::recalculation, computed, reached.size())) {
      stopped = true;
    }
  };
  // Stopped: every cell not yet computed waits for the next recalculation.
  const auto stop = [&] {
    for (const uint32_t key : reached) {
      if (slot(key)->waiting != kComputed) stopped_cells_.push_back(key);
    }
    return false;
  };

  std::vector<uint32_t>& ready = ready_;
  ready.clear();
  for (const uint32_t key : reached) {
    if (slot(key)->waiting == 0) ready.push_back(key);
  }
  while (!ready.empty()) {
    const uint32_t key = ready.back();
    ready.pop_back();
    compute_counted(key, *slot(key));
    readers_.for_each(key, [&](uint32_t reader) {
      Cell& read_by = *slot(reader);
      if (read_by.waiting > 0 && --read_by.waiting == 0) ready.push_back(reader);
    });
    if (stopped) return stop();
  }
  if (computed == reached.size()) return true;

  // Cells still waiting are on a circle or after one. Their strongly connected parts come
  // out of Tarjan's algorithm last-first; taken first-last, every cell that is on no
  // circle sees final values.
  std::vector<uint32_t> rest;
  for (const uint32_t key : reached) {
    if (slot(key)->waiting != kComputed) rest.push_back(key);
  }
  struct Node {
    int index = -1, low = 0;
    bool on_stack = false, reads_itself = false;
    std::vector<uint32_t> next;  // readers still waiting
  };
  std::unordered_map<uint32_t, Node> nodes;
  nodes.reserve(rest.size() * 2);
  for (const uint32_t key : rest) nodes[key];
  for (const uint32_t key : rest) {
    Node& node = nodes[key];
    readers_.for_each(key, [&](uint32_t reader) {
      if (!nodes.count(reader)) return;
      if (reader == key) node.reads_itself = true;
      node.next.push_back(reader);
    });
  }
  std::vector<std::vector<uint32_t>> parts;  // reverse topological order
  std::vector<uint32_t> stack;
  struct Frame {
    uint32_t key;
    size_t next;
  };
  std::vector<Frame> frames;
  int counter = 0;
  for (const uint32_t root : rest) {
    if (nodes[root].index >= 0) continue;
    frames.push_back({root, 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      Node& node = nodes[frame.key];
      if (frame.next == 0 && node.index < 0) {
        node.index = node.low = counter++;
        stack.push_back(frame.key);
        node.on_stack = true;
      }
      if (frame.next < node.next.size()) {
        const uint32_t successor = node.next[frame.next++];
        Node& next = nodes[successor];
        if (next.index < 0) {
          frames.push_back({successor, 0});
        } else if (next.on_stack) {
          node.low = std::min(node.low, next.index);
        }
        continue;
      }
      if (node.low == node.index) {
        std::vector<uint32_t> part;
        uint32_t member;
        do {
          member = stack.back();
          stack.pop_back();
          nodes[member].on_stack = false;
          part.push_back(member);
        } while (member != frame.key);
        parts.push_back(std::move(part));
      }
      const int low = node.low;
      frames.pop_back();
      if (!frames.empty()) {
        Node& parent = nodes[frames.back().key];
        parent.low = std::min(parent.low, low);
      }
    }
  }
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->size() == 1 && !nodes[part->front()].reads_itself) {
      compute_counted(part->front(), *slot(part->front()));
    } else {
      std::sort(part->begin(), part->end());
      for (const uint32_t key : *part) {
        slot(key)->on_circle = true;
        ++circular_cells_;
      }
      // A sheet just read shows the values its file kept for a circle.
      const bool kept = sweep == Sweep::load &&
                        std::all_of(part->begin(), part->end(),
                                    [&](uint32_t key) { return kept_values_.count(key) != 0; });
      for (int round = 0; round < (kept ? 0 : iterations_); ++round) {
        for (const uint32_t key : *part) compute(key, *slot(key));
      }
      for (const uint32_t key : *part) {
        slot(key)->waiting = kComputed;
        ++computed;
      }
    }
    if (stopped) return stop();
  }
  return true;
}

void Worksheet::after_change(const std::vector<uint32_t>& changed) {
  if (!manual_) {
    recalculate_from(changed, Sweep::change);
    return;
  }
  // Manual: the entry itself is computed from the values as they stand.
  for (const uint32_t key : changed) {
    if (Cell* cell = slot(key); cell && cell->kind == Cell::Kind::value) {
      cell->result = evaluate(cell->formula, key_cell(key));
    }
  }
  needs_recalc_ = true;
}

bool Worksheet::recalculate() {
  stopped_cells_.clear();
  needs_recalc_ = false;
  return recalculate_from({}, Sweep::everything);
}

bool Worksheet::set_iterations(int count) {
  if (count < kMinIterations || count > kMaxIterations) return false;
  if (count != iterations_) changed_ = true;
  iterations_ = count;
  return true;
}

bool Worksheet::rebuild(Sweep sweep) {
  count_columns();
  index_cells();
  readers_.clear();
  for (auto& [key, cell] : cells_) {
    compile(cell);
    add_reader(key, cell);
  }
  stopped_cells_.clear();
  needs_recalc_ = false;
  return recalculate_from({}, sweep);
}

}  // namespace tabulane
