// The display hooks. Each takes the place of one of the host's display services while the
// tutorial runs and passes the call on to the host's own routine (kept in its HOOK_TABLE
// slot), clipped, or drops it. The scroll services are never carried out: one deferred
// redisplay stands in for any number of them.
#include "hooks/output_filter.h"

#include <cstddef>

#include "hooks/hook_table.h"
#include "host/host_services.h"
#include "host/module_state.h"

namespace tutor {

using tutor_abi::HostContext;

namespace {

// A dropped or swallowed call gives the host this result.
constexpr uint16_t kDropped = 0;

// A call the filter lets through unchanged (the usual case: the host drawing outside the
// window, or the tutorial drawing its own window with the filter off) goes straight on to
// the host's routine with the caller's registers as they came; clipping and the mark live
// out of that path. The tests are the region's signed 16-bit comparisons, in this order:

// True when a call at `position` (TDCHAR, TDCURSOR) goes on unchanged. These two are the
// C++ hooks' tests; where the hooks are written out in assembly they are only its model.
[[maybe_unused, gnu::always_inline]] inline bool passes_unchanged(int16_t position) {
  return is_on(state.FILTER_OFF) || position < state.PROT_START || position > state.PROT_END;
}

// True when a write goes on unchanged: CLIP_WRITE would find neither its start nor its end
// (position + count) inside. A write starting past the region ends past it too. The end is
// taken modulo 2^16: an end inside the region is a 16-bit value, so it is never missed,
// and an end beyond 32767 that wraps into the region only takes the slow path, where
// CLIP_WRITE looks at the real end.
[[maybe_unused, gnu::always_inline]] inline bool write_passes_unchanged(int16_t position,
                                                                        uint16_t count) {
  if (is_on(state.FILTER_OFF) || position > state.PROT_END) return true;
  if (position >= state.PROT_START) return false;
  const auto end = static_cast<int16_t>(position + count);
  return end < state.PROT_START || end > state.PROT_END;
}

uint16_t pass_on(HookSlot slot, HostContext context, int16_t position, uint16_t count,
                 const uint8_t* source, uint16_t value) {
  return host_display_service(slot)(context, position, count, source, value);
}

}  // namespace

// The hooks' slow paths, reached from the hooks below by name (hence C names): a write that
// may start or end inside the region, with the filter on, and TDCURSOR inside the region.
// The slot comes last, so that a hook reaches this with one register set.
extern "C" [[gnu::visibility("hidden"), gnu::used, gnu::noinline, gnu::cold]] uint16_t
tutor_filter_clipped_write(HostContext context, int16_t position, uint16_t count,
                           const uint8_t* source, uint16_t value, int slot) {
  DisplayWrite write{position, count, source};
  if (!CLIP_WRITE(write)) return kDropped;
  return pass_on(static_cast<HookSlot>(slot), context, write.position, write.count, write.source,
                 value);
}

// TDCURSOR inside the region with the filter on: the host's MARK_OFF decides.
extern "C" [[gnu::visibility("hidden"), gnu::used, gnu::noinline, gnu::cold]] uint16_t
tutor_filter_cursor_inside(HostContext context, int16_t position, uint16_t count,
                           const uint8_t* source, uint16_t value) {
  if (host::MARK_OFF()) return kDropped;
  return pass_on(SLOT_TDCURSOR, context, position, count, source, value);
}

bool CLIP_WRITE(DisplayWrite& write) {
  const int start = write.position;
  const int end = start + write.count;
  const bool start_inside = IN_PROTECTED(start);
  const bool end_inside = IN_PROTECTED(end);
  if (start_inside && end_inside) return false;
  if (start_inside) {
    const int cut = state.PROT_END + 1 - start;
    write.position = static_cast<int16_t>(state.PROT_END + 1);
    write.count = static_cast<uint16_t>(write.count - cut);
    write.source += cut;
  } else if (end_inside) {
    write.count = static_cast<uint16_t>(state.PROT_START - start);
  }
  return true;
}

void DEFERRED_REDISPLAY() {
  if (!is_on(state.SCROLL_PENDING)) return;
  state.SCROLL_PENDING = kOff;
  redisplay_host();
  if (host::BCRANGE() != 0) {
    host::ROOT_STUB(host::BCRANGE(), host::BCCOL(), host::BCROW(),
                    &IMPORT_TABLE.entry[tutor_abi::IMP_DSPBCUR]);
  }
}

#if defined(__x86_64__) && defined(__ELF__) && !defined(TUTOR_PORTABLE_HOOKS)
#define TUTOR_HOOKS_WRITTEN_OUT true
#else
#define TUTOR_HOOKS_WRITTEN_OUT false
#endif

bool hooks_written_out() {
  return TUTOR_HOOKS_WRITTEN_OUT;
}

#if TUTOR_HOOKS_WRITTEN_OUT
// On x86-64 the guarded hooks are written out instruction by instruction: compiled, each
// re-extended its 16-bit arguments and moved registers about before the pass-on, doubling
// a hook whose whole job is two or three comparisons and a jump. Here the arguments stay
// in the registers the host put them in (the comparisons read their low 16 bits only, so
// what lies above does not matter), and the pass-on is the jump through the slot. The
// tests are passes_unchanged and write_passes_unchanged above, in the same order; a call
// they do not let through goes to the C++ slow paths. Longest path to the pass-on: 7
// instructions for TDCHAR and TDCURSOR, 12 for a write, each with the jump.

// Where the hooks find the filter's state: the module's state and hook table by their
// (hidden) symbols, the three fields at their offsets, checked below.
#define TUTOR_STATE "_ZN5tutor5stateE"
#define TUTOR_HOOK_TABLE "_ZN5tutor10HOOK_TABLEE"
#define TUTOR_FILTER_OFF_AT 7
#define TUTOR_PROT_START_AT 48
#define TUTOR_PROT_END_AT 50
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ModuleState, FILTER_OFF) == TUTOR_FILTER_OFF_AT);
static_assert(offsetof(ModuleState, PROT_START) == TUTOR_PROT_START_AT);
static_assert(offsetof(ModuleState, PROT_END) == TUTOR_PROT_END_AT);
#pragma GCC diagnostic pop
#define TUTOR_TEXT(x) #x
#define TUTOR_AT(x) TUTOR_TEXT(x)
#define FILTER_OFF_SET "cmpb $0xff, " TUTOR_STATE "+" TUTOR_AT(TUTOR_FILTER_OFF_AT) "(%rip)\n"
#define CMP_PROT_START(reg) \
  "cmpw " TUTOR_STATE "+" TUTOR_AT(TUTOR_PROT_START_AT) "(%rip), " reg "\n"
