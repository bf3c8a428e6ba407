#include "tabulane/frontend/terminal.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "tabulane/host.h"
#include "text/cp437.h"
#include "text/keys.h"

namespace tabulane {
namespace {

constexpr uint16_t kControlC = 0x03;

// Set by the signal handlers, read by the keyboard: a handler does nothing else.
volatile std::sig_atomic_t g_interruption = 0;
// The one session holding the terminal, for the exit and terminate paths.
TerminalSession* g_active_session = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

extern "C" void note_signal(int signal_number) {
  g_interruption = signal_number;
}

// Whatever way the process goes, the terminal is left usable.
void restore_terminal_at_exit() {
  if (g_active_session) g_active_session->stop();
}

[[noreturn]] void restore_terminal_and_terminate() {
  restore_terminal_at_exit();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

struct CursesKey {
  int code;
  uint16_t key;
};

constexpr CursesKey kCursesKeys[] = {
    {KEY_UP, keys::kUp},
    {KEY_DOWN, keys::kDown},
    {KEY_LEFT, keys::kLeft},
    {KEY_RIGHT, keys::kRight},
    {KEY_PPAGE, keys::kPageUp},
    {KEY_NPAGE, keys::kPageDown},
    {KEY_HOME, keys::kHome},
    {KEY_END, keys::kEnd},
    {KEY_IC, keys::kInsert},
    {KEY_DC, keys::kDelete},
    {KEY_BACKSPACE, keys::kBackspace},
    {KEY_ENTER, keys::kReturn},
    // Zoom follows F10 among Tabulane's keys, as F11 does on the keyboard.
    {KEY_F(11), keys::kZoom},
};

}  // namespace

std::optional<uint16_t> curses_key_word(bool function_key, uint32_t code) {
  if (function_key) {
    for (int n = 1; n <= 10; ++n) {
      if (code == static_cast<uint32_t>(KEY_F(n))) return keys::function_key(n);
    }
    for (const CursesKey& entry : kCursesKeys) {
      if (code == static_cast<uint32_t>(entry.code)) return entry.key;
    }
    return std::nullopt;
  }
  switch (code) {
    case '\n':
    case '\r':
      return keys::kReturn;
    case 0x7F:  // what most terminals send for Backspace
      return keys::kBackspace;
    case 0:  // [CONTROL]-space and the like: no key of Tabulane's
      return std::nullopt;
    default:
      break;
  }
  if (code < 0x80) return static_cast<uint16_t>(code);
  // Unicode C1 controls are not typed characters; everything else maps if it has a byte.
  if (code < 0xA0) return std::nullopt;
  const auto byte = unicode_to_cp437(static_cast<char32_t>(code));
  if (!byte) return std::nullopt;
  return *byte;
}

// --- the session ---

TerminalSession::~TerminalSession() {
  stop();
}

void TerminalSession::start() {
  if (active_) return;
  if (g_active_session) throw std::runtime_error("another terminal session is active");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("not a terminal: run with --headless for scripted use");
  }
  std::setlocale(LC_ALL, "");
  // Esc is a key of its own here, so do not wait long for an escape sequence behind it.
  set_escdelay(25);
  if (!initscr()) throw std::runtime_error("cannot set up the terminal");
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  active_ = true;
  g_active_session = this;

