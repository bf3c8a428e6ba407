// The host routines bound to import names (other than the display services): what each
// does with its arguments. Every one takes the Host as its context. Screen output goes
// only through the display vectors, never to the buffer directly.
#pragma once

#include <cstdint>

#include "host/abi.h"

namespace tabulane {

struct HostRoutines {
  using Context = tutor_abi::HostContext;
  using KeyWords = tutor_abi::KeyWords;

  // Throws AbortToTopLevel: back to call_entry() or the main loop.
  [[noreturn]] static void ABORT(Context);
  static void BEEP(Context);                  // counts a beep
  static void CLEAR(Context);                 // ends the menu or entry in progress; clears row 1
  static void CONOUT(Context, uint8_t code);  // one cell at the cursor; frame codes 1 to 8
  static const uint8_t* DRIVER_TABLE(Context);
  static void DSK_SAVE(Context);     // remembers the DOS drive and directory (one level)
  static void DSK_RESTORE(Context);  // puts them back
  static uint8_t TOUPPER(Context, uint8_t character);       // ASCII a-z only
  static void EXIT(Context);                                // ends run() after the current key
  static bool KEYMAP(Context, uint16_t key, uint16_t aux);  // true: refused
  static void DSPIND(Context);
  static void DSPBOTTOM(Context, void* window_record);
  static void MESSAGEE(Context, const char* text);
  static void REVERSE(Context);
  static void NORMAL(Context);
  static void RVIDEO(Context, int16_t cell, int16_t count);
  static void DISPLAY(Context);
  static void DSPBCUR(Context, uint16_t range, uint16_t column, uint16_t row);
  static void VIDEO_SYNC(Context);
  static void VDUMPE(Context, const uint8_t* bytes, int16_t length, int16_t cell);
  static void ERASEN(Context, int16_t count);
  static void ERASE(Context, int16_t first_row, int16_t row_count);
  static const void* CELLADDR(Context, int16_t column, int16_t row);
  static uint8_t GETMODES(Context);
  static void HOME(Context);
  static bool SEARCH_FILE(Context, const char* name);
  static void SETCUR(Context, int16_t column, int16_t row);
  static void SETDSK(Context, const char* directory);
  static void CURON(Context);
  static void CUROFF(Context);
  static bool MARK_OFF(Context);  // false: the mark is off (never refused)
  static void MARKON(Context);
  static KeyWords KBD_INPUT(Context);   // reads the keyboard directly
  static KeyWords KBD_STATUS(Context);  // polls it directly
  static void PANEL_POP(Context);
  static void PANEL_PUSH(Context);
  static void ROOT_STUB(Context, uint16_t range, uint16_t column, uint16_t row,
                        void* const* inline_entry);

  // What the KBREAD and KBWAIT vectors and VECTOR entry 5 hold as the host's own.
  static KeyWords read_key(Context);
  static KeyWords wait_key(Context);
};

}  // namespace tabulane
