#include "tabulane/frontend/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tabulane/frontend/curses_keys.h"
#include "tabulane/frontend/gathered_output.h"
#include "tabulane/frontend/screen_painter.h"
#include "tabulane/frontend/terminal_database.h"
#include "tabulane/frontend/terminal_input.h"
#include "tabulane/host.h"
#include "text/cp437.h"
#include "text/keys.h"
#include "text/wrap.h"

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

// A resize of the terminal not yet drawn. Curses notices one only when it reads a key or
// refreshes, and a tutorial pause does neither while the screen stays the same; the
// terminal meanwhile may have moved its lines (tmux keeps the top ones when it shrinks).
// So the handler notes it for the next flush too, then passes the signal on to curses'
// own handler.
volatile std::sig_atomic_t g_resized = 0;
struct sigaction g_curses_resize_action {};

extern "C" void note_resize(int signal_number) {
  g_resized = 1;
  if (g_curses_resize_action.sa_flags & SA_SIGINFO) return;  // curses does not use one
  const auto curses_handler = g_curses_resize_action.sa_handler;
  if (curses_handler != SIG_DFL && curses_handler != SIG_IGN) curses_handler(signal_number);
}

// Continued after a stop curses did not see (SIGSTOP, or a SIGTSTP while curses' own handler
// was not in place): the shell has had the terminal meanwhile and may have set its modes
// back to echo and whole lines, left the alternate screen, written over the screen. The
// next flush takes the terminal again, as after a shell escape, and sends the whole screen.
volatile std::sig_atomic_t g_continued = 0;
struct sigaction g_previous_continue_action {};

extern "C" void note_continue(int) {
  g_continued = 1;
}

void follow_terminal_changes(bool install) {
  if (!install) {
    sigaction(SIGWINCH, &g_curses_resize_action, nullptr);
    sigaction(SIGCONT, &g_previous_continue_action, nullptr);
    return;
  }
  sigaction(SIGWINCH, nullptr, &g_curses_resize_action);
  struct sigaction action = g_curses_resize_action;
  action.sa_flags &= ~SA_SIGINFO;
  action.sa_handler = note_resize;
  sigaction(SIGWINCH, &action, nullptr);

  struct sigaction continued {};
  continued.sa_handler = note_continue;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  sigaction(SIGCONT, &continued, &g_previous_continue_action);
}

// --- putting the terminal back after a crash ---
// A crash signal cannot run ncurses' own restore (not async-signal-safe), so what it takes
// is prepared while the terminal is taken: the terminal modes from before, and the bytes
// that leave the alternate screen, show the cursor and end attributes and keypad mode.

