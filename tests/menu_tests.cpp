// The main menu and the topics' sub-menus: showing them from their files, reading the
// choice, the topics that need a host driver, missing and unreadable files, and leaving
// the tutorial. Menu files are made byte by byte in the deterministic DOS; everything is
// shown on a real Tabulane screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/menu.h"
#include "hooks/hook_table.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/step_record.h"
#include "support/records.h"
#include "support/tutor_host.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::menu_block;
using testing_support::Record;
using testing_support::text_bytes;
using testing_support::TutorHost;
using testing_support::words;
using testing_support::operator+;
using tutor::MenuOutcome;
using tutor::state;

// Default prompt of menu_file. Sub-menus carry "Sub-menu prompt" instead, so a test can tell from
// state.PROMPT_NEXT whose prompts are held.
const std::string kMainPrompt = "Main menu prompt";
const std::string kMainText = "Choose a topic";

// A menu record of two pages (only the first is ever shown) in a window of 7 rows: top
// border on row 18, text from row 19, bottom border on row 23.
Bytes menu_file(char low, char high, const std::string& first_page, int rows = 7,
                const std::string& prompt = kMainPrompt) {
  // A 0 byte ends each page and 0xFF follows the last one. The second page's text differs from the
  // first, so a test can check that it stays off the screen.
  Record r;
  r.rows = rows;
  r.seg_count = 2;
  r.a = menu_block(low, high, prompt, "end prompt");
  r.d = text_bytes(first_page) + Bytes{0} + text_bytes("Second page") + Bytes{0, 0xFF};
  return r.bytes();
}
Bytes main_menu(const std::string& text = kMainText) {
  return menu_file('A', 'G', text);
}
// An empty text becomes "Lessons of " and the topic letter, which lets a test tell from row 19
// which topic's sub-menu is open.
Bytes sub_menu(char topic, const std::string& text = "") {
  return menu_file('1', '5', text.empty() ? std::string("Lessons of ") + topic : text, 7,
                   "Sub-menu prompt");
}
// A lesson whose first word (its header's row count) is 9.
Bytes lesson() {
  // The 9 differs from the 7 rows of the menus, so the first word read back shows that the open
  // file is the lesson and not a menu.
  Record r;
  r.rows = 9;
  r.cells = 720;
  r.a = words({0x80, 0});
  r.d = text_bytes("Lesson text") + Bytes{0, 0xFF};
  return r.bytes();
}

// The defaults give a host with both drivers; a test switches one off to have a topic refused, or
// passes its own system directory to see where files are looked for.
tabulane::HostOptions options(bool comm = true, bool graphics = true,
                              const std::string& system_dir = TUTOR_TEST_DATA) {
  tabulane::HostOptions o;
  o.comm_driver = comm;
  o.graphics_driver = graphics;
  o.system_dir = system_dir;
  return o;
}

// The screen as a copy of its characters (code page 437, one byte per cell) and attributes.
struct Snapshot {
  // Two bytes for each cell, the character first, so the character of row 18, column 5 is at (18 *
  // 80 + 5) * 2 = 2890.
  std::vector<uint8_t> video;
  std::string attributes;
  int cols = 80;

  // Empty for a screen never taken.
  std::string row(int r) const {
    std::string out;
    // Row r is there only if the copy reaches its end: row 24 needs 25 * 80 * 2 = 4000 bytes. The
    // empty result is how callers notice that a snapshot was not taken.
    if (video.size() < static_cast<size_t>((r + 1) * cols * 2)) return out;
    for (int c = 0; c < cols; ++c) out += static_cast<char>(video[(r * cols + c) * 2]);
    return out;
  }
  std::string reverse(int r) const {
    // The attribute map has one character per cell and one more after each row, hence the step of
    // cols + 1: row 22 starts at 22 * 81 = 1782, not at 1760.
    const size_t at = static_cast<size_t>(r) * (cols + 1);
    return at < attributes.size() ? attributes.substr(at, cols) : std::string();
  }
  // Looks at one row at a time, so a text that runs on into the next row is not found. An empty
  // snapshot has no rows and shows nothing.
  bool shows(const std::string& text) const {
    for (size_t r = 0; r < video.size() / 2 / cols; ++r)
      if (row(static_cast<int>(r)).find(text) != std::string::npos) return true;
    return false;
  }
};

