// Where Tabulane's keys come from: a terminal, or a key script for headless runs and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "host/abi.h"

namespace tabulane {

// Thrown by a keyboard whose input is used up while the program waits for a key; the host's
// top level ends the run there.
struct EndOfInput : std::exception {
  const char* what() const noexcept override { return "keyboard input used up"; }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes the next key, waiting for it. The auxiliary word is the key's scan word.
  virtual tutor_abi::KeyWords read() = 0;
  // Reports the key waiting without taking it, or tutor_abi::kNoKey in both words.
  virtual tutor_abi::KeyWords poll() = 0;
  // The lock-key state byte (bit 0 Caps Lock, bit 1 Num Lock, bit 2 Scroll Lock).
  virtual uint8_t lock_state() const { return 0; }

  // Called now and then by long work (a load, a recalculation): shows the screen as it
  // stands, and says whether the user has asked to stop ([CONTROL]-c on a terminal). A
  // keyboard that cannot be interrupted says no.
  virtual bool work_interrupted() { return false; }

  // Work for the time a blocking read waits with no key (the recovery copy's minute): a
  // keyboard that waits in slices calls it after each empty slice.
  void set_idle_action(std::function<void()> action) { idle_action_ = std::move(action); }

 protected:
  void run_idle_action() {
    if (idle_action_) idle_action_();
  }

 private:
  std::function<void()> idle_action_;
};

}  // namespace tabulane
