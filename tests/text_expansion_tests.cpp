#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/module_state.h"
#include "lesson/text_expansion.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tutor::state;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes repeat(uint8_t c, int n) {
  return Bytes(n, c);
}
Bytes word(int w) {
  return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
}

// Expands packed bytes for a screen of `columns` and `pages` segments; the pages as written.
bool expand(const Bytes& packed, int columns, int pages, Bytes* out) {
  tutor::reload_module();
  std::copy(packed.begin(), packed.end(), state.PACKED_TEXT.begin());
  state.PACKED_TEXT_LEN = static_cast<uint16_t>(packed.size());
  state.SCREEN_COLS = static_cast<int16_t>(columns);
  state.SEG_COUNT = static_cast<uint8_t>(pages);
  const bool ok = tutor::EXPAND_TEXT();
  out->assign(state.TEXT_PAGES.begin(), state.TEXT_PAGES.begin() + state.TEXT_PAGES_LEN);
  return ok;
}

const Bytes kLineStart = {0x08, 0x20};
const Bytes kLineBreak = {0x08, 0x08, 0x20};

TEST(TextExpansion, RunAcrossALineAndASecondPageContinuingIt) {
  const Bytes packed =
      text("Hello") + Bytes{0xFE, 0x14, '.'} + text("X") + Bytes{0} + text("abc") + Bytes{0, 0xFF};
  Bytes out;
  ASSERT_TRUE(expand(packed, 20, 2, &out));
  const Bytes expected = word(31) + kLineStart + text("Hello") + repeat('.', 12) + kLineBreak +
                         repeat('.', 8) + text("X") + word(3) + text("abc");
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), 38u);
}

TEST(TextExpansion, LineLayoutOnEightyColumns) {
  struct Case {
    const char* what;
    Bytes packed;
    Bytes expected;
  } cases[] = {
      {"a full line closes at once", Bytes{0xFE, 77, 'a', 0},
       word(82) + kLineStart + repeat('a', 77) + kLineBreak},
      {"100 blanks wrap", Bytes{0xFE, 100, ' ', 0},
       word(105) + kLineStart + repeat(' ', 77) + kLineBreak + repeat(' ', 23)},
      {"an empty run writes nothing", Bytes{0xFE, 0, 'z', 0}, word(2) + kLineStart},
      {"runs of the codes themselves", Bytes{0xFE, 3, 0xFF, 0xFE, 1, 0x00, 0xFE, 1, 0xFE, 0},
       word(7) + kLineStart + Bytes{0xFF, 0xFF, 0xFF, 0x00, 0xFE}},
      {"a first page of nothing", Bytes{0}, word(2) + kLineStart},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_TRUE(expand(c.packed + Bytes{0xFF}, 80, 1, &out)) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(TextExpansion, EmptyPageAfterAPageEnd) {
  Bytes out;
  ASSERT_TRUE(expand(Bytes{'a', 0, 0, 'b', 0, 0xFF}, 80, 3, &out));
  EXPECT_EQ(out, word(3) + kLineStart + text("a") + word(0) + word(1) + text("b"));
}

TEST(TextExpansion, StopsAtTheLastPageWithoutLookingFurther) {
  Bytes out;
  // No final 0xFF: the bytes after the last page end are never looked at.
  ASSERT_TRUE(expand(Bytes{'a', 0, 'b', 0}, 80, 2, &out));
  EXPECT_EQ(out, word(3) + kLineStart + text("a") + word(1) + text("b"));
}

// Bad packed text is outside input: it is refused, never read or written past a buffer.
TEST(TextExpansion, RefusesTextsThatDoNotMakeTheirPages) {
  struct Case {
    const char* what;
    Bytes packed;
    int pages;
    int columns;
  } cases[] = {
      {"end of text before the last page", Bytes{'a', 0, 0xFF}, 2, 80},
      {"bytes run out before the last page", Bytes{'a', 0, 'b'}, 2, 80},
      {"a run cut short", Bytes{'a', 0xFE, 5}, 1, 80},
      {"expansion larger than the pages buffer",
       Bytes{0xFE, 255,  'x', 0xFE, 255,  'x', 0xFE, 255,  'x', 0xFE, 255,  'x', 0xFE, 255,
             'x',  0xFE, 255, 'x',  0xFE, 255, 'x',  0xFE, 255, 'x',  0xFE, 255, 'x',  0},
       1, 80},
      {"a screen too narrow for a text column", Bytes{'a', 0}, 1, 3},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(expand(c.packed, c.columns, c.pages, &out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(TextExpansion, FillsThePagesBufferExactly) {
  // 2050 bytes: a length word and 2048 cells. On 80 columns each full line is 80 cells, so
  // 25 full lines (2000 cells, the first opening with the line start) and 48 more.
  Bytes packed;
  // Each full line costs 80 bytes: 77 text cells, the right border, the next line start.
  const int full_lines = 2046 / 80;  // 25 lines after the opening pair
  const int rest = 2046 - full_lines * 80;
  const int text_cells = full_lines * 77 + rest;
  int left = text_cells;
  while (left > 0) {
    const int n = std::min(left, 255);
    packed.insert(packed.end(), {0xFE, static_cast<uint8_t>(n), 'x'});
    left -= n;
  }
  packed.push_back(0);
  Bytes out;
  ASSERT_TRUE(expand(packed, 80, 1, &out));
  EXPECT_EQ(out.size(), 2050u);
  packed.insert(packed.end() - 1, 'y');  // one cell more no longer fits
  EXPECT_FALSE(expand(packed, 80, 1, &out));
}

}  // namespace
