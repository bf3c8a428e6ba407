// The host's entries into the running tutorial. Placeholders until invocation lands.
#include "host/module.h"

namespace tutor {

void* TERMINATE_ENTRY(tutor_abi::HostContext) { return nullptr; }
void* INVOKE_ENTRY(tutor_abi::HostContext) { return nullptr; }
void* ERROR_NOTICE_ENTRY(tutor_abi::HostContext) { return nullptr; }

}  // namespace tutor