// Runs the tutorial on a scripted keyboard and lets a test act in the middle of MENU, at the
// screen updates. A script that runs out while a menu waits ends MENU with EndOfInput, so many
// tests expect that exception and then look at the screen left behind.
struct Menus : TutorHost {
  explicit Menus(const std::string& script, tabulane::HostOptions o = options())
      : TutorHost(script, o) {
    start_window(18);
    // The listener holds this object's address, so a Menus must stay where it was built and not be
    // copied or moved.
    host->set_video_sync_listener([this] { on_sync(); });
  }

  void file(const std::string& name, const Bytes& bytes) { dos.add_file(name, bytes); }
  // The snapshot owns its copies, so it keeps the message even after a later menu has been drawn
  // over it.
  Snapshot now() const { return {host->video(), host->attribute_map(), host->cols()}; }
  bool shows(const std::string& text) const { return now().shows(text); }

  // The first time the screen shows `text`, `action` runs and the screen is kept in
  // `seen` (when given).
  void when_shown(const std::string& text, std::function<void()> action, Snapshot* seen = nullptr) {
    // Only the pointer to the snapshot is kept, so the caller's Snapshot must still exist whenever
    // the screen is updated.
    triggers.push_back({text, std::move(action), seen, true, false});
  }
  // `action` runs at every screen update that shows `text`.
  void whenever_shown(const std::string& text, std::function<void()> action) {
    triggers.push_back({text, std::move(action), nullptr, false, false});
  }
  // A file replaced while a message or menu shows must be read anew to be seen later.
  void replace_when_shown(const std::string& text, const std::string& name, const Bytes& bytes) {
    // The name and bytes are captured by value because the action runs later, inside MENU, when
    // the caller's temporary arguments are gone.
    when_shown(text, [this, name, bytes] { file(name, bytes); });
  }

 private:
  // Filled by position in when_shown and whenever_shown, so the order of the fields matters: a new
  // field or a changed order must be carried into both.
  struct Trigger {
    std::string text;
    std::function<void()> action;
    Snapshot* seen;
    bool once;
    // Set only for a trigger that runs once; the others stay ready for each later update.
    bool done;
  };
  // Tested in the order they were added, and several can run at the same update. An action must
  // not add a trigger, since growing the vector would invalidate the reference on_sync is using.
  std::vector<Trigger> triggers;

  void on_sync() {
    for (Trigger& t : triggers) {
      if (t.done || !shows(t.text)) continue;
      // Marked before the action runs, so that an action which itself updates the screen does not
      // start the same one-time trigger again.
      t.done = t.once;
      // The screen is kept before the action, so the snapshot shows what set the trigger off and
      // nothing the action does.
      if (t.seen) *t.seen = now();
      // Tests that want just the snapshot pass nullptr, which makes an empty function; calling it
      // would throw.
      if (t.action) t.action();
    }
  }
};

// Takes a string and not a char because a box-drawing character is several bytes long in UTF-8.
std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Checks that `text` stands on `row` from `column` on, in reverse video.
void expect_message(const Snapshot& screen, int row, int column, const std::string& text) {
  const std::string shown = screen.row(row);
  // Stops here for a snapshot that was not taken: substr on an empty row with a column above 0
  // would throw. ASSERT leaves this function only, and the calling test goes on.
  ASSERT_FALSE(shown.empty()) << "the screen was never taken: the message never showed";
  EXPECT_EQ(shown.substr(column, text.size()), text) << "row " << row;
  // Each character of the message, its leading and trailing spaces included, must have the
  // attribute 'R'.
  EXPECT_EQ(screen.reverse(row).substr(column, text.size()), std::string(text.size(), 'R'))
      << "row " << row;
}

TEST(Menu, MainMenuIsShownFromItsFile) {
  Menus t("");
  // The script is empty, so the first key the menu asks for ends the run with the menu still on
  // the screen.
  t.file("TUTOR_00.LSN", main_menu());
  EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput) << "the menu waits for a choice";
  EXPECT_EQ(t.row(18), "┌" + repeat("─", 78) + "┐");
  EXPECT_NE(t.row(19).find(kMainText), std::string::npos);
  EXPECT_FALSE(t.shows("Second page")) << "only the first page is shown";
  EXPECT_EQ(t.row(23), "└" + repeat("─", 78) + "┘") << "no step counter";
  EXPECT_EQ(t.row(24), std::string(80, ' '));
  EXPECT_EQ(t.dos.open_files(), 0) << "no file is open while the menu waits";
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_STREQ(state.PROMPT_NEXT.data(), kMainPrompt.c_str());
  EXPECT_EQ(t.host->beep_count(), 0);
}

