// The screen routines a module calls: CONOUT, MESSAGEE, ERASE and the others, the
// display vectors all host output goes through, the indicators, VIDEO_SYNC, the panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;

TEST(TabulaneScreenRoutines, FrameCodesBecomeBoxPiecesInConoutAndVdumpe) {
  Tabulane t;
  t.bind_all();
  auto setcur = t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR);
  auto conout = t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT);
  auto vdumpe = t.bound<tutor_abi::VdumpeRoutine>(tutor_abi::IMP_VDUMPE);
  setcur(&t.host, 0, 10);
  for (uint8_t code = 1; code <= 8; ++code) conout(&t.host, code);
  conout(&t.host, 'A');
  const uint8_t dump[] = {1, 2, 3, 4, 5, 6, 7, 8, 'B'};
  vdumpe(&t.host, dump, sizeof dump, 11 * 80 + 3);
  // The rows come back as UTF-8, where a box piece takes 3 bytes: 8 * 3 plus 1 for the letter is
  // 25. The three blanks before the dump on row 11 take one byte each, hence the offset of 3.
  EXPECT_EQ(t.row(10).substr(0, 25), "┌─┐│┘─└│A");
  EXPECT_EQ(t.row(11).substr(3, 25), "┌─┐│┘─└│B");
  // A cell is two bytes, the character and then its attribute, so cell n starts at byte 2n. Codes
  // 4 and 8 both show the upright piece, 0xB3.
  EXPECT_EQ(t.host.video()[(10 * 80) * 2], 0xDA);  // code page 437 in the buffer
  EXPECT_EQ(t.host.video()[(10 * 80 + 7) * 2], 0xB3);
}

// A long block, laid out many characters a step, shows every code as CONOUT shows it.
TEST(TabulaneScreenRoutines, VdumpeShowsEveryCodeAsConoutDoes) {
  Tabulane t;
  t.bind_all();
  auto setcur = t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR);
  auto conout = t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT);
  auto vdumpe = t.bound<tutor_abi::VdumpeRoutine>(tutor_abi::IMP_VDUMPE);
  uint8_t codes[256];
  // The codes run down from 255 to 0, so index i holds code 255 - i, which is what the trace
  // prints. At 80 columns the 256 cells take 3 full rows and 16 cells more: rows 2 to 5 for CONOUT
  // and 12 to 15 for VDUMPE, so the two never overlap.
  for (int code = 0; code < 256; ++code) codes[code] = static_cast<uint8_t>(255 - code);
  setcur(&t.host, 0, 2);
  for (const uint8_t code : codes) conout(&t.host, code);
  vdumpe(&t.host, codes, sizeof codes, 12 * 80);
  const uint8_t* video = t.host.video().data();
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(255 - i);
    EXPECT_EQ(video[(12 * 80 + i) * 2], video[(2 * 80 + i) * 2]);
    EXPECT_EQ(video[(12 * 80 + i) * 2 + 1], video[(2 * 80 + i) * 2 + 1]);
  }
}

TEST(TabulaneScreenRoutines, ConoutAndMessageeAdvanceAndWrapInTheCurrentAttribute) {
  HostOptions options;
  // A size other than 80 by 25 shows that wrapping follows the host's own columns and not a fixed
  // 80: the last column here is 80 and the last row 25.
  options.rows = 26;
  options.cols = 81;
  Tabulane t(options);
  t.bind_all();
  auto& v = t.host.vars();
  auto setcur = t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR);
  auto conout = t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT);
  auto messagee = t.bound<tutor_abi::MessageeRoutine>(tutor_abi::IMP_MESSAGEE);
  auto reverse = t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_REVERSE);
  auto normal = t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_NORMAL);

  setcur(&t.host, 79, 5);
  EXPECT_EQ(v.CURSX, 79);
  EXPECT_EQ(v.CURSY, 5);
  EXPECT_EQ(t.host.cursor_row(), 5);
  EXPECT_EQ(t.host.cursor_column(), 79);
  reverse(&t.host);
  conout(&t.host, 'X');
  conout(&t.host, 'Y');  // the last column
  conout(&t.host, 'Z');  // wraps to column 0 of the next row
  EXPECT_EQ(t.row(5).substr(79), "XY");
  EXPECT_EQ(t.row(6)[0], 'Z');
  EXPECT_EQ(v.CURSX, 1);
  EXPECT_EQ(v.CURSY, 6);
  EXPECT_EQ(t.reverse(5).substr(79), "RR");
  normal(&t.host);
  messagee(&t.host, "hello");
  EXPECT_EQ(t.row(6).substr(0, 6), "Zhello");
  EXPECT_EQ(t.reverse(6).substr(0, 6), "R.....");
  EXPECT_EQ(v.CURSX, 6);
  setcur(&t.host, 78, 7);
  messagee(&t.host, "abcde");  // runs on into the next row
  EXPECT_EQ(t.row(7).substr(78), "abc");
  EXPECT_EQ(t.row(8).substr(0, 2), "de");
  EXPECT_EQ(v.CURSX, 2);
  EXPECT_EQ(v.CURSY, 8);
}

