// The short list that holds a formula's program keeps every item in order as it grows past
// its own room, and copies, moves and assignments between lists of every size (held inside
// the list or on the heap) give the same items and leave a moved-from list empty.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tabulane/sheet/small_list.h"

namespace {

using List = tabulane::SmallList<int, 3>;

List of_size(int count, int first = 0) {
  List list;
  for (int i = 0; i < count; ++i) list.push_back(first + i);
  return list;
}

std::vector<int> items(const List& list) {
  return {list.begin(), list.end()};
}

std::vector<int> expected(int count, int first = 0) {
  std::vector<int> result;
  for (int i = 0; i < count; ++i) result.push_back(first + i);
  return result;
}

// Inside the list, just full, just over, and well over its room.
constexpr int kSizes[] = {0, 1, 3, 4, 10};

TEST(SheetSmallList, KeepsItsItemsInOrderAsItGrows) {
  for (const int size : kSizes) {
    const List list = of_size(size);
    EXPECT_EQ(items(list), expected(size)) << size;
    EXPECT_EQ(list.size(), static_cast<size_t>(size));
    EXPECT_EQ(list.empty(), size == 0);
    if (size > 0) {
      EXPECT_EQ(list.front(), 0);
      EXPECT_EQ(list.back(), size - 1);
      EXPECT_EQ(list[size / 2], size / 2);
    }
  }
}

TEST(SheetSmallList, CopiesMovesAndAssignmentsBetweenEverySizeKeepTheItems) {
  for (const int from : kSizes) {
    for (const int to : kSizes) {
      const List source = of_size(from, 100);
      List copied = of_size(to);
      copied = source;
      EXPECT_EQ(items(copied), expected(from, 100)) << from << " copied over " << to;
      EXPECT_EQ(items(source), expected(from, 100));
      copied.push_back(7);  // the copy is its own
      EXPECT_EQ(items(source), expected(from, 100));

      List moving = of_size(from, 100);
      List moved = of_size(to);
      moved = std::move(moving);
      EXPECT_EQ(items(moved), expected(from, 100)) << from << " moved over " << to;
      EXPECT_TRUE(moving.empty());  // NOLINT(bugprone-use-after-move): left empty
      moving.push_back(5);          // and usable
      EXPECT_EQ(items(moving), std::vector<int>{5});
      EXPECT_EQ(items(moved), expected(from, 100));
    }
    List moving = of_size(from, 50);
    const List constructed(std::move(moving));
    EXPECT_EQ(items(constructed), expected(from, 50)) << from << " moved into a new list";
    EXPECT_TRUE(moving.empty());  // NOLINT(bugprone-use-after-move)
    const List copy(constructed);
    EXPECT_EQ(items(copy), expected(from, 50));
  }
}

TEST(SheetSmallList, AListAssignedToItselfKeepsItsItems) {
  for (const int size : kSizes) {
    List list = of_size(size);
    List& same = list;
    list = same;
    EXPECT_EQ(items(list), expected(size)) << size;
    list = std::move(same);
    EXPECT_EQ(items(list), expected(size)) << size;
  }
}

}  // namespace
