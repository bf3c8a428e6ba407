// The display hooks. Each takes the place of one of the host's display services while the
// tutorial runs and passes the call on to the host's own routine (kept in its HOOK_TABLE
// slot), clipped, or drops it. The scroll services are never carried out: one deferred
// redisplay stands in for any number of them.
#include "hooks/output_filter.h"

#include "hooks/hook_table.h"
#include "host/host_services.h"
#include "host/module_state.h"

namespace tutor {

using tutor_abi::HostContext;

namespace {

// A dropped or swallowed call gives the host this result.
constexpr uint16_t kDropped = 0;

// Every screen write comes through here, so a call that passes unchanged costs the
// filter's tests and a jump to the host's routine (the pass-on is a tail call); the
// clipping and the mark live out of that path.

uint16_t pass_on(HookSlot slot, HostContext context, int16_t position, uint16_t count,
                 const uint8_t* source, uint16_t value) {
  return host_display_service(slot)(context, position, count, source, value);
}

// The filter's tests fold into the sign of one value, so that a call that passes on takes
// no jump in the hook before the pass-on itself: at a few nanoseconds a call, every jump
// taken in a hook is a measurable share of the host's routine. A position p is in the
// region when both p - PROT_START and PROT_END - p are not negative, that is when their
// bitwise or is not negative; or-ing in a negative value when FILTER_OFF is set makes
// it negative ("passed on") whatever the position. Both of the usual cases pass on this way:
// the host drawing outside the window, and the tutorial drawing its window (the frame is
// one TDCHAR a cell) with the filter off.

// Negative exactly when FILTER_OFF holds 0xFF, the one byte value whose successor reaches
// bit 8 (moved here to the sign bit): no comparison, no flag register.
[[gnu::always_inline]] inline int passes_all() {
  static_assert(kOn == 0xFF);
  return static_cast<int>((state.FILTER_OFF + 1u) << 23);
}

// Not negative when the filter is on and `position` lies in the region.
[[gnu::always_inline]] inline int filtered_sign(int position) {
  return (position - state.PROT_START) | (state.PROT_END - position) | passes_all();
}

// Not negative when the filter is on and a write's start or its end (position + count)
// lies in the region: the end's two distances are the start's, moved by `count`.
[[gnu::always_inline]] inline int filtered_sign(int position, int count) {
  const int after_start = position - state.PROT_START;
  const int before_end = state.PROT_END - position;
  const int start = after_start | before_end;
  const int end = (after_start + count) | (before_end - count);
  return (start & end) | passes_all();
}

// A write that starts or ends in the region, with the filter on.
[[gnu::noinline, gnu::cold]] uint16_t clipped_write(HookSlot slot, HostContext context,
                                                    int16_t position, uint16_t count,
                                                    const uint8_t* source, uint16_t value) {
  DisplayWrite write{position, count, source};
  if (!CLIP_WRITE(write)) return kDropped;
  return pass_on(slot, context, write.position, write.count, write.source, value);
}

// The write services: passed on unchanged with the filter off or when the write starts
// and ends outside the region (CLIP_WRITE would not change it), else through CLIP_WRITE.
[[gnu::always_inline]] inline uint16_t filtered_write(HookSlot slot, HostContext context,
                                                      int16_t position, uint16_t count,
                                                      const uint8_t* source, uint16_t value) {
  if (filtered_sign(position, count) >= 0) [[unlikely]] {
    return clipped_write(slot, context, position, count, source, value);
  }
  return pass_on(slot, context, position, count, source, value);
}

// TDCURSOR inside the region with the filter on: the host's MARK_OFF decides.
[[gnu::noinline, gnu::cold]] uint16_t cursor_inside(HostContext context, int16_t position,
                                                    uint16_t count, const uint8_t* source,
                                                    uint16_t value) {
  if (host::MARK_OFF()) return kDropped;
  return pass_on(SLOT_TDCURSOR, context, position, count, source, value);
}

}  // namespace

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

uint16_t TDCHAR_HOOK(HostContext context, int16_t position, uint16_t count, const uint8_t* source,
                     uint16_t value) {
  if (filtered_sign(position) >= 0) [[unlikely]]
    return kDropped;
  return pass_on(SLOT_TDCHAR, context, position, count, source, value);
}

uint16_t TDCURSOR_HOOK(HostContext context, int16_t position, uint16_t count, const uint8_t* source,
                       uint16_t value) {
  if (filtered_sign(position) >= 0) [[unlikely]] {
    return cursor_inside(context, position, count, source, value);
  }
  return pass_on(SLOT_TDCURSOR, context, position, count, source, value);
}

#define FILTERED_WRITE_HOOK(NAME, SLOT)                                                       \
  uint16_t NAME(HostContext context, int16_t position, uint16_t count, const uint8_t* source, \
                uint16_t value) {                                                             \
    return filtered_write(SLOT, context, position, count, source, value);                     \
  }
FILTERED_WRITE_HOOK(TDWRITE_HOOK, SLOT_TDWRITE)
FILTERED_WRITE_HOOK(TDWRITEA_HOOK, SLOT_TDWRITEA)
FILTERED_WRITE_HOOK(TDFILL_HOOK, SLOT_TDFILL)
FILTERED_WRITE_HOOK(TDATTR_HOOK, SLOT_TDATTR)
FILTERED_WRITE_HOOK(TDATTRSET_HOOK, SLOT_TDATTRSET)
FILTERED_WRITE_HOOK(ATTRCLR_HOOK, SLOT_ATTRCLR)
// Passed on after the clip like its twins, so the host's service keeps working while the
// tutorial runs.
FILTERED_WRITE_HOOK(TDATTRCOMP_HOOK, SLOT_TDATTRCOMP)
#undef FILTERED_WRITE_HOOK

uint16_t SCROLL_HOOK(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  state.SCROLL_PENDING = kOn;
  return kDropped;
}

}  // namespace tutor
