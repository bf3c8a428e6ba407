// The display hooks in isolation: the host's own display routines are recorders placed in
// the hook table's slots, as they are while the hooks are installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hooks/hook_table.h"
#include "hooks/output_filter.h"
#include "host/module.h"
#include "host/module_state.h"

namespace {

using tutor::state;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;

// Each test calls hooks directly and looks at what got through: recorder<Slot> appends a Call for
// every call that reaches its slot, so an empty list means the hook dropped the output. The
// fixture refills the hook table, the bound imports and the protected region before each test.
// Tests steer the hooks through the module's shared state (PROT_START, PROT_END, FILTER_OFF) and
// through mark_off_refuses. Scrolls are not recorded as calls but leave SCROLL_PENDING on, and
// DEFERRED_REDISPLAY later turns that into calls of the fake display and root stub.
struct Call {
  int slot;
  int16_t position;
  uint16_t count;
  const uint8_t* source;
  uint16_t value;
};
// Globals, because the recorders and fakes are plain functions reached through tables and have no
// fixture object to write to. What one test leaves here would be seen by the next, hence the
// clearing in SetUp.
std::vector<Call> calls;
int displays = 0;
int root_stubs = 0;
// What fake_mark_off returns: true makes the cursor hook hold back a cursor move inside the
// region.
bool mark_off_refuses = false;
uint8_t redraw = 0;
uint16_t disp_flag = 0;
uint16_t bcrange = 0, bccol = 0, bcrow = 0;
struct RootStubCall {
  uint16_t range, column, row;
  void* const* inline_entry;
} last_root_stub{};

// The arguments do not say which slot was called, so each slot gets its own instantiation with the
// number built in.
template <int Slot>
uint16_t recorder(HostContext, int16_t position, uint16_t count, const uint8_t* source,
                  uint16_t value) {
  calls.push_back({Slot, position, count, source, value});
  return 1;
}
void fake_display(HostContext) {
  ++displays;
}
bool fake_mark_off(HostContext) {
  return mark_off_refuses;
}
void fake_dspbcur(HostContext, uint16_t, uint16_t, uint16_t) {}
void fake_root_stub(HostContext, uint16_t range, uint16_t column, uint16_t row,
                    void* const* inline_entry) {
  ++root_stubs;
  last_root_stub = {range, column, row, inline_entry};
}

// T may be a function or a variable type, so one helper fills both kinds of import entry.
template <class T>
void bind(tutor_abi::ImportIndex i, T* object) {
  tutor::IMPORT_TABLE.entry[i] = reinterpret_cast<void*>(object);
}

// Slots runs from 0 to 12, which fills table entries 3 to 15. The recorder's number is the entry's
// index, so Call::slot can be compared with the SLOT_ constants.
template <int... Slots>
void install_recorders(std::integer_sequence<int, Slots...>) {
  ((tutor::HOOK_TABLE[Slots + 3] = reinterpret_cast<AnyRoutine>(&recorder<Slots + 3>)), ...);
}

class OutputFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that the recorders, bindings and region set below have the last word.
    tutor::reload_module();
    calls.clear();
    displays = root_stubs = 0;
    mark_off_refuses = false;
    // With bcrange at 0 a deferred redisplay is expected to make no root stub call; a test that
    // wants one sets it.
    redraw = 0, disp_flag = 0, bcrange = 0;
    install_recorders(std::make_integer_sequence<int, 13>{});
    bind(tutor_abi::IMP_DISPLAY, &fake_display);
    bind(tutor_abi::IMP_MARK_OFF, &fake_mark_off);
    bind(tutor_abi::IMP_ROOT_STUB, &fake_root_stub);
    bind(tutor_abi::IMP_DSPBCUR, &fake_dspbcur);
    bind(tutor_abi::IMP_REDRAW, &redraw);
    bind(tutor_abi::IMP_DISP_FLAG, &disp_flag);
    bind(tutor_abi::IMP_BCRANGE, &bcrange);
    bind(tutor_abi::IMP_BCCOL, &bccol);
    bind(tutor_abi::IMP_BCROW, &bcrow);
    // Both ends belong to the region: 1000 and 1099 are protected, 999 and 1100 are not. The
    // numbers in the tests below are worked out from these two.
    state.PROT_START = 1000;
    state.PROT_END = 1099;
  }
};

