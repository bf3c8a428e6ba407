// The cell store finds every cell by its key and walks them in key order, whole or by range
// or part of a row, whatever order they were stored in and however many were erased (each
// erase moves another cell in the array to fill the gap).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tabulane/sheet/cell_store.h"

namespace {

using tabulane::Cell;
using tabulane::cell_key;
using tabulane::CellRef;
using tabulane::CellStore;
using tabulane::Range;

Cell labelled(uint32_t key) {
  Cell cell;
  cell.entry = "'" + std::to_string(key);
  return cell;
}

using Walk = std::vector<std::pair<uint32_t, std::string>>;

Walk walked(const CellStore& store) {
  Walk walk;
  store.for_each([&](uint32_t key, const Cell& cell) { walk.emplace_back(key, cell.entry); });
  return walk;
}

Walk walked_in(const CellStore& store, const Range& range) {
  Walk walk;
  store.for_each_in(range,
                    [&](uint32_t key, const Cell& cell) { walk.emplace_back(key, cell.entry); });
  return walk;
}

Walk expected_in(const std::map<uint32_t, std::string>& model, const Range& range) {
  Walk walk;
  for (const auto& [key, entry] : model) {
    if (range.contains(tabulane::key_cell(key))) walk.emplace_back(key, entry);
  }
  return walk;
}

// Against a map of the same keys: the cells found, the walks and the last row, after every
// step of a random mix of adds, replacements, erases and re-orderings.
TEST(SheetCellStore, AgreesWithAMapOfTheSameCellsThroughAddsErasesAndReordering) {
  std::mt19937 random(20270102);
  // Columns close to the edges of the bit words (63, 64, 255) and rows at the sheet's end.
  const std::vector<int> columns = {0, 1, 2, 62, 63, 64, 65, 127, 128, 200, 254, 255};
  const std::vector<int> rows = {0, 1, 2, 3, 100, 8190, 8191};
  const auto pick = [&](const std::vector<int>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  CellStore store;
  std::map<uint32_t, std::string> model;
  for (int step = 0; step < 3000; ++step) {
    const uint32_t key = cell_key({pick(columns), pick(rows)});
    const int action = std::uniform_int_distribution<int>(0, 9)(random);
    if (action < 5) {
      Cell cell = labelled(key + static_cast<uint32_t>(step) * 100000);
      model[key] = cell.entry;
      store.put(key, std::move(cell));
    } else if (action < 9) {
      model.erase(key);
      store.erase(key);
    } else {
      store.put_in_order();
    }
    ASSERT_EQ(store.size(), model.size()) << "step " << step;
    const Cell* found = store.find(key);
    ASSERT_EQ(found != nullptr, model.count(key) == 1) << "step " << step;
    if (found) {
      ASSERT_EQ(found->entry, model[key]) << "step " << step;
    }
    ASSERT_EQ(store.last_row(), model.empty() ? -1 : tabulane::key_cell(model.rbegin()->first).row);
    if (step % 50 == 0) {
      ASSERT_EQ(walked(store), expected_in(model, {{0, 0}, {255, 8191}})) << "step " << step;
      const Range range = Range::spanning({pick(columns), pick(rows)}, {pick(columns), pick(rows)});
      ASSERT_EQ(walked_in(store, range), expected_in(model, range)) << "step " << step;
    }
  }
  for (const auto& [key, entry] : model) ASSERT_EQ(store.find(key)->entry, entry);
}

TEST(SheetCellStore, WalksTheColumnsOfARowAskedForAtTheEdgesOfItsWords) {
  CellStore store;
  for (const int column : {0, 63, 64, 127, 128, 191, 192, 255}) {
    store.add(cell_key({column, 7}), labelled(column));
  }
  store.add(cell_key({5, 6}), labelled(1));  // rows around it stay out
  store.add(cell_key({5, 8}), labelled(2));
  const struct {
    int first, last;
    std::vector<int> columns;
  } cases[] = {
      {0, 255, {0, 63, 64, 127, 128, 191, 192, 255}},
      {63, 64, {63, 64}},
      {64, 127, {64, 127}},
      {1, 62, {}},
      {255, 255, {255}},
      {0, 0, {0}},
      {65, 254, {127, 128, 191, 192}},
  };
  for (const auto& c : cases) {
    std::vector<int> seen;
    store.for_each_in_row(7, c.first, c.last,
                          [&](int column, const Cell&) { seen.push_back(column); });
    EXPECT_EQ(seen, c.columns) << c.first << " to " << c.last;
  }
}

TEST(SheetCellStore, AStoreMovedFromOrClearedIsEmptyAndTakesNewCells) {
  CellStore store;
  store.add(cell_key({3, 4000}), labelled(1));
  store.add(cell_key({2, 10}), labelled(2));
  CellStore moved = std::move(store);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved.last_row(), 4000);
  EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move): it is left empty
  EXPECT_EQ(store.last_row(), -1);
  EXPECT_EQ(store.find(cell_key({3, 4000})), nullptr);
  EXPECT_TRUE(walked(store).empty());

  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.find(cell_key({2, 10})), nullptr);
  EXPECT_TRUE(walked(moved).empty());
  moved.add(cell_key({1, 1}), labelled(3));
  EXPECT_EQ(walked(moved), (Walk{{cell_key({1, 1}), "'3"}}));
}

}  // namespace
