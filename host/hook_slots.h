// The sixteen host routine pointers the tutorial takes over: the slot table that holds the
// module's hooks while they are out and the host's own routines while they are in, and the
// one swap that installs and removes them. Every room may reach the host's own routines
// here; the table's load values are the hooks themselves, so hooks/hook_table.cpp defines
// the table, SWAP_HOOKS and reload_hook_table.
#pragma once

#include "host/abi.h"

namespace tutor {

inline constexpr int kHookSlots = 16;

// Slot 0 goes with entry 5 of the host's VECTOR table; slot 1 + i with hookable vector
// KBREAD + i.
[[gnu::visibility("hidden")]] extern tutor_abi::AnyRoutine HOOK_TABLE[kHookSlots];

enum HookSlot : int {
  SLOT_VECTOR_KEY_READER = 0,
  SLOT_KBREAD = 1,
  SLOT_KBWAIT = 2,
  SLOT_TDCHAR = 3,
  SLOT_TDWRITE = 4,
  SLOT_TDWRITEA = 5,
  SLOT_TDFILL = 6,
  SLOT_TDCURSOR = 7,
  SLOT_TDATTR = 8,
  SLOT_TDATTRSET = 9,
  SLOT_ATTRCLR = 10,
  SLOT_TDATTRCOMP = 11,
  SLOT_TDUP = 12,
  SLOT_TDDOWN = 13,
  SLOT_TDLEFT = 14,
  SLOT_TDRIGHT = 15,
};
static_assert(SLOT_TDRIGHT - SLOT_KBREAD == tutor_abi::IMP_TDRIGHT - tutor_abi::IMP_KBREAD);

// Exchanges all sixteen host places with their slots and flips HOOKS_IN. Installs when the
// hooks are out, removes when they are in; does not look at HOOKS_IN itself.
void SWAP_HOOKS();

// The host's own routine kept in a slot while the hooks are in.
inline tutor_abi::KeyReader host_key_reader(HookSlot slot) {
  return reinterpret_cast<tutor_abi::KeyReader>(HOOK_TABLE[slot]);
}
inline tutor_abi::DisplayService host_display_service(HookSlot slot) {
  return reinterpret_cast<tutor_abi::DisplayService>(HOOK_TABLE[slot]);
}

// Puts the module's hooks back into the slots, as loaded.
void reload_hook_table();

}  // namespace tutor
