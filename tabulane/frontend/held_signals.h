// Signals that would end the process are held off while a run that must tidy up after
// itself goes on: the first SIGINT, SIGTERM or SIGHUP is only noted (a second one ends the
// process at once, as the user then insists), and the caller, once it has tidied up, ends
// the process by the noted signal, so the exit status is what the signal alone would give.
#pragma once

#include <csignal>

namespace tabulane {

class HeldSignals {
 public:
  // Takes SIGINT, SIGTERM and SIGHUP, except one the process was started ignoring.
  HeldSignals();
  // Gives them back as they were.
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The signal noted since construction, or 0.
  int noted() const;
  // Gives the signals back, then ends the process by the noted one, if any.
  void end_by_noted_signal();

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3] = {};
  bool taken_[3] = {};
};

}  // namespace tabulane
