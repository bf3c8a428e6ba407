#include "tabulane/frontend/held_signals.h"

namespace tabulane {

namespace {

volatile std::sig_atomic_t g_noted = 0;

extern "C" void note_held_signal(int signal_number) {
  if (!g_noted) g_noted = signal_number;
}

}  // namespace

HeldSignals::HeldSignals() {
  g_noted = 0;
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = note_held_signal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;  // the next one takes its default course
    sigemptyset(&action.sa_mask);
    taken_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

HeldSignals::~HeldSignals() {
  for (int i = 0; i < 3; ++i) {
    if (taken_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    taken_[i] = false;
  }
}

int HeldSignals::noted() const {
  return g_noted;
}

void HeldSignals::end_by_noted_signal() {
  const int signal_number = g_noted;
  if (!signal_number) return;
  for (int i = 0; i < 3; ++i) {
    if (taken_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    taken_[i] = false;
  }
  // Its own default action, whatever was there before: the process ends as if the signal
  // had reached it unheld.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace tabulane
