// The screen on its own, without a host: what it draws goes through the display vectors it
// is given, with its context, and the text cursor moves as the module's routines expect.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/screen/screen.h"

namespace {

using tabulane::HostVariables;
using tabulane::Screen;

// One call that reached a display vector.
struct Call {
  int vector;
  // Both are in bytes, two to a screen cell: three characters written from column 8 of row 0 give
  // position 16 and count 6.
  int position, count;
  uint16_t value;
  bool operator==(const Call&) const = default;
};

// A screen whose vectors record each call and then do the service's work on the screen
// the context names, as the host's own routines do.
struct RecordingScreen {
  RecordingScreen(int16_t rows, int16_t cols) {
    vars.NSROWS = rows;
    vars.NSCOLS = cols;
    vars.NCHARS = static_cast<int16_t>(rows * cols);
    vars.TDCHAR = reinterpret_cast<tutor_abi::AnyRoutine>(&record<tabulane::V_TDCHAR>);
    vars.TDWRITEA = reinterpret_cast<tutor_abi::AnyRoutine>(&record<tabulane::V_TDWRITEA>);
    vars.TDFILL = reinterpret_cast<tutor_abi::AnyRoutine>(&record<tabulane::V_TDFILL>);
    vars.TDCURSOR = reinterpret_cast<tutor_abi::AnyRoutine>(&record<tabulane::V_TDCURSOR>);
    // The vectors are already set here, yet clear() adds nothing to calls: the cursor test below
    // compares the whole list, and that list begins with its own first call.
    screen.clear();
  }

  template <int kVector>
  static uint16_t record(tutor_abi::HostContext context, int16_t position, uint16_t count,
                         const uint8_t* source, uint16_t value) {
    // The context is the pointer handed to screen at construction, so the work lands on the same
    // screen that made the call. A copy of this struct would still name the first object as its
    // context.
    auto& self = *static_cast<RecordingScreen*>(context);
    // Recorded before the work is done and after the arguments have taken their 16-bit types, so a
    // test sees exactly what reached the vector.
    self.calls.push_back({kVector, position, count, value});
    switch (kVector) {
      case tabulane::V_TDCHAR:
        // One cell is written whatever the count says; the count is only recorded, and
        // put_at_cursor passes 2 for it.
        self.screen.put_cell_word(position, value);
        break;
      case tabulane::V_TDWRITEA:
        self.screen.write_bytes(position, count, source);
        break;
      case tabulane::V_TDFILL:
        self.screen.fill(position, count, value);
        break;
      case tabulane::V_TDCURSOR:
        self.screen.move_visible_cursor(position);
        break;
    }
    return 0;
  }

