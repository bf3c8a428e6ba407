// The boundary between the tutorial module and the host that loads it: the module
// descriptor, the import table, and the calling form of every host object the module
// binds by name. Both sides include this file; of the rest of the module the host sees
// only the agreed words of host/boundary.h (and the lesson format this file's sizes come
// from), and the module sees the host only through what is declared here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/lesson_format.h"

namespace tutor_abi {

// The host's data context. INIT records it; every call into a host routine passes it, and
// every host routine and hook receives its caller's.
using HostContext = void*;

// A routine pointer as it is stored in a hookable vector, the VECTOR table or the hook
// table. Cast to the routine's own type (below) before calling.
using AnyRoutine = void (*)();

// A key as KBREAD and KBWAIT deliver it: the key word and the auxiliary word.
struct KeyWords {
  uint16_t key;
  uint16_t aux;
};

// The host's "no key waiting" answer from KBWAIT (both words).
inline constexpr uint16_t kNoKey = 0xFFFF;

// Keyboard readers: KBREAD (takes a key), KBWAIT (looks without taking; kNoKey when none),
// entry 5 of the VECTOR table, KBD_INPUT and KBD_STATUS.
using KeyReader = KeyWords (*)(HostContext);

// The one calling form of the 13 hookable display services TDCHAR ... TDRIGHT.
//   position: byte offset into the video text buffer (two bytes a cell, character first).
//   count:    bytes of the video buffer the call covers, from position on.
//   source:   bytes laid out like the video buffer from position on (character, attribute
//             pairs); moved on one for one with position when a write loses its front.
//   value:    the service's own operand (a cell word, an attribute, a row count).
// What each service does with them is the host's own (Tabulane's: tabulane/display_services.h):
// the module never calls a service of its own accord, it only passes the host's calls on
// after its output filter, with position, count and source clipped and value untouched.
// The result is the host's; a dropped call returns 0.
using DisplayService = uint16_t (*)(HostContext, int16_t position, uint16_t count,
                                    const uint8_t* source, uint16_t value);

// ABORT should not return: it abandons the host's current call chain for its top level. The
// module calls it last, with its hooks out; if it returns, its caller just returns.
using AbortRoutine = void (*)(HostContext);
// No arguments, no result: BEEP, CLEAR, NORMAL, REVERSE, VIDEO_SYNC, DISPLAY, DSPIND,
// DSK_SAVE, DSK_RESTORE, EXIT, HOME, CURON, CUROFF, MARKON, PANEL_POP, PANEL_PUSH.
using VoidRoutine = void (*)(HostContext);
using SetcurRoutine = void (*)(HostContext, int16_t column, int16_t row);
// Writes a character at the cursor in the current attribute and advances, wrapping. Codes 1
// to 8 are the window frame's pieces: 1 top left corner, 2 top edge, 3 top right corner,
// 4 right side, 5 bottom right corner, 6 bottom edge, 7 bottom left corner, 8 left side.
using ConoutRoutine = void (*)(HostContext, uint8_t code);
// Writes a NUL-terminated text at the cursor in the current attribute and advances.
using MessageeRoutine = void (*)(HostContext, const char* text);
// Blanks row_count whole rows from first_row on.
using EraseRoutine = void (*)(HostContext, int16_t first_row, int16_t row_count);
// Blanks count cells from the cursor on.
using ErasenRoutine = void (*)(HostContext, int16_t count);
// Shows count cells in reverse video from cell on (a cell number: row x NSCOLS + column),
// leaving their characters.
using RvideoRoutine = void (*)(HostContext, int16_t cell, int16_t count);
// Writes length characters, one byte a cell, from cell on in the current attribute; the
// frame codes of CONOUT among them are frame pieces (the pages' sides are code 8).
using VdumpeRoutine = void (*)(HostContext, const uint8_t* bytes, int16_t length, int16_t cell);
// Redraws the status line (the screen's last row) of the window record, W1's.
using DspbottomRoutine = void (*)(HostContext, void* window_record);
using ToupperRoutine = uint8_t (*)(HostContext, uint8_t character);
// True when the host refuses the key: the tutorial then throws it away.
using KeymapRoutine = bool (*)(HostContext, uint16_t key, uint16_t aux);
using GetmodesRoutine = uint8_t (*)(HostContext);
// Null for an empty cell.
using CelladdrRoutine = const void* (*)(HostContext, int16_t column, int16_t row);
// The driver table, at least 16 bytes: a nonzero word at byte 2 means a graphics driver, at
// byte 14 an asynchronous driver.
using DriverTableRoutine = const uint8_t* (*)(HostContext);
using SetdskRoutine = void (*)(HostContext, const char* directory);
using SearchFileRoutine = bool (*)(HostContext, const char* name);
// True when the host refuses to remove the mark.
using MarkOffRoutine = bool (*)(HostContext);
using DspbcurRoutine = void (*)(HostContext, uint16_t range, uint16_t column, uint16_t row);
// ROOT_STUB calls, with range, column and row, the host routine bound in the import entry
// that inline_entry points at (DSPBCUR's): the module names the routine by its entry, so
// the host needs no second way to find it.
using RootStubRoutine = void (*)(HostContext, uint16_t range, uint16_t column, uint16_t row,
                                 void* const* inline_entry);

// W1 holds the address of the host's window record; VECTOR holds the address of a table of
// routine pointers whose entry kVectorKeyReader is the host's key reader.
using WindowRecordPointer = void*;
using RoutineTablePointer = AnyRoutine*;
inline constexpr int kVectorKeyReader = 5;

// Sizes the module relies on for the host's texts and buffers.
inline constexpr size_t kLastfileSize = 80;  // LASTFILE: at least "NUL.QZ1" and its NUL
inline constexpr size_t kIobufSize = lesson_format::kRecordBytes;  // IOBUF: one record

// Import indices, in table order.
enum ImportIndex : int {
#define TUTOR_IMPORT(name, kind, type) IMP_##name,
#include "host/import_names.def"
#undef TUTOR_IMPORT
  kImportCount
};
static_assert(kImportCount == 84);
static_assert(IMP_ABORT == 0);
static_assert(IMP_TDRIGHT - IMP_KBREAD == 14);

enum class ImportKind { routine, variable, vector };

// What one import name is bound to, for hosts that bind by table.
template <int Index>
struct ImportInfo;
#define TUTOR_IMPORT(name, kind, type)                    \
  template <>                                             \
  struct ImportInfo<IMP_##name> {                         \
    static constexpr const char* kName = #name;           \
    static constexpr ImportKind kKind = ImportKind::kind; \
    using Type = type;                                    \
  };
