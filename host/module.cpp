#include "host/module.h"

#include <utility>

#include "host/hook_slots.h"
#include "host/module_state.h"

namespace tutor {

using tutor_abi::ImportTable;
using tutor_abi::kImportCount;

ModuleState state;

namespace {

// The import table as loaded: every entry points at its name in the name pool, which lies
// at the start of TEXT_PAGES.
template <size_t... I>
constexpr ImportTable make_import_table(std::index_sequence<I...>) {
  return ImportTable{{state.TEXT_PAGES.data() + kNamePool.offset[I]...},
                     tutor_abi::kImportTerminator};
}

}  // namespace

ImportTable IMPORT_TABLE = make_import_table(std::make_index_sequence<kImportCount>{});

void* INIT(tutor_abi::HostContext context) {
  state.HOST_CONTEXT = context;
  return &IMPORT_TABLE;
}

void* NO_OP_ENTRY(tutor_abi::HostContext) {
  return nullptr;
}

void reload_module() {
  state = ModuleState{};
  IMPORT_TABLE = make_import_table(std::make_index_sequence<kImportCount>{});
  reload_hook_table();
}

}  // namespace tutor

// The descriptor holds the entry table: entries 1, 2 and 7 are the tutorial's, entry 0 is
// INIT, and every other entry is the one shared routine that only returns.
extern "C" {
__attribute__((visibility("default"))) tutor_abi::ModuleDescriptor MODULE_DESCRIPTOR = {
    0x01,
    0x0223,
    {0, 0, 0},
    &tutor::IMPORT_TABLE,
    {tutor::INIT,        tutor::TERMINATE_ENTRY, tutor::INVOKE_ENTRY, tutor::NO_OP_ENTRY,
     tutor::NO_OP_ENTRY, tutor::NO_OP_ENTRY,     tutor::NO_OP_ENTRY,  tutor::ERROR_NOTICE_ENTRY,
     tutor::NO_OP_ENTRY, tutor::NO_OP_ENTRY,     tutor::NO_OP_ENTRY,  tutor::NO_OP_ENTRY,
     tutor::NO_OP_ENTRY, tutor::NO_OP_ENTRY,     tutor::NO_OP_ENTRY,  tutor::NO_OP_ENTRY,
     tutor::NO_OP_ENTRY, tutor::NO_OP_ENTRY,     tutor::NO_OP_ENTRY,  tutor::NO_OP_ENTRY}};
}
