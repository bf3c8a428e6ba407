// Long work reports its progress and can be stopped: a stopped recalculation leaves the
// cells it did not compute marked for the next one, a stopped load leaves the sheet it
// would have replaced.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tabulane/sheet/worksheet.h"
#include "tests/support/sheet_fixture.h"

namespace {

using namespace testing_support;
using tabulane::Worksheet;

constexpr int kChain = 2000;

// A1 holds `first`, and each cell below it one more than the cell above.
void build_chain(Worksheet& sheet, int first) {
  ASSERT_EQ(sheet.store(0, 0, std::to_string(first), kSheetRoom), Worksheet::StoreResult::stored);
  for (int row = 1; row < kChain; ++row) {
    ASSERT_EQ(sheet.store(0, row, "+A" + std::to_string(row) + "+1", kSheetRoom),
              Worksheet::StoreResult::stored);
  }
}

struct Call {
  Worksheet::Work work;
  size_t done, total;
};

// Records every call and stops at call number `stop_at` (counted from 1; 0 never stops).
Worksheet::ProgressCallback recorder(std::vector<Call>& calls, size_t stop_at = 0) {
  return [&calls, stop_at](Worksheet::Work work, size_t done, size_t total) {
    calls.push_back({work, done, total});
    return calls.size() != stop_at;
  };
}

TEST(SheetProgress, RecalculationReportsCellsDoneOutOfTheCellsReached) {
  Worksheet sheet;
  build_chain(sheet, 1);
  std::vector<Call> calls;
  sheet.set_progress(recorder(calls));
  type_cells(sheet, {{"A1", "2"}});
  ASSERT_EQ(calls.size(), (kChain - 1) / Worksheet::kProgressInterval);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].work, Worksheet::Work::recalculation);
    EXPECT_EQ(calls[i].done, (i + 1) * Worksheet::kProgressInterval);
    EXPECT_EQ(calls[i].total, static_cast<size_t>(kChain - 1));  // what A1 reaches
  }
  EXPECT_EQ(value_at(sheet, "A2000"), 2001);
  EXPECT_FALSE(sheet.needs_recalc());

  calls.clear();
  type_cells(sheet, {{"A1990", "5"}});  // reaches eleven cells: no call
  EXPECT_TRUE(calls.empty());
}

TEST(SheetProgress, AStoppedRecalculationIsFinishedByTheNextOne) {
  struct Case {
    const char* name;
    bool manual;
    // What finishes it: F9, or (automatic) the next change anywhere.
    bool by_next_change;
  };
  const Case cases[] = {{"automatic, F9", false, false},
                        {"automatic, next entry", false, true},
                        {"manual, F9", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worksheet sheet;
    build_chain(sheet, 1);
    sheet.set_manual(c.manual);
    std::vector<Call> calls;
    sheet.set_progress(recorder(calls, 1));
    type_cells(sheet, {{"A1", "101"}});
    if (c.manual) {
      EXPECT_FALSE(sheet.recalculate());
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(sheet.recalculation_stopped());
    EXPECT_TRUE(sheet.needs_recalc());
    // The cells computed before the stop have their new values, the others their old ones.
    EXPECT_EQ(value_at(sheet, "A2"), 102);
    EXPECT_EQ(value_at(sheet, "A2000"), 2000);

    sheet.set_progress(nullptr);
    if (c.by_next_change) {
      type_cells(sheet, {{"C1", "7"}});
    } else {
      EXPECT_TRUE(sheet.recalculate());
    }
    EXPECT_FALSE(sheet.recalculation_stopped());
    EXPECT_FALSE(sheet.needs_recalc());
    EXPECT_EQ(value_at(sheet, "A2000"), 2100);
  }
}

TEST(SheetProgress, AStoppedLoadLeavesTheSheetItWouldHaveReplaced) {
  Worksheet saved;
  build_chain(saved, 1);
  const std::string text = saved.serialize();

  // Stopped while reading lines, and while computing what was read.
  for (const Worksheet::Work stop_in : {Worksheet::Work::load, Worksheet::Work::recalculation}) {
    SCOPED_TRACE(stop_in == Worksheet::Work::load ? "reading" : "computing");
    Worksheet sheet;
    type_cells(sheet, {{"B2", "42"}});
    sheet.mark_saved();
    std::vector<Call> calls;
    sheet.set_progress([&](Worksheet::Work work, size_t done, size_t total) {
      calls.push_back({work, done, total});
      return work != stop_in;
    });
    EXPECT_EQ(sheet.load(text), std::string(Worksheet::kLoadCancelled));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().work, stop_in);
    if (stop_in == Worksheet::Work::load) {
      EXPECT_LT(calls.back().done, text.size());
      EXPECT_EQ(calls.back().total, text.size());
    }
    EXPECT_EQ(sheet.cell_count(), 1u);
    EXPECT_EQ(value_at(sheet, "B2"), 42);
    EXPECT_FALSE(sheet.changed());
    EXPECT_FALSE(sheet.needs_recalc());
  }
}

// A sort reports the rows whose keys it has read, and once more just before the rows move;
// stopped at any of those calls, it leaves every row where it was.
TEST(SheetProgress, ASortReportsItsRowsAndAStoppedOneMovesNothing) {
  constexpr int kRows = 600;
  Worksheet sheet;
  for (int row = 1; row <= kRows; ++row) {
    const std::string at = std::to_string(row);
    type_cells(sheet, {{("A" + at).c_str(), std::to_string(kRows + 1 - row).c_str()},
                       {("B" + at).c_str(), ("+A" + at + "*2").c_str()}});
  }
  const std::string before = sheet.serialize();
  const Worksheet::SortKey key{0, true};
  const std::vector<Call> expected = {{Worksheet::Work::sort, 256, kRows},
                                      {Worksheet::Work::sort, 512, kRows},
                                      {Worksheet::Work::sort, kRows, kRows}};
  for (size_t stop_at = 1; stop_at <= expected.size(); ++stop_at) {
    SCOPED_TRACE(stop_at);
    std::vector<Call> calls;
    sheet.set_progress(recorder(calls, stop_at));
    EXPECT_FALSE(sheet.sort_rows(range("A1..B600"), std::span(&key, 1)));
    ASSERT_EQ(calls.size(), stop_at);
    EXPECT_EQ(calls.back().work, expected[stop_at - 1].work);
    EXPECT_EQ(calls.back().done, expected[stop_at - 1].done);
    EXPECT_EQ(calls.back().total, expected[stop_at - 1].total);
    EXPECT_EQ(sheet.serialize(), before);
  }
  std::vector<Call> calls;
  sheet.set_progress(recorder(calls));
  ASSERT_TRUE(sheet.sort_rows(range("A1..B600"), std::span(&key, 1)));
  ASSERT_GT(calls.size(), expected.size());
  EXPECT_EQ(calls[expected.size()].work, Worksheet::Work::recalculation);  // after the move
  EXPECT_EQ(value_at(sheet, "A1"), 1);
  EXPECT_EQ(value_at(sheet, "B600"), 2 * kRows);
}

TEST(SheetProgress, TheCallbackStaysThroughClearAndLoad) {
  Worksheet saved;
  build_chain(saved, 1);
  const std::string text = saved.serialize();
  Worksheet sheet;
  std::vector<Call> calls;
  sheet.set_progress(recorder(calls));
  sheet.clear();
  ASSERT_EQ(sheet.load(text), std::nullopt);
  EXPECT_FALSE(calls.empty());
  calls.clear();
  type_cells(sheet, {{"A1", "3"}});
  EXPECT_FALSE(calls.empty());
}

}  // namespace