// --- the choice ---

TEST(MenuChoice, KeysAndWhatTheyChoose) {
  using Kind = tutor::MenuChoice::Kind;
  // One script and the range it is typed into. MENU_CHOICE is called by itself here, without a
  // menu file or a screen to read.
  struct Case {
    const char* what;
    int level;
    uint8_t low, high;
    const char* script;
    Kind kind;
    uint8_t character;
    int beeps;
  } cases[] = {
      {"a lower-case letter is its upper-case choice", 1, 'A', 'G', "b", Kind::choice, 'B', 0},
      {"the lowest choice", 1, 'A', 'G', "A", Kind::choice, 'A', 0},
      {"[ESCAPE] in the main menu beeps and waits on", 1, 'A', 'G', "{ESC}c", Kind::choice, 'C', 1},
      {"keys typed ahead are thrown away after a beep", 1, 'A', 'G', "{ESC}{AHEAD}bc", Kind::choice,
       'C', 1},
      {"out of range on either side", 1, 'A', 'G', "@Hd", Kind::choice, 'D', 2},
      {"the main menu's last choice leaves", 1, 'A', 'G', "G", Kind::leave, 'G', 0},
      {"in either case", 1, 'A', 'G', "g", Kind::leave, 'G', 0},
      {"a sub-menu's last choice is its last lesson", 2, '1', '5', "5", Kind::choice, '5', 0},
      {"[ESCAPE] in a sub-menu goes back", 2, '1', '5', "{ESC}", Kind::back, 0, 0},
      // é is 0x82 and 0xFF the last character: negative as signed bytes, below '1'.
      {"keys out of a sub-menu's range beep", 2, '1', '5', "06é{0xFF}{0x80}a1", Kind::choice, '1',
       6},
      // [RIGHT] is 0x0104: its low byte 0x04 lies in the range, its high byte plays no part.
      {"only the low byte is a choice", 2, 0x01, 0x7E, "{RIGHT}", Kind::choice, 0x04, 0},
      // The range is compared as signed bytes: from -112 (0x90) up to 32 (' ').
      {"a range that starts below zero", 2, 0x90, ' ', "Aá", Kind::choice, 0xA0, 1},
  };
  // "@Hd" with A to G: '@' (0x40) is just below 'A' and 'H' (0x48) just above 'G', so both beep
  // before 'd' gives 'D'. With the range from 0x90 to a space, 'A' is 65 and above 32, so it
  // beeps, while á is 0xA0, or -96, and lies between -112 and 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menus t(c.script);
    // The level and the two ends of the range are put straight into the state that MENU_CHOICE
    // works from. The level decides what [ESCAPE] and the highest choice do.
    state.MENU_LEVEL = static_cast<uint8_t>(c.level);
    state.KEY_STREAM[tutor::kChoiceLow] = c.low;
    state.KEY_STREAM[tutor::kChoiceHigh] = c.high;
    const tutor::MenuChoice choice = tutor::MENU_CHOICE();
    EXPECT_EQ(choice.kind, c.kind);
    // The character is compared for a choice alone; for leaving and going back the kind is what
    // counts.
    if (c.kind == Kind::choice) {
      EXPECT_EQ(choice.character, c.character);
    }
    EXPECT_EQ(t.host->beep_count(), c.beeps);
    // Every key of the script must be used up, which includes the one typed ahead and thrown away
    // after the beep.
    EXPECT_EQ(t.keyboard.keys_left(), 0u);
    // Leaving is the one result that marks the abort as pending and takes the hooks out; after a
    // choice or a step back both stay as they were.
    EXPECT_EQ(state.ABORT_PENDING, c.kind == Kind::leave ? 0xFF : 0);
    EXPECT_EQ(state.HOOKS_IN, c.kind == Kind::leave ? 0 : 0xFF);
  }
}

// --- choosing a lesson ---

