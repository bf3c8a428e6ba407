// The host's services, variables and vectors as the module uses them: one typed operation
// for each, reached through the bound import table and called with the host's data
// context. REQUIRES: the import table is bound (the host binds it before any entry but
// INIT).
#pragma once

#include <cstdint>

#include "host/abi.h"
#include "host/boundary.h"
#include "host/module.h"
#include "host/module_state.h"

namespace host {

using tutor_abi::AnyRoutine;
using tutor_abi::ImportIndex;
using tutor_abi::KeyWords;

// The bound address in import entry i.
inline void* bound(ImportIndex i) {
  return tutor::IMPORT_TABLE.entry[i];
}

// The host routine bound in entry I, as its calling form.
template <ImportIndex I>
inline auto routine() {
  return reinterpret_cast<typename tutor_abi::ImportInfo<I>::Type>(bound(I));
}
// The host variable bound in entry I.
template <ImportIndex I>
inline auto& variable() {
  static_assert(tutor_abi::ImportInfo<I>::kKind == tutor_abi::ImportKind::variable);
  return *static_cast<typename tutor_abi::ImportInfo<I>::Type*>(bound(I));
}
// The host's data context INIT recorded, passed on every call.
inline tutor_abi::HostContext context() {
  return tutor::state.HOST_CONTEXT;
}

// --- Screen ---------------------------------------------------------------------------
// Moves the cursor.
inline void SETCUR(int16_t column, int16_t row) {
  routine<tutor_abi::IMP_SETCUR>()(context(), column, row);
}
// Writes a character (codes 1 to 8: frame pieces) at the cursor and advances, wrapping.
inline void CONOUT(uint8_t code) {
  routine<tutor_abi::IMP_CONOUT>()(context(), code);
}
// Writes a NUL-terminated text at the cursor.
inline void MESSAGEE(const char* text) {
  routine<tutor_abi::IMP_MESSAGEE>()(context(), text);
}
// Blanks row_count rows from first_row on.
inline void ERASE(int16_t first_row, int16_t row_count) {
  routine<tutor_abi::IMP_ERASE>()(context(), first_row, row_count);
}
// Blanks count cells from the cursor on.
inline void ERASEN(int16_t count) {
  routine<tutor_abi::IMP_ERASEN>()(context(), count);
}
// Shows count cells from cell on in reverse video.
inline void RVIDEO(int16_t cell, int16_t count) {
  routine<tutor_abi::IMP_RVIDEO>()(context(), cell, count);
}
// Puts length bytes (frame codes too) on the screen from cell on.
inline void VDUMPE(const uint8_t* bytes, int16_t length, int16_t cell) {
  routine<tutor_abi::IMP_VDUMPE>()(context(), bytes, length, cell);
}
// Later output in the normal attribute.
inline void NORMAL() {
  routine<tutor_abi::IMP_NORMAL>()(context());
}
// Later output in reverse video.
inline void REVERSE() {
  routine<tutor_abi::IMP_REVERSE>()(context());
}
// Updates the visible screen.
inline void VIDEO_SYNC() {
  routine<tutor_abi::IMP_VIDEO_SYNC>()(context());
}
// Redraws what REDRAW and DISP_FLAG mark.
inline void DISPLAY() {
  routine<tutor_abi::IMP_DISPLAY>()(context());
}
// Redraws the mode indicators.
inline void DSPIND() {
  routine<tutor_abi::IMP_DSPIND>()(context());
}
// Redraws the bottom line of the window record given.
inline void DSPBOTTOM(void* window_record) {
  routine<tutor_abi::IMP_DSPBOTTOM>()(context(), window_record);
}
// Ends the host's menu or command in progress at its next key (called on leaving the
// tutorial from its menu).
inline void CLEAR() {
  routine<tutor_abi::IMP_CLEAR>()(context());
}
// Sounds the bell.
inline void BEEP() {
  routine<tutor_abi::IMP_BEEP>()(context());
}

// --- Keys -----------------------------------------------------------------------------
// The host's upper case of a character; others come back unchanged.
inline uint8_t TOUPPER(uint8_t character) {
  return routine<tutor_abi::IMP_TOUPPER>()(context(), character);
}
// True when the host refuses the key.
inline bool KEYMAP(uint16_t key, uint16_t aux) {
  return routine<tutor_abi::IMP_KEYMAP>()(context(), key, aux);
}
// The current mode byte, to compare with MODES().
inline uint8_t GETMODES() {
  return routine<tutor_abi::IMP_GETMODES>()(context());
}

// --- Worksheet and drivers -------------------------------------------------------------
// Null for an empty cell.
inline const void* CELLADDR(int16_t column, int16_t row) {
  return routine<tutor_abi::IMP_CELLADDR>()(context(), column, row);
}
// The host's driver table (a nonzero word at byte 2: graphics, at byte 14: asynchronous).
inline const uint8_t* DRIVER_TABLE() {
  return routine<tutor_abi::IMP_DRIVER_TABLE>()(context());
}

// --- Disk -----------------------------------------------------------------------------
// Remembers the current drive and directory, for DSK_RESTORE.
inline void DSK_SAVE() {
  routine<tutor_abi::IMP_DSK_SAVE>()(context());
}
// Makes the drive and directory DSK_SAVE remembered current again.
inline void DSK_RESTORE() {
  routine<tutor_abi::IMP_DSK_RESTORE>()(context());
}
// Makes the directory in the text current (always SYS_DIR).
inline void SETDSK(const char* directory) {
  routine<tutor_abi::IMP_SETDSK>()(context(), directory);
}

// --- Flow -----------------------------------------------------------------------------
// Abandons the host's current call chain for its top level. The module calls it last, with
// its hooks out and its state settled, so a host's ABORT that returns after all only lets
// the entry or the key read that called it return as usual: nothing after the call may
// rely on its not returning.
inline void ABORT() {
  routine<tutor_abi::IMP_ABORT>()(context());
}
// Removes the mark; true when the host refuses.
inline bool MARK_OFF() {
  return routine<tutor_abi::IMP_MARK_OFF>()(context());
}
// Calls the routine of the bound entry inline_entry points at, with range, column and row.
inline void ROOT_STUB(uint16_t range, uint16_t column, uint16_t row, void* const* inline_entry) {
  routine<tutor_abi::IMP_ROOT_STUB>()(context(), range, column, row, inline_entry);
}

// --- Variables --------------------------------------------------------------------------
// kAbandonCommand: the host abandons the command in progress at its next key.
inline uint8_t& ABORT_FLAG() {
  return variable<tutor_abi::IMP_ABORT_FLAG>();
}
// nonzero while the host talks to another program; the tutorial ends that.
inline uint8_t& IPC_ACTIVE() {
  return variable<tutor_abi::IMP_IPC_ACTIVE>();
}
// the name of the last worksheet file saved or retrieved (kLastfileSize bytes).
inline char* LASTFILE() {
  return &variable<tutor_abi::IMP_LASTFILE>();
}
// nonzero: DSPIND redraws the whole cell line of row 0, not only the mode.
inline uint8_t& DSPHEAD_MODE() {
  return variable<tutor_abi::IMP_DSPHEAD_MODE>();
}
// kLossAgreed: the user agreed the current worksheet may be lost.
inline uint8_t& TDFLAG() {
  return variable<tutor_abi::IMP_TDFLAG>();
}
// nonzero: File Save offers an automatic name.
inline uint8_t& AUTONAME() {
  return variable<tutor_abi::IMP_AUTONAME>();
}
// the text cursor's column.
inline uint16_t& CURSX() {
  return variable<tutor_abi::IMP_CURSX>();
}
// the text cursor's row.
inline uint16_t& CURSY() {
  return variable<tutor_abi::IMP_CURSY>();
}
// the mark's column while a range is pointed.
inline uint16_t& MARKX() {
  return variable<tutor_abi::IMP_MARKX>();
}
// the mark's row while a range is pointed.
inline uint16_t& MARKY() {
  return variable<tutor_abi::IMP_MARKY>();
}
// kRedrawAll: the next DISPLAY redraws the worksheet window.
inline uint8_t& REDRAW() {
  return variable<tutor_abi::IMP_REDRAW>();
}
// the parts the next DISPLAY redraws besides the window (kDisplayPanel ...).
inline uint16_t& DISP_FLAG() {
  return variable<tutor_abi::IMP_DISP_FLAG>();
}
// the screen's rows.
inline int16_t NSROWS() {
  return variable<tutor_abi::IMP_NSROWS>();
}
// the screen's columns.
inline int16_t NSCOLS() {
  return variable<tutor_abi::IMP_NSCOLS>();
}
// the screen's cells (rows times columns).
inline int16_t NCHARS() {
  return variable<tutor_abi::IMP_NCHARS>();
}
// the rows the worksheet extends over (1 when empty).
inline uint16_t NROWS() {
  return variable<tutor_abi::IMP_NROWS>();
}
// the columns the worksheet extends over (1 when empty).
inline uint16_t NCOLS() {
  return variable<tutor_abi::IMP_NCOLS>();
}
// the lock state the indicators show, to compare with GETMODES().
inline uint8_t MODES() {
  return variable<tutor_abi::IMP_MODES>();
}
// the host's error that entry 7 (ERROR_NOTICE) is told about.
inline uint16_t ERRNUM() {
  return variable<tutor_abi::IMP_ERRNUM>();
}
// nonzero: a graphics display is in use.
inline uint8_t GDMODE() {
  return variable<tutor_abi::IMP_GDMODE>();
}
// 1: the graphics display is swapped in.
inline uint8_t GDSWAP() {
  return variable<tutor_abi::IMP_GDSWAP>();
}
// nonzero: the cell pointer is shown, at BCCOL and BCROW.
inline uint16_t BCRANGE() {
  return variable<tutor_abi::IMP_BCRANGE>();
}
// the cell pointer's column.
inline uint16_t BCCOL() {
  return variable<tutor_abi::IMP_BCCOL>();
}
// the cell pointer's row.
inline uint16_t BCROW() {
  return variable<tutor_abi::IMP_BCROW>();
}
// the host's system directory, where the lesson files are.
inline const char* SYS_DIR() {
  return &variable<tutor_abi::IMP_SYS_DIR>();
}
// the host's disk transfer area (kIobufSize bytes), the transfer address it expects.
inline uint8_t* IOBUF() {
  return &variable<tutor_abi::IMP_IOBUF>();
}
// the host's worksheet window record, for DSPBOTTOM.
inline void* W1() {
  return variable<tutor_abi::IMP_W1>();
}
// The host's routine table; entry kVectorKeyReader is its key reader.
inline AnyRoutine* VECTOR() {
  return variable<tutor_abi::IMP_VECTOR>();
}

// --- Hookable vectors ------------------------------------------------------------------
// The variable that holds vector KBREAD + i (i from 0 to 14).
inline AnyRoutine& vector_slot(int i) {
  return *static_cast<AnyRoutine*>(bound(static_cast<ImportIndex>(tutor_abi::IMP_KBREAD + i)));
}

}  // namespace host

namespace tutor {

// Marks the whole screen for redrawing and has the host redraw it at once.
inline void redisplay_host() {
  host::REDRAW() = tutor_abi::kRedrawAll;
  host::DISP_FLAG() = tutor_abi::kDisplayAll;
  host::DISPLAY();
}

}  // namespace tutor
