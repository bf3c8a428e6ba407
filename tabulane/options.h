// What a Tabulane is started with: its screen, its drivers, its folders and its room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tabulane {

struct HostOptions {
  int16_t rows = 25, cols = 80;  // screen size: at least 5 x 13, at most 16383 cells
  bool graphics_driver = true;   // false: the DRIVER_TABLE word at byte 2 is 0
  bool comm_driver = true;       // false: the word at byte 14 is 0
  std::string system_dir;        // SYS_DIR: where the lesson files live
  size_t cell_room = 20000;      // cells the worksheet can hold ("memory")
  // The worksheet folder (tabulane/file_store.h); empty: the DOS current directory when
  // the host starts.
  std::string data_dir;
  // Keep a recovery copy of unsaved changes in the worksheet folder and offer it at the
  // next start (tabulane/recovery.h): interactive runs, and tests that ask for it.
  bool recovery_copies = false;
  std::function<int64_t()> clock_seconds;
  // Long work (a load, a recalculation, a sort) that has kept the user waiting half a
  // second since the last key shows a progress line on the panel ("Recalculating... 40%"):
  // interactive runs, and tests that ask for it (a headless screen or recording stays the same however
  // fast the machine is). Either way the keyboard is asked whether to stop the work.
  bool show_progress = false;
  // A steady clock in milliseconds for it; empty: the system's.
  std::function<int64_t()> clock_milliseconds;
  // Shown on the status line from the start until the first key (code page 437): an
  // interactive start says which keys to begin with. Empty: nothing.
  std::string startup_hint;
};

}  // namespace tabulane
