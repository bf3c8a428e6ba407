#include "hooks/hook_table.h"

#include <algorithm>
#include <utility>

#include "host/host_services.h"
#include "host/module_state.h"

namespace tutor {

using tutor_abi::AnyRoutine;

namespace {

template <class Routine>
AnyRoutine any(Routine routine) {
  return reinterpret_cast<AnyRoutine>(routine);
}

// The slots as loaded: KBREAD_HOOK serves two places and SCROLL_HOOK four.
const AnyRoutine kLoadedHooks[kHookSlots] = {
    any(KBREAD_HOOK),  any(KBREAD_HOOK),    any(KBWAIT_HOOK),  any(TDCHAR_HOOK),
    any(TDWRITE_HOOK), any(TDWRITEA_HOOK),  any(TDFILL_HOOK),  any(TDCURSOR_HOOK),
    any(TDATTR_HOOK),  any(TDATTRSET_HOOK), any(ATTRCLR_HOOK), any(TDATTRCOMP_HOOK),
    any(SCROLL_HOOK),  any(SCROLL_HOOK),    any(SCROLL_HOOK),  any(SCROLL_HOOK)};

}  // namespace

AnyRoutine HOOK_TABLE[kHookSlots];

void reload_hook_table() {
  std::copy(std::begin(kLoadedHooks), std::end(kLoadedHooks), HOOK_TABLE);
}

namespace {
// A function address cast to another routine type is not a compile-time constant, so the
// table is filled as the module file is loaded, after kLoadedHooks above and before any
// host call.
[[maybe_unused]] const bool kHookTableLoaded = (reload_hook_table(), true);
}  // namespace

void SWAP_HOOKS() {
  AnyRoutine* routine_table = host::VECTOR();
  std::swap(routine_table[tutor_abi::kVectorKeyReader], HOOK_TABLE[SLOT_VECTOR_KEY_READER]);
  for (int i = 0; i < kHookSlots - 1; ++i)
    std::swap(host::vector_slot(i), HOOK_TABLE[SLOT_KBREAD + i]);
  state.HOOKS_IN = static_cast<uint8_t>(~state.HOOKS_IN);
}

}  // namespace tutor