TEST(Menu, ChoosingALessonLeavesItOpenWithNothingRead) {
  // 'b' opens TUTOR_B0.LSN, the sub-menu of topic B, and '3' opens TUTOR_B3.LSN. The digit 0 is
  // the menu's own and lies outside the range 1 to 5.
  Menus t("b3");
  t.file("TUTOR_00.LSN", main_menu());
  t.file("TUTOR_B0.LSN", menu_file('1', '5', "Lessons of B", -7, "Sub-menu prompt"));
  t.file("TUTOR_B3.LSN", lesson());
  EXPECT_EQ(tutor::MENU(), MenuOutcome::lesson_chosen);
  EXPECT_EQ(state.MENU_LEVEL, 2);
  EXPECT_EQ(state.TOPIC_CHAR, 'B');
  EXPECT_EQ(state.LESSON_CHAR, '3');
  EXPECT_EQ(state.LAST_STEP, 0) << "the sub-menu's row count of -7 set it; the open clears it";
  // The one open file is the lesson, left open for the caller; both menu files have been closed by
  // now.
  EXPECT_EQ(t.dos.open_files(), 1);
  EXPECT_EQ(state.STREAM_NEXT, 0);
  EXPECT_EQ(state.EXPECT_NEXT, 0);
  EXPECT_EQ(state.HILITE_NEXT, 0);
  EXPECT_GT(state.PAGE_NEXT, 0) << "past the menu's first page";
  EXPECT_NE(t.row(19).find("Lessons of B"), std::string::npos) << "the sub-menu stays shown";
  EXPECT_STREQ(state.PROMPT_NEXT.data(), kMainPrompt.c_str()) << "only the main menu sets them";
  EXPECT_EQ(t.host->beep_count(), 0);
  EXPECT_EQ(state.ABORT_PENDING, 0);
  uint16_t first_word = 0;
  // Reads on from the lesson MENU left open. ASSERT, because the word means nothing if the read
  // failed.
  ASSERT_TRUE(tutor::READ_WORD(&first_word));
  EXPECT_EQ(first_word, 9) << "the lesson is read from its start";
}

using testing_support::TempDir;

// Lessons open in the host's system directory; menus in whatever directory is current.
// Files in memory are found in any directory, files on disk only in their own.
TEST(Menu, SystemDirectoryIsMadeCurrentForLessonsOnly) {
  TempDir system_dir;
  ASSERT_FALSE(system_dir.path.empty());
  // Only the lesson is on disk; the menus of the first block are in memory, so finding the lesson
  // proves that the directory was changed.
  system_dir.write("TUTOR_B3.LSN", lesson());
  {
    // One script for two calls: "b3" chooses the lesson in the first, and the second starts at the
    // sub-menu, where [ESCAPE] leads to the main menu and 'g' leaves.
    Menus t("b3{ESC}g", options(true, true, system_dir.path.string()));
    t.file("TUTOR_00.LSN", main_menu());
    t.file("TUTOR_B0.LSN", sub_menu('B'));
    ASSERT_EQ(t.dos.current_directory(), "");
    EXPECT_EQ(tutor::MENU(), MenuOutcome::lesson_chosen) << "found on disk, in SYS_DIR";
    EXPECT_EQ(t.dos.current_directory(), system_dir.path.string());
    // A chosen lesson stays open when MENU returns, so it is closed before MENU is called again.
    tutor::CLOSE_LESSON();

    // Puts the directory back as it was before the lesson was opened; otherwise the second call
    // could not show that menus leave it alone.
    ASSERT_TRUE(t.dos.set_current_directory(""));
    EXPECT_EQ(tutor::MENU(), MenuOutcome::leave) << "the sub-menu, then the main menu";
    EXPECT_EQ(t.dos.current_directory(), "") << "no menu made SYS_DIR current";
  }
  {
    // Now the main menu is on disk in the system directory alone. MENU does not find it, beeps
    // once with its prompt, and [ESCAPE] leaves.
    system_dir.write("TUTOR_00.LSN", main_menu());
    Menus t("{ESC}", options(true, true, system_dir.path.string()));
    EXPECT_EQ(tutor::MENU(), MenuOutcome::leave);
    EXPECT_EQ(t.host->beep_count(), 1) << "the main menu in SYS_DIR is not looked for";
  }
}

// --- topics that need a host driver ---

