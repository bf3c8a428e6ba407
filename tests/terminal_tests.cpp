// The terminal front end: the built tabulane on a pseudo-terminal, taking the terminal and
// giving it back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/pause_course.h"
#include "tests/support/temp_dir.h"
#include "text/wrap.h"

namespace tabulane {
namespace {

using testing_support::fresh_directory;

// The built tabulane on a pseudo-terminal of the given size.
class TerminalRun {
 public:
  TerminalRun(int rows, int cols, const std::vector<std::string>& arguments,
              const char* term = "xterm") {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      const rlimit no_core{0, 0};  // the crash cases: no core files from the tests
      setrlimit(RLIMIT_CORE, &no_core);
      const std::string program = std::string(TUTOR_BIN_DIR) + "/tabulane";
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads the program's output until it shows `text` or ends; false if it never shows.
  // The deadline only keeps a broken program from hanging the tests.
  // Only output from `from` on counts.
  bool wait_for(const std::string& text, size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Reads until the program has sent nothing for `quiet_ms` (or has ended).
  void settle(int quiet_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd waiting{master_, POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && ::poll(&waiting, 1, quiet_ms) > 0) {
      if (!read_some()) return;
    }
  }
  void signal(int signal_number) { kill(pid_, signal_number); }
  // What a shell does to the terminal while a job it stopped is away: echo and whole lines.
  void set_shell_modes() {
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(terminal, &modes), 0);
    modes.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &modes), 0);
    close(terminal);
  }

  // Reads to the end and returns the exit status (128 + N for a signal it did not catch).
  int finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && read_some()) {
    }
    // The terminal closes just before the process ends.
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "tabulane did not end";
        return -1;
      }
      usleep(1000);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

  // The terminal's modes now, as `stty` shows them.
  termios modes() const {
    termios modes{};
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
      tcgetattr(terminal, &modes);
      close(terminal);
    }
    return modes;
  }

 private:
  // False at the end of the output (the program closed the terminal).
  bool read_some() {
    pollfd waiting{master_, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// xterm's "leave the alternate screen": curses has put the terminal back.
constexpr const char* kTerminalRestored = "\x1b[?1049l";

TEST(Terminal, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    int rows, cols;
    const char* shown_first;
    std::string keys;
    int signal_number;
    int status;
  };
  const std::vector<Case> cases = {
      {"quit from the menu", 25, 80, "READY", "Hello\r/QY", 0, 0},
      {"control-c", 25, 80, "READY", "\x03", 0, 128 + SIGINT},
      {"SIGTERM", 25, 80, "READY", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", 25, 80, "READY", "", SIGHUP, 128 + SIGHUP},
      {"too small, then control-c", 20, 70, "Tabulane needs 80 x 24", "\x03", 0, 128 + SIGINT},
      // Crash signals: the terminal is put back, then the signal ends the process as usual.
      {"SIGSEGV", 25, 80, "READY", "", SIGSEGV, 128 + SIGSEGV},
      {"SIGBUS", 25, 80, "READY", "", SIGBUS, 128 + SIGBUS},
      {"SIGABRT", 25, 80, "READY", "", SIGABRT, 128 + SIGABRT},
      {"SIGFPE", 25, 80, "READY", "", SIGFPE, 128 + SIGFPE},
      {"SIGILL", 25, 80, "READY", "", SIGILL, 128 + SIGILL},
      // So do the other signals whose default ends the process.
      {"SIGQUIT", 25, 80, "READY", "", SIGQUIT, 128 + SIGQUIT},
      {"SIGUSR1", 25, 80, "READY", "", SIGUSR1, 128 + SIGUSR1},
      {"SIGALRM", 25, 80, "READY", "", SIGALRM, 128 + SIGALRM},
  };
  const std::string directory = fresh_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.rows, c.cols, {"--lessons", directory});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(c.shown_first)) << run.output();
    if (!c.keys.empty()) run.type(c.keys);
    if (c.signal_number) run.signal(c.signal_number);
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
  }
}

