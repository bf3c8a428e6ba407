// What the module presents to the host's loader: the descriptor, the entry table and the
// import table, and the entries themselves.
#pragma once

#include "host/abi.h"

extern "C" {
// Found by the host in the module file by this exported name. Its entry_table member is
// the module's entry table.
__attribute__((visibility("default"))) extern tutor_abi::ModuleDescriptor MODULE_DESCRIPTOR;
}

namespace tutor {

[[gnu::visibility("hidden")]] extern tutor_abi::ImportTable IMPORT_TABLE;

// Entry 0: records the host's data context and returns the import table to bind.
void* INIT(tutor_abi::HostContext context);
// Entries 3 to 6 and 8 to 19: return at once, changing nothing.
void* NO_OP_ENTRY(tutor_abi::HostContext context);

// Entries 1, 2 and 7 (start/invocation.cpp).
void* TERMINATE_ENTRY(tutor_abi::HostContext context);
void* INVOKE_ENTRY(tutor_abi::HostContext context);
void* ERROR_NOTICE_ENTRY(tutor_abi::HostContext context);

}  // namespace tutor