// The checks compare pointers into this array, not its bytes.
const uint8_t kSource[400] = {};

TEST_F(OutputFilter, CharacterAtTheRegionEdges) {
  struct Case {
    int16_t position;
    bool passed;
  } cases[] = {{1000, false}, {1099, false}, {999, true}, {1100, true}, {1050, false}};
  for (const Case& c : cases) {
    calls.clear();
    tutor::TDCHAR_HOOK(nullptr, c.position, 0, nullptr, 0x0741);
    EXPECT_EQ(calls.size(), c.passed ? 1u : 0u) << "position " << c.position;
  }
}

TEST_F(OutputFilter, ClipsWritesByStartAndEnd) {
  // A write covers position up to, but not including, position + count. The back cut at 1096 loses
  // 1096 to 1099, so it goes on at 1100 with 10 - 4 = 6 left and its source moved by 4. From 1090
  // all 10 are lost, yet the end, 1100, lies past the region, so a call with count 0 is still
  // expected. A write with both ends outside, 990 to 1190, passes uncut although it covers the
  // region.
  struct Case {
    const char* what;
    int16_t position;
    uint16_t count;
    bool passed;
    int16_t passed_position;
    uint16_t passed_count;
    int source_moved;
  } cases[] = {
      {"wholly inside", 1010, 10, false, 0, 0, 0},
      {"front cut: 4 before the region", 996, 10, true, 996, 4, 0},
      {"back cut: starts 3 before the end", 1096, 10, true, 1100, 6, 4},
      {"starts inside, ends just past", 1090, 10, true, 1100, 0, 10},
      {"ends exactly at the region's start", 990, 10, true, 990, 10, 0},
      {"across the whole region", 990, 200, true, 990, 200, 0},
      {"well before", 100, 10, true, 100, 10, 0},
  };
  for (const Case& c : cases) {
    calls.clear();
    tutor::TDWRITEA_HOOK(nullptr, c.position, c.count, kSource, 0);
    ASSERT_EQ(calls.size(), c.passed ? 1u : 0u) << c.what;
    // A dropped write leaves no calls[0] to look at.
    if (!c.passed) continue;
    EXPECT_EQ(calls[0].slot, tutor::SLOT_TDWRITEA) << c.what;
    EXPECT_EQ(calls[0].position, c.passed_position) << c.what;
    EXPECT_EQ(calls[0].count, c.passed_count) << c.what;
    EXPECT_EQ(calls[0].source, kSource + c.source_moved) << c.what;
  }
}