// The crash signals: the terminal is put back before the process ends with them, whoever
// else handles them (a sanitizer's report comes after).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
// Every other signal whose default action ends the process (SIGQUIT from a user, SIGUSR1
// or SIGALRM from a script, SIGIO, SIGPWR, ...; the real-time signals are added at run
// time), other than SIGINT, SIGTERM and SIGHUP, which end the run tidily. One that already
// has a handler (a profiler's SIGPROF) does not end the process: it is left to it.
constexpr int kEndingSignals[] = {
    SIGQUIT,   SIGTRAP, SIGSYS,    SIGXCPU, SIGXFSZ, SIGUSR1,
    SIGUSR2,   SIGALRM, SIGVTALRM, SIGPIPE, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// What each signal had before the terminal was taken (by signal number), put back when it
// is given back; a signal the process was started ignoring stays ignored.
struct sigaction g_previous_actions[NSIG];
bool g_taken_over[NSIG];
volatile std::sig_atomic_t g_terminal_taken = 0;
termios g_saved_modes{};
bool g_have_saved_modes = false;
char g_reset_bytes[256];
size_t g_reset_length = 0;

// Appends a terminfo string without its padding ($<...>).
void append_reset(const char* capability) {
  const char* text = tigetstr(capability);
  if (!text || text == reinterpret_cast<char*>(-1)) return;
  for (const char* p = text; *p && g_reset_length < sizeof g_reset_bytes; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    g_reset_bytes[g_reset_length++] = *p;
  }
}

extern "C" void restore_terminal_after_crash(int signal_number) {
  if (g_terminal_taken) {
    g_terminal_taken = 0;
    if (g_have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    ssize_t ignored = write(STDOUT_FILENO, g_reset_bytes, g_reset_length);
    (void)ignored;  // nothing more can be done about a failed write here
  }
  // SA_RESETHAND has put the default action back: the signal ends the process as usual,
  // with its status and core, once this handler returns.
  raise(signal_number);
}

void take_over_signal(int signal_number, bool crash) {
  if (signal_number <= 0 || signal_number >= NSIG) return;
  if (sigaction(signal_number, nullptr, &g_previous_actions[signal_number]) != 0) return;
  const struct sigaction& previous = g_previous_actions[signal_number];
  if (previous.sa_handler == SIG_IGN) return;
  const bool has_handler = (previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL;
  if (!crash && has_handler) return;
  struct sigaction action {};
  action.sa_handler = restore_terminal_after_crash;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  g_taken_over[signal_number] = sigaction(signal_number, &action, nullptr) == 0;
}

void set_crash_handlers(bool install) {
  if (!install) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (!g_taken_over[signal_number]) continue;
      sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
      g_taken_over[signal_number] = false;
    }
    return;
  }
  for (int signal_number : kCrashSignals) take_over_signal(signal_number, true);
  for (int signal_number : kEndingSignals) take_over_signal(signal_number, false);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    take_over_signal(signal_number, false);
  }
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

SCREEN* g_screen = nullptr;
// Curses writes through a descriptor of its own, so that each screen leaves in one write.
GatheredOutput g_output;

// Starts ncurses on the terminal, refusing one that cannot show the screen. (initscr would
// end the process with a message of its own.)
void start_curses() {
  const char* term = std::getenv("TERM");
  const std::string name = term ? term : "";
  if (name.empty()) {
    throw UnusableTerminal(
        "TERM is not set: set it to the terminal's type (xterm-256color, "
        "tmux-256color...) or use --headless");
  }
  const TerminalFit fit = look_up_terminal(name);
  const bool known = fit != TerminalFit::unknown;
  const bool usable = fit == TerminalFit::usable;
  if (!known) {
    throw UnusableTerminal("the terminal type '" + name +
                           "' is not known here: set TERM to the terminal's type or use "
                           "--headless");
  }
  if (!usable) {
    throw UnusableTerminal("the terminal type '" + name +
                           "' cannot place the cursor: use a full-screen terminal or --headless");
  }
  FILE* output = g_output.open(STDOUT_FILENO);
  g_screen = newterm(nullptr, output ? output : stdout, stdin);
  if (!g_screen) throw UnusableTerminal("cannot set up the terminal '" + name + "'");
}

// Line-drawing and block characters of code page 437 and their alternate-character-set
// letters (acs_map index), for a terminal that cannot show UTF-8.
struct LineDrawing {
  uint8_t cp437;
  char acs;
};
constexpr LineDrawing kLineDrawing[] = {
    {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC4, 'q'}, {0xB3, 'x'}, {0xC3, 't'},
    {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'}, {0xC5, 'n'}, {0xC9, 'l'}, {0xBB, 'k'}, {0xC8, 'm'},
    {0xBC, 'j'}, {0xCD, 'q'}, {0xBA, 'x'}, {0xCC, 't'}, {0xB9, 'u'}, {0xCB, 'w'}, {0xCA, 'v'},
    {0xCE, 'n'}, {0xDB, '0'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xFE, '~'}, {0xF9, '~'},
    {0xFA, '~'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
};

// The cell as one byte terminal character with the alternate character set's pieces.
chtype narrow_cell(uint8_t cp437) {
  for (const LineDrawing& piece : kLineDrawing) {
    if (piece.cp437 == cp437) return NCURSES_ACS(piece.acs);
  }
  if (cp437 >= 0x20 && cp437 < 0x7F) return cp437;
  return cp437 == 0 ? ' ' : '?';
}

}  // namespace

// --- the session ---

namespace {

// The terminal database decodes some keys into codes Tabulane has no key for: the
// application keypad's digits as KEY_A1 to KEY_C3 and its signs as kpADD and the like, the
// cursor and editing keys with a modifier as kRIT5, kDC3... (xterm, tmux). Decoded so, they
// would be lost; left undecoded, their sequences reach the escape-sequence reader, which
// knows them.
void leave_unknown_keys_undecoded() {
  leave_keys_undecoded(
      [](int code) { return curses_key_word(true, static_cast<uint32_t>(code)).has_value(); });
}

}  // namespace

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
  g_have_saved_modes = tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
  start_curses();
  // Esc is a key of its own here, so do not wait long for an escape sequence behind it.
  set_escdelay(25);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The terminal's modes are set; what curses sends from here to the first screen (the
  // alternate screen, keypad mode) goes out with that screen, in its one write.
  g_output.hold();
  keypad(stdscr, TRUE);
  leave_unknown_keys_undecoded();
  meta(stdscr, TRUE);
  // A new screen counts as changed, and curses refreshes a changed screen on its own
  // before it reads a key. Taken as shown here (this sends nothing), so that the first
  // thing sent is the program's first screen, when it first waits.
  wnoutrefresh(stdscr);
  // Without UTF-8 the frame and the grid come from the terminal's line-drawing set.
  const char* codeset = nl_langinfo(CODESET);
  line_drawing_ = !codeset || std::strcmp(codeset, "UTF-8") != 0;
  active_ = true;
  g_active_session = this;

  g_reset_length = 0;
  for (const char* capability : {"sgr0", "rmacs", "cnorm", "rmkx", "rmcup"}) {
    append_reset(capability);
  }
  g_terminal_taken = 1;
  set_crash_handlers(true);

  static bool exit_hooks_installed = false;
  if (!exit_hooks_installed) {
    std::atexit(restore_terminal_at_exit);
    g_previous_terminate = std::set_terminate(restore_terminal_and_terminate);
    exit_hooks_installed = true;
  }
  g_interruption = 0;
  g_resized = 0;
  g_continued = 0;
  follow_terminal_changes(true);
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
  follow_terminal_changes(false);
  g_output.send();  // endwin sets the terminal's modes
  endwin();
  g_terminal_taken = 0;
  set_crash_handlers(false);
  if (g_screen) delscreen(g_screen);
  g_screen = nullptr;
  g_output.close();
}

int TerminalSession::interruption() {
  return g_interruption;
}

bool TerminalSession::too_small() const {
  return active_ && last_ && (LINES < last_->rows || COLS < last_->cols);
}

void TerminalSession::show_too_small_message() {
  erase();
  // Wrapped to the terminal's width, so that a narrow one still shows the size needed.
  std::vector<std::string> lines =
      wrapped_words("The terminal is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                        "; Tabulane needs " + std::to_string(last_->cols) + " x " +
                        std::to_string(last_->rows) + ".",
                    COLS);
  for (std::string& line : wrapped_words("Enlarge the window, or press Ctrl-C to quit.", COLS)) {
    lines.push_back(std::move(line));
  }
  for (int row = 0; row < static_cast<int>(lines.size()) && row < LINES; ++row) {
    mvaddnstr(row, 0, lines[row].c_str(), COLS);
  }
  curs_set(0);
  refresh();
  ++refreshes_;
}

void TerminalSession::note_change(const ScreenImage& image, int beeps) {
  last_ = image;
  pending_ = true;
  pending_beeps_ = beeps;
}

void TerminalSession::flush() {
  if (!last_) return;
  if (pending_) {
    draw(*last_, pending_beeps_);
  } else if (g_resized || g_continued) {
    draw(*last_, last_beeps_);  // the same screen on the resized or retaken terminal
  }
}

void TerminalSession::take_new_size() {
  g_resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resize_term(size.ws_row, size.ws_col);
  }
  // What the terminal shows is not known any more: the next refresh sends every cell.
  clearok(curscr, TRUE);
}