TEST(Menu, TopicsThatNeedADriver) {
  const std::string kNoAsync = "Current driver set has no asynchronous driver.";
  const std::string kNoGraphics = "Current driver set has no graphics driver.";
  struct Case {
    bool comm, graphics;
    const char* key;
    std::string message;  // empty: the topic's sub-menu opens
    // Messages stand centred on 80 columns, rounded down: the asynchronous one has 46 characters,
    // (80 - 46) / 2 = 17, and the graphics one 42, which gives 19.
    int message_column;
  } cases[] = {
      {false, true, "f", kNoAsync, 17},
      {false, true, "F", kNoAsync, 17},
      {true, false, "d", kNoGraphics, 19},
      {false, true, "d", "", 0},
      {true, false, "f", "", 0},
      {false, false, "b", "", 0},
      {true, true, "f", "", 0},
      {true, true, "d", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.comm ? " comm" : " no comm") +
                 (c.graphics ? " graphics" : " no graphics"));
    const char topic = static_cast<char>(std::toupper(c.key[0]));
    // The 'x' has two uses: it answers the refusal when there is one, and otherwise reaches the
    // sub-menu, where 'X' is outside 1 to 5 and beeps.
    Menus t(std::string(c.key) + "x", options(c.comm, c.graphics));
    t.file("TUTOR_00.LSN", main_menu());
    for (char each : {'B', 'D', 'F'})
      t.file(std::string("TUTOR_") + each + "0.LSN", sub_menu(each));
    Snapshot refused;
    if (!c.message.empty()) {
      // Waits for the lower of the two lines, as the snapshot has to hold both.
      t.when_shown("Press [ESCAPE] to return to Main menu.", nullptr, &refused);
      // The new main menu goes in while the refusal shows, so seeing its text later proves that
      // the file was read again.
      t.replace_when_shown(c.message, "TUTOR_00.LSN", main_menu("Main menu read anew"));
    }
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    if (c.message.empty()) {
      EXPECT_NE(t.row(19).find(std::string("Lessons of ") + topic), std::string::npos);
      EXPECT_EQ(state.MENU_LEVEL, 2);
      EXPECT_EQ(t.keyboard.keys_taken(), 2u) << "'x' was taken as a (wrong) lesson choice";
      EXPECT_EQ(t.host->beep_count(), 1);
    } else {
      expect_message(refused, 22, c.message_column, c.message);
      expect_message(refused, 23, 21, "Press [ESCAPE] to return to Main menu.");
      EXPECT_NE(t.row(19).find("Main menu read anew"), std::string::npos) << "any key: main menu";
      EXPECT_EQ(state.MENU_LEVEL, 1);
      EXPECT_EQ(t.host->beep_count(), 0);
    }
    // The topic is kept even when it is refused for want of a driver.
    EXPECT_EQ(state.TOPIC_CHAR, topic);
  }
}

// After a lesson the same topic's sub-menu comes back directly, its driver tested again.
TEST(Menu, BackAfterALesson) {
  {
    Menus t("");
    t.file("TUTOR_B0.LSN", sub_menu('B'));  // and no main menu file at all
    // Level 2 and the topic letter are what a chosen lesson leaves behind; set by hand, they make
    // MENU start at the sub-menu.
    state.MENU_LEVEL = 2;
    state.TOPIC_CHAR = 'B';
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    EXPECT_NE(t.row(19).find("Lessons of B"), std::string::npos);
    EXPECT_EQ(t.host->beep_count(), 0);
  }
  {
    // The topic is refused although it is entered from level 2 and not by a key in the main menu;
    // 'x' answers the message.
    Menus t("x", options(false, true));
    t.file("TUTOR_00.LSN", main_menu());
    t.file("TUTOR_F0.LSN", sub_menu('F'));
    state.MENU_LEVEL = 2;
    state.TOPIC_CHAR = 'F';
    Snapshot refused;
    t.when_shown("Press [ESCAPE] to return to Main menu.", nullptr, &refused);
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    EXPECT_TRUE(refused.shows("Current driver set has no asynchronous driver."));
    EXPECT_NE(t.row(19).find(kMainText), std::string::npos);
    EXPECT_EQ(state.MENU_LEVEL, 1);
  }
  {
    // The sub-menu has gone meanwhile: after the prompt, the main menu.
    Menus t("x");
    // No TUTOR_B0.LSN is added, so opening the sub-menu fails; 'x' answers the prompt and the main
    // menu then waits on an empty script.
    t.file("TUTOR_00.LSN", main_menu());
    state.MENU_LEVEL = 2;
    state.TOPIC_CHAR = 'B';
    Snapshot prompt;
    t.when_shown("Can't find lessons menu", nullptr, &prompt);
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    EXPECT_TRUE(prompt.shows("  Can't find lessons menu on drive c. "));
    EXPECT_NE(t.row(19).find(kMainText), std::string::npos);
    EXPECT_EQ(state.MENU_LEVEL, 1);
  }
}

TEST(Menu, EscapeInASubMenuShowsTheMainMenuReadAnew) {
  Menus t("b{ESC}");
  t.file("TUTOR_00.LSN", main_menu());
  t.file("TUTOR_B0.LSN", sub_menu('B'));
  t.replace_when_shown("Lessons of B", "TUTOR_00.LSN", main_menu("Main menu read anew"));
  EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
  EXPECT_NE(t.row(19).find("Main menu read anew"), std::string::npos);
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_EQ(t.host->beep_count(), 0);
}

