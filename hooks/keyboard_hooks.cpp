// Keyboard hooks. For now each passes the read straight on to the host's own routine.
#include "hooks/hook_table.h"

namespace tutor {

tutor_abi::KeyWords KBREAD_HOOK(tutor_abi::HostContext context) {
  return host_key_reader(SLOT_KBREAD)(context);
}

tutor_abi::KeyWords KBWAIT_HOOK(tutor_abi::HostContext context) {
  return host_key_reader(SLOT_KBWAIT)(context);
}

}  // namespace tutor
