// After a change to the worksheet the host writes only the grid rows whose cells differ from
// the screen's. A row it wrongly left alone would show stale cells, so every edit here is
// checked against a full redraw of the grid and the pointer right after it: the full
// redraw must find nothing left to change. The cases reach rows and cells away from the
// edit (formulas, copies, moves, inserted and deleted rows and columns, widths, formats,
// recalculation), scroll the window, and run under a filter that keeps a region of the
// screen for itself, as the tutorial's does. Each edit's grid is also compared with one
// built by a grid drawer that never drew before, so a value's kept text cannot be stale.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/boundary.h"
#include "tabulane/display_services.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/grid_rows.h"
#include "tabulane/host_routines.h"
#include "tests/support/tabulane_fixture.h"

namespace {

using namespace testing_support;

// The screen's characters, then its reverse-video map.
std::string screen(const Tabulane& t) {
  return t.host.screen_text() + t.host.attribute_map();
}

// What a full redraw of the worksheet window (column letters, every grid row, the
// pointer), as DISPLAY with REDRAW set does it, leaves on the screen.
std::string after_full_redraw(Tabulane& t) {
  t.host.vars().REDRAW = tutor_abi::kRedrawAll;
  tabulane::HostRoutines::DISPLAY(&t.host);
  return screen(t);
}

// A filter on the write vectors that drops every byte of [start, end], as a tutorial
// window keeps its region: the host's own services write the rest. Scrolls are swallowed
// and noted, as the tutorial's filter does, which redisplays fully in their place.
struct ProtectedRegion {
  static inline int start = 0, end = -1;
  static inline bool scrolled = false;
  static uint16_t swallow(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
    scrolled = true;
    return 0;
  }
  template <int Vector>
  static uint16_t clip(tutor_abi::HostContext context, int16_t position, uint16_t count,
                       const uint8_t* source, uint16_t value) {
    const auto own =
        reinterpret_cast<tutor_abi::DisplayService>(tabulane::Host::own_vector_routine(Vector));
    const int last = position + count;  // one past the write
    if (position < start) {             // the part before the region
      const int cut = std::min(last, start) - position;
      own(context, position, static_cast<uint16_t>(cut), source, value);
    }
    if (last > end + 1) {  // the part after it
      const int from = std::max<int>(position, end + 1);
      own(context, static_cast<int16_t>(from), static_cast<uint16_t>(last - from),
          source ? source + (from - position) : nullptr, value);
    }
    return 0;
  }
  static void install(tabulane::Host& host) {
    auto& v = host.vars();
    v.TDWRITEA = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_TDWRITEA>);
    v.TDATTRSET = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_TDATTRSET>);
    v.ATTRCLR = reinterpret_cast<tutor_abi::AnyRoutine>(&clip<tabulane::V_ATTRCLR>);
    v.TDUP = v.TDDOWN = reinterpret_cast<tutor_abi::AnyRoutine>(&swallow);
    scrolled = false;
  }
};

// The grid rows' characters as a grid drawer that never drew before would build them: a
// formatted value kept from before an edit would differ from these.
std::string fresh_grid(const Tabulane& t) {
  const tabulane::WindowRecord& w = t.host.window_record();
  const int lines = w.bottom_row - w.top_row + 1;
  tabulane::GridRows fresh;
  fresh.lay_out(t.host.worksheet(), w.first_column, w.margin, t.host.cols(), lines);
  std::string text;
  for (int line = 0; line < lines; ++line) {
    const std::vector<uint8_t>& cells = fresh.build(t.host.worksheet(), w.first_row + line, line);
    for (size_t i = 0; i < cells.size(); i += 2) text += static_cast<char>(cells[i]);
    text += '\n';
  }
  return text;
}

std::string shown_grid(const Tabulane& t) {
  const tabulane::WindowRecord& w = t.host.window_record();
  const std::vector<uint8_t>& video = t.host.video();
  const size_t stride = static_cast<size_t>(t.host.cols()) * 2;
  std::string text;
  for (int row = w.top_row; row <= w.bottom_row; ++row) {
    for (size_t i = 0; i < stride; i += 2) text += static_cast<char>(video[row * stride + i]);
    text += '\n';
  }
  return text;
}

struct Edit {
  const char* name;
  const char* setup;  // typed first
  const char* edit;   // then this, whose redraw is checked
};

