// The reader index finds exactly the ranges that hold a cell, however large or small they
// are, as ranges come and go; and a change looks only at the formulas that read what it
// changed, so a sheet of many wide ranges loads and recalculates in time that follows
// its cells, not their product with its ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tabulane/sheet/reader_index.h"
#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::CellRef;
using tabulane::Range;
using tabulane::ReaderIndex;
using tabulane::Worksheet;

std::vector<uint32_t> readers_of(const ReaderIndex& index, CellRef at) {
  std::vector<uint32_t> found;
  index.for_each(tabulane::cell_key(at), [&](uint32_t reader) { found.push_back(reader); });
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<uint32_t> brute_force(const std::vector<std::pair<Range, uint32_t>>& held, CellRef at) {
  std::vector<uint32_t> found;
  for (const auto& [range, reader] : held) {
    if (range.contains(at)) found.push_back(reader);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(SheetReaderIndex, FindsExactlyTheRangesHoldingACellAsRangesComeAndGo) {
  std::mt19937 random(20270102);
  const auto span = [&](int size, int length_limit) {
    std::uniform_int_distribution<int> length(1, length_limit);
    const int extent = std::min(length(random), size);
    const int first = std::uniform_int_distribution<int>(0, size - extent)(random);
    return std::pair{first, first + extent - 1};
  };
  // Single cells, small blocks kept cell by cell, columns, rows, wide blocks, the sheet.
  const std::pair<int, int> shapes[] = {{1, 1},   {4, 4},    {1, 8192},
                                        {256, 1}, {40, 900}, {256, 8192}};
  ReaderIndex index;
  std::vector<std::pair<Range, uint32_t>> held;
  for (uint32_t reader = 0; reader < 600; ++reader) {
    const auto [columns, rows] = shapes[reader % std::size(shapes)];
    const auto [first_column, last_column] = span(tabulane::kSheetColumns, columns);
    const auto [first_row, last_row] = span(tabulane::kSheetRows, rows);
    const Range range{{first_column, first_row}, {last_column, last_row}};
    index.add(range, reader);
    held.push_back({range, reader});
    if (reader % 5 == 0) {  // the same range twice for one reader: two entries
      index.add(range, reader);
      held.push_back({range, reader});
    }
  }
  const auto check = [&] {
    std::vector<CellRef> probes = {{0, 0}, {255, 8191}, {0, 8191}, {255, 0}};
    for (const auto& [range, reader] : held) {  // every corner, and just outside it
      for (const CellRef corner : {range.first, range.last}) {
        for (const int d : {-1, 0, 1}) {
          probes.push_back({corner.column + d, corner.row});
          probes.push_back({corner.column, corner.row + d});
        }
      }
    }
    for (int i = 0; i < 2000; ++i) {
      probes.push_back({std::uniform_int_distribution<int>(0, 255)(random),
                        std::uniform_int_distribution<int>(0, 8191)(random)});
    }
    for (const CellRef at : probes) {
      if (!tabulane::on_sheet(at)) continue;
      ASSERT_EQ(readers_of(index, at), brute_force(held, at)) << tabulane::cell_text(at);
    }
  };
  check();
  for (size_t i = 0; i < held.size(); i += 2) {  // every other one taken away
    index.remove(held[i].first, held[i].second);
    held[i].second = UINT32_MAX;
  }
  std::erase_if(held, [](const auto& entry) { return entry.second == UINT32_MAX; });
  check();
  index.remove(Range{{3, 3}, {9, 9}}, 12345);  // nothing of it held: nothing changes
  check();
  index.clear();
  held.clear();
  check();
}

// Many small ranges over the same few cells (each then read by dozens of formulas, more
// than a cell keeps in its own place), across a block edge between columns P and Q, taken
// away one by one in a random order.
TEST(SheetReaderIndex, ACellReadByManySmallRangesKeepsEveryReaderAsTheyComeAndGo) {
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  ReaderIndex index;
  std::vector<std::pair<Range, uint32_t>> held;
  for (uint32_t reader = 0; reader < 60; ++reader) {
    const CellRef first{pick(13, 17), pick(8190, 8191)};
    const CellRef last{std::min(first.column + pick(0, 2), 18), 8191};
    for (int times = reader % 4 == 0 ? 2 : 1; times > 0; --times) {
      index.add({first, last}, reader);
      held.push_back({{first, last}, reader});
    }
  }
  std::shuffle(held.begin(), held.end(), random);
  while (!held.empty()) {
    for (int column = 12; column <= 19; ++column) {
      for (int row = 8189; row <= 8191; ++row) {
        ASSERT_EQ(readers_of(index, {column, row}), brute_force(held, {column, row}))
            << tabulane::cell_text({column, row}) << " with " << held.size() << " held";
      }
    }
    index.remove(held.back().first, held.back().second);
    held.pop_back();
  }
}

// IV1..IV200 each add up the block A1..IU100 three times over, beside 50 numbers in it. The
// change of a cell looks at the formulas reading it, once each, and a load or a whole
// recalculation at none: nothing reads the formulas. (Every wide range was tested against
// every cell once: 600 tests for each cell changed, and 33,000 to load the sheet.)
TEST(SheetReaderIndex, ACellChangedLooksOnlyAtTheFormulasReadingIt) {
  Worksheet sheet;
  for (int row = 0; row < 50; ++row) {
    ASSERT_EQ(sheet.store(0, row, std::to_string(row + 1), kSheetRoom),
              Worksheet::StoreResult::stored);
  }
  constexpr int kFormulas = 200;
  for (int row = 0; row < kFormulas; ++row) {
    ASSERT_EQ(sheet.store(255, row, "@SUM(A1..IU100,A1..IU100,A1..IU100)", kSheetRoom),
              Worksheet::StoreResult::stored);
  }
  EXPECT_EQ(value_at(sheet, "IV200"), 3 * 1275);

  struct Case {
    const char* name;
    const char* address;
    size_t looked_at;
  };
  const Case cases[] = {{"a cell in the block", "A1", kFormulas},
                        {"a new cell in the block", "IU100", kFormulas},
                        {"a cell outside it", "A101", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sheet.reader_visits();
    type_cells(sheet, {{c.address, "1000"}});
    EXPECT_EQ(sheet.reader_visits() - before, c.looked_at);
  }
  EXPECT_EQ(value_at(sheet, "IV1"), 3 * (1275 - 1 + 1000 + 1000));

  const size_t before = sheet.reader_visits();
  sheet.recalculate();
  EXPECT_EQ(sheet.reader_visits(), before);

  Worksheet loaded;
  ASSERT_EQ(loaded.load(sheet.serialize()), std::nullopt);
  EXPECT_EQ(loaded.reader_visits(), 0u);
  EXPECT_EQ(value_at(loaded, "IV1"), 3 * (1275 - 1 + 1000 + 1000));
}

}  // namespace

namespace {

// A range named many times in one list function is walked once; its values count as often
// as it is named, and the result is the one adding them one by one gives, to the bit.
TEST(SheetRepeatedRanges, CountAsOftenAsNamedAndAddUpAsOneByOne) {
  struct Case {
    const char* name;
    std::vector<const char*> values;  // A1 down
  };
  const Case cases[] = {
      {"whole numbers", {"1", "2", "-7", "40"}},
      {"fractions", {"0.1", "0.2", "0.3", "1e-17"}},
      {"whole numbers near 2^53", {"4503599627370496", "4503599627370495", "1"}},
      {"a label among them", {"3", "'x", "4"}},
      {"an error among them", {"3", "@ERR", "4"}},
      {"nothing", {}},
  };
  constexpr int kTimes = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    for (size_t row = 0; row < c.values.size(); ++row) {
      ASSERT_EQ(sheet.store(0, static_cast<int>(row), c.values[row], kSheetRoom),
                Worksheet::StoreResult::stored);
    }
    std::string ranges = "A1..A20";
    for (int i = 1; i < kTimes; ++i) ranges += ",A1..A20";
    type_cells(sheet, {{"C1", ("@SUM(" + ranges + ")").c_str()},
                       {"C2", ("@COUNT(" + ranges + ")").c_str()},
                       {"C3", ("@AVG(" + ranges + ")").c_str()},
                       {"C4", ("@MAX(" + ranges + ")").c_str()}});
    double sum = 0, max = 0;
    size_t count = 0;
    bool error = false;
    for (int i = 0; i < kTimes; ++i) {
      for (size_t row = 0; row < c.values.size(); ++row) {
        const tabulane::Value value = sheet.result(0, static_cast<int>(row));
        if (!value.is_number()) {
          error = true;
          continue;
        }
        max = count == 0 ? value.number : std::max(max, value.number);
        sum += value.number;
        ++count;
      }
    }
    EXPECT_EQ(value_at(sheet, "C2"), static_cast<double>(c.values.size() * kTimes));
    if (error) {
      EXPECT_EQ(value_at(sheet, "C1"), std::nullopt);
      continue;
    }
    EXPECT_EQ(value_at(sheet, "C1"), sum);
    if (count > 0) {
      EXPECT_EQ(value_at(sheet, "C3"), sum / static_cast<double>(count));
      EXPECT_EQ(value_at(sheet, "C4"), max);
    }
  }
}

}  // namespace