#define CMP_PROT_END(reg) "cmpw " TUTOR_STATE "+" TUTOR_AT(TUTOR_PROT_END_AT) "(%rip), " reg "\n"
#define PASS_ON(slot) "1: jmp *" TUTOR_HOOK_TABLE "+8*" TUTOR_AT(slot) "(%rip)\n"
// Indirect branch tracking, when built for it, wants a landing mark where the host calls.
#if defined(__CET__) && (__CET__ & 1)
#define HOOK_ENTRY "endbr64\n"
#else
#define HOOK_ENTRY ""
#endif

// The host's usual call, before the window (the control panel above it), runs straight
// through to the pass-on without a taken branch; the others branch back to it.
// clang-format off

// position in %si.
#define POSITION_HOOK(slot, inside)         \
  asm(HOOK_ENTRY                            \
      FILTER_OFF_SET         "je 1f\n"      \
      CMP_PROT_START("%si")  "jge 3f\n"     \
      PASS_ON(slot)                         \
      "3: " CMP_PROT_END("%si") "jg 1b\n"   \
      inside "\n")

[[gnu::naked]] uint16_t TDCHAR_HOOK(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  POSITION_HOOK(3, "xor %eax, %eax\nret");
}

[[gnu::naked]] uint16_t TDCURSOR_HOOK(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  POSITION_HOOK(7, "jmp tutor_filter_cursor_inside");
}

// position in %si, count in %dx; the end, position + count modulo 2^16, is made in %ax.
#define FILTERED_WRITE_HOOK(NAME, SLOT, slot)                                              \
  static_assert(SLOT == slot);                                                             \
  [[gnu::naked]] uint16_t NAME(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) { \
    asm(HOOK_ENTRY                                                                         \
        FILTER_OFF_SET          "je 1f\n"                                                  \
        CMP_PROT_END("%si")     "jg 1f\n"                                                  \
        CMP_PROT_START("%si")   "jge 2f\n"                                                 \
        "lea (%rsi,%rdx), %eax\n"                                                          \
        CMP_PROT_START("%ax")   "jge 3f\n"                                                 \
        PASS_ON(slot)                                                                      \
        "3: " CMP_PROT_END("%ax") "jg 1b\n"                                                \
        "2: mov $" #slot ", %r9d\n"                                                        \
        "jmp tutor_filter_clipped_write\n");                                               \
  }
// clang-format on
#else
// Elsewhere the same tests in C++.
uint16_t TDCHAR_HOOK(HostContext context, int16_t position, uint16_t count, const uint8_t* source,
                     uint16_t value) {
  if (passes_unchanged(position)) [[likely]]
    return pass_on(SLOT_TDCHAR, context, position, count, source, value);
  return kDropped;
}

uint16_t TDCURSOR_HOOK(HostContext context, int16_t position, uint16_t count, const uint8_t* source,
                       uint16_t value) {
  if (passes_unchanged(position)) [[likely]]
    return pass_on(SLOT_TDCURSOR, context, position, count, source, value);
  return tutor_filter_cursor_inside(context, position, count, source, value);
}

#define FILTERED_WRITE_HOOK(NAME, SLOT, slot)                                                 \
  uint16_t NAME(HostContext context, int16_t position, uint16_t count, const uint8_t* source, \
                uint16_t value) {                                                             \
    if (write_passes_unchanged(position, count)) [[likely]]                                   \
      return pass_on(SLOT, context, position, count, source, value);                          \
    return tutor_filter_clipped_write(context, position, count, source, value, SLOT);         \
  }
#endif

FILTERED_WRITE_HOOK(TDWRITE_HOOK, SLOT_TDWRITE, 4)
FILTERED_WRITE_HOOK(TDWRITEA_HOOK, SLOT_TDWRITEA, 5)
FILTERED_WRITE_HOOK(TDFILL_HOOK, SLOT_TDFILL, 6)
FILTERED_WRITE_HOOK(TDATTR_HOOK, SLOT_TDATTR, 8)
FILTERED_WRITE_HOOK(TDATTRSET_HOOK, SLOT_TDATTRSET, 9)
FILTERED_WRITE_HOOK(ATTRCLR_HOOK, SLOT_ATTRCLR, 10)
// Passed on after the clip like its twins, so the host's service keeps working while the
// tutorial runs.
FILTERED_WRITE_HOOK(TDATTRCOMP_HOOK, SLOT_TDATTRCOMP, 11)
#undef FILTERED_WRITE_HOOK

uint16_t SCROLL_HOOK(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  state.SCROLL_PENDING = kOn;
  return kDropped;
}

}  // namespace tutor