TEST(TabulaneScreenRoutines, ConoutFromACursorAModuleSetAnywhereWritesTheCellThereAndMovesOn) {
  // A module may store any CURSX and CURSY. The cell goes to their linear position when it
  // lies in the buffer; the cursor moves one on, past the row's end to the next rows, and
  // stays on the last row below the screen.
  struct Case {
    int16_t x, y;
    int written;  // the buffer cell written, or -1
    int16_t next_x, next_y;
  };
  // The linear position is y * 80 + x, in a buffer of 2000 cells. For -5, 3 it is 240 - 5 = 235,
  // row 2 column 75, yet the cursor moves to -4 on row 3: a negative column is not normalised. For
  // 250, 1 it is 330, row 4 column 10. For 5, 30 it is 2405, past the end, so nothing is written
  // and the row is brought back to 24.
  const Case cases[] = {
      {3, 4, 4 * 80 + 3, 4, 4}, {79, 10, 10 * 80 + 79, 0, 11}, {79, 24, 24 * 80 + 79, 0, 24},
      {5, 30, -1, 6, 24},       {-1, 3, 2 * 80 + 79, 0, 3},    {-5, 3, 2 * 80 + 75, -4, 3},
      {0, -2, -1, 1, -2},       {100, 2, 3 * 80 + 20, 21, 3},  {250, 1, 4 * 80 + 10, 11, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Tabulane t;
    t.bind_all();
    // The fill word holds the attribute in its high byte, 0x07, and the character in its low byte,
    // 0x23 for '#', so a cell that nothing wrote to stays recognisable.
    t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0723);
    auto& v = t.host.vars();
    // The cursor is stored as unsigned words: -5 goes in as 0xFFFB, and the int16_t casts below
    // read it back with its sign.
    v.CURSX = static_cast<uint16_t>(c.x);
    v.CURSY = static_cast<uint16_t>(c.y);
    t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT)(&t.host, 'Q');
    std::vector<uint8_t> expected(4000);
    for (size_t i = 0; i < expected.size(); i += 2) {
      expected[i] = '#';
      expected[i + 1] = 0x07;
    }
    if (c.written >= 0) expected[2 * c.written] = 'Q';
    // Comparing the whole buffer also proves that no other cell changed and that moving past the
    // last row does not scroll.
    EXPECT_EQ(t.host.video(), expected);
    EXPECT_EQ(static_cast<int16_t>(v.CURSX), c.next_x);
    EXPECT_EQ(static_cast<int16_t>(v.CURSY), c.next_y);
  }
}

TEST(TabulaneScreenRoutines, EraseBlanksWholeRowsClampedToTheScreen) {
  struct Case {
    int16_t first, count;
    int first_blank, end_blank;  // rows blanked: [first_blank, end_blank)
  };
  // The clamp cuts the range and does not move it: first -3 with count 5 covers rows -3 to 1, so
  // rows 0 and 1 are blanked, not 0 to 4. From 22 with count 10 it ends at row 24, and a start at
  // 30 blanks nothing.
  const Case cases[] = {{2, 3, 2, 5}, {-3, 5, 0, 2}, {22, 10, 22, 25}, {5, 0, 5, 5}, {30, 2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
    Tabulane t;
    t.bind_all();
    // 0x70 is the reverse attribute, so the test also sees ERASE set the attribute back to normal
    // and not just the character to a blank.
    t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x7023);
    t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, c.first, c.count);
    for (int r = 0; r < 25; ++r) {
      const bool blank = r >= c.first_blank && r < c.end_blank;
      EXPECT_EQ(t.row(r), std::string(80, blank ? ' ' : '#')) << "row " << r;
      EXPECT_EQ(t.reverse(r), std::string(80, blank ? '.' : 'R')) << "row " << r;
    }
  }
}