TEST_F(OutputFilter, EveryWriteServiceClipsAndPassesToItsOwnSlot) {
  using Hook = uint16_t (*)(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
  struct Case {
    Hook hook;
    int slot;
  } cases[] = {
      {tutor::TDWRITE_HOOK, tutor::SLOT_TDWRITE},      {tutor::TDWRITEA_HOOK, tutor::SLOT_TDWRITEA},
      {tutor::TDFILL_HOOK, tutor::SLOT_TDFILL},        {tutor::TDATTR_HOOK, tutor::SLOT_TDATTR},
      {tutor::TDATTRSET_HOOK, tutor::SLOT_TDATTRSET},  {tutor::ATTRCLR_HOOK, tutor::SLOT_ATTRCLR},
      {tutor::TDATTRCOMP_HOOK, tutor::SLOT_TDATTRCOMP}};
  for (const Case& c : cases) {
    calls.clear();
    c.hook(nullptr, 1010, 10, kSource, 0x70);  // inside: dropped
    EXPECT_TRUE(calls.empty()) << "slot " << c.slot;
    c.hook(nullptr, 996, 10, kSource, 0x70);
    ASSERT_EQ(calls.size(), 1u) << "slot " << c.slot;
    // The number comes from the table entry that was really called, so a hook passing to another
    // service's slot fails here.
    EXPECT_EQ(calls[0].slot, c.slot);
    // 996 + 10 ends inside the region, so only 1000 - 996 = 4 are left.
    EXPECT_EQ(calls[0].count, 4);
    EXPECT_EQ(calls[0].value, 0x70) << "other arguments go on unchanged";
  }
}

TEST_F(OutputFilter, FilterOffPassesEverythingButScrolls) {
  // All positions used below lie inside the region, so with the filter on the character and both
  // writes would be dropped.
  state.FILTER_OFF = tutor::kOn;
  tutor::TDCHAR_HOOK(nullptr, 1050, 0, nullptr, 0);
  tutor::TDWRITE_HOOK(nullptr, 1010, 10, kSource, 0);
  tutor::TDATTRCOMP_HOOK(nullptr, 1010, 10, kSource, 0);
  tutor::TDCURSOR_HOOK(nullptr, 1050, 0, nullptr, 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].position, 1010);
  EXPECT_EQ(calls[1].count, 10);
  tutor::SCROLL_HOOK(nullptr, 0, 160, nullptr, 20);
  EXPECT_EQ(calls.size(), 4u) << "a scroll is never carried out";
  EXPECT_TRUE(tutor::is_on(state.SCROLL_PENDING));
}

