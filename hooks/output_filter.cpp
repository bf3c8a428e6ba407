// Display hooks. For now each passes its call straight on to the host's own routine kept
// in its slot; the scroll services are swallowed.
#include <cstdint>

#include "hooks/hook_table.h"

namespace tutor {

using tutor_abi::HostContext;

#define PASS_ON_HOOK(NAME, SLOT)                                                        \
  uint16_t NAME(HostContext context, int16_t position, uint16_t count,                 \
                const uint8_t* source, uint16_t value) {                               \
    return host_display_service(SLOT)(context, position, count, source, value);        \
  }

PASS_ON_HOOK(TDCHAR_HOOK, SLOT_TDCHAR)
PASS_ON_HOOK(TDWRITE_HOOK, SLOT_TDWRITE)
PASS_ON_HOOK(TDWRITEA_HOOK, SLOT_TDWRITEA)
PASS_ON_HOOK(TDFILL_HOOK, SLOT_TDFILL)
PASS_ON_HOOK(TDCURSOR_HOOK, SLOT_TDCURSOR)
PASS_ON_HOOK(TDATTR_HOOK, SLOT_TDATTR)
PASS_ON_HOOK(TDATTRSET_HOOK, SLOT_TDATTRSET)
PASS_ON_HOOK(ATTRCLR_HOOK, SLOT_ATTRCLR)
PASS_ON_HOOK(TDATTRCOMP_HOOK, SLOT_TDATTRCOMP)
#undef PASS_ON_HOOK

uint16_t SCROLL_HOOK(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) { return 0; }

}  // namespace tutor