#include "host/import_names.def"
#undef TUTOR_IMPORT

inline constexpr const char* kImportNames[kImportCount] = {
#define TUTOR_IMPORT(name, kind, type) #name,
#include "host/import_names.def"
#undef TUTOR_IMPORT
};

// The import table: as stored, each entry points at its NUL-terminated name; the host
// overwrites each entry in place with the address of the object of that name. The
// terminator word has every bit set. The names lie in the buffer the first lesson text is
// expanded into: they can be read only until INVOKE.
inline constexpr uintptr_t kImportTerminator = ~uintptr_t{0};
struct ImportTable {
  void* entry[kImportCount];
  uintptr_t terminator;
};

// Entry points. INIT records the context and returns the import table (call it once a load:
// once bound, the entries are no longer names); the others return null. Indices as in the
// entry table.
using EntryRoutine = void* (*)(HostContext);
inline constexpr int kEntryCount = 20;
enum EntryIndex : int {
  ENTRY_INIT = 0,
  ENTRY_TERMINATE = 1,
  ENTRY_INVOKE = 2,
  ENTRY_ERROR_NOTICE = 7
};

// The module descriptor, found in the module file by the exported name below. Its first six
// bytes are fixed; the import table pointer and the entry table follow without padding.
#pragma pack(push, 1)
struct ModuleDescriptor {
  uint8_t fixed_byte;     // 0x01
  uint16_t fixed_word;    // 0x0223
  uint8_t zero_bytes[3];  // 0, 0, 0
  ImportTable* import_table;
  EntryRoutine entry_table[kEntryCount];
};
#pragma pack(pop)
static_assert(offsetof(ModuleDescriptor, import_table) == 6);
static_assert(offsetof(ModuleDescriptor, entry_table) == 6 + sizeof(void*));

inline constexpr const char* kDescriptorSymbol = "MODULE_DESCRIPTOR";

}  // namespace tutor_abi