TEST_F(OutputFilter, CursorInsideAsksForTheMarkToGo) {
  mark_off_refuses = true;
  tutor::TDCURSOR_HOOK(nullptr, 1050, 0, nullptr, 0);
  EXPECT_TRUE(calls.empty()) << "refused: the host's cursor routine is not called";
  mark_off_refuses = false;
  // Inside the region, but the mark now goes, so this call passes like the one at 10 outside it:
  // two in all.
  tutor::TDCURSOR_HOOK(nullptr, 1050, 0, nullptr, 0);
  tutor::TDCURSOR_HOOK(nullptr, 10, 0, nullptr, 0);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(OutputFilter, ScrollsBecomeOneDeferredRedisplay) {
  // Three scrolls leave one flag on, not a count, so a single redisplay answers them all. The
  // second DEFERRED_REDISPLAY below finds nothing pending.
  for (int i = 0; i < 3; ++i) tutor::SCROLL_HOOK(nullptr, 0, 160, nullptr, 20);
  EXPECT_TRUE(calls.empty());
  tutor::DEFERRED_REDISPLAY();
  EXPECT_EQ(displays, 1);
  EXPECT_EQ(redraw, 0xFF);
  EXPECT_EQ(disp_flag, 0xFFFF);
  EXPECT_EQ(root_stubs, 0) << "no cell pointer shown";
  tutor::DEFERRED_REDISPLAY();
  EXPECT_EQ(displays, 1) << "nothing swallowed since";
}

TEST_F(OutputFilter, DeferredRedisplayRedrawsTheCellPointer) {
  bcrange = 1, bccol = 3, bcrow = 7;
  tutor::SCROLL_HOOK(nullptr, 0, 160, nullptr, 20);
  tutor::DEFERRED_REDISPLAY();
  ASSERT_EQ(root_stubs, 1);
  EXPECT_EQ(last_root_stub.range, 1);
  EXPECT_EQ(last_root_stub.column, 3);
  EXPECT_EQ(last_root_stub.row, 7);
  // The stub is handed the address of the import entry itself, not the routine stored in it.
  EXPECT_EQ(last_root_stub.inline_entry, &tutor::IMPORT_TABLE.entry[tutor_abi::IMP_DSPBCUR]);
}

#if defined(TUTOR_PORTABLE_HOOKS)
// This copy of the tests (tests/CMakeLists.txt) is there to hold the hooks' C++ form: it
// must not be testing the written-out one.
TEST(HookForm, TheCopyForThePortableFormRunsIt) {
  EXPECT_FALSE(tutor::hooks_written_out());
}
#endif

TEST_F(OutputFilter, SingleProtectedPosition) {
  // Since both ends are included, equal ends protect exactly one position.
  state.PROT_START = state.PROT_END = 0x0F00;
  for (int16_t p : {0x0EFF, 0x0F00, 0x0F01}) {
    calls.clear();
    tutor::TDCHAR_HOOK(nullptr, p, 0, nullptr, 0);
    EXPECT_EQ(calls.size(), p == 0x0F00 ? 0u : 1u) << p;
  }
}

// The hooks decide with their own quick test of the region; it must give what the region's
// rule gives (IN_PROTECTED and CLIP_WRITE) for every shape of region, positions at and
// past every edge and at the ends of the 16-bit range, and counts up to the largest.
TEST_F(OutputFilter, HooksFollowTheRegionRuleForEveryRegionAndWrite) {
  struct Region {
    const char* what;
    int16_t start, end;
  } regions[] = {{"rows", 1000, 1099},
                 {"one position", 0x0F00, 0x0F00},
                 {"empty: start past end", 3840, 3839},
                 {"across zero", -100, 50},
                 {"everything", -32768, 32767}};
  const uint16_t counts[] = {0, 1, 10, 200, 32767, 65535};
  // Positions where a call, or a write's start or end (position + count), meets an edge.
  auto positions_near = [](const Region& region, int count) {
    std::vector<int16_t> positions = {-32768, -32767, -1, 0, 1, 32766, 32767};
    for (int edge : {region.start, region.end}) {
      // Seven offsets, 67 apart, from -201 to 201: far enough for a write of 200 to begin and end
      // on either side of an edge.
      for (int d = -201; d <= 201; d += 67) positions.push_back(static_cast<int16_t>(edge + d));
      for (int d = -1; d <= 1; ++d) {
        positions.push_back(static_cast<int16_t>(edge + d));
        // Puts the write's end at the edge: for edge 1000 and count 200 these are 799, 800 and
        // 801. The cast wraps at 16 bits, so count 65535 gives 1000 - 65535, which becomes 1001.
        positions.push_back(static_cast<int16_t>(edge + d - count));
      }
    }
    return positions;
  };
  // Makes the cursor hook drop what lies inside, as the character hook does, so one expected
  // count, 2 or 0, serves for both.
  mark_off_refuses = true;
  for (const Region& region : regions) {
    for (const uint8_t filter_off : {tutor::kOff, tutor::kOn}) {
      state.PROT_START = region.start;
      state.PROT_END = region.end;
      state.FILTER_OFF = filter_off;
      const bool off = tutor::is_on(filter_off);
      const std::string in = std::string(region.what) + (off ? ", filter off" : "");
      for (const int16_t position : positions_near(region, 0)) {
        const bool outside = off || !tutor::IN_PROTECTED(position);
        calls.clear();
        tutor::TDCHAR_HOOK(nullptr, position, 0, nullptr, 0);
        tutor::TDCURSOR_HOOK(nullptr, position, 0, nullptr, 0);
        EXPECT_EQ(calls.size(), outside ? 2u : 0u) << in << ", position " << position;
      }
      for (const uint16_t count : counts) {
        for (const int16_t position : positions_near(region, count)) {
          const std::string where =
              in + ", position " + std::to_string(position) + ", count " + std::to_string(count);
          // CLIP_WRITE changes expected in place to the part that should get through. With the
          // filter off the || skips it, and expected stays the whole write.
          tutor::DisplayWrite expected{position, count, kSource};
          const bool passed = off || tutor::CLIP_WRITE(expected);
          calls.clear();
          tutor::TDWRITEA_HOOK(nullptr, position, count, kSource, 0);
          ASSERT_EQ(calls.size(), passed ? 1u : 0u) << where;
          if (!passed) continue;
          EXPECT_EQ(calls[0].position, expected.position) << where;
          EXPECT_EQ(calls[0].count, expected.count) << where;
          EXPECT_EQ(calls[0].source, expected.source) << where;
        }
      }
    }
  }
}

}  // namespace