// Every signal whose default action ends the process, sent while the terminal is taken,
// leaves the terminal as it was before the run (whole lines and echo, as a shell wants
// it) and the alternate screen left, then ends the process with that signal. The list is
// the system's, not the program's: a signal added to neither is found here.
TEST(Terminal, EverySignalThatEndsTheRunLeavesTheTerminalAsItWas) {
  std::vector<int> signals = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGSTKFLT,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                              SIGSYS,  SIGHUP,  SIGINT,    SIGTERM};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  const std::string directory = fresh_directory();
  for (const int signal_number : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(signal_number) + " (" +
                 strsignal(signal_number) + ")");
    TerminalRun run(25, 80, {"--lessons", directory, "--data", fresh_directory()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("READY")) << run.output();
    EXPECT_FALSE(run.modes().c_lflag & ICANON) << "the terminal is taken";
    run.signal(signal_number);
    EXPECT_EQ(run.finish(), 128 + signal_number);
    // A new terminal's modes, which the run found: whole lines, echo, signal keys, and a
    // carriage return read as a newline.
    const termios after = run.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
    EXPECT_TRUE(after.c_iflag & ICRNL);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
  }
}

// Stopped by SIGSTOP, which no handler sees, while the shell set the terminal back to echo
// and whole lines; continued, Tabulane takes the terminal again: keys arrive one by one,
// and the whole screen is sent again.
TEST(Terminal, TakesTheTerminalBackWhenContinuedAfterAStop) {
  TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", fresh_directory()});
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("abc");
  ASSERT_TRUE(run.wait_for("LABEL")) << run.output();
  run.signal(SIGSTOP);
  run.set_shell_modes();
  const size_t stopped_at = run.output().size();
  run.signal(SIGCONT);
  EXPECT_TRUE(run.wait_for("A1:", stopped_at)) << "the screen sent again";
  run.type("d\t");  // [TAB] stores the label; in whole lines both would wait for a newline
  EXPECT_TRUE(run.wait_for("abcd", stopped_at)) << run.output().substr(stopped_at);
  run.type("/QYY");
  EXPECT_EQ(run.finish(), 0);
}

// A signal or a [CONTROL]-c in the middle of a tutorial pause, which reads no key, ends the
// run there, not once the pause is over (it lasts longer than finish() waits).
TEST(Terminal, ASignalDuringATutorialPauseEndsTheRunAtOnce) {
  const struct {
    const char* name;
    int signal_number;
    const char* keys;
    int status;
  } cases[] = {
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"SIGINT", SIGINT, "", 128 + SIGINT},
      {"control-c", 0, "\x03", 128 + SIGINT},
      {"keys, then control-c", 0, "ab\x1b[Ac\x03", 128 + SIGINT},
  };
  const std::string lessons = fresh_directory();
  ASSERT_TRUE(testing_support::write_pause_course(lessons));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(25, 80, {"--lessons", lessons, "--data", fresh_directory(), "--tutorial"});
    ASSERT_TRUE(run.wait_for("THE TEST COURSE")) << run.output();
    run.type("A");
    ASSERT_TRUE(run.wait_for("The cell pointer")) << run.output();
    run.type("1");
    ASSERT_TRUE(run.wait_for("Nothing happens for a while.")) << run.output();
    if (c.signal_number) run.signal(c.signal_number);
    if (*c.keys) run.type(c.keys);
    EXPECT_EQ(run.finish(), c.status);
    EXPECT_NE(run.output().rfind(kTerminalRestored), std::string::npos);
    EXPECT_EQ(run.output().find("The pause is over."), std::string::npos);
  }
}

// However narrow the terminal, the message says what size is needed (24 rows: the
// smallest the tutorial fits, and the screen a terminal this low starts with): its words are
// wrapped to the width rather than cut off at the edge.
TEST(Terminal, ATooSmallTerminalIsToldTheSizeNeededWhateverItsWidth) {
  TerminalRun run(10, 40, {"--lessons", fresh_directory()});
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.wait_for("80 x 24.")) << run.output();
  EXPECT_TRUE(run.wait_for("press Ctrl-C to")) << run.output();
  run.type("\x03");
  EXPECT_EQ(run.finish(), 128 + SIGINT);
}

