// Natural-order recalculation. Every formula registers the cells and ranges it reads; a
// change finds the cells it reaches through those registrations and computes each of them
// once, after everything it reads (Kahn's algorithm over just those cells). What is left
// when no cell is ready holds a cycle: its strongly connected parts are found exactly
// (Tarjan's algorithm, without recursion), the circular ones keep their last values (a cell
// just entered is computed once from those, in either recalculation mode) and the cells
// after them are computed from those.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

uint32_t block_key(int column, int block) {
  return static_cast<uint32_t>(block) * kSheetColumns + static_cast<uint32_t>(column);
}

template <typename Vector, typename Match>
void erase_one(Vector& items, Match&& match) {
  const auto it = std::find_if(items.begin(), items.end(), match);
  if (it == items.end()) return;
  *it = std::move(items.back());
  items.pop_back();
}

}  // namespace

void Worksheet::add_reader(uint32_t key, const Cell& cell) {
  if (cell.kind != Cell::Kind::value) return;
  for (const Operand& operand : cell.formula.operands) {
    const auto range = operand_range(operand);
    if (!range) continue;
    if (range->first == range->last) {
      cell_readers_[cell_key(range->first)].push_back(key);
      continue;
    }
    const int first_block = range->first.row / kBlockRows,
              last_block = range->last.row / kBlockRows;
    if (static_cast<long>(last_block - first_block + 1) * range->columns() > kMaxBlocks) {
      wide_readers_.push_back({*range, key});
      continue;
    }
    for (int column = range->first.column; column <= range->last.column; ++column) {
      for (int block = first_block; block <= last_block; ++block) {
        block_readers_[block_key(column, block)].push_back({*range, key});
      }
    }
  }
}

void Worksheet::remove_reader(uint32_t key, const Cell& cell) {
  if (cell.kind != Cell::Kind::value) return;
  const auto same = [&](const RangeReader& reader, const Range& range) {
    return reader.reader == key && reader.range == range;
  };
  for (const Operand& operand : cell.formula.operands) {
    const auto range = operand_range(operand);
    if (!range) continue;
    if (range->first == range->last) {
      const auto it = cell_readers_.find(cell_key(range->first));
      if (it == cell_readers_.end()) continue;
      erase_one(it->second, [&](uint32_t reader) { return reader == key; });
      if (it->second.empty()) cell_readers_.erase(it);
      continue;
    }
    const int first_block = range->first.row / kBlockRows,
              last_block = range->last.row / kBlockRows;
    if (static_cast<long>(last_block - first_block + 1) * range->columns() > kMaxBlocks) {
      erase_one(wide_readers_, [&](const RangeReader& reader) { return same(reader, *range); });
      continue;
    }
    for (int column = range->first.column; column <= range->last.column; ++column) {
      for (int block = first_block; block <= last_block; ++block) {
        const auto it = block_readers_.find(block_key(column, block));
        if (it == block_readers_.end()) continue;
        erase_one(it->second, [&](const RangeReader& reader) { return same(reader, *range); });
        if (it->second.empty()) block_readers_.erase(it);
      }
    }
  }
}

// Calls visit(reader) for every formula cell that reads the cell `key`, once per reference.
template <typename Visit>
void Worksheet::for_each_reader(uint32_t key, Visit&& visit) const {
  if (const auto it = cell_readers_.find(key); it != cell_readers_.end()) {
    for (const uint32_t reader : it->second) visit(reader);
  }
  const CellRef at = key_cell(key);
  if (const auto it = block_readers_.find(block_key(at.column, at.row / kBlockRows));
      it != block_readers_.end()) {
    for (const RangeReader& reader : it->second) {
      if (reader.range.contains(at)) visit(reader.reader);
    }
  }
  for (const RangeReader& reader : wide_readers_) {
    if (reader.range.contains(at)) visit(reader.reader);
  }
}

