// Tabulane's display services: byte semantics, odd positions, the buffer's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hooks/hook_table.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
using tabulane::HostOptions;

// The video buffer's first 12 bytes after a service call on a buffer of 'x' cells in
// attribute 0x07, shown as pairs "cA" of character and attribute digit-coded.
struct ServiceCase {
  const char* what;
  int vector;
  int position, count;
  const char* source;  // characters and attributes interleaved, from position on
  uint16_t value;
  std::vector<uint8_t> first_bytes;  // the expected bytes 0 to 11
};

std::vector<uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(TabulaneDisplayServices, EachServiceWritesExactlyItsBytes) {
  using namespace tabulane;
  const ServiceCase cases[] = {
      {"TDCHAR cell word", V_TDCHAR, 2, 0, nullptr, 0x7041, bytes("x\7Apx\7x\7x\7x\7")},
      {"TDCHAR odd position", V_TDCHAR, 3, 0, nullptr, 0x7041, bytes("x\7xAp\7x\7x\7x\7")},
      {"TDWRITE characters only", V_TDWRITE, 2, 4, "a1b2", 0, bytes("x\7a\7b\7x\7x\7x\7")},
      {"TDWRITE from an attribute byte", V_TDWRITE, 3, 4, "1b2c", 0, bytes("x\7x\7b\7c\7x\7x\7")},
      {"TDWRITEA both", V_TDWRITEA, 2, 4, "apbq", 0, bytes("x\7apbqx\7x\7x\7")},
      {"TDWRITEA odd start", V_TDWRITEA, 3, 3, "pbq", 0, bytes("x\7xpbqx\7x\7x\7")},
      {"TDFILL cells", V_TDFILL, 0, 6, nullptr, 0x7020, bytes(" p p px\7x\7x\7")},
      {"TDFILL odd start", V_TDFILL, 1, 4, nullptr, 0x7020, bytes("xp p \7x\7x\7x\7")},
      {"TDATTR attributes only", V_TDATTR, 0, 4, "?p?q", 0, bytes("xpxqx\7x\7x\7x\7")},
      {"TDATTR odd start", V_TDATTR, 1, 3, "p?q", 0, bytes("xpxqx\7x\7x\7x\7")},
      {"TDATTRSET", V_TDATTRSET, 2, 4, nullptr, 0x70, bytes("x\7xpxpx\7x\7x\7")},
      {"TDATTRSET count 3 covers two attributes", V_TDATTRSET, 1, 3, nullptr, 0x70,
       bytes("xpxpx\7x\7x\7x\7")},
      {"TDATTRCOMP", V_TDATTRCOMP, 0, 4, nullptr, 0, bytes("xpxpx\7x\7x\7x\7")},
      {"count 0 writes nothing", V_TDWRITEA, 2, 0, "ab", 0, bytes("x\7x\7x\7x\7x\7x\7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tabulane t;
    t.service(V_TDFILL)(&t.host, 0, static_cast<uint16_t>(t.host.video().size()), nullptr, 0x0778);
    // 'p' and 'q' stand for attributes 0x70 and 0x71 in the expectations and sources.
    std::string source = c.source ? c.source : "";
    for (char& ch : source) ch = ch == 'p' ? 0x70 : ch == 'q' ? 0x71 : ch;
    std::vector<uint8_t> expected = c.first_bytes;
    for (auto& b : expected) b = b == 'p' ? 0x70 : b == 'q' ? 0x71 : b;
    t.service(c.vector)(&t.host, static_cast<int16_t>(c.position), static_cast<uint16_t>(c.count),
                        reinterpret_cast<const uint8_t*>(source.data()), c.value);
    const std::vector<uint8_t> first(t.host.video().begin(), t.host.video().begin() + 12);
    EXPECT_EQ(first, expected);
  }
}

TEST(TabulaneDisplayServices, AttributeComplementSwapsNormalAndReverse) {
  using namespace tabulane;
  Tabulane t;
  t.service(V_TDFILL)(&t.host, 0, 4, nullptr, 0x7041);
  t.service(V_TDATTRCOMP)(&t.host, 0, 4, nullptr, 0);
  EXPECT_EQ(t.host.video()[1], 0x07);
  EXPECT_EQ(t.host.video()[3], 0x07);
  t.service(V_TDATTRCOMP)(&t.host, 2, 2, nullptr, 0);
  EXPECT_EQ(t.host.video()[3], 0x70);
}

TEST(TabulaneDisplayServices, WritesAcrossTheBufferEdgesKeepOnlyTheInsideBytes) {
  using namespace tabulane;
  Tabulane t;
  const int size = static_cast<int>(t.host.video().size());
  const std::vector<uint8_t> source(64, 'z');
  // Before the start: only bytes 0 to 5 are written, from source[10] on.
  t.service(V_TDWRITEA)(&t.host, -10, 16, source.data(), 0);
  EXPECT_EQ(t.host.video()[0], 'z');
  EXPECT_EQ(t.host.video()[5], 'z');
  EXPECT_EQ(t.host.video()[6], ' ');
  // Past the end: nothing beyond the buffer (the sanitizers would see it).
  t.service(V_TDWRITEA)(&t.host, static_cast<int16_t>(size - 4), 60, source.data(), 0);
  t.service(V_TDFILL)(&t.host, static_cast<int16_t>(size - 1), 1000, nullptr, 0x7021);
  t.service(V_TDCHAR)(&t.host, static_cast<int16_t>(size - 1), 0, nullptr, 0x7021);
  t.service(V_TDCHAR)(&t.host, -1, 0, nullptr, 0x7021);
  EXPECT_EQ(t.host.video()[size - 1], '!');  // TDCHAR's low byte; its high byte is outside
  EXPECT_EQ(t.host.video()[size - 4], 'z');  // TDWRITEA's last bytes
  EXPECT_EQ(t.host.video()[size - 2], 'z');
  EXPECT_EQ(t.host.video()[0], 0x70);  // the high byte of the cell word at -1
  EXPECT_EQ(t.host.video().size(), static_cast<size_t>(size));
}

TEST(TabulaneDisplayServices, ScrollsMoveARegionAndBlankWhatIsUncovered) {
  using namespace tabulane;
  HostOptions small;
  small.rows = 5;
  small.cols = 13;
  struct Case {
    int vector;
    std::vector<std::string> rows;  // rows 1 to 3, columns 2 to 4, after the scroll
  };
  const Case cases[] = {
      {V_TDUP, {"def", "ghi", "   "}},
      {V_TDDOWN, {"   ", "abc", "def"}},
      {V_TDLEFT, {"bc ", "ef ", "hi "}},
      {V_TDRIGHT, {" ab", " de", " gh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    Tabulane t(small);
    const char* text[] = {"abc", "def", "ghi"};
    for (int r = 0; r < 3; ++r) {
      for (int x = 0; x < 3; ++x) {
        t.service(V_TDCHAR)(&t.host, static_cast<int16_t>(((1 + r) * 13 + 2 + x) * 2), 0, nullptr,
                            static_cast<uint16_t>(0x0700 | text[r][x]));
      }
    }
    // Cells outside the region stay.
    t.service(V_TDCHAR)(&t.host, (1 * 13 + 5) * 2, 0, nullptr, 0x0700 | '#');
    t.service(c.vector)(&t.host, (1 * 13 + 2) * 2, 6, nullptr, 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.row(1 + r).substr(2, 3), c.rows[r]) << "row " << r;
    EXPECT_EQ(t.row(1)[5], '#');
  }
}

TEST(TabulaneDisplayServices, WritesTheFilterCutsAtAnOddByteLandExactly) {
  // The region ends on a character byte, so what is left of a write starting inside it
  // begins on an attribute byte; the rest of the source goes exactly where it belongs.
  using namespace tabulane;
  struct Case {
    int vector;
    bool characters, attributes;  // which bytes the service copies
  };
  const Case cases[] = {
      {V_TDWRITEA, true, true}, {V_TDWRITE, true, false}, {V_TDATTR, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    Tabulane t;
    tutor::reload_module();
    t.host.bind_module(MODULE_DESCRIPTOR);
    t.service(V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0778);
    tutor::SWAP_HOOKS();
    tutor::state.PROT_START = 0x0281;
    tutor::state.PROT_END = 0x0290;
    std::vector<uint8_t> source(0x18);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
    // Through the hooked vector, as the host's own writes go.
    t.service(c.vector)(&t.host, 0x0288, static_cast<uint16_t>(source.size()), source.data(), 0);
    tutor::SWAP_HOOKS();
    const auto& video = t.host.video();
    for (int offset = 0x0280; offset < 0x02A4; ++offset) {
      const bool written =
          offset >= 0x0291 && offset < 0x02A0 && ((offset & 1) ? c.attributes : c.characters);
      const uint8_t before = (offset & 1) ? 0x07 : 'x';
      EXPECT_EQ(video[offset], written ? source[offset - 0x0288] : before)
          << "offset 0x" << std::hex << offset;
    }
  }
}

TEST(TabulaneDisplayServices, CursorServiceMovesTheVisibleCursor) {
  using namespace tabulane;
  Tabulane t;
  t.service(V_TDCURSOR)(&t.host, (7 * 80 + 12) * 2 + 1, 0, nullptr, 0);
  EXPECT_EQ(t.host.cursor_row(), 7);
  EXPECT_EQ(t.host.cursor_column(), 12);
  t.service(V_TDCURSOR)(&t.host, -2, 0, nullptr, 0);  // off the screen: stays
  EXPECT_EQ(t.host.cursor_row(), 7);
}

}  // namespace