void TerminalSession::draw(const ScreenImage& image, int beeps) {
  last_ = image;
  pending_ = false;
  if (!active_ || !image.video) return;
  if (g_continued) {
    g_continued = 0;
    endwin();  // the refresh below takes the terminal again: modes, alternate screen, keypad
    g_resized = 1;
  }
  if (g_resized) take_new_size();
  // After endwin the refresh sets the terminal's modes again, so that one is not held.
  std::optional<HeldOutput> held;
  if (!isendwin()) held.emplace(g_output);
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
      if (cell_look(attribute).reverse) look |= A_REVERSE;  // any background colour
      if (cell_look(attribute).bold) look |= A_BOLD;        // high intensity
      if (line_drawing_) {
        mvaddch(row, col, narrow_cell(video[at]) | look);
        continue;
      }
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
  ++refreshes_;
}

void TerminalSession::redraw() {
  if (!active_ || !last_) return;
  clearok(stdscr, TRUE);
  erase();
  draw(*last_, last_beeps_);
}

// --- the keyboard ---

std::optional<uint16_t> TerminalKeyboard::escape_sequence_key() {
  // The rest of a sequence arrives with its ESC; a lone ESC is the Esc key.
  std::string sequence;
  timeout(10);
  for (;;) {
    wint_t code = 0;
    const int status = get_wch(&code);
    if (status == ERR) break;
    if (status == KEY_CODE_YES) {  // a key of its own, typed after Esc
      ungetch(static_cast<int>(code));
      break;
    }
    if (code < 0x20 || code >= 0x7F) {
      unget_wch(static_cast<wchar_t>(code));
      break;
    }
    sequence += static_cast<char>(code);
    const EscapeSequenceRead read = escape_sequence_read(sequence);
    if (read == EscapeSequenceRead::not_a_sequence) {
      unget_wch(static_cast<wchar_t>(code));  // Esc, then an ordinary character
      return keys::kEscape;
    }
    if (read == EscapeSequenceRead::whole) break;
  }
  if (sequence.empty()) return keys::kEscape;
  return escape_sequence_key_word(sequence);  // an unknown sequence is no key at all
}