TEST(TabulaneScreenRoutines, ErasenRvideoAndNormalAttributes) {
  Tabulane t;
  t.bind_all();
  t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0723);
  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 4, 22);
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, 72);
  // ERASEN starts at the cursor, column 4, and clears 72 cells. 4 + 72 + 4 = 80, so both margins
  // keep their '#'.
  EXPECT_EQ(t.row(22), "####" + std::string(72, ' ') + "####");
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, -1);  // nothing
  t.bound<tutor_abi::RvideoRoutine>(tutor_abi::IMP_RVIDEO)(&t.host, 3 * 80 + 4, 9);
  EXPECT_EQ(t.reverse(3), std::string(4, '.') + std::string(9, 'R') + std::string(67, '.'));
  EXPECT_EQ(t.row(3), std::string(80, '#'));  // characters untouched
}

TEST(TabulaneScreenRoutines, AllHostOutputGoesThroughTheDisplayVectors) {
  // With every display vector dropping its calls, nothing the host or a module's calls do
  // may change the buffer.
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
  // reinterpret_cast needs that, as it cannot take the lambda object itself.
  const auto drop = reinterpret_cast<AnyRoutine>(
      +[](HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) -> uint16_t { return 0; });
  for (int i = tabulane::V_TDCHAR; i < tabulane::kVectorCount; ++i) v.vector(i) = drop;
  // This is a copy, taken once the vectors are replaced, so the comparison at the end covers what
  // happens from here on.
  const std::vector<uint8_t> before = t.host.video();

  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 1, 1);
  t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT)(&t.host, 1);
  t.bound<tutor_abi::MessageeRoutine>(tutor_abi::IMP_MESSAGEE)(&t.host, "text");
  t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, 0, 25);
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, 10);
  t.bound<tutor_abi::RvideoRoutine>(tutor_abi::IMP_RVIDEO)(&t.host, 0, 10);
  const uint8_t dump[] = {'a', 2};
  t.bound<tutor_abi::VdumpeRoutine>(tutor_abi::IMP_VDUMPE)(&t.host, dump, 2, 0);
  v.REDRAW = 0xFF;
  v.DISP_FLAG = 0xFFFF;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  t.bound<tutor_abi::DspbottomRoutine>(tutor_abi::IMP_DSPBOTTOM)(&t.host, v.W1);
  t.bound<tutor_abi::DspbcurRoutine>(tutor_abi::IMP_DSPBCUR)(&t.host, 1, 2, 2);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_PUSH)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(&t.host);
  t.run("Label{RETURN}{DOWN}12{DOWN}/");  // typing, storing, moving, the menu
  t.run(std::string(1, '\x1b'));
  for (int i = 0; i < 30; ++i) t.host.press(keys::kDown);  // scrolls the grid
  t.host.press(keys::kPageDown);
  EXPECT_EQ(t.host.video(), before);
}

TEST(TabulaneScreenRoutines, DisplayRedrawsWhatIsMarkedAndClearsTheMarks) {
  struct Case {
    uint8_t redraw;
    uint16_t disp_flag;
    bool grid, panel, status;
  };
  const Case cases[] = {
      {0xFF, 0xFFFF, true, true, true}, {0xFF, 0, true, false, false},
      {0, 0x0001, false, true, false},  {0, 0x0002, false, false, true},
      {0, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.redraw) + "/" + std::to_string(c.disp_flag));
    Tabulane t;
    t.bind_all();
    auto& v = t.host.vars();
    // The screen is filled with '#' first, so a part shows its own text only if DISPLAY drew it in
    // this call.
    t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0723);
    v.REDRAW = c.redraw;
    v.DISP_FLAG = c.disp_flag;
    t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
    EXPECT_EQ(v.REDRAW, 0);
    EXPECT_EQ(v.DISP_FLAG, 0);
    // Both sides are bools, so a part drawn without its mark fails just as one left undrawn does.
    // REDRAW stands for the grid, bit 0 of DISP_FLAG for the panel and bit 1 for the status line.
    EXPECT_EQ(t.row(0).substr(0, 3) == "A1:", c.panel);
    EXPECT_EQ(t.row(2).substr(0, 9) == "        A", c.grid);
    EXPECT_EQ(t.row(3).substr(0, 4) == "1   ", c.grid);
    EXPECT_EQ(t.row(24)[0] == ' ', c.status);
  }
}