const Edit kEdits[] = {
    {"an entry", "", "123{RETURN}"},
    {"an entry replacing a label that spilled", "A label far too long for one cell{RETURN}",
     "{RIGHT}7{RETURN}"},
    {"an erased cell lets a label spill again", "A label far too long for one cell{RIGHT}5{RETURN}",
     "/RE{RETURN}"},
    {"a formula's readers on rows far below",
     "1{F5}A15{RETURN}+A1*2{F5}C20{RETURN}@SUM(A1..A15){RETURN}{HOME}", "7{RETURN}"},
    {"a copy down a column", "1{DOWN}2{DOWN}3{RETURN}{HOME}{RIGHT}+A1*2{RETURN}",
     "/C{RETURN}{DOWN}.{DOWN}{DOWN}{RETURN}"},
    {"a move", "1{DOWN}2{DOWN}3{RETURN}{HOME}{RIGHT}+A1+A3{RETURN}{HOME}",
     "/M.{DOWN}{RETURN}D5{RETURN}"},
    {"a row inserted", "1{DOWN}2{DOWN}3{DOWN}@SUM(A1..A3){RETURN}{HOME}{DOWN}", "/WIR{RETURN}"},
    {"a row deleted", "1{DOWN}2{DOWN}3{DOWN}@SUM(A1..A3){RETURN}{HOME}{DOWN}", "/WDR{RETURN}"},
    {"a column inserted", "1{RIGHT}2{RIGHT}+A1+B1{RETURN}{HOME}{RIGHT}", "/WIC{RETURN}"},
    {"a column deleted", "1{RIGHT}2{RIGHT}+A1+B1{RIGHT}x{RETURN}{HOME}{RIGHT}", "/WDC{RETURN}"},
    {"a column made wider", "1{RIGHT}22{RIGHT}333{RIGHT}4444{RETURN}{HOME}{RIGHT}",
     "/WCS20{RETURN}"},
    {"a column made narrow: values turn to asterisks", "123456{RIGHT}7{RETURN}{HOME}",
     "/WCS3{RETURN}"},
    {"the global width", "1{RIGHT}2{RIGHT}3{RETURN}", "/WGC4{RETURN}"},
    {"a range format", "12.75{DOWN}3{DOWN}+A1+A2{RETURN}{HOME}", "/RFC{RETURN}.{DOWN}{RETURN}"},
    {"the global format", "12.75{DOWN}3{DOWN}+A1+A2{RETURN}", "/WGFF1{RETURN}"},
    {"a label's alignment", "abc{DOWN}def{RETURN}{HOME}", "/RLR.{DOWN}{RETURN}"},
    {"labels and values hidden", "abc{DOWN}5{RETURN}{HOME}", "/RFH.{DOWN}{RETURN}"},
    {"a formula shown as Text typed again, its value the same", "1{DOWN}+A1{RETURN}/RFT{RETURN}",
     "+A1*1{RETURN}"},
    {"recalculation by F9 on a manual sheet",
     "/WGRM1{DOWN}+A1*10{F5}B18{RETURN}+A2+1{RETURN}{HOME}2{RETURN}", "{F9}"},
    {"an entry after the window scrolled down",
     "1{F5}A40{RETURN}+A1+1{DOWN}+A40*2{RETURN}{HOME}{F5}A45{RETURN}", "{F5}A1{RETURN}5{RETURN}"},
    {"an entry while the window shows columns to the right",
     "1{F5}M3{RETURN}+A1*3{RETURN}{F5}A1{RETURN}{F5}P20{RETURN}", "{F5}A1{RETURN}4{RETURN}"},
    {"a scroll by one row then an entry", "1{F5}A20{RETURN}+A1{RETURN}", "{DOWN}+A1+A20{RETURN}"},
    {"the whole worksheet erased", "1{DOWN}2{RIGHT}3{RETURN}", "/WEY"},
};

TEST(GridRedraw, AfterEachEditTheScreenIsWhatAFullRedrawWouldShow) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(e.name);
    Tabulane t;
    play(t, e.setup);
    const std::string before = screen(t);
    play(t, e.edit);
    const std::string after = screen(t);
    EXPECT_NE(after, before) << "the edit changed nothing on the screen";
    EXPECT_EQ(after_full_redraw(t), after);
    EXPECT_EQ(shown_grid(t), fresh_grid(t));
  }
}

TEST(GridRedraw, UnderAProtectingFilterTheRegionKeepsItsCellsAndTheRestIsAFullRedraw) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(e.name);
    Tabulane t;
    play(t, e.setup);
    // A region over grid rows 3 to 8 from the middle of a row, as a window's cells are.
    const int stride = t.host.cols() * 2;
    ProtectedRegion::start = 5 * stride + 30;
    ProtectedRegion::end = 10 * stride + 59;
    tabulane::DisplayServices::TDFILL(&t.host, static_cast<int16_t>(ProtectedRegion::start),
                                      ProtectedRegion::end - ProtectedRegion::start + 1, nullptr,
                                      0x7023);
    ProtectedRegion::install(t.host);
    play(t, e.edit);
    const std::vector<uint8_t>& video = t.host.video();
    for (int i = ProtectedRegion::start; i <= ProtectedRegion::end; ++i) {
      ASSERT_EQ(video[i], (i & 1) ? 0x70 : '#') << "byte " << i;
    }
    // The pointer moved below the rows above the region (a copy pointing down its column):
    // the grid scrolled, and the full redisplay that stands in for the scroll keeps the
    // region too.
    if (ProtectedRegion::scrolled) {
      after_full_redraw(t);
      for (int i = ProtectedRegion::start; i <= ProtectedRegion::end; ++i) {
        ASSERT_EQ(video[i], (i & 1) ? 0x70 : '#') << "byte " << i;
      }
    }
    const std::string after = screen(t);
    EXPECT_EQ(after_full_redraw(t), after);
  }
}

}  // namespace
