// What curses sends to the terminal for one screen, gathered and sent in one write. Curses
// sends every cursor jump of a refresh, and each mode it sets, as a write of its own (49
// for a first screen, 3 to 9 for a key's), and over a network connection each write tends
// to travel as a packet of its own.
//
// Curses is started on a descriptor of its own, a duplicate of the terminal's. While a
// screen is drawn that descriptor is pointed at a file in memory; then it is pointed back
// at the terminal and what the file holds goes out in one write. Nothing else writes
// through that descriptor, and the terminal's modes are never set while output is held
// (curses sets them on the descriptor it was started on), so callers hold output only
// around calls that write: drawing, the cursor's visibility, keypad mode, the bell.
#pragma once

#include <cstdio>
#include <vector>

namespace tabulane {

class GatheredOutput {
 public:
  GatheredOutput() = default;
  GatheredOutput(const GatheredOutput&) = delete;
  GatheredOutput& operator=(const GatheredOutput&) = delete;
  ~GatheredOutput();

  // The stream to start curses on: a duplicate of `terminal`, or null when one cannot be
  // made. Output is gathered only where the system has files in memory; elsewhere hold()
  // and send() do nothing and curses writes straight through.
  FILE* open(int terminal);
  // Sends what is held, then closes the stream and the descriptors (after curses let go).
  void close();

  // From here on what curses writes is held. Holding while holding changes nothing.
  void hold();
  // The terminal again, and what was held sent to it in one write.
  void send();
  bool holding() const { return holding_; }

 private:
  FILE* stream_ = nullptr;
  int curses_fd_ = -1;    // the descriptor curses writes through
  int terminal_fd_ = -1;  // the terminal, to point curses_fd_ back at
  int memory_fd_ = -1;    // where output is held
  bool holding_ = false;
  std::vector<char> held_;
};

// Holds output for as long as it lives, then sends it with whatever was held before.
class HeldOutput {
 public:
  explicit HeldOutput(GatheredOutput& output) : output_(output) { output_.hold(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  ~HeldOutput() { output_.send(); }

 private:
  GatheredOutput& output_;
};

}  // namespace tabulane
