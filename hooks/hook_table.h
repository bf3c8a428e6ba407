// The sixteen host routine pointers the tutorial takes over, and the one swap that installs
// and removes them.
#pragma once

#include "host/abi.h"

namespace tutor {

inline constexpr int kHookSlots = 16;

// Slot 0 goes with entry 5 of the host's VECTOR table; slot 1 + i with hookable vector
// KBREAD + i. Holds the module's hooks while they are out and the host's own routines
// while they are in.
extern tutor_abi::AnyRoutine HOOK_TABLE[kHookSlots];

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

// The hook routines (hooks/output_filter.cpp, hooks/keyboard_hooks.cpp).
tutor_abi::KeyWords KBREAD_HOOK(tutor_abi::HostContext context);
tutor_abi::KeyWords KBWAIT_HOOK(tutor_abi::HostContext context);
uint16_t TDCHAR_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDWRITE_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDWRITEA_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDFILL_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDCURSOR_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDATTR_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDATTRSET_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t ATTRCLR_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t TDATTRCOMP_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);
uint16_t SCROLL_HOOK(tutor_abi::HostContext, int16_t, uint16_t, const uint8_t*, uint16_t);

}  // namespace tutor
