// The host variables a module binds by name: the one set of values every part of the host
// reads and writes (the screen its size, cursor and display vectors, the panel its
// attributes, the commands the pointer and the mark...). The Host owns them; its parts
// hold a reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

namespace tabulane {

// Indices of the hookable vectors, in import order (KBREAD = 0 ... TDRIGHT = 14).
enum VectorIndex : int {
  V_KBREAD = 0,
  V_KBWAIT,
  V_TDCHAR,
  V_TDWRITE,
  V_TDWRITEA,
  V_TDFILL,
  V_TDCURSOR,
  V_TDATTR,
  V_TDATTRSET,
  V_ATTRCLR,
  V_TDATTRCOMP,
  V_TDUP,
  V_TDDOWN,
  V_TDLEFT,
  V_TDRIGHT,
  kVectorCount
};

inline constexpr size_t kSysDirSize = 1024;
inline constexpr size_t kIpcBufferSize = 256;
inline constexpr int kRoutineTableSize = 8;

// Every host variable bound to an import name, named exactly as the name. Texts are
// NUL-terminated character arrays; the import entry points at the first element.
struct HostVariables {
  uint8_t ABORT_FLAG = 0;  // nonzero: abandon the command in progress at the next key
  int16_t NSROWS = 25, NSCOLS = 80, NCHARS = 2000;  // screen rows, columns, cells
  uint16_t NCOLS = 1, NROWS = 1;                    // the worksheet's extent
  uint8_t MODES = 0;                                // the lock state the indicators show
  uint8_t IOBUF[tutor_abi::kIobufSize] = {};        // the host's disk transfer area
  uint16_t CURSY = 0, CURSX = 0;                    // text cursor row and column
  uint8_t REDRAW = 0;                               // nonzero: DISPLAY redraws the grid
  uint16_t ERRNUM = 0;                              // the error entry 7 is told about
  uint8_t IPC_ACTIVE = 0;
  char LASTFILE[tutor_abi::kLastfileSize] = {};  // last worksheet file saved or retrieved
  uint8_t DSPHEAD_MODE = 0;  // nonzero: DSPIND also redraws the cell line of row 0
  uint8_t GDMODE = 0, GDSWAP = 0;
  uint16_t MARKX = 0, MARKY = 0;  // the mark's column and row while a range is pointed
  uint16_t DISP_FLAG = 0;         // parts DISPLAY redraws (host/boundary.h)
  char SYS_DIR[kSysDirSize] = {};
  uint8_t TDFLAG = 0;  // kLossAgreed: the user agreed the current worksheet may be lost
  tutor_abi::WindowRecordPointer W1 = nullptr;  // the worksheet window's record
  tutor_abi::RoutineTablePointer VECTOR = nullptr;
  // The hookable vectors, in import table order; each holds a routine of its calling form.
  tutor_abi::AnyRoutine KBREAD = nullptr, KBWAIT = nullptr;
  tutor_abi::AnyRoutine TDCHAR = nullptr, TDWRITE = nullptr, TDWRITEA = nullptr, TDFILL = nullptr,
                        TDCURSOR = nullptr, TDATTR = nullptr, TDATTRSET = nullptr,
                        ATTRCLR = nullptr, TDATTRCOMP = nullptr, TDUP = nullptr, TDDOWN = nullptr,
                        TDLEFT = nullptr, TDRIGHT = nullptr;
  uint8_t IPC_BUFFER[kIpcBufferSize] = {};
  uint8_t NVIDEO = 0x07, IVIDEO = 0x70;        // normal and reverse attributes
  uint8_t EDIT_MODE = 0;                       // 0xFF while an entry is being typed
  uint16_t BCRANGE = 0, BCCOL = 0, BCROW = 0;  // cell pointer: shown, column, row
  uint8_t AUTONAME = 0;                        // nonzero: File Save offers an automatic name

  // The hookable vector `index` in import order (0 = KBREAD ... 14 = TDRIGHT). Inline: the
  // host reads one for every cell it draws.
  tutor_abi::AnyRoutine& vector(int index) {
    using V = HostVariables;
    static constexpr tutor_abi::AnyRoutine V::*kVectors[kVectorCount] = {
        &V::KBREAD,     &V::KBWAIT,   &V::TDCHAR, &V::TDWRITE,   &V::TDWRITEA,
        &V::TDFILL,     &V::TDCURSOR, &V::TDATTR, &V::TDATTRSET, &V::ATTRCLR,
        &V::TDATTRCOMP, &V::TDUP,     &V::TDDOWN, &V::TDLEFT,    &V::TDRIGHT};
    return this->*kVectors[index];
  }
};

// The record W1 points at: the worksheet window on the screen. Its bottom line, which
// DSPBOTTOM redraws, is the status line below the grid.
struct WindowRecord {
  int16_t top_row = 3;                       // first grid row on the screen
  int16_t bottom_row = 23;                   // last grid row on the screen
  int16_t status_row = 24;                   // the window's bottom line: file name, lock indicators
  int16_t margin = 4;                        // row-number margin, in columns
  int16_t column_width = 9;                  // the global column width (a column may have its own)
  uint16_t first_column = 0, first_row = 0;  // worksheet cell at the window's top left
};

}  // namespace tabulane