  static bool exit_hooks_installed = false;
  if (!exit_hooks_installed) {
    std::atexit(restore_terminal_at_exit);
    g_previous_terminate = std::set_terminate(restore_terminal_and_terminate);
    exit_hooks_installed = true;
  }
  g_interruption = 0;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void TerminalSession::stop() {
  if (!active_) return;
  active_ = false;
  g_active_session = nullptr;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  endwin();
}

int TerminalSession::interruption() {
  return g_interruption;
}

bool TerminalSession::too_small() const {
  return active_ && last_ && (LINES < last_->rows || COLS < last_->cols);
}

void TerminalSession::show_too_small_message() {
  erase();
  const std::string lines[] = {
      "The terminal is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
          "; Tabulane needs " + std::to_string(last_->cols) + " x " + std::to_string(last_->rows) +
          ".",
      "Enlarge the window, or press Ctrl-C to quit.",
  };
  for (int row = 0; row < 2 && row < LINES; ++row) mvaddnstr(row, 0, lines[row].c_str(), COLS);
  curs_set(0);
  refresh();
}

void TerminalSession::draw(const ScreenImage& image, int beeps) {
  last_ = image;
  if (!active_ || !image.video) return;
  if (beeps > last_beeps_) beep();
  last_beeps_ = beeps;
  if (too_small()) {
    show_too_small_message();
    return;
  }
  const std::vector<uint8_t>& video = *image.video;
  for (int row = 0; row < image.rows; ++row) {
    for (int col = 0; col < image.cols; ++col) {
      const size_t at = (static_cast<size_t>(row) * image.cols + col) * 2;
      if (at + 1 >= video.size()) break;
      const uint8_t attribute = video[at + 1];
      attr_t look = A_NORMAL;
      if (attribute & 0x70) look |= A_REVERSE;  // any background colour: shown reversed
      if (attribute & 0x08) look |= A_BOLD;     // high intensity
      const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(video[at])), L'\0'};
      cchar_t cell;
      setcchar(&cell, text, look, 0, nullptr);
      mvadd_wch(row, col, &cell);
    }
  }
  if (image.cursor_visible && image.cursor_row >= 0 && image.cursor_row < image.rows &&
      image.cursor_col >= 0 && image.cursor_col < image.cols) {
    move(image.cursor_row, image.cursor_col);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalSession::redraw() {
  if (!active_ || !last_) return;
  clearok(stdscr, TRUE);
  erase();
  draw(*last_, last_beeps_);
}

// --- the keyboard ---

std::optional<uint16_t> TerminalKeyboard::next_key(int timeout_ms) {
  if (!session_.active()) throw std::logic_error("the terminal session is not started");
  timeout(timeout_ms);
  wint_t code = 0;
  const int status = get_wch(&code);
  if (TerminalSession::interruption()) throw EndOfInput();
  if (status == ERR) return std::nullopt;
  if (status == KEY_CODE_YES && code == KEY_RESIZE) {
    session_.redraw();
    return std::nullopt;
  }
  const auto key = curses_key_word(status == KEY_CODE_YES, static_cast<uint32_t>(code));
  if (key == kControlC) {
    g_interruption = SIGINT;
    throw EndOfInput();
  }
  if (session_.too_small()) return std::nullopt;  // the user cannot see what they type
  return key;
}

tutor_abi::KeyWords TerminalKeyboard::read() {
  empty_polls_ = 0;
  if (waiting_) {
    const uint16_t key = *waiting_;
    waiting_.reset();
    return {key, key};
  }
  for (;;) {
    // Wake now and then to notice a signal even when no key comes, and for idle work.
    if (const auto key = next_key(100)) return {*key, *key};
    run_idle_action();
  }
}

tutor_abi::KeyWords TerminalKeyboard::poll() {
  if (!waiting_) {
    // A program that polls in a loop must not keep a processor busy while nobody types:
    // each empty poll waits for input a millisecond, and once nothing has come for a
    // while (about a fifth of a second), ten. A key still shows within that time.
    const int wait_ms = empty_polls_ < kBusyPolls ? 1 : kIdleWaitMs;
    waiting_ = next_key(wait_ms);
    // While the terminal is too small the program is held here until it is enlarged.
    while (!waiting_ && session_.too_small()) waiting_ = next_key(100);
  }
  if (waiting_) {
    empty_polls_ = 0;
    return {*waiting_, *waiting_};
  }
  if (empty_polls_ < kBusyPolls) ++empty_polls_;
  return {tutor_abi::kNoKey, tutor_abi::kNoKey};
}

// --- running the host ---

ScreenImage screen_image(const Host& host) {
  ScreenImage image;
  image.video = &host.video();
  image.rows = host.rows();
  image.cols = host.cols();
  image.cursor_row = host.cursor_row();
  image.cursor_col = host.cursor_column();
  image.cursor_visible = host.cursor_visible();
  return image;
}

void run_on_terminal(Host& host, TerminalSession& session, bool start_tutorial) {
  session.start();
  // The listener refers to the session: take it away however run() ends.
  struct ListenerGuard {
    Host& host;
    ~ListenerGuard() { host.set_video_sync_listener(nullptr); }
  } guard{host};
  host.set_video_sync_listener([&] { session.draw(screen_image(host), host.beep_count()); });
  session.draw(screen_image(host), host.beep_count());
  if (start_tutorial) {
    try {
      host.press(keys::kTutorial);
    } catch (const EndOfInput&) {
      return;  // interrupted while the tutorial ran
    }
  }
  host.run();
}

}  // namespace tabulane
