// The binding table: one row per import name, giving the host object of that name. The
// rows are checked at compile time against the calling forms of host/import_names.def, and
// Tabulane's key words against the ones the module compares (host/boundary.h).
#include <cstring>
#include <string>
#include <type_traits>

#include "host/boundary.h"
#include "tabulane/display_services.h"
#include "tabulane/host.h"
#include "tabulane/host_routines.h"
#include "text/keys.h"

namespace tabulane {

using namespace tutor_abi;

// The keys the tutorial looks for are the words Tabulane's keyboard delivers for them.
static_assert(keys::kReturn == key::kReturn);
static_assert(keys::kEscape == key::kEscape);
static_assert(keys::kSpace == key::kSpace);
static_assert(keys::kControlZ == key::kControlZ);
// The two sides name this key differently: the word the module compares as kSkipWaits is the one
// Tabulane delivers for Page Down, so changing either constant alone stops the build here.
static_assert(keys::kPageDown == key::kSkipWaits);
static_assert(keys::kHelp == key::kHelp);
static_assert(keys::kZoom == key::kZoom);

namespace {

// Declared without a body on purpose of use: only the pointer-to-member form below is defined, so
// a row given anything else fails to compile.
template <class T>
struct MemberType;
// T keeps an array's extent: for a member declared as char[80] the result is char[80], not char,
// which is why variable() strips the extent before it compares.
template <class C, class T>
struct MemberType<T C::*> {
  using type = T;
};

}  // namespace

struct Binding {
  // The index is the import's number and the address function finds its object in a given host.
  // The lambdas below capture nothing, so they convert to plain function pointers and a row can be
  // a compile-time constant although no Host exists yet.
  struct Row {
    int index;
    void* (*address)(Host&);
  };

  // A routine row: `Routine` has exactly the import's calling form.
  template <int I, auto Routine>
  static constexpr Row routine() {
    static_assert(ImportInfo<I>::kKind == ImportKind::routine);
    // The types must be identical, not merely convertible: the cast to void* below drops the type,
    // so this is the last place where a differing argument list can be noticed.
    static_assert(std::is_same_v<decltype(Routine), typename ImportInfo<I>::Type>,
                  "the host routine's calling form differs from the import's");
    // The host is not needed, as a routine has one address for the whole program. The cast stays
    // inside the lambda because reinterpret_cast may not run in a constant expression; here it
    // runs at lookup.
    return {I, [](Host&) -> void* { return reinterpret_cast<void*>(Routine); }};
  }

  // A variable row: the member's type (a text's or buffer's element) is the import's.
  template <int I, auto Member>
  static constexpr Row variable() {
    using Type = typename MemberType<decltype(Member)>::type;
    static_assert(ImportInfo<I>::kKind == ImportKind::variable);
    // remove_extent_t takes off one array dimension, so a char[80] buffer matches an import
    // declared as char, while a plain variable is compared unchanged.
    static_assert(std::is_same_v<std::remove_extent_t<Type>, typename ImportInfo<I>::Type>,
                  "the host variable's type differs from the import's");
    // Hands out the variable's own address rather than its value, so later writes by the host and
    // the module meet in the same storage. For an array this is also the address of its first
    // element.
    return {I, [](Host& host) -> void* { return &(host.vars_.*Member); }};
  }

  // A vector row: the variable holds a routine pointer, and the host's own routine for it
  // has the import's calling form.
  template <int I, auto Member, auto Own>
  static constexpr Row vector() {
    static_assert(ImportInfo<I>::kKind == ImportKind::vector);
    static_assert(std::is_same_v<typename MemberType<decltype(Member)>::type, AnyRoutine>);
    static_assert(std::is_same_v<decltype(Own), typename ImportInfo<I>::Type>,
                  "the vector's own routine differs from the import's calling form");
    // Returns the address of the variable that holds the pointer, not the routine, so a caller
    // reading through it sees whatever routine is stored at that moment. Own serves the type check
    // alone and does not reach the row.
    return {I, [](Host& host) -> void* { return &(host.vars_.*Member); }};
  }