TEST(TabulaneScreenRoutines, IndicatorsShowTheModesAndTheLocks) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  t.kb.locks = 0x03;
  // GETMODES returns the lock state without storing it. MODES stays 0 until DSPIND, which reads
  // the locks, stores them and shows them.
  EXPECT_EQ(t.bound<tutor_abi::GetmodesRoutine>(tutor_abi::IMP_GETMODES)(&t.host), 0x03);
  EXPECT_EQ(v.MODES, 0);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  EXPECT_EQ(v.MODES, 0x03);
  EXPECT_EQ(t.row(24).substr(65), "CAPS NUM       ");
  EXPECT_EQ(t.row(0).substr(73), " READY ");
  EXPECT_EQ(t.reverse(0).substr(73), "RRRRRRR");
  // With the status line marked for the next DISPLAY, DSPIND leaves it alone.
  t.kb.locks = 0;
  v.DISP_FLAG = 0x0002;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  // CAPS is the text of the earlier call. The lock is already off, so a DSPIND that redrew the
  // line would have removed it.
  EXPECT_EQ(t.row(24).substr(65, 4), "CAPS");
}

TEST(TabulaneScreenRoutines, RedrawingRoutinesLeaveTheCursorAlone) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 17, 21);
  v.REDRAW = 0xFF;
  v.DISP_FLAG = 0xFFFF;
  v.DSPHEAD_MODE = 1;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  t.bound<tutor_abi::DspbottomRoutine>(tutor_abi::IMP_DSPBOTTOM)(&t.host, v.W1);
  t.bound<tutor_abi::DspbcurRoutine>(tutor_abi::IMP_DSPBCUR)(&t.host, 1, 3, 3);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(&t.host);
  EXPECT_EQ(v.CURSX, 17);
  EXPECT_EQ(v.CURSY, 21);
  EXPECT_EQ(t.host.cursor_row(), 21);
  EXPECT_EQ(t.host.cursor_column(), 17);
  // The host places it itself after a key: at the pointer, or after the entry typed.
  t.host.press(keys::kRight);
  // Column B starts after the 4 cells of row numbers and the 9 of column A, at 13. Worksheet row 1
  // is screen row 3.
  EXPECT_EQ(t.host.cursor_row(), 3);
  EXPECT_EQ(t.host.cursor_column(), 13);
  t.host.press('a');
  t.host.press('b');
  EXPECT_EQ(t.host.cursor_row(), 1);
  EXPECT_EQ(t.host.cursor_column(), 2);
}

TEST(TabulaneScreenRoutines, VideoSyncCountsAndTellsTheListener) {
  Tabulane t;
  t.bind_all();
  int heard = 0;
  t.host.set_video_sync_listener([&] { ++heard; });
  // The host may have synchronised the screen while it was set up, so the count is compared with
  // its value here and not with 0.
  const int before = t.host.video_syncs();
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_VIDEO_SYNC)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_VIDEO_SYNC)(&t.host);
  EXPECT_EQ(t.host.video_syncs(), before + 2);
  EXPECT_EQ(heard, 2);
}

TEST(TabulaneScreenRoutines, PanelPushAndPopPutRowsZeroAndOneBack) {
  Tabulane t;
  t.bind_all();
  const std::string row0 = t.row(0), row1 = t.row(1);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_PUSH)(&t.host);
  // Erasing both rows in between makes the pop visible; without it the rows would match even if
  // nothing was put back.
  t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, 0, 2);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);
  EXPECT_EQ(t.row(0), row0);
  EXPECT_EQ(t.row(1), row1);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);  // nothing to pop
  EXPECT_EQ(t.row(0), row0);
}

}  // namespace