  // Declared before screen, which is built from it. Tests change the cursor fields here directly
  // and the screen works from the changed values.
  HostVariables vars;
  Screen screen{vars, this};
  std::vector<Call> calls;
};

TEST(TabulaneScreen, ACallTheSixteenBitFormCannotCarryReachesTheVectorCutToTheBuffer) {
  RecordingScreen s(5, 20);  // 200 bytes
  // Longer than the largest count asked for below, 65540, so every source byte a case names
  // exists, including the 32818 bytes that lie before the buffer in the first case.
  const std::vector<uint8_t> source(100000, 'x');
  // The first case starts at -32818 and runs 32828 bytes, so it ends at 10 and only bytes 0 to 9
  // remain. The second starts at 190 of 200, which leaves room for 10. When nothing remains, no
  // vector is called at all.
  struct Case {
    const char* what;
    int position, count;
    std::vector<Call> expected;
  } cases[] = {
      {"a start before INT16_MIN, the end inside",
       INT16_MIN - 50,
       -(INT16_MIN - 50) + 10,
       {{tabulane::V_TDWRITEA, 0, 10, 0}}},
      {"a count beyond UINT16_MAX", 190, UINT16_MAX + 5, {{tabulane::V_TDWRITEA, 190, 10, 0}}},
      {"wholly past the end", INT16_MAX + 1, 4, {}},
      {"a negative count", 0, -2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.calls.clear();
    // The arguments go in as int. Narrowed before being cut, -32818 would turn into 32718 and a
    // count of 65540 into 4, and both calls would look plausible but be wrong.
    s.screen.call_display(tabulane::V_TDWRITEA, c.position, c.count, source.data(), 0);
    EXPECT_EQ(s.calls, c.expected);
  }
}

TEST(TabulaneScreen, TheTextCursorMovesOnOverRowsAndStaysOnTheLastRow) {
  struct Case {
    const char* what;
    uint16_t x, y;
    // Cells to move by, on rows of 10. From column 8 of row 1, 4 cells reach 12, which is column 2
    // of row 2. From column 8 of row 4, 10 cells reach 18: the column becomes 8 and the row is
    // held at 4. A negative sum borrows nothing from the row: 2 - 5 is stored as 65533.
    int cells;
    uint16_t end_x, end_y;
  } cases[] = {
      {"within the row", 3, 1, 4, 7, 1},
      {"onto the next row", 8, 1, 4, 2, 2},
      {"over two rows", 0, 0, 25, 5, 2},
      {"past the last row", 8, 4, 10, 8, 4},
      {"a row below the screen is pulled back", 0, 9, 1, 1, 4},
      {"before the row's start only the column moves", 2, 3, -5, uint16_t(-3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingScreen s(5, 10);
    s.vars.CURSX = c.x;
    s.vars.CURSY = c.y;
    s.screen.advance_cursor(c.cells);
    EXPECT_EQ(s.vars.CURSX, c.end_x);
    EXPECT_EQ(s.vars.CURSY, c.end_y);
  }
}

TEST(TabulaneScreen, TextAtTheCursorGoesThroughTheVectorsInTheCurrentAttribute) {
  RecordingScreen s(3, 10);
  s.screen.set_cursor(8, 0);
  s.screen.set_attribute(0x70);
  // The fourth byte lies beyond the count of 3 passed below, so it must not appear on the screen.
  const uint8_t text[] = {'a', 'b', 'c', 4};
  s.screen.write_at_cursor(text, 3);
  s.screen.put_at_cursor(4);  // a frame code: the box piece
  // The text takes bytes 16 to 21, so the next character goes to 22, the second cell of row 1. In
  // 0x70B3 the high byte is the attribute and the low byte is the character that frame code 4
  // became.
  const std::vector<Call> expected = {{tabulane::V_TDCURSOR, 16, 0, 0},
                                      {tabulane::V_TDWRITEA, 16, 6, 0},
                                      {tabulane::V_TDCHAR, 22, 2, 0x70B3}};
  EXPECT_EQ(s.calls, expected);
  EXPECT_EQ(s.screen.row_text(0), "        ab");
  EXPECT_EQ(s.screen.row_text(1), "c│        ");
  // The map has one mark per cell: R where attribute 0x70 was written, a dot where it was not. The
  // four marked cells run across the row end just as the text does.
  EXPECT_EQ(s.screen.attribute_map(), "........RR\nRR........\n..........\n");
  EXPECT_EQ(s.vars.CURSX, 2);
  EXPECT_EQ(s.vars.CURSY, 1);
  EXPECT_EQ(s.screen.cursor_row(), 0);  // the visible cursor stays where SETCUR put it
  EXPECT_EQ(s.screen.cursor_column(), 8);
}

TEST(TabulaneScreen, TheTextDumpListenerHearsOfEveryBlockAnEmptyOneIncluded) {
  RecordingScreen s(3, 10);
  std::vector<std::pair<int, int>> heard;
  s.screen.set_text_dump_listener([&](int cell, int length) { heard.push_back({cell, length}); });
  const uint8_t text[] = {1, 2, 3};
  // The last argument is a cell number, not a byte position: 11 is column 1 of row 1. The codes 1,
  // 2 and 3 are drawn as box pieces.
  s.screen.dump_block(text, 3, 11);
  // A real pointer with length 0 draws nothing but is still reported; the null pointer below is
  // what silences the listener.
  s.screen.dump_block(text, 0, 20);
  s.screen.dump_block(nullptr, 0, 5);  // no block at all: nothing shown, nothing heard
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{11, 3}, {20, 0}}));
  EXPECT_EQ(s.screen.row_text(1), " ┌─┐      ");
}

TEST(TabulaneScreen, EraseBlanksRowsClampedToTheScreenAndCellsFromTheCursor) {
  RecordingScreen s(4, 5);
  // 40 bytes are all 20 cells of the 4 by 5 screen, each holding an x in attribute 0x07, so
  // whatever is erased later shows as a gap.
  s.screen.fill(0, 40, 0x0778);
  // The second argument is a number of rows, not an end row: rows -1 and 0 are asked for, and only
  // row 0 exists.
  s.screen.erase_rows(-1, 2);  // row 0 only
  s.screen.erase_rows(3, 5);   // row 3 only
  s.vars.CURSX = 3;
  s.vars.CURSY = 1;
  // Three cells from column 3 of row 1 are the last two of that row and the first of row 2.
  s.screen.erase_at_cursor(3);  // on into row 2
  s.screen.erase_at_cursor(0);  // nothing
  EXPECT_EQ(s.screen.screen_text(), "     \nxxx  \n xxxx\n     \n");
}

}  // namespace