// --- missing and unreadable files ---

TEST(Menu, MissingSubMenuOrLessonShowsTheSameLevelAgain) {
  const std::string kRemoveDisk =
      "Remove disk with Tutorial program; insert disk with Tutorial lessons.";
  struct Case {
    const char* what;
    const char* script;
    bool lesson_missing;  // else the sub-menu
    int row, column;
    std::string message;
  } cases[] = {
      {"sub-menu", "cx", false, 21, 21, "  Can't find lessons menu on drive c. "},
      {"lesson", "b3x", true, 22, 23, "  Can't find lesson B3 on drive c."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In "cx" topic C has no sub-menu file, and in "b3x" lesson B3 is missing. The 'x' answers the
    // prompt, and the script ends at the menu shown again.
    Menus t(c.script);
    t.file("TUTOR_00.LSN", main_menu());
    t.file("TUTOR_B0.LSN", sub_menu('B'));
    Snapshot prompt;
    // The disk line is on row 23, below the message that names what is missing, and the snapshot
    // must hold both.
    t.when_shown(kRemoveDisk, nullptr, &prompt);
    if (c.lesson_missing)
      t.replace_when_shown(kRemoveDisk, "TUTOR_B0.LSN", sub_menu('B', "Sub-menu read anew"));
    else
      t.replace_when_shown(kRemoveDisk, "TUTOR_00.LSN", main_menu("Main menu read anew"));
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    expect_message(prompt, c.row, c.column, c.message);
    expect_message(prompt, 23, 5, kRemoveDisk);
    EXPECT_NE(t.row(19).find(c.lesson_missing ? "Sub-menu read anew" : "Main menu read anew"),
              std::string::npos);
    // A missing lesson leads back to the sub-menu and a missing sub-menu to the main menu: the
    // menu in which the failing choice was made.
    EXPECT_EQ(state.MENU_LEVEL, c.lesson_missing ? 2 : 1);
    EXPECT_EQ(t.host->beep_count(), 1);
    EXPECT_EQ(t.dos.open_files(), 0);
  }
}

TEST(Menu, LessonFoundAfterTheMissingOneIsChosen) {
  // '3' has no file, 'x' answers the prompt, and '4' is taken by the sub-menu shown again. Both
  // the choice and the lesson's identifier must then hold the new digit, not the failed one.
  Menus t("b3x4");
  t.file("TUTOR_00.LSN", main_menu());
  t.file("TUTOR_B0.LSN", sub_menu('B'));
  t.file("TUTOR_B4.LSN", lesson());
  EXPECT_EQ(tutor::MENU(), MenuOutcome::lesson_chosen);
  EXPECT_EQ(state.LESSON_CHAR, '4');
  EXPECT_EQ(state.LESSON_ID[1], '4');
}

TEST(Menu, MissingMainMenuIsAskedForUntilItIsThere) {
  Menus t("xy");
  Snapshot prompt;
  // Taken at the first prompt, while there is no main menu at all.
  t.when_shown("Can't find lessons menu", nullptr, &prompt);
  // Put in while the second prompt waits.
  t.whenever_shown("insert disk", [&t] {
    // The same text shows at both prompts, so the count of keys tells them apart: 0 at the first,
    // 1 once 'x' has answered it. A one-time trigger would be used up at the first prompt.
    if (t.keyboard.keys_taken() == 1) t.file("TUTOR_00.LSN", main_menu());
  });
  EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
  expect_message(prompt, 21, 21, "  Can't find lessons menu on drive c. ");
  EXPECT_EQ(t.host->beep_count(), 2) << "one prompt for each failed open";
  EXPECT_NE(t.row(19).find(kMainText), std::string::npos);
}

TEST(Menu, EscapeAtTheMissingMainMenuPromptLeaves) {
  // 'x' makes MENU try once more, which brings the second prompt and second beep; [ESCAPE] there
  // leaves.
  Menus t("x{ESC}");
  EXPECT_EQ(tutor::MENU(), MenuOutcome::leave);
  EXPECT_EQ(t.host->beep_count(), 2);
  EXPECT_EQ(state.ABORT_PENDING, 0xFF);
  EXPECT_FALSE(t.host->tutorial_running()) << "the hooks are out";
}

TEST(Menu, ReadErrorInASubMenu) {
  const std::string kError = "  Error reading lesson B0 on drive c.  Press any key. ";
  struct Case {
    const char* what;
    const char* script;
    bool escape;
  } cases[] = {{"any key tries it again", "bx", false},
               {"[ESCAPE] goes back to the main menu", "b{ESC}", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menus t(c.script);
    t.file("TUTOR_00.LSN", main_menu());
    t.file("TUTOR_B0.LSN", sub_menu('B'));
    // The file exists and opens, but reading its first byte fails, so the read error is expected
    // and not the prompt for a missing file.
    t.dos.fail_read_at("TUTOR_B0.LSN", 0);
    Snapshot error;
    // The fault is cleared while the message waits, so that trying again after 'x' succeeds; left
    // in place, it would bring the same error back.
    t.when_shown(
        "Error reading lesson", [&t] { t.dos.clear_read_faults(); }, &error);
    // Set up for both cases, but only [ESCAPE] leads to the main menu and shows the new text.
    t.replace_when_shown("Error reading lesson", "TUTOR_00.LSN", main_menu("Main menu read anew"));
    EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
    expect_message(error, 23, 13, kError);
    if (c.escape) {
      EXPECT_NE(t.row(19).find("Main menu read anew"), std::string::npos);
      EXPECT_EQ(state.MENU_LEVEL, 1);
    } else {
      EXPECT_NE(t.row(19).find("Lessons of B"), std::string::npos);
      EXPECT_EQ(state.MENU_LEVEL, 2);
    }
    EXPECT_EQ(t.dos.open_files(), 0);
  }
}

TEST(Menu, ReadErrorInTheMainMenuLeavesAfterItsMessage) {
  Menus t("x");
  t.file("TUTOR_00.LSN", main_menu());
  // This fault is not cleared: after an error in the main menu MENU leaves without trying again,
  // whichever key answers. Here it is 'x', although the message names [ESCAPE].
  t.dos.fail_read_at("TUTOR_00.LSN", 0);
  Snapshot error;
  t.when_shown("Press [ESCAPE] to return to Tabulane.", nullptr, &error);
  EXPECT_EQ(tutor::MENU(), MenuOutcome::leave);
  expect_message(error, 21, 20, "  Error reading lesson menu on drive c.");
  expect_message(error, 23, 21, "Press [ESCAPE] to return to Tabulane.");
  EXPECT_EQ(t.keyboard.keys_taken(), 1u);
  EXPECT_EQ(state.ABORT_PENDING, 0xFF);
  EXPECT_FALSE(t.host->tutorial_running());
  EXPECT_EQ(t.dos.open_files(), 0);
}

// The main menu's highest choice is its only way out: a main menu whose highest choice no
// typed key gives could shut the user in, so it is refused as it is read. A byte no key
// gives anywhere else simply cannot be chosen, and the menu plays.
TEST(Menu, AMainMenuWhoseWayOutNoKeyGivesIsAReadError) {
  struct Case {
    const char* what;
    uint8_t low, high;
    bool refused;
  } cases[] = {
      {"upper-case letters", 'A', 'G', false},
      {"digits to upper-case letters, signs between", '0', 'Z', false},
      {"signs and bytes above 0x7F, which keys give as they are", 0x80, 0xC1, false},
      {"lower-case letters inside the range", '0', '~', false},
      {"control bytes inside the range", 0x85, 'D', false},
      {"a lower-case highest choice", 'A', 'g', true},
      {"lower-case letters from the lowest choice on", 'a', 'z', true},
      {"a control byte as the highest choice", 'A', 0x01, true},
      {"0x7F as the highest choice", 'A', 0x7F, true},
  };
  // A typed 'g' arrives as 'G', so a menu whose highest choice is 'g' (0x67) could not be left.
  // 0xC1 is not changed on the way, so a range ending there is accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The highest choice typed leaves a menu that is shown; "x" answers the read error.
    char high_key[8];
    // "{0x47}" is six characters and the closing zero, so eight bytes are enough for every value
    // of a byte.
    std::snprintf(high_key, sizeof high_key, "{0x%02X}", c.high);
    const std::string script = c.refused ? "x" : high_key;
    Menus t(script);
    t.file("TUTOR_00.LSN",
           menu_file(static_cast<char>(c.low), static_cast<char>(c.high), "Choose a topic"));
    Snapshot error;
    t.when_shown("Error reading lesson menu", nullptr, &error);
    // Set if the menu's text reaches the screen even once; a refused menu must fail before
    // anything of it is drawn.
    bool shown = false;
    t.when_shown("Choose a topic", [&shown] { shown = true; });
    EXPECT_EQ(tutor::MENU(), MenuOutcome::leave);
    EXPECT_EQ(shown, !c.refused);
    // An empty row means that the snapshot was not taken and so no error message showed.
    EXPECT_EQ(!error.row(21).empty(), c.refused);
    if (c.refused) expect_message(error, 21, 20, "  Error reading lesson menu on drive c.");
    EXPECT_FALSE(t.host->tutorial_running());
    // One key in every case: the highest choice that leaves a shown menu, or the 'x' that answers
    // the error.
    EXPECT_EQ(t.keyboard.keys_taken(), 1u);
    EXPECT_EQ(t.dos.open_files(), 0);
  }
}

// A sub-menu always has [ESCAPE] for a way out: bytes of its range that no key gives,
// its highest choice included, are choices nobody can make, and the others play.
TEST(Menu, ASubMenuWithChoicesNoKeyGivesPlays) {
  struct Case {
    const char* what;
    uint8_t low, high;
  } cases[] = {
      {"lower-case letters inside the range", '1', '~'},
      {"a lower-case highest choice", '1', 'c'},
      {"control bytes inside the range", 0x85, '5'},
      {"0x7F as the highest choice", '1', 0x7F},
  };
  // '1' lies in all of these ranges and so can be chosen in each. In the one from 0x85 to '5',
  // compared as signed bytes, it is 49 between -123 and 53.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* script : {"b1", "b{ESC}"}) {
      SCOPED_TRACE(script);
      // strcmp compares the characters; comparing the pointers would depend on where the literals
      // are stored.
      const bool back = std::strcmp(script, "b1") != 0;
      Menus t(script);
      t.file("TUTOR_00.LSN", main_menu());
      t.file("TUTOR_B0.LSN", menu_file(static_cast<char>(c.low), static_cast<char>(c.high),
                                       "Lessons of B", 7, "Sub-menu prompt"));
      t.file("TUTOR_B1.LSN", lesson());
      bool error = false;
      // The main menu's and the sub-menu's read errors both contain these words, so either one
      // sets the flag.
      t.when_shown("Error reading lesson", [&error] { error = true; });
      t.replace_when_shown("Lessons of B", "TUTOR_00.LSN", main_menu("Main menu read anew"));
      if (back) {
        EXPECT_THROW(tutor::MENU(), tabulane::EndOfInput);
        EXPECT_NE(t.row(19).find("Main menu read anew"), std::string::npos);
        EXPECT_EQ(state.MENU_LEVEL, 1);
      } else {
        EXPECT_EQ(tutor::MENU(), MenuOutcome::lesson_chosen);
        EXPECT_EQ(state.LESSON_CHAR, '1');
        EXPECT_NE(t.row(19).find("Lessons of B"), std::string::npos);
      }
      EXPECT_FALSE(error);
      EXPECT_EQ(t.host->beep_count(), 0);
    }
  }
}

