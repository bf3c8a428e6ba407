// A hand-made module for the host's tests: its import table names every host object (one
// name can be replaced), and every entry records its call.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "host/abi.h"

namespace testing_support::fake {

inline tutor_abi::ImportTable table;
inline const char* names[tutor_abi::kImportCount];
inline std::vector<int> calls;
inline std::function<void(int, tutor_abi::HostContext)> on_entry;

inline void set_names(const char* replace_name = nullptr, int at = -1) {
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    names[i] = (i == at) ? replace_name : tutor_abi::kImportNames[i];
    table.entry[i] = const_cast<char*>(names[i]);
  }
  table.terminator = tutor_abi::kImportTerminator;
  calls.clear();
  on_entry = nullptr;
}

inline void* init(tutor_abi::HostContext) {
  return &table;
}
template <int N>
void* entry(tutor_abi::HostContext context) {
  calls.push_back(N);
  if (on_entry) on_entry(N, context);
  return nullptr;
}
template <size_t... N>
tutor_abi::ModuleDescriptor make(std::index_sequence<0, N...>) {
  return {0x01, 0x0223, {0, 0, 0}, &table, {init, entry<N>...}};
}
inline tutor_abi::ModuleDescriptor descriptor() {
  return make(std::make_index_sequence<tutor_abi::kEntryCount>{});
}

// Reached through the bound table, as a module would.
template <class Routine>
Routine routine(int index) {
  return reinterpret_cast<Routine>(table.entry[index]);
}

}  // namespace testing_support::fake