bool Worksheet::recalculate_from(std::vector<uint32_t> changed, bool entered) {
  // What a stopped recalculation left is computed with this one.
  changed.insert(changed.end(), stopped_cells_.begin(), stopped_cells_.end());
  stopped_cells_.clear();
  // The cells the change reaches, each with the number of references to it from cells
  // still to compute (kComputed once computed).
  constexpr int kComputed = -1;
  std::unordered_map<uint32_t, int> waiting;
  std::vector<uint32_t> reached;
  waiting.reserve(changed.size() * 2);
  for (const uint32_t key : changed) {
    if (waiting.emplace(key, 0).second) reached.push_back(key);
  }
  for (size_t i = 0; i < reached.size(); ++i) {
    for_each_reader(reached[i], [&](uint32_t reader) {
      const auto [it, added] = waiting.try_emplace(reader, 0);
      ++it->second;
      if (added) reached.push_back(reader);
    });
  }
  for (const uint32_t key : reached) circular_cells_.erase(key);

  size_t computed = 0;
  bool stopped = false;
  const auto compute = [&](uint32_t key) {
    const auto it = cells_.find(key);
    if (it != cells_.end() && it->second.kind == Cell::Kind::value) {
      it->second.result = evaluate(it->second.formula, key_cell(key));
    }
    waiting[key] = kComputed;
    if (++computed % kProgressInterval == 0 &&
        !keep_going(Work::recalculation, computed, reached.size())) {
      stopped = true;
    }
  };
  // Stopped: every cell not yet computed waits for the next recalculation.
  const auto stop = [&] {
    for (const uint32_t key : reached) {
      if (waiting[key] != kComputed) stopped_cells_.push_back(key);
    }
    return false;
  };
  std::vector<uint32_t> ready;
  for (const uint32_t key : reached) {
    if (waiting[key] == 0) ready.push_back(key);
  }
  while (!ready.empty()) {
    const uint32_t key = ready.back();
    ready.pop_back();
    compute(key);
    for_each_reader(key, [&](uint32_t reader) {
      int& count = waiting[reader];
      if (count != kComputed && --count == 0) ready.push_back(reader);
    });
    if (stopped) return stop();
  }
  if (computed == reached.size()) return true;

  // Cells still waiting are on a cycle or after one. Their strongly connected parts come
  // out of Tarjan's algorithm last-first; computed first-last, every cell that is on no
  // cycle sees final values.
  std::vector<uint32_t> rest;
  for (const uint32_t key : reached) {
    if (waiting[key] != kComputed) rest.push_back(key);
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
    for_each_reader(key, [&](uint32_t reader) {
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
  std::unordered_set<uint32_t> entered_cells;
  if (entered) entered_cells.insert(changed.begin(), changed.end());
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->size() == 1 && !nodes[part->front()].reads_itself) {
      compute(part->front());
    } else {
      circular_cells_.insert(part->begin(), part->end());
      for (const uint32_t key : *part) {
        if (entered_cells.count(key)) {
          compute(key);
        } else {
          waiting[key] = kComputed;
        }
      }
    }
    if (stopped) return stop();
  }
  return true;
}

void Worksheet::after_change(const std::vector<uint32_t>& changed) {
  if (!manual_) {
    recalculate_from(changed, true);
    return;
  }
  // Manual: the entry itself is computed from the values as they stand.
  for (const uint32_t key : changed) {
    const auto it = cells_.find(key);
    if (it != cells_.end() && it->second.kind == Cell::Kind::value) {
      it->second.result = evaluate(it->second.formula, key_cell(key));
    }
  }
  needs_recalc_ = true;
}

bool Worksheet::recalculate() {
  std::vector<uint32_t> all;
  all.reserve(cells_.size());
  for (const auto& entry : cells_) all.push_back(entry.first);
  circular_cells_.clear();
  stopped_cells_.clear();
  needs_recalc_ = false;
  return recalculate_from(std::move(all), false);
}

bool Worksheet::rebuild() {
  count_columns();
  cell_readers_.clear();
  block_readers_.clear();
  wide_readers_.clear();
  for (auto& [key, cell] : cells_) {
    compile(cell);
    add_reader(key, cell);
  }
  return recalculate();
}

}  // namespace tabulane