  static void* lookup(Host& host, const char* name);
  static void bind(Host& host, ImportTable& table);
};

namespace {

using V = HostVariables;
using R = HostRoutines;
using D = DisplayServices;

// A row's position must equal its import number, because lookup() uses one index for both the
// names and the rows. A new import needs its row at the matching place, and a new vector also
// needs an entry in kOwnVectorRoutines.
constexpr Binding::Row kRows[] = {
    Binding::routine<IMP_ABORT, &R::ABORT>(),
    Binding::variable<IMP_ABORT_FLAG, &V::ABORT_FLAG>(),
    Binding::routine<IMP_BEEP, &R::BEEP>(),
    Binding::variable<IMP_NSROWS, &V::NSROWS>(),
    Binding::variable<IMP_NSCOLS, &V::NSCOLS>(),
    Binding::variable<IMP_NCHARS, &V::NCHARS>(),
    Binding::variable<IMP_NCOLS, &V::NCOLS>(),
    Binding::variable<IMP_NROWS, &V::NROWS>(),
    Binding::variable<IMP_MODES, &V::MODES>(),
    Binding::variable<IMP_IOBUF, &V::IOBUF>(),
    Binding::routine<IMP_CLEAR, &R::CLEAR>(),
    Binding::variable<IMP_CURSY, &V::CURSY>(),
    Binding::variable<IMP_CURSX, &V::CURSX>(),
    Binding::variable<IMP_REDRAW, &V::REDRAW>(),
    Binding::routine<IMP_CONOUT, &R::CONOUT>(),
    Binding::routine<IMP_DRIVER_TABLE, &R::DRIVER_TABLE>(),
    Binding::routine<IMP_DSK_SAVE, &R::DSK_SAVE>(),
    Binding::routine<IMP_DSK_RESTORE, &R::DSK_RESTORE>(),
    Binding::variable<IMP_ERRNUM, &V::ERRNUM>(),
    Binding::routine<IMP_TOUPPER, &R::TOUPPER>(),
    Binding::routine<IMP_EXIT, &R::EXIT>(),
    Binding::variable<IMP_IPC_ACTIVE, &V::IPC_ACTIVE>(),
    Binding::routine<IMP_KEYMAP, &R::KEYMAP>(),
    Binding::variable<IMP_LASTFILE, &V::LASTFILE>(),
    Binding::routine<IMP_DSPIND, &R::DSPIND>(),
    Binding::variable<IMP_DSPHEAD_MODE, &V::DSPHEAD_MODE>(),
    Binding::routine<IMP_DSPBOTTOM, &R::DSPBOTTOM>(),
    Binding::variable<IMP_GDMODE, &V::GDMODE>(),
    Binding::variable<IMP_GDSWAP, &V::GDSWAP>(),
    Binding::variable<IMP_MARKX, &V::MARKX>(),
    Binding::variable<IMP_MARKY, &V::MARKY>(),
    Binding::routine<IMP_MESSAGEE, &R::MESSAGEE>(),
    Binding::routine<IMP_REVERSE, &R::REVERSE>(),
    Binding::routine<IMP_NORMAL, &R::NORMAL>(),
    Binding::routine<IMP_RVIDEO, &R::RVIDEO>(),
    Binding::routine<IMP_DISPLAY, &R::DISPLAY>(),
    Binding::variable<IMP_DISP_FLAG, &V::DISP_FLAG>(),
    Binding::routine<IMP_DSPBCUR, &R::DSPBCUR>(),
    Binding::routine<IMP_VIDEO_SYNC, &R::VIDEO_SYNC>(),
    Binding::routine<IMP_VDUMPE, &R::VDUMPE>(),
    Binding::routine<IMP_ERASEN, &R::ERASEN>(),
    Binding::routine<IMP_ERASE, &R::ERASE>(),
    Binding::routine<IMP_CELLADDR, &R::CELLADDR>(),
    Binding::routine<IMP_GETMODES, &R::GETMODES>(),
    Binding::routine<IMP_HOME, &R::HOME>(),
    Binding::routine<IMP_SEARCH_FILE, &R::SEARCH_FILE>(),
    Binding::routine<IMP_SETCUR, &R::SETCUR>(),
    Binding::routine<IMP_SETDSK, &R::SETDSK>(),
    Binding::variable<IMP_SYS_DIR, &V::SYS_DIR>(),
    Binding::variable<IMP_TDFLAG, &V::TDFLAG>(),
    Binding::variable<IMP_W1, &V::W1>(),
    Binding::routine<IMP_CURON, &R::CURON>(),
    Binding::routine<IMP_CUROFF, &R::CUROFF>(),
    Binding::routine<IMP_MARK_OFF, &R::MARK_OFF>(),
    Binding::routine<IMP_MARKON, &R::MARKON>(),
    Binding::routine<IMP_KBD_INPUT, &R::KBD_INPUT>(),
    Binding::routine<IMP_KBD_STATUS, &R::KBD_STATUS>(),
    Binding::variable<IMP_VECTOR, &V::VECTOR>(),
    Binding::vector<IMP_KBREAD, &V::KBREAD, &R::read_key>(),
    Binding::vector<IMP_KBWAIT, &V::KBWAIT, &R::wait_key>(),
    Binding::vector<IMP_TDCHAR, &V::TDCHAR, &D::TDCHAR>(),
    Binding::vector<IMP_TDWRITE, &V::TDWRITE, &D::TDWRITE>(),
    Binding::vector<IMP_TDWRITEA, &V::TDWRITEA, &D::TDWRITEA>(),
    Binding::vector<IMP_TDFILL, &V::TDFILL, &D::TDFILL>(),
    Binding::vector<IMP_TDCURSOR, &V::TDCURSOR, &D::TDCURSOR>(),
    Binding::vector<IMP_TDATTR, &V::TDATTR, &D::TDATTR>(),
    Binding::vector<IMP_TDATTRSET, &V::TDATTRSET, &D::TDATTRSET>(),
    Binding::vector<IMP_ATTRCLR, &V::ATTRCLR, &D::ATTRCLR>(),
    Binding::vector<IMP_TDATTRCOMP, &V::TDATTRCOMP, &D::TDATTRCOMP>(),
    Binding::vector<IMP_TDUP, &V::TDUP, &D::TDUP>(),
    Binding::vector<IMP_TDDOWN, &V::TDDOWN, &D::TDDOWN>(),
    Binding::vector<IMP_TDLEFT, &V::TDLEFT, &D::TDLEFT>(),
    Binding::vector<IMP_TDRIGHT, &V::TDRIGHT, &D::TDRIGHT>(),
    Binding::variable<IMP_IPC_BUFFER, &V::IPC_BUFFER>(),
    Binding::variable<IMP_NVIDEO, &V::NVIDEO>(),
    Binding::variable<IMP_IVIDEO, &V::IVIDEO>(),
    Binding::variable<IMP_EDIT_MODE, &V::EDIT_MODE>(),
    Binding::routine<IMP_PANEL_POP, &R::PANEL_POP>(),
    Binding::routine<IMP_PANEL_PUSH, &R::PANEL_PUSH>(),
    Binding::routine<IMP_ROOT_STUB, &R::ROOT_STUB>(),
    Binding::variable<IMP_BCRANGE, &V::BCRANGE>(),
    Binding::variable<IMP_BCCOL, &V::BCCOL>(),
    Binding::variable<IMP_BCROW, &V::BCROW>(),
    Binding::variable<IMP_AUTONAME, &V::AUTONAME>(),
};

constexpr bool rows_in_import_order() {
  // The size is compared first so that the loop cannot read past a table with too few rows.
  if (std::size(kRows) != kImportCount) return false;
  // Swapping the first two rows, for example, puts index 1 at i = 0 and makes the check fail.
  for (int i = 0; i < kImportCount; ++i)
    if (kRows[i].index != i) return false;
  return true;
}
static_assert(rows_in_import_order(), "one row per import name, in import order");

// The host's own routines of the vectors, in import order.
const AnyRoutine kOwnVectorRoutines[kVectorCount] = {
    reinterpret_cast<AnyRoutine>(&R::read_key),   reinterpret_cast<AnyRoutine>(&R::wait_key),
    reinterpret_cast<AnyRoutine>(&D::TDCHAR),     reinterpret_cast<AnyRoutine>(&D::TDWRITE),
    reinterpret_cast<AnyRoutine>(&D::TDWRITEA),   reinterpret_cast<AnyRoutine>(&D::TDFILL),
    reinterpret_cast<AnyRoutine>(&D::TDCURSOR),   reinterpret_cast<AnyRoutine>(&D::TDATTR),
    reinterpret_cast<AnyRoutine>(&D::TDATTRSET),  reinterpret_cast<AnyRoutine>(&D::ATTRCLR),
    reinterpret_cast<AnyRoutine>(&D::TDATTRCOMP), reinterpret_cast<AnyRoutine>(&D::TDUP),
    reinterpret_cast<AnyRoutine>(&D::TDDOWN),     reinterpret_cast<AnyRoutine>(&D::TDLEFT),
    reinterpret_cast<AnyRoutine>(&D::TDRIGHT),
};

}  // namespace

// The object the host binds `name` to, or null for a name it does not know.
void* Binding::lookup(Host& host, const char* name) {
  // A linear search with an exact, case-sensitive comparison. strcmp needs a terminated name,
  // which bind() makes sure of by measuring the name before it calls here.
  for (int i = 0; i < kImportCount; ++i) {
    if (std::strcmp(kImportNames[i], name) == 0) return kRows[i].address(host);
  }
  return nullptr;
}

// Binds every entry up to the terminator, or none: every name is looked up before any
// entry is written.
void Binding::bind(Host& host, ImportTable& table) {
  // Limits how far an entry is read in search of its end. strnlen gets one more than this, so a
  // result of 65 means too long, while a name of exactly 64 characters is still accepted.
  constexpr size_t kLongestName = 64;
  // Left uninitialised: just the first `count` slots are filled, and just those are copied back at
  // the end.
  void* resolved[kImportCount];
  int count = 0;
  for (; count < kImportCount; ++count) {
    void* entry = table.entry[count];
    // Tested before the entry is used as a pointer, since the terminator is a marker and not the
    // address of a name.
    if (reinterpret_cast<uintptr_t>(entry) == kImportTerminator) break;
    if (!entry) {
      throw LoadError("import entry " + std::to_string(count) + " names nothing");
    }
    // On entry each slot points to a name, and after a successful bind it points to the object.
    // Binding the same table twice would therefore read objects as names.
    const char* name = static_cast<const char*>(entry);
    const size_t length = strnlen(name, kLongestName + 1);
    std::string shown;
    // Builds the name for the error text: at most 64 characters, with each byte outside 0x20 to
    // 0x7E shown as '?', so a bad pointer's bytes do not put control characters into the message.
    for (size_t i = 0; i < std::min(length, kLongestName); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    // An overlong name skips the lookup and ends in the same error as an unknown one.
    void* object = length <= kLongestName ? lookup(host, name) : nullptr;
    if (!object) throw LoadError("module asks for unknown host name '" + shown + "'");
    resolved[count] = object;
  }
  // A shorter table has already ended at a terminator among its entries. When all entries are
  // names, the end mark has to be in the field after them, and it is checked before anything is
  // written.
  if (count == kImportCount && table.terminator != kImportTerminator) {
    throw LoadError("import table is not terminated after " + std::to_string(kImportCount) +
                    " entries");
  }
  // Nothing below can throw, so a LoadError leaves the table as it was. The terminator and
  // whatever follows it are not touched.
  for (int i = 0; i < count; ++i) table.entry[i] = resolved[i];
}

// Gives the host's routine for a vector whatever the vector variable holds now. Index 0 is
// read_key and index 2 is TDCHAR, as in VectorIndex; outside 0 to 14 the result is null. The
// pointer has lost its real type and must be cast back before a call.
AnyRoutine Host::own_vector_routine(int vector_index) {
  if (vector_index < 0 || vector_index >= kVectorCount) return nullptr;
  return kOwnVectorRoutines[vector_index];
}

// The entry point for callers outside this source; a LoadError from bind() passes through to them.
void bind_import_table(Host& host, ImportTable& table) {
  Binding::bind(host, table);
}

}  // namespace tabulane
