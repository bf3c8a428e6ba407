// A host reduced to harmless stubs: every one of the 84 import names bound to an object of
// its calling form that does nothing (routines), holds a value (variables), or holds a
// stub routine (vectors). For exercising module code whose screen output does not matter:
// the fuzz targets and benchmarks. The keyboard stubs always report and return `key`.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "host/abi.h"
#include "host/module.h"

namespace stub_host {

inline uint16_t key = 0x20;
struct Aborted {};

namespace detail {
using namespace tutor_abi;
inline uint8_t driver_table[16] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
inline uint8_t bytes[8192];  // every byte-sized or buffer variable
inline uint16_t words[128];  // every word-sized variable, one each
inline AnyRoutine vectors[15];
inline AnyRoutine routine_table[8];
inline AnyRoutine* vector_variable = routine_table;
inline void* window_record = nullptr;

inline KeyWords key_reader(HostContext) {
  return {key, key};
}
inline uint16_t display(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  return 0;
}
[[noreturn]] inline void abort_routine(HostContext) {
  throw Aborted{};
}
inline void void_routine(HostContext) {}
inline void setcur(HostContext, int16_t, int16_t) {}
inline void conout(HostContext, uint8_t) {}
inline void messagee(HostContext, const char*) {}
inline void erase(HostContext, int16_t, int16_t) {}
inline void erasen(HostContext, int16_t) {}
inline void rvideo(HostContext, int16_t, int16_t) {}
inline void vdumpe(HostContext, const uint8_t*, int16_t, int16_t) {}
inline void dspbottom(HostContext, void*) {}
inline uint8_t toupper_routine(HostContext, uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}
inline bool keymap(HostContext, uint16_t, uint16_t) {
  return false;
}
inline uint8_t getmodes(HostContext) {
  return 0;
}
inline const void* celladdr(HostContext, int16_t, int16_t) {
  return nullptr;
}
inline const uint8_t* driver_table_routine(HostContext) {
  return driver_table;
}
inline void setdsk(HostContext, const char*) {}
inline bool search_file(HostContext, const char*) {
  return false;
}
inline bool mark_off(HostContext) {
  return false;
}
inline void dspbcur(HostContext, uint16_t, uint16_t, uint16_t) {}
inline void root_stub(HostContext, uint16_t, uint16_t, uint16_t, void* const*) {}

// The object each kind of import is bound to.
template <class Type>
void* routine_for() {
  // AbortRoutine and VoidRoutine are the same type; ABORT is bound by name in bind_one.
  if constexpr (std::is_same_v<Type, VoidRoutine>)
    return reinterpret_cast<void*>(void_routine);
  else if constexpr (std::is_same_v<Type, SetcurRoutine>)
    return reinterpret_cast<void*>(setcur);
  else if constexpr (std::is_same_v<Type, ConoutRoutine>)
    return reinterpret_cast<void*>(conout);
  else if constexpr (std::is_same_v<Type, MessageeRoutine>)
    return reinterpret_cast<void*>(messagee);
  else if constexpr (std::is_same_v<Type, EraseRoutine>)
    return reinterpret_cast<void*>(erase);
  else if constexpr (std::is_same_v<Type, ErasenRoutine>)
    return reinterpret_cast<void*>(erasen);
  else if constexpr (std::is_same_v<Type, RvideoRoutine>)
    return reinterpret_cast<void*>(rvideo);
  else if constexpr (std::is_same_v<Type, VdumpeRoutine>)
    return reinterpret_cast<void*>(vdumpe);
  else if constexpr (std::is_same_v<Type, DspbottomRoutine>)
    return reinterpret_cast<void*>(dspbottom);
  else if constexpr (std::is_same_v<Type, ToupperRoutine>)
    return reinterpret_cast<void*>(toupper_routine);
  else if constexpr (std::is_same_v<Type, KeymapRoutine>)
    return reinterpret_cast<void*>(keymap);
  else if constexpr (std::is_same_v<Type, GetmodesRoutine>)
    return reinterpret_cast<void*>(getmodes);
  else if constexpr (std::is_same_v<Type, CelladdrRoutine>)
    return reinterpret_cast<void*>(celladdr);
  else if constexpr (std::is_same_v<Type, DriverTableRoutine>)
    return reinterpret_cast<void*>(driver_table_routine);
  else if constexpr (std::is_same_v<Type, SetdskRoutine>)
    return reinterpret_cast<void*>(setdsk);
  else if constexpr (std::is_same_v<Type, SearchFileRoutine>)
    return reinterpret_cast<void*>(search_file);
  else if constexpr (std::is_same_v<Type, MarkOffRoutine>)
    return reinterpret_cast<void*>(mark_off);
  else if constexpr (std::is_same_v<Type, DspbcurRoutine>)
    return reinterpret_cast<void*>(dspbcur);
  else if constexpr (std::is_same_v<Type, RootStubRoutine>)
    return reinterpret_cast<void*>(root_stub);
  else if constexpr (std::is_same_v<Type, KeyReader>)
    return reinterpret_cast<void*>(key_reader);
  else if constexpr (std::is_same_v<Type, DisplayService>)
    return reinterpret_cast<void*>(display);
  else
    static_assert(sizeof(Type) == 0, "no stub for this routine type");
}

template <int I>
void bind_one(ImportTable& table, int& next_byte, int& next_word) {
  using Info = ImportInfo<I>;
  using Type = typename Info::Type;
  void*& entry = table.entry[I];
  if constexpr (I == IMP_ABORT) {
    entry = reinterpret_cast<void*>(abort_routine);
  } else if constexpr (Info::kKind == ImportKind::routine) {
    entry = routine_for<Type>();
  } else if constexpr (Info::kKind == ImportKind::vector) {
    const int v = I - IMP_KBREAD;
    vectors[v] = reinterpret_cast<AnyRoutine>(routine_for<Type>());
    entry = &vectors[v];
  } else if constexpr (std::is_same_v<Type, RoutineTablePointer>) {
    routine_table[kVectorKeyReader] = reinterpret_cast<AnyRoutine>(key_reader);
    entry = &vector_variable;
  } else if constexpr (std::is_same_v<Type, WindowRecordPointer>) {
    entry = &window_record;
  } else if constexpr (sizeof(Type) == 1) {
    entry = &bytes[next_byte];
    next_byte += 256;  // room for the texts and buffers among them
  } else {
    entry = &words[next_word++];
  }
}

template <int... I>
void bind_all(ImportTable& table, std::integer_sequence<int, I...>) {
  int next_byte = 0, next_word = 0;
  (bind_one<I>(table, next_byte, next_word), ...);
}
}  // namespace detail

// INITs the linked module with no context and binds every import to a stub. Screen size
// 25 x 80.
inline void bind_module() {
  MODULE_DESCRIPTOR.entry_table[0](nullptr);
  detail::bind_all(*MODULE_DESCRIPTOR.import_table,
                   std::make_integer_sequence<int, tutor_abi::kImportCount>{});
  auto word = [](tutor_abi::ImportIndex i) -> uint16_t& {
    return *static_cast<uint16_t*>(MODULE_DESCRIPTOR.import_table->entry[i]);
  };
  word(tutor_abi::IMP_NSROWS) = 25;
  word(tutor_abi::IMP_NSCOLS) = 80;
  word(tutor_abi::IMP_NCHARS) = 2000;
  word(tutor_abi::IMP_NROWS) = 1;
  word(tutor_abi::IMP_NCOLS) = 1;
}

}  // namespace stub_host
