// The entry editor on its own: typing and editing keys, the part of a long entry row 1
// shows, and what pointing writes into the entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/entry/entry_editor.h"
#include "text/keys.h"

namespace {

namespace keys = tabulane::keys;
using tabulane::EntryChange;
using tabulane::EntryEditor;

TEST(TabulaneEntry, EditKeysMoveTheCursorDeleteAndInsertAtIt) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    std::string text;
    size_t cursor_column;
  } cases[] = {
      {"a character at the end", {'4'}, "+A1*34", 6},
      {"inserted before the cursor", {keys::kLeft, keys::kLeft, 'B'}, "+A1B*3", 4},
      {"BACKSPACE before the cursor", {keys::kHome, keys::kRight, keys::kBackspace}, "A1*3", 0},
      {"DEL at the cursor", {keys::kHome, keys::kDelete}, "A1*3", 0},
      {"the cursor stops at both ends", {keys::kRight, keys::kHome, keys::kLeft, 'x'}, "x+A1*3", 1},
      {"BACKSPACE at the start and DEL at the end do nothing",
       {keys::kDelete, keys::kHome, keys::kBackspace},
       "+A1*3",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EntryEditor entry;
    entry.start_editing("+A1*3");
    for (uint16_t key : c.keys) EXPECT_EQ(entry.edit(key), EntryChange::changed);
    EXPECT_EQ(entry.text(), c.text);
    entry.shown(80, true);
    EXPECT_EQ(entry.cursor_column(true), c.cursor_column);
  }
}

TEST(TabulaneEntry, KeysThatDoNotEditAndAnEntryAsLongAsItMayBe) {
  EntryEditor entry;
  entry.start('a');
  EXPECT_EQ(entry.type(keys::kF1), EntryChange::not_editing);
  EXPECT_EQ(entry.edit(keys::kTab), EntryChange::not_editing);
  while (entry.text().size() < tabulane::kLongestEntry) {
    ASSERT_EQ(entry.type('b'), EntryChange::changed);
  }
  EXPECT_EQ(entry.type('c'), EntryChange::refused);
  entry.edit_at(3);
  EXPECT_EQ(entry.edit('c'), EntryChange::refused);
  EXPECT_EQ(entry.text().size(), tabulane::kLongestEntry);
  EXPECT_EQ(entry.type(keys::kBackspace), EntryChange::changed);
  EXPECT_EQ(entry.text().size(), tabulane::kLongestEntry - 1);
}

// Row 1 is 10 columns wide here: the last column is kept for the cursor past the end.
TEST(TabulaneEntry, ALongEntryScrollsOnlyAsFarAsTheCursorNeeds) {
  EntryEditor entry;
  entry.start('a');
  for (char c : std::string("bcdefghijkl")) entry.type(c);
  EXPECT_EQ(entry.shown(10, false), "defghijkl");  // the end, and room for the cursor
  EXPECT_EQ(entry.cursor_column(false), 9u);
  entry.edit_from_end();
  for (int i = 0; i < 9; ++i) entry.edit(keys::kLeft);
  EXPECT_EQ(entry.shown(10, true), "defghijkl");  // the cursor is still on the row
  EXPECT_EQ(entry.cursor_column(true), 0u);
  entry.edit(keys::kLeft);
  EXPECT_EQ(entry.shown(10, true), "cdefghijkl");  // one more moves it by one
  entry.edit(keys::kHome);
  for (int i = 0; i < 4; ++i) entry.edit(keys::kDelete);
  EXPECT_EQ(entry.shown(10, true), "efghijkl");  // all of it fits again: from the start
}

TEST(TabulaneEntry, PointingWritesTheCellOrRangeAfterTheEntryAndTakesItBack) {
  EntryEditor entry;
  entry.start('+');
  EXPECT_TRUE(entry.ends_before_an_address());
  entry.start_pointing({2, 4});
  entry.point_at(entry.pointing_range({1, 2}));
  EXPECT_EQ(entry.text(), "+B3");
  entry.anchor_at({1, 2});
  entry.point_at(entry.pointing_range({0, 5}));  // corners in any order
  EXPECT_EQ(entry.text(), "+A3..B6");
  EXPECT_EQ(entry.entry_cell(), (tabulane::CellRef{2, 4}));
  entry.take_back_pointing();
  EXPECT_EQ(entry.text(), "+");
  entry.type('B');
  entry.type('3');
  EXPECT_FALSE(entry.ends_before_an_address());
}

}  // namespace
