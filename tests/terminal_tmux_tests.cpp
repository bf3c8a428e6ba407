// The terminal front end in a real terminal: tmux, under the terminal types that tmux and
// common emulators set. The cursor keys, Home and the keypad reach Tabulane whether or not
// the type's terminal database entry decodes what tmux sends; without UTF-8 the frame
// comes from the line-drawing set; a resize is drawn even while the tutorial pauses.
// Skipped where tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/file_contents.h"
#include "tests/support/pause_course.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::command_status;
using testing_support::run_command;
using testing_support::TempDir;

class TmuxSession {
 public:
  TmuxSession(const std::string& environment, const std::string& arguments, int cols = 90,
              int rows = 30)
      : name_("tabulane-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_)) {
    const std::string program = std::string(TUTOR_BIN_DIR) + "/tabulane";
    started_ = command_status("tmux -L " + name_ + " new-session -d -s t -x " +
                              std::to_string(cols) + " -y " + std::to_string(rows) + " '" +
                              environment + " " + program + " " + arguments + "'") == 0;
  }
  ~TmuxSession() { command_status("tmux -L " + name_ + " kill-server"); }

  bool started() const { return started_; }
  void keys(const std::string& keys) {
    command_status("tmux -L " + name_ + " send-keys -t t " + keys);
  }
  void resize(int cols, int rows) {
    command_status("tmux -L " + name_ + " resize-window -t t -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows));
  }
  std::string screen(const std::string& options = "") {
    return run_command("tmux -L " + name_ + " capture-pane -p " + options + " -t t").output;
  }
  // The deadline only keeps a broken program from hanging the tests.
  bool shows(const std::string& text, const std::string& options = "") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen(options).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  bool shows_exactly(const std::string& screen_text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen() != screen_text) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  // A tmux server of its own, named afresh for each session: the server of the one before
  // may still be on its way out when the next starts.
  std::string name_;
  static inline int sessions_ = 0;
  bool started_ = false;
};

bool have_tmux() {
  return command_status("command -v tmux >/dev/null") == 0;
}

TEST(TerminalInTmux, KeypadKeysUnderEveryCommonTerminalType) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"tmux-256color", "screen", "xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    TempDir data;  // a folder of its own: no recovery copy is offered at the start
    TmuxSession session(std::string("TERM=") + term, "--data " + data.path.string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.shows("READY")) << session.screen();
    // 12 into A1, then Right stores it; 34 into B1, stored by keypad Enter; then Down and
    // Home bring the pointer back to A1.
    session.keys("12 Right 34 KPEnter Down Home");
    EXPECT_TRUE(session.shows("1         12       34")) << session.screen();
    EXPECT_TRUE(session.shows("A1: 12")) << session.screen();
  }
}

// The application keypad's digits and signs and the cursor keys with Control, Alt or
// Shift, which some terminal databases decode into keys of their own (KEY_C1, kpADD, kRIT5).
// (Not vt100: its database names the keypad's 4 to 9 F5 to F10, and they are taken so.)
TEST(TerminalInTmux, KeypadDigitsAndModifiedCursorKeysUnderEveryCommonTerminalType) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "vt220", "linux"}) {
    SCOPED_TRACE(term);
    TempDir data;
    TmuxSession session(std::string("TERM=") + term, "--data " + data.path.string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.shows("READY")) << session.screen();
    // 12 into A1 on the keypad, stored by Control-Right; 3+4 into B1, stored by keypad
    // Enter; then Alt-Left back to A1.
    session.keys("KP1 KP2 C-Right KP3 KP+ KP4 KPEnter M-Left");
    EXPECT_TRUE(session.shows("A1: 12")) << session.screen();
    session.keys("S-Right");
    EXPECT_TRUE(session.shows("B1: 3+4")) << session.screen();
  }
}