std::optional<uint16_t> TerminalKeyboard::next_key(int timeout_ms) {
  if (!session_.active()) throw std::logic_error("the terminal session is not started");
  // Interrupted already (during long work, say): the run ends before another wait.
  if (TerminalSession::interruption()) throw EndOfInput();
  // About to wait: the screen is shown first.
  if (timeout_ms != 0) session_.flush();
  timeout(timeout_ms);
  wint_t code = 0;
  const int status = get_wch(&code);
  if (TerminalSession::interruption()) throw EndOfInput();
  if (status == ERR) return std::nullopt;
  if (status == KEY_CODE_YES && code == KEY_RESIZE) {
    // Curses has taken the new size; drawn again unless a flush already has.
    if (g_resized) session_.redraw();
    return std::nullopt;
  }
  std::optional<uint16_t> key;
  if (status != KEY_CODE_YES && code == 0x1B) {
    key = escape_sequence_key();
  } else {
    key = curses_key_word(status == KEY_CODE_YES, static_cast<uint32_t>(code));
  }
  if (key == kControlC) {
    g_interruption = SIGINT;
    throw EndOfInput();
  }
  if (session_.too_small()) return std::nullopt;  // the user cannot see what they type
  return key;
}

void TerminalKeyboard::check_interruption() {
  // Only where the run can end: not once the terminal is given back, nor while an
  // exception already unwinds the program.
  if (!session_.active() || std::uncaught_exceptions() > 0) return;
  // A pause reads the clock twenty times a second: the terminal is looked at only every
  // kTypedKeyLookMs, as often as a blocking read wakes, and curses asked only when it
  // has something to read.
  const auto now = std::chrono::steady_clock::now();
  const bool look = !waiting_ && !TerminalSession::interruption() &&
                    now - last_typed_key_look_ >= std::chrono::milliseconds(kTypedKeyLookMs);
  if (look) {
    last_typed_key_look_ = now;
    look_for_control_c();
  }
  if (TerminalSession::interruption()) throw EndOfInput();
}

