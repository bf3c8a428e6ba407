// Signals held while a run tidies up: noted first, then the process ended by them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tabulane/frontend/held_signals.h"

namespace tabulane {
namespace {

// The first signal is noted and the run goes on; afterwards the process ends by it, with the
// status the signal alone gives; a signal ignored at start stays ignored. In a child
// process, which the signal ends.
TEST(HeldSignals, NoteTheFirstSignalThenEndByIt) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGINT == signal_number ? SIGTERM : SIGINT, SIG_IGN);
      {
        tabulane::HeldSignals held;
        std::raise(signal_number);
        if (held.noted() != signal_number) _exit(10);
        struct sigaction now {};
        sigaction(SIGINT == signal_number ? SIGTERM : SIGINT, nullptr, &now);
        if (now.sa_handler != SIG_IGN) _exit(11);
        held.end_by_noted_signal();
      }
      _exit(12);  // not ended by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
  // No signal: the run's own end, and the signals as they were.
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    tabulane::HeldSignals held;
    EXPECT_EQ(held.noted(), 0);
    held.end_by_noted_signal();
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tabulane