// A worksheet whose load takes far longer than the test waits: 8,192 numbers and 40,000
// formulas each summing all of them. Its progress shows on the panel, and a [CONTROL]-c
// typed in the middle ends the run at once, not once the load is done; so does a SIGINT.
TEST(TerminalInTmux, LongWorkShowsItsProgressAndControlCEndsItAtOnce) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir data;
  std::string text = "TABULANE WORKSHEET 1\n";
  for (int row = 1; row <= 8192; ++row) text += "A" + std::to_string(row) + " 1\n";
  for (int column = 1; column <= 5; ++column) {
    const std::string letter(1, static_cast<char>('A' + column));
    for (int row = 1; row <= 8000; ++row) {
      text += letter + std::to_string(row) + " @SUM(A1..A8192)\n";
    }
  }
  data.write("SLOW.WKS", text);
  const std::string status = (data.path / "status").string();
  TmuxSession session(
      "TERM=tmux-256color",
      "--data " + data.path.string() + " --room 100000; echo exit $? >" + status + "; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.shows("READY")) << session.screen();
  session.keys("/ F R SLOW Enter");
  EXPECT_TRUE(session.shows("Recalculating... ")) << session.screen();
  const auto typed = std::chrono::steady_clock::now();
  session.keys("C-c");
  const auto deadline = typed + std::chrono::seconds(20);
  while (!std::filesystem::exists(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto ended = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing_support::read_file(status), "exit 130\n");
  // The work itself would go on for minutes; ended at once, it is gone within moments.
  EXPECT_LT(ended - typed, std::chrono::seconds(10));
}

// A lesson page that pauses for 25 seconds (tests/support/pause_course.h): the terminal is made too
// small during the pause and then as large as before. Both show while the pause goes on: the
// message saying what size is needed, then the screen as it was.
TEST(TerminalInTmux, AResizeDuringATutorialPauseIsDrawnAtOnce) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir lessons;
  const std::string folder = lessons.path.string();
  ASSERT_TRUE(testing_support::write_pause_course(lessons.path));
  TempDir data;
  TmuxSession session("TERM=tmux-256color",
                      "--data " + data.path.string() + " --lessons " + folder + " --tutorial");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.shows("THE TEST COURSE")) << session.screen();
  session.keys("A");
  ASSERT_TRUE(session.shows("The cell pointer")) << session.screen();
  session.keys("1");
  ASSERT_TRUE(session.shows("Nothing happens for a while.")) << session.screen();
  const std::string before = session.screen();

  session.resize(60, 20);
  EXPECT_TRUE(session.shows("Tabulane needs 80 x 25")) << session.screen();
  session.resize(90, 30);
  EXPECT_TRUE(session.shows_exactly(before)) << session.screen();
  EXPECT_EQ(session.screen().find("The pause is over."), std::string::npos)
      << "drawn only once the pause had ended";
}

// 80 x 24, the common default size of a terminal window: the screen takes 24 rows, and the
// bundled course's menu and lessons show whole, frame and all.
TEST(TerminalInTmux, TheCoursePlaysOnAnEightyByTwentyFourTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir data;
  TmuxSession session(
      "TERM=tmux-256color",
      "--data " + data.path.string() + " --lessons " + TUTOR_BIN_DIR + "/lessons --tutorial", 80,
      24);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.shows("Leave the tutorial")) << session.screen();
  const std::string menu = session.screen();
  EXPECT_EQ(menu.find("needs 80"), std::string::npos) << menu;
  EXPECT_EQ(std::count(menu.begin(), menu.end(), '\n'), 24) << menu;
  EXPECT_NE(menu.find("\xe2\x94\x8c"), std::string::npos) << "the frame's top-left corner\n"
                                                          << menu;
  EXPECT_NE(menu.rfind("\xe2\x94\x98"), std::string::npos) << "its bottom-right corner\n" << menu;
  // The topic's menu first: a key typed while a menu is still being drawn is not kept for it.
  session.keys("A");
  ASSERT_TRUE(session.shows("Press the number of a lesson")) << session.screen();
  session.keys("1");
  EXPECT_TRUE(session.shows("Lesson A1")) << session.screen();
  EXPECT_TRUE(session.shows(" 1/5 ")) << "the step counter in the bottom edge\n"
                                      << session.screen();
}

TEST(TerminalInTmux, LineDrawingWithoutUtf8) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir data;
  TmuxSession session("LC_ALL=C TERM=xterm-256color",
                      "--data " + data.path.string() + " --tutorial");
  ASSERT_TRUE(session.started());
  // tmux shows the alternate character set's pieces as their letters after a shift-out
  // (SO, 0x0E) when asked for escapes: the frame's top-left corner and top edge.
  EXPECT_TRUE(session.shows("\x0elqqq", "-e")) << session.screen("-e");
}

}  // namespace
