// Headless runs: Tabulane on a key script, without a terminal, printing the screen at the
// end. The `tabulane --headless` command and tests in this process both run through here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "dos/dos.h"

#include "host/abi.h"
#include "tabulane/host.h"

namespace tabulane {

struct HeadlessOptions {
  std::string keys;  // the key script (key_script.h)
  HostOptions host;  // screen size, drivers, cell room; system_dir is the lessons folder
  char drive = 'C';  // the current DOS drive, A to Z
  // The DOS current directory, where worksheet files are saved and retrieved; empty means
  // the process's working directory.
  std::string data_dir;
  bool tutorial = false;  // act on one [Tutorial] key (F10) before the script's first key
  bool attrs = false;     // add the reverse-video map to the output
  bool beeps = false;     // add the beep count to the output
  // The module: a descriptor linked into this process, else a module file, else none.
  // A linked module's state must be at its load values (the caller reloads it).
  tutor_abi::ModuleDescriptor* module_descriptor = nullptr;
  std::string module_path;
  // Called on every VIDEO_SYNC and once more when the run ends, with the run's time so far
  // (scripted_seconds): a recorder follows the screen here.
  std::function<void(const Host&, double seconds)> on_sync;
  // The keyboard the host reads: the script's own, or one the caller puts in front of it
  // (and keeps alive through the run); called once, before the host exists.
  std::function<Keyboard&(Keyboard& script)> keyboard_in_front;
  // Called once the host exists and its module is bound, before the first key, and once
  // the run has ended, while the host still exists.
  std::function<void(const Host&)> on_start;
  std::function<void(const Host&)> on_end;
};

// The time of a scripted run: what the deterministic clock has moved on since `start`
// (it moves only as pauses read it), and a tenth of a second for every key typed, so that
// a recording of the run plays at a pace a person can follow.
double scripted_seconds(const dos::TimeOfDay& start, const dos::TimeOfDay& now, size_t keys_typed);

struct HeadlessResult {
  // NSROWS lines of NSCOLS characters (UTF-8), then with attrs NSROWS lines of 'R'
  // (reverse video) and '.', then with beeps "beeps: N"; every line ends in '\n'.
  std::string output;
  int beeps = 0;
  int video_syncs = 0;
  size_t keys_taken = 0;
  size_t keys_left = 0;           // keys the run never took: it ended (Quit) before them
  bool tutorial_running = false;  // at the end
};

// Runs until the script is used up or the user quits. Throws KeyScriptError for a bad
// script, LoadError for a module that does not load, std::invalid_argument for a drive
// that is not a letter.
HeadlessResult run_headless(const HeadlessOptions& options);

}  // namespace tabulane