bool TerminalKeyboard::work_interrupted() {
  if (!session_.active()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!TerminalSession::interruption() && now - last_work_look_ >= kWorkLookMs) {
    last_work_look_ = now;
    session_.flush();
    if (!waiting_) look_for_control_c();
  }
  return TerminalSession::interruption() != 0;
}

void TerminalKeyboard::look_for_control_c() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) <= 0) return;  // nothing typed since the last look
  // Every key typed so far is looked at, so a [CONTROL]-c behind others counts too; the
  // others go back into curses' queue in their order, to be read as they were typed.
  timeout(0);
  struct Typed {
    int status;
    wint_t code;
  };
  std::vector<Typed> typed;
  while (typed.size() < kKeysLookedAhead) {
    wint_t code = 0;
    const int status = get_wch(&code);
    if (status == ERR) break;
    if (status == OK && code == kControlC) {
      g_interruption = SIGINT;  // the run ends: the keys before it are not read
      return;
    }
    typed.push_back({status, code});
  }
  for (auto key = typed.rbegin(); key != typed.rend(); ++key) {
    if (key->status == KEY_CODE_YES) {
      ungetch(static_cast<int>(key->code));
    } else {
      unget_wch(static_cast<wchar_t>(key->code));
    }
  }
}

tutor_abi::KeyWords TerminalKeyboard::read() {
  empty_since_.reset();
  if (waiting_) {
    const uint16_t key = *waiting_;
    waiting_.reset();
    return {key, key};
  }
  for (;;) {
    // Wake now and then to notice a signal even when no key comes, and for idle work.
    if (const auto key = next_key(kReadWakeMs)) return {*key, *key};
    run_idle_action();
  }
}

tutor_abi::KeyWords TerminalKeyboard::poll() {
  if (!waiting_) {
    // A program that polls in a loop must not keep a processor busy while nobody types:
    // once polls have found nothing for a short spell, each waits on the terminal for a
    // key (returning as soon as one comes) rather than looking and going.
    const auto now = std::chrono::steady_clock::now();
    if (!empty_since_) empty_since_ = now;
    const bool idle = now - *empty_since_ >= kBusyPollSpell;
    // Polls that keep finding nothing are a wait for the user: the screen is shown. (Not
    // at the first: a prompt drains typed-ahead keys by polling before it shows itself.)
    if (now - *empty_since_ >= kShowAfterEmptyPolls) session_.flush();
    waiting_ = next_key(idle ? kIdleWaitMs : 0);
    if (!waiting_ && idle) run_idle_action();
    // While the terminal is too small the program is held here until it is enlarged.
    while (!waiting_ && session_.too_small()) waiting_ = next_key(100);
  }
  if (waiting_) {
    empty_since_.reset();
    return {*waiting_, *waiting_};
  }
  return {tutor_abi::kNoKey, tutor_abi::kNoKey};
}

// --- running the host ---

void run_on_terminal(Host& host, TerminalSession& session, bool start_tutorial,
                     std::function<void()> on_sync) {
  session.start();
  // The listener refers to the session: take it away however run() ends.
  struct ListenerGuard {
    Host& host;
    ~ListenerGuard() { host.set_video_sync_listener(nullptr); }
  } guard{host};
  host.set_video_sync_listener([&] {
    session.note_change(screen_image(host), host.beep_count());
    if (on_sync) on_sync();
  });
  // Shown at the first wait, like every later change: with --tutorial the worksheet as it
  // starts is never seen, only the tutorial's first screen.
  session.note_change(screen_image(host), host.beep_count());
  if (on_sync) on_sync();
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
