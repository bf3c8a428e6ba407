// The terminal front end: Tabulane's screen and keyboard on a text terminal, through
// ncursesw. One TerminalSession owns the terminal; it is put back to how it was on every
// way out (return, exception, exit, SIGINT/SIGTERM/SIGHUP, std::terminate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabulane/keyboard.h"

namespace tabulane {

class Host;

// What the terminal shows: the host's video buffer and where its text cursor is.
struct ScreenImage {
  const std::vector<uint8_t>* video = nullptr;  // rows * cols cells of (character, attribute)
  int rows = 0;
  int cols = 0;
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;
};

class TerminalSession {
 public:
  TerminalSession() = default;
  // Puts the terminal back if start() took it.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes over the terminal: raw keys (so [CONTROL]-z and [CONTROL]-s reach Tabulane), no
  // echo, keypad keys decoded, Esc without delay. Throws std::runtime_error when standard
  // input or output is not a terminal or another session is active.
  void start();
  // Puts the terminal back; start() may take it again.
  void stop();
  bool active() const { return active_; }

  // Draws the image in one refresh. A terminal smaller than the image shows what to do
  // instead. Rings the bell once per beep since the last draw when beeps grew.
  void draw(const ScreenImage& image, int beeps = 0);
  // Draws the last image again (after a resize).
  void redraw();
  bool too_small() const;

  // Nonzero once SIGINT, SIGTERM or SIGHUP arrived or [CONTROL]-c was typed: the signal
  // (SIGINT for [CONTROL]-c). The keyboard then ends the run.
  static int interruption();

 private:
  void show_too_small_message();

  bool active_ = false;
  std::optional<ScreenImage> last_;
  int last_beeps_ = 0;
};

// Keys from the terminal as Tabulane key words. read() waits for a key; poll() looks,
// waiting about a millisecond when none is there so an idle loop of polls does not keep a
// processor busy. Both throw EndOfInput once the session is interrupted. REQUIRES: the
// session is started. While the terminal
// is too small for the screen, keys are thrown away until it is enlarged.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalSession& session) : session_(session) {}
  tutor_abi::KeyWords read() override;
  tutor_abi::KeyWords poll() override;

 private:
  // The next key within timeout_ms (negative: wait as long as it takes), or nullopt.
  std::optional<uint16_t> next_key(int timeout_ms);

  TerminalSession& session_;
  std::optional<uint16_t> waiting_;       // a key a poll has seen and read() has not taken
  static constexpr int kBusyPolls = 200;  // empty polls in a row before waiting longer
  static constexpr int kIdleWaitMs = 10;
  int empty_polls_ = 0;  // empty polls in a row since the last key
};

// The key word of what curses' get_wch delivered: `function_key` when it returned
// KEY_CODE_YES (code is then a KEY_ constant), else code is a character. Nullopt for keys
// Tabulane does not have. [CONTROL]-c is 0x03 here; the keyboard treats it as a quit.
std::optional<uint16_t> curses_key_word(bool function_key, uint32_t code);

// The image of the host's screen now.
ScreenImage screen_image(const Host& host);

// Runs the host on this terminal, starting the session: draws on every VIDEO_SYNC, reads
// keys from the terminal, until the user quits or the session is interrupted. With
// start_tutorial the host first acts on one [Tutorial] key. REQUIRES: the host reads its
// keys from a TerminalKeyboard of this session.
void run_on_terminal(Host& host, TerminalSession& session, bool start_tutorial = false);

}  // namespace tabulane
