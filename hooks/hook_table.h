// The hook routines the tutorial puts into the host's sixteen places while it runs (the
// slot table and the swap are in host/hook_slots.h).
#pragma once

#include "host/abi.h"
#include "host/hook_slots.h"

namespace tutor {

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
