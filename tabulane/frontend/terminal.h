// The terminal front end: Tabulane's screen and keyboard on a text terminal, through
// ncursesw. One TerminalSession owns the terminal; it is put back to how it was on every
// way out (return, exception, exit, SIGINT/SIGTERM/SIGHUP, std::terminate, and the crash
// signals SIGSEGV, SIGBUS, SIGABRT, SIGFPE and SIGILL, which are then raised again), and
// drawn whole again after a resize, or after a stop it could not see, once taken back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tabulane/frontend/screen_image.h"
#include "tabulane/frontend/terminal_input.h"
#include "tabulane/keyboard.h"

namespace tabulane {

class Host;

// A terminal Tabulane cannot draw on (TERM=dumb, a type the terminal database does not
// know, no way to place the cursor): the message says which and what to do.
struct UnusableTerminal : std::runtime_error {
  using runtime_error::runtime_error;
};

class TerminalSession {
 public:
  TerminalSession() = default;
  // Puts the terminal back if start() took it.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes over the terminal: raw keys (so [CONTROL]-z and [CONTROL]-s reach Tabulane), no
  // echo, keypad keys decoded, Esc without delay. Throws UnusableTerminal for a terminal
  // that cannot show the screen, std::runtime_error when standard input or output is not
  // a terminal or another session is active.
  void start();
  // Puts the terminal back; start() may take it again.
  void stop();
  bool active() const { return active_; }

  // Draws the image in one refresh. A terminal smaller than the image shows what to do
  // instead. Rings the bell once per beep since the last draw when beeps grew.
  void draw(const ScreenImage& image, int beeps = 0);
  // Notes that the screen changed; the terminal is refreshed at the next flush(), so keys
  // the tutorial types at full speed cost no refresh each.
  void note_change(const ScreenImage& image, int beeps);
  // Draws the noted change, if any, or the last image again after a resize: called when
  // the program is about to wait (for a key, or on the clock during a pause).
  void flush();
  // Refreshes of the terminal so far.
  int refreshes() const { return refreshes_; }
  // Draws the last image again (after a resize).
  void redraw();
  bool too_small() const;

  // Nonzero once SIGINT, SIGTERM or SIGHUP arrived or [CONTROL]-c was typed: the signal
  // (SIGINT for [CONTROL]-c). The keyboard then ends the run.
  static int interruption();

 private:
  void show_too_small_message();
  // After a resize: curses takes the terminal's new size, and the next refresh sends the
  // whole screen.
  void take_new_size();

  bool active_ = false;
  std::optional<ScreenImage> last_;
  int last_beeps_ = 0;
  bool pending_ = false;  // a change noted and not drawn
  int pending_beeps_ = 0;
  int refreshes_ = 0;
  bool line_drawing_ = false;  // no UTF-8: frame pieces from the alternate character set
};

// Keys from the terminal as Tabulane key words. read() waits for a key; poll() looks, and
// when polls have found nothing for a while waits on the terminal up to kIdleWaitMs, so an
// idle loop of polls wakes rarely and a key still shows at once. Both draw the noted
// screen change before they wait, and throw EndOfInput once the session is interrupted.
// REQUIRES: the session is started. While the terminal is too small for the screen, keys
// are thrown away until it is enlarged.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalSession& session) : session_(session) {}
  tutor_abi::KeyWords read() override;
  tutor_abi::KeyWords poll() override;
  // For waits that read no key, such as a tutorial pause on the clock: throws EndOfInput
  // once the session is interrupted, by a signal or by a [CONTROL]-c typed first (any
  // other key typed stays to be read).
  void check_interruption();
  // Long work asks now and then: the screen is shown as it stands and the terminal looked
  // at for a typed [CONTROL]-c (every kWorkLookMs at most); true once the session is
  // interrupted, by that or a signal. The next read then ends the run.
  bool work_interrupted() override;

 private:
  // Looks at the terminal for a typed [CONTROL]-c, noting the interruption, behind other
  // keys typed ahead too (up to kKeysLookedAhead of them); those stay to be read.
  void look_for_control_c();
  // Curses keeps a queue of keys put back of about a screen line; well inside it.
  static constexpr size_t kKeysLookedAhead = 64;

  // The next key within timeout_ms (negative: wait as long as it takes), or nullopt.
  std::optional<uint16_t> next_key(int timeout_ms);

  // The key of an escape sequence whose first byte (ESC) get_wch delivered undecoded.
  std::optional<uint16_t> escape_sequence_key();

  TerminalSession& session_;
  std::optional<uint16_t> waiting_;  // a key a poll has seen and read() has not taken
  // Empty polls this long in a row are an idle wait: each then waits on the terminal.
  static constexpr std::chrono::milliseconds kBusyPollSpell{20};
  static constexpr std::chrono::milliseconds kShowAfterEmptyPolls{2};
  static constexpr int kIdleWaitMs = 50;
  static constexpr int kReadWakeMs = 250;  // a blocking read wakes this often for signals
  std::optional<std::chrono::steady_clock::time_point> empty_since_;  // first empty poll
  // check_interruption() looks for a typed [CONTROL]-c this often, no oftener.
  static constexpr int kTypedKeyLookMs = kReadWakeMs;
  std::chrono::steady_clock::time_point last_typed_key_look_{};
  // work_interrupted() shows the screen and looks at the terminal this often.
  static constexpr std::chrono::milliseconds kWorkLookMs{50};
  std::chrono::steady_clock::time_point last_work_look_{};
};

// Runs the host on this terminal, starting the session: notes the screen at every
// VIDEO_SYNC and draws it when the program waits, reads keys from the terminal, until the
// user quits or the session is interrupted. With
// start_tutorial the host first acts on one [Tutorial] key. `on_sync`, when given, is
// called at every VIDEO_SYNC after the screen is noted (a recorder follows it there).
// REQUIRES: the host reads its keys from a TerminalKeyboard of this session.
void run_on_terminal(Host& host, TerminalSession& session, bool start_tutorial = false,
                     std::function<void()> on_sync = {});

}  // namespace tabulane
