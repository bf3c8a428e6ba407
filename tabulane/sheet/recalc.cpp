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
// ordered: a constant is computed where the pass starts, and nothing waits for it. A cell
// calling @RAND, @NOW or @TODAY is ordered (its readers wait for it) and every pass starts
// from it too, as from a changed cell.
#include <algorithm>
#include <memory>
#include <vector>

#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace {

constexpr int32_t kComputed = -1;

// A cell computed in dependency order: a value cell that reads other cells, or one whose
// value changes at every recalculation, so that its readers wait for it. (A constant reads
// none and keeps its value.)
bool ordered(const Cell& cell) {
  return cell.kind == Cell::Kind::value &&
         (!cell.formula.operands.empty() || cell.formula.is_volatile);
}

}  // namespace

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
  if (cell.kind == Cell::Kind::value && cell.formula.is_volatile) volatile_cells_.insert(key);
}

void Worksheet::remove_reader(uint32_t key, const Cell& cell) {
  const auto range_of = [this](const Operand& operand) { return operand_range(operand); };
  for (const Range& range : distinct_ranges(cell, range_of)) readers_.remove(range, key);
  volatile_cells_.erase(key);
}

// --- recalculation ---

bool Worksheet::recalculate_from(const std::vector<uint32_t>& changed, Sweep sweep) {
  if (++pass_ == 0) {  // the pass number came round: no cell may look reached
    mark_rows_.clear();
    pass_ = 1;
  }
  const uint32_t pass = pass_;
  const auto mark = [this](uint32_t key) -> Mark& {
    // A new page holds zeros: never reached.
    return mark_rows_.make_page(key / kSheetColumns)[key % kSheetColumns];
  };
  PassLists& lists = lists_;
  lists.keys.clear();
  lists.cells.clear();
  // Cells are looked at only when they are computed; `cell` may be null until then.
  const auto reach = [&](uint32_t key, Cell* cell) {
    mark(key) = {pass, static_cast<uint32_t>(lists.keys.size())};
    lists.keys.push_back(key);
    lists.cells.push_back(cell);
  };
  const auto reached = [&](uint32_t key) {
    const Mark* page = mark_rows_.page(key / kSheetColumns);
    return page && page[key % kSheetColumns].pass == pass;
  };
  const auto compute = [&](uint32_t key, Cell& cell) {
    if (cell.kind == Cell::Kind::value) cell.result = evaluate(cell.formula, key_cell(key));
  };

  // What the pass starts from: formula cells to order, constants computed at once.
  if (sweep == Sweep::change) {
    const auto start = [&](uint32_t key) {
      Cell* cell = slot(key);
      if (cell && ordered(*cell)) {
        if (!reached(key)) reach(key, cell);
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
        if (!reached(reader)) reach(reader, nullptr);
      });
    };
    for (const uint32_t key : changed) start(key);
    for (const uint32_t key : stopped_cells_) start(key);
    // Every recalculation gives the volatile cells new values, and so their readers.
    for (const uint32_t key : volatile_cells_) start(key);
  } else {
    // Every cell is walked and most are computed: in the order they lie in memory.
    cells_.put_in_order();
    circular_cells_ = 0;
    cells_.for_each([&](uint32_t key, Cell& cell) {
      cell.on_circle = false;
      if (ordered(cell)) {
        reach(key, &cell);
      } else {
        compute(key, cell);
      }
    });
  }
  stopped_cells_.clear();

  // Every cell reached, with the places of its readers and the count of reached cells each
  // one reads: the index is asked once a cell.
  lists.first_reader.clear();
  lists.readers.clear();
  lists.waiting.assign(lists.keys.size(), 0);
  for (size_t i = 0; i < lists.keys.size(); ++i) {
    lists.first_reader.push_back(static_cast<uint32_t>(lists.readers.size()));
    readers_.for_each(lists.keys[i], [&](uint32_t reader) {
      if (!reached(reader)) {
        reach(reader, nullptr);
        lists.waiting.push_back(0);
      }
      const uint32_t place = mark(reader).place;
      lists.readers.push_back(place);
      ++lists.waiting[place];
    });
  }
  lists.first_reader.push_back(static_cast<uint32_t>(lists.readers.size()));
  const size_t count = lists.keys.size();
  const auto readers_of = [&](size_t place) {
    return std::pair(lists.readers.begin() + lists.first_reader[place],
                     lists.readers.begin() + lists.first_reader[place + 1]);
  };

  size_t computed = 0;
  bool stopped = false;
  // The cell at a place, found when it is first needed; one that was on a circle is
  // found again below if it still is.
  const auto cell_at = [&](size_t place) -> Cell& {
    Cell*& cell = lists.cells[place];
    if (!cell) cell = slot(lists.keys[place]);
    return *cell;
  };
  for (size_t place = 0; circular_cells_ > 0 && place < lists.keys.size(); ++place) {
    Cell& cell = cell_at(place);
    if (cell.on_circle) {
      cell.on_circle = false;
      --circular_cells_;
    }
  }
  const auto compute_counted = [&](size_t place) {
    compute(lists.keys[place], cell_at(place));
    lists.waiting[place] = kComputed;
    if (++computed % kProgressInterval == 0 && !keep_going(Work::recalculation, computed, count)) {
      stopped = true;
    }
  };
  // Stopped: every cell not yet computed waits for the next recalculation.
  const auto stop = [&] {
    for (size_t place = 0; place < count; ++place) {
      if (lists.waiting[place] != kComputed) stopped_cells_.push_back(lists.keys[place]);
    }
    return false;
  };

  std::vector<uint32_t>& ready = lists.ready;
  ready.clear();
  for (size_t place = 0; place < count; ++place) {
    if (lists.waiting[place] == 0) ready.push_back(static_cast<uint32_t>(place));
  }
  while (!ready.empty()) {
    const uint32_t place = ready.back();
    ready.pop_back();
    compute_counted(place);
    const auto [first, last] = readers_of(place);
    for (auto reader = first; reader != last; ++reader) {
      int32_t& waiting = lists.waiting[*reader];
      if (waiting > 0 && --waiting == 0) ready.push_back(*reader);
    }
    if (stopped) return stop();
  }
  if (computed == count) return true;

  // Cells still waiting are on a circle or after one. Their strongly connected parts come
  // out of Tarjan's algorithm last-first; taken first-last, every cell that is on no
  // circle sees final values.
  constexpr int kUnvisited = -1;
  std::vector<int> index(count, kUnvisited), low(count, 0);
  std::vector<char> on_stack(count, 0);
  const auto waiting_reader = [&](uint32_t reader) { return lists.waiting[reader] != kComputed; };
  std::vector<std::vector<uint32_t>> parts;  // reverse topological order
  std::vector<uint32_t> stack;
  struct Frame {
    uint32_t place;
    uint32_t next;  // the next of its readers to look at, counted from first_reader
  };
  std::vector<Frame> frames;
  int counter = 0;
  for (uint32_t root = 0; root < count; ++root) {
    if (!waiting_reader(root) || index[root] != kUnvisited) continue;
    frames.push_back({root, 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const uint32_t place = frame.place;
      if (frame.next == 0 && index[place] == kUnvisited) {
        index[place] = low[place] = counter++;
        stack.push_back(place);
        on_stack[place] = 1;
      }
      const auto [first, last] = readers_of(place);
      if (first + frame.next < last) {
        const uint32_t successor = *(first + frame.next++);
        if (!waiting_reader(successor)) continue;
        if (index[successor] == kUnvisited) {
          frames.push_back({successor, 0});
        } else if (on_stack[successor]) {
          low[place] = std::min(low[place], index[successor]);
        }
        continue;
      }
      if (low[place] == index[place]) {
        std::vector<uint32_t> part;
        uint32_t member;
        do {
          member = stack.back();
          stack.pop_back();
          on_stack[member] = 0;
          part.push_back(member);
        } while (member != place);
        parts.push_back(std::move(part));
      }
      const int place_low = low[place];
      frames.pop_back();
      if (!frames.empty()) low[frames.back().place] = std::min(low[frames.back().place], place_low);
    }
  }
  const auto reads_itself = [&](uint32_t place) {
    const auto [first, last] = readers_of(place);
    return std::find(first, last, place) != last;
  };
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->size() == 1 && !reads_itself(part->front())) {
      compute_counted(part->front());
    } else {
      // Row by row: the order of their keys.
      std::sort(part->begin(), part->end(),
                [&](uint32_t a, uint32_t b) { return lists.keys[a] < lists.keys[b]; });
      for (const uint32_t place : *part) {
        cell_at(place).on_circle = true;
        ++circular_cells_;
      }
      // A sheet just read shows the values its file kept for a circle.
      const bool kept =
          sweep == Sweep::load && std::all_of(part->begin(), part->end(), [&](uint32_t place) {
            return kept_values_.count(lists.keys[place]) != 0;
          });
      for (int round = 0; round < (kept ? 0 : iterations_); ++round) {
        for (const uint32_t place : *part) compute(lists.keys[place], cell_at(place));
      }
      for (const uint32_t place : *part) {
        lists.waiting[place] = kComputed;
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
  cells_.put_in_order();
  count_columns();
  readers_.clear();
  volatile_cells_.clear();
  // A sheet just read comes parsed: its reader parsed every entry to check it.
  const bool parsed = sweep == Sweep::load;
  cells_.for_each([this, parsed](uint32_t key, Cell& cell) {
    if (!parsed) compile(cell);
    add_reader(key, cell);
  });
  stopped_cells_.clear();
  needs_recalc_ = false;
  return recalculate_from({}, sweep);
}

}  // namespace tabulane
