// The words the module and its host agree on besides the calling forms of host/abi.h: the
// key words the tutorial compares the host's keys with, and the values it writes into the
// host's variables. Both sides use these names (Tabulane checks its own key table against
// them at compile time), so a value changed here changes on both.
#pragma once

#include <cstdint>

namespace tutor_abi {

// Key words as the host's KBREAD delivers them, the ones the tutorial looks at.
namespace key {
inline constexpr uint16_t kReturn = 0x000D;
inline constexpr uint16_t kEscape = 0x001B;
inline constexpr uint16_t kSpace = 0x0020;
inline constexpr uint8_t kControlZ = 0x1A;      // compared on the low byte: leaves practice
inline constexpr uint16_t kSkipWaits = 0x0105;  // at the prompt between steps
inline constexpr uint16_t kHelp = 0x0190;
inline constexpr uint16_t kZoom = 0x019A;
}  // namespace key

// REDRAW: nonzero makes the next DISPLAY redraw the worksheet window (column letters,
// grid, pointer); the module writes kRedrawAll.
inline constexpr uint8_t kRedrawAll = 0xFF;

// DISP_FLAG: the parts besides the window the next DISPLAY redraws, one bit each.
inline constexpr uint16_t kDisplayPanel = 0x0001;       // rows 0 and 1: cell line and panel
inline constexpr uint16_t kDisplayStatusLine = 0x0002;  // the status line; DSPIND leaves its
                                                        // lock indicators to DISPLAY
inline constexpr uint16_t kDisplayAll = 0xFFFF;         // every part

// ABORT_FLAG: the host abandons the command in progress at its next key.
inline constexpr uint8_t kAbandonCommand = 0xFF;

// ERRNUM: the errors the host tells entry 7 (ERROR_NOTICE) about that the tutorial acts on.
inline constexpr uint16_t kErrorMemoryFull = 0;
inline constexpr uint16_t kErrorFileNotFound = 10;  // a worksheet file the lesson retrieves

// TDFLAG: the user agreed the current worksheet may be lost.
inline constexpr uint8_t kLossAgreed = 0xFF;

}  // namespace tutor_abi