// --- leaving ---

TEST(Menu, LeavingPutsTheHostBackAndLeavesTheAbortToTheCaller) {
  Menus t("G");
  t.file("TUTOR_00.LSN", main_menu());
  // The saved value differs from the 0 given to the host's own setting below, so finding 0x5A
  // there afterwards proves that leaving copied it back.
  state.SAVED_AUTONAME = 0x5A;
  host::AUTONAME() = 0;
  // Given a name first, so that the empty one found afterwards must come from leaving.
  std::strcpy(host::LASTFILE(), "BUDGET.WKS");
  // Starts as the other outcome, so a MENU that throws before returning cannot pass the check for
  // leave.
  MenuOutcome outcome = MenuOutcome::lesson_chosen;
  EXPECT_NO_THROW(outcome = tutor::MENU()) << "the host's ABORT is not called here";
  EXPECT_EQ(outcome, MenuOutcome::leave);
  EXPECT_EQ(state.ABORT_PENDING, 0xFF);
  EXPECT_EQ(state.HOOKS_IN, 0);
  EXPECT_FALSE(t.host->tutorial_running());
  EXPECT_EQ(host::AUTONAME(), 0x5A);
  EXPECT_EQ(host::LASTFILE()[0], 0);
  EXPECT_EQ(t.dos.open_files(), 0);
  EXPECT_EQ(t.host->beep_count(), 0);
}

}  // namespace