TEST(Terminal, WrapsWordsToTheWidth) {
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"The terminal is 40 x 10; Tabulane needs 80 x 25.",
       40,
       {"The terminal is 40 x 10; Tabulane needs", "80 x 25."}},
      {"fits on one line", 80, {"fits on one line"}},
      {"a word-longer-than-the-line here", 8, {"a", "word-lon", "ger-than", "-the-lin", "e here"}},
      {"  spaces   between ", 20, {"spaces between"}},
      {"", 10, {}},
      {"ab", 0, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped_words(c.text, c.width), c.lines);
  }
}

// A run ended by SIGTERM or SIGHUP keeps its unsaved work in the recovery copy (written
// after the handler, however recently the last copy was), and the next start offers it.
TEST(Terminal, ASignalKeepsUnsavedWorkForTheNextStart) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string data = fresh_directory();
    const std::filesystem::path copy = std::filesystem::path(data) / ".NONAME.recover";
    {
      TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", data});
      ASSERT_TRUE(run.wait_for("READY")) << run.output();
      run.type("kept\r");  // the first change is copied at once
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!std::filesystem::exists(copy) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
      ASSERT_TRUE(std::filesystem::exists(copy));
      // The next one, within the minute, only by the signal; the pointer moving to B1
      // shows it was stored.
      run.type("more\r\x1b[C");
      ASSERT_TRUE(run.wait_for("B1:")) << run.output();
      run.signal(signal_number);
      EXPECT_EQ(run.finish(), 128 + signal_number);
    }
    EXPECT_NE(testing_support::read_file(copy).find("A1 'more"), std::string::npos)
        << testing_support::read_file(copy);

    TerminalRun again(25, 80, {"--lessons", fresh_directory(), "--data", data});
    ASSERT_TRUE(again.wait_for("Retrieve it?")) << again.output();
    again.type("Y");
    ASSERT_TRUE(again.wait_for("more")) << again.output();
    again.type("/QY");  // a clean quit: the copy goes
    EXPECT_EQ(again.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

// An interactive start takes away the temporary files saves killed part way left in the
// worksheet folder, and only those.
TEST(Terminal, AStartRemovesTheTemporaryFilesOfKilledSaves) {
  const std::filesystem::path data = fresh_directory();
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // its pid is now no process's
  const std::filesystem::path stale = data / (".BIG.WKS.tmp." + std::to_string(child) + ".1");
  const std::filesystem::path kept = data / "BIG.WKS";
  testing_support::write_file(stale, "half a save");
  testing_support::write_file(kept, "the user's");
  std::filesystem::last_write_time(
      stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", data.string()});
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("/QY");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

// In a worksheet folder where no copy can be written (even root may not write in /sys),
// the status line says so as soon as the first copy fails, and a run then ended by a
// signal says on standard error, once the terminal is back, that the changes are lost.
TEST(Terminal, UnsavedWorkThatNoCopyHoldsIsTold) {
  TerminalRun run(25, 80, {"--lessons", fresh_directory(), "--data", "/sys"});
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("lost\r");
  EXPECT_TRUE(run.wait_for("No recovery copy: Read-only folder")) << run.output();
  const size_t before_signal = run.output().size();
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), 128 + SIGTERM);
  const std::string after = run.output().substr(before_signal);
  const size_t restored = after.rfind(kTerminalRestored);
  const size_t told = after.find(
      "tabulane: unsaved changes are lost: no recovery copy could be written in /sys "
      "(Read-only folder)");
  ASSERT_NE(told, std::string::npos) << after;
  EXPECT_LT(restored, told) << "told once the terminal is back";
}

// An interactive session recorded both ways at once: as a recording to share and as a
// lesson skeleton. F7 marks a stop and reaches no command; the Quit that ends the session
// is in the recording but not in the lesson.
TEST(Terminal, RecordsTheSessionAndALessonSkeleton) {
  const std::string directory = fresh_directory();
  const std::string cast = directory + "/session.cast";
  const std::string lesson = directory + "/TUTOR_B1.lesson";
  TerminalRun run(
      25, 80,
      {"--lessons", directory, "--data", directory, "--record", cast, "--record-lesson", lesson});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("READY")) << run.output();
  run.type("Sales\x1b[C42\r\x1b[18~/QY");  // [RIGHT] and F7 as xterm sends them
  EXPECT_EQ(run.finish(), 0) << run.output();

  const std::string recorded = testing_support::read_file(cast);
  EXPECT_EQ(recorded.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, ", 0), 0u);
  EXPECT_NE(recorded.find("Sales"), std::string::npos);
  EXPECT_NE(recorded.find("Quit"), std::string::npos) << "the recording shows the whole session";
  const std::string source = testing_support::read_file(lesson);
  EXPECT_NE(source.find("step Enter Sales in A1, enter 42 in B1\n"), std::string::npos) << source;
  EXPECT_NE(source.find("  keys Sales{RIGHT}42{RETURN}\n"), std::string::npos) << source;
  EXPECT_EQ(source.find("/Q"), std::string::npos) << source;
  EXPECT_EQ(source.find("{F7}"), std::string::npos) << source;
}

// The terminal is refreshed at most once between two waits: when the program is about to
// wait, never while the tutorial types its keys, and not before its first screen (with
// --tutorial, the worksheet as it starts is never sent). Seen from outside the program by
// a library preloaded into it that logs each refresh that sends something ('R'), each write
// that reaches the terminal ('O') and each wait ('W'). Each refresh leaves in one write,
// with whatever curses sent since the last (the alternate screen and keypad mode before the
// first screen): curses on its own writes at every cursor jump.
TEST(Terminal, RefreshesAndWritesAtMostOnceBetweenTwoWaits) {
  const std::string directory = fresh_directory();
  const std::string log = directory + "/refresh.log";
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string kept_asan_options = asan_options ? asan_options : "";
  setenv("LD_PRELOAD", TUTOR_BIN_DIR "/librefresh_log.so", 1);
  setenv("REFRESH_LOG", log.c_str(), 1);
  // In a sanitized build the preloaded library comes before the sanitizer's runtime.
  setenv("ASAN_OPTIONS", (kept_asan_options + ":verify_asan_link_order=0").c_str(), 1);
  {
    TerminalRun run(25, 80,
                    {"--lessons", TUTOR_BIN_DIR "/lessons", "--data", directory, "--tutorial"});
    unsetenv("LD_PRELOAD");
    unsetenv("REFRESH_LOG");
    if (asan_options) {
      setenv("ASAN_OPTIONS", kept_asan_options.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    ASSERT_TRUE(run.wait_for("Press the letter of your choice")) << run.output();
    // Each key once the program waits again: lesson A1 from the menus, then its pages.
    for (const char* key : {"A", "1", " ", " ", " ", " ", " ", " "}) {
      run.settle(300);
      run.type(key);
    }
    run.settle(300);
    run.signal(SIGTERM);
    run.finish();
  }
  const std::string events = testing_support::read_file(log);
  // A screen a key at least, unless a loaded machine let keys arrive before their wait.
  ASSERT_GE(std::count(events.begin(), events.end(), 'R'), 3) << events;
  std::istringstream between_waits(events);
  std::string between;
  while (std::getline(between_waits, between, 'W')) {
    EXPECT_LE(std::count(between.begin(), between.end(), 'R'), 1)
        << "refreshes between two waits in " << events;
    EXPECT_LE(std::count(between.begin(), between.end(), 'O'), 1)
        << "writes to the terminal between two waits in " << events;
  }
}

TEST(Terminal, RefusesATerminalItCannotDrawOn) {
  for (const char* term : {"dumb", "no-such-terminal-type", ""}) {
    SCOPED_TRACE(term);
    TerminalRun run(25, 80, {"--lessons", fresh_directory()}, term);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(), 2);
    const std::string& said = run.output();
    EXPECT_TRUE(said.starts_with("tabulane: ")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line (then CR LF): " << said;
    EXPECT_NE(said.find("--headless"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace tabulane
