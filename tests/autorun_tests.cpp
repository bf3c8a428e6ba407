// Lessons that test themselves: the autorun driver plays small courses written as lesson
// sources, on a real Tabulane with the linked module, and reports what each lesson did:
// lessons reaching their end, missing and cut files, topics refused for a missing driver,
// errors the host raised, lessons named on the command line, the screen files; and the
// command line that asks for it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/autorun.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/command_line.h"
#include "tabulane/frontend/headless.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"
#include "tools/lesson_format/key_text.h"
#include "tools/lesson_format/lesson_tools.h"

namespace {

namespace fs = std::filesystem;
using tabulane::AutorunLesson;
using tabulane::AutorunOptions;
using tabulane::AutorunResult;

using testing_support::TempDir;

const char* const kMainMenu = R"(rows 10
choices A..G
prompt-next "  SPACE: next step  "
prompt-end "  SPACE: practice  "
page
| Topics A to F; G leaves.
)";

const char* const kTopicMenu = R"(rows 10
choices 1..2
page
| Lessons 1 and 2.
)";

// Lesson 1 of every topic: two steps, a replay, an exact and an any-case key, a timed
// page; it types Hi into A1 and 7 into A2.
const char* const kLessonOne = R"(rows 8
step Typing
  pause 2
  page
  | Press [RETURN]: \
  expect {RETURN}
  keys Hi{DOWN}
  page
  | done.
  expect pause 3
  replay
  page
  | Again.
step A number
  page
  | Type 7: \
  expect anycase x
  keys x
  page
  | that was an x.
  expect {DOWN}
  keys {DOWN}7{RETURN}
  page
  | The end.
)";

// Lesson 2: asks the host for a worksheet that is not there.
const char* const kLessonTwo = R"(rows 8
step Retrieving
  page
  | Press [RETURN] to retrieve NOSUCH.
  expect {RETURN}
  keys /WEY/FRNOSUCH{RETURN}
  page
  | It is retrieved.
)";

void write_compiled(const fs::path& dir, const std::string& name, const std::string& source) {
  lesson_tools::BuildOptions options;
  options.source_name = name + ".lesson";
  const auto built = lesson_tools::build_source(source, options);
  ASSERT_TRUE(built.ok) << name;
  std::ofstream(dir / (name + ".LSN"), std::ios::binary)
      .write(reinterpret_cast<const char*>(built.bytes.data()),
             static_cast<std::streamsize>(built.bytes.size()));
}

// Topics A to F, each with lessons 1 and 2; `change` then breaks what a case needs.
struct Course {
  Course() {
    write_compiled(dir.path, "TUTOR_00", kMainMenu);
    for (char topic : std::string("ABCDEF")) {
      const std::string t(1, topic);
      write_compiled(dir.path, "TUTOR_" + t + "0", kTopicMenu);
      write_compiled(dir.path, "TUTOR_" + t + "1", kLessonOne);
      write_compiled(dir.path, "TUTOR_" + t + "2", kLessonTwo);
    }
  }
  fs::path file(const std::string& id) const { return dir.path / ("TUTOR_" + id + ".LSN"); }
  TempDir dir;
};

struct RunOptions {
  std::vector<std::string> names;
  bool graphics = true, comm = true;
  std::string screens;
};

AutorunResult autorun(const Course& course, const RunOptions& run) {
  TempDir data;
  tutor::reload_module();
  AutorunOptions options;
  options.host.system_dir = course.dir.path.string();
  options.host.graphics_driver = run.graphics;
  options.host.comm_driver = run.comm;
  options.data_dir = data.path.string();
  options.module_descriptor = &MODULE_DESCRIPTOR;
  options.lessons = run.names;
  options.screens_dir = run.screens;
  return tabulane::run_autorun(options);
}

std::map<std::string, const AutorunLesson*> by_name(const AutorunResult& result) {
  std::map<std::string, const AutorunLesson*> lessons;
  for (const AutorunLesson& lesson : result.lessons) lessons[lesson.id.name()] = &lesson;
  return lessons;
}

constexpr const char* kLessonOneEnd =
    "steps 2/2, pages 6, read errors 0, missing files 0, host errors 0, reached its end";

TEST(Autorun, PlaysEveryLessonTheMenusListAndSaysWhatEachDid) {
  struct Case {
    const char* name;
    void (*change)(const Course&);
    RunOptions run;
    std::map<std::string, std::string> lines;  // lesson: its report line after "XY: "
  };
  const std::string not_found =
      "steps 0/1, pages 1, read errors 0, missing files 0, host errors 1 (File not found), "
      "did not reach its end";
  const Case cases[] = {
      {"the whole course",
       [](const Course&) {},
       {},
       {{"A1", kLessonOneEnd}, {"A2", not_found}, {"F1", kLessonOneEnd}}},
      {"a missing lesson",
       [](const Course& c) { fs::remove(c.file("B1")); },
       {},
       {{"B1",
         "steps 0/0, pages 0, read errors 0, missing files 1, host errors 0, did not reach its "
         "end"},
        {"C1", kLessonOneEnd}}},
      {"a lesson cut in its second step",
       // At a record boundary inside step 2: reading on finds the end of the file.
       [](const Course& c) { fs::resize_file(c.file("C1"), 128); },
       {},
       {{"C1",
         "steps 1/2, pages 3, read errors 1, missing files 0, host errors 0, did not reach its "
         "end"},
        {"C2", not_found}}},
      {"a missing topic menu",
       [](const Course& c) { fs::remove(c.file("E0")); },
       {},
       {{"E0",
         "steps 0/0, pages 0, read errors 0, missing files 1, host errors 0, did not reach its "
         "end"},
        {"F1", kLessonOneEnd}}},
      {"no graphics driver",
       [](const Course&) {},
       {.graphics = false},
       {{"D1",
         "steps 0/2, pages 0, read errors 0, missing files 0, host errors 0, did not reach its "
         "end (Current driver set has no graphics driver.)"},
        {"E1", kLessonOneEnd},
        {"F1", kLessonOneEnd}}},
      {"no asynchronous driver",
       [](const Course&) {},
       {.comm = false},
       {{"D1", kLessonOneEnd},
        {"F2",
         "steps 0/1, pages 0, read errors 0, missing files 0, host errors 0, did not reach its "
         "end (Current driver set has no asynchronous driver.)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Course course;
    c.change(course);
    const AutorunResult result = autorun(course, c.run);
    std::string topics;
    for (const AutorunLesson& lesson : result.lessons) topics += lesson.id.name() + " ";
    const bool menu_gone = std::string(c.name) == "a missing topic menu";
    EXPECT_EQ(topics, menu_gone ? "A1 A2 B1 B2 C1 C2 D1 D2 E0 F1 F2 "
                                : "A1 A2 B1 B2 C1 C2 D1 D2 E1 E2 F1 F2 ");
    const auto lessons = by_name(result);
    for (const auto& [name, line] : c.lines) {
      ASSERT_TRUE(lessons.count(name)) << name;
      EXPECT_EQ(lessons.at(name)->report_line(), name + ": " + line);
    }
    EXPECT_FALSE(result.all_reached_end()) << "every lesson 2 fails";
    EXPECT_TRUE(result.tutorial_left) << "the main menu's last choice leaves";
  }
}

// A lesson whose own keys choose Quit Yes ends Tabulane: the report says so, and the
// lessons after it were never played.
TEST(Autorun, SaysWhenALessonsKeysQuitTabulane) {
  Course course;
  write_compiled(course.dir.path, "TUTOR_B1", R"(rows 8
step Leaving
  page
  | Press [RETURN].
  expect {RETURN}
  keys {ESC}/QY
  page
  | Gone.
)");
  const AutorunResult result = autorun(course, {});
  const auto lessons = by_name(result);
  ASSERT_TRUE(lessons.count("B1") && lessons.count("B2"));
  EXPECT_EQ(lessons.at("A1")->report_line(), std::string("A1: ") + kLessonOneEnd);
  EXPECT_EQ(lessons.at("B1")->report_line(),
            "B1: steps 0/1, pages 1, read errors 0, missing files 0, host errors 0, did not reach "
            "its end (its keys quit Tabulane)");
  EXPECT_FALSE(lessons.at("B2")->played);
  EXPECT_TRUE(result.tutorial_left);
}

// A lesson compiled in spite of the checker, with three pages and the expected key of one:
// the tutorial waits on where the file says nothing, and the report says the run stuck.
TEST(Autorun, SaysWhenALessonIsStuckAtWaitsItsFileDoesNotExplain) {
  Course course;
  write_compiled(course.dir.path, "TUTOR_B1", R"(unchecked
rows 8
step Three pages
  page
  | One.
  expect {RETURN}
  page
  | Two.
  page
  | Three.
)");
  const AutorunResult result = autorun(course, {});
  const auto lessons = by_name(result);
  ASSERT_TRUE(lessons.count("B1"));
  EXPECT_EQ(lessons.at("B1")->report_line(),
            "B1: steps 0/1, pages 3, read errors 0, missing files 0, host errors 0, did not reach "
            "its end (stuck: more waits than its file explains)");
  EXPECT_FALSE(lessons.at("B2")->played);
}

const char* const kTopicMenuOfOne = R"(rows 10
choices 1..1
page
| Lessons 1 and 2.
)";
const char* const kNotAChoice =
    "steps 0/1, pages 0, read errors 0, missing files 0, host errors 0, did not reach its end "
    "(not a choice of the topic's menu)";

// The lesson files the tutorial opens again and again (the menus) are seen as they are
// at each open: a topic menu removed, or cut to nothing, as the topic's first lesson ends
// is missed by the topic's next lesson (not opened again as it was), and the other topics
// play on.
TEST(Autorun, SeesALessonFileChangedDuringTheRunAtItsNextOpen) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& menu);
    std::string a2;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& menu) { fs::remove(menu); },
       "steps 0/1, pages 0, read errors 0, missing files 1, host errors 0, did not reach its "
       "end"},
      {"emptied", [](const fs::path& menu) { fs::resize_file(menu, 0); },
       "steps 0/1, pages 0, read errors 1, missing files 0, host errors 0, did not reach its "
       "end"},
      // A menu of lesson 1 alone, of the same size: lesson 2 is no longer a choice.
      {"rewritten in place",
       [](const fs::path& menu) {
         write_compiled(menu.parent_path(), menu.stem().string(), kTopicMenuOfOne);
       },
       kNotAChoice},
      {"replaced by a rename",
       [](const fs::path& menu) {
         write_compiled(menu.parent_path(), "TUTOR_Z0", kTopicMenuOfOne);
         fs::rename(menu.parent_path() / "TUTOR_Z0.LSN", menu);
       },
       kNotAChoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Course course;
    TempDir data;
    tutor::reload_module();
    AutorunOptions options;
    options.host.system_dir = course.dir.path.string();
    options.data_dir = data.path.string();
    options.module_descriptor = &MODULE_DESCRIPTOR;
    options.lessons = {"A", "B1"};
    bool changed = false;
    options.on_sync = [&](const tabulane::Host& host, double) {
      if (changed || host.screen_text().find("The end.") == std::string::npos) return;
      c.change(course.file("A0"));
      changed = true;
    };
    const AutorunResult result = tabulane::run_autorun(options);
    ASSERT_TRUE(changed);
    const auto lessons = by_name(result);
    ASSERT_EQ(lessons.size(), 3u);
    EXPECT_TRUE(lessons.at("A1")->reached_end);  // the way back to the menu meets the change
    EXPECT_EQ(lessons.at("A2")->report_line(), "A2: " + c.a2);
    EXPECT_EQ(lessons.at("B1")->report_line(), "B1: " + std::string(kLessonOneEnd));
  }
}

TEST(Autorun, LeavesEachLessonWhereItsLastPageLeftTabulane) {
  Course course;
  const AutorunResult result = autorun(course, {.names = {"A1"}});
  ASSERT_EQ(result.lessons.size(), 1u);
  const AutorunLesson& a1 = result.lessons[0];
  EXPECT_TRUE(a1.reached_end);
  // The any-case wait was answered with the lesson's own x, which the host received.
  EXPECT_EQ(a1.worksheet, "TABULANE WORKSHEET 1\nA1 'Hi\nA2 'x\nA3 7\n");
  EXPECT_EQ(a1.pointer_row, 2);
  EXPECT_TRUE(result.all_reached_end());
  EXPECT_EQ(result.report(),
            "A1: " + std::string(kLessonOneEnd) + "\nautorun: 1 lesson, 1 reached their end\n");
}

// A page without text is still a page shown, and the wait after it is the one the
// lesson plans; a replay's pages are not counted again.
// A worksheet the run saves is there for the run's next look at its folder: the
// file-name chooser lists it and Retrieve reads it back.
TEST(Autorun, ALessonRetrievesTheWorksheetItSaved) {
  Course course;
  write_compiled(course.dir.path, "TUTOR_A2", R"(rows 8
step Saving and retrieving
  page
  | Press [RETURN] to save KEEP.
  expect {RETURN}
  keys Hi{DOWN}/FSKEEP{RETURN}
  page
  | Press [RETURN] to retrieve it.
  expect {RETURN}
  keys /WEY/FRKEEP{RETURN}
  page
  | It is back.
)");
  const AutorunResult result = autorun(course, {.names = {"A2"}});
  ASSERT_EQ(result.lessons.size(), 1u);
  const AutorunLesson& a2 = result.lessons[0];
  EXPECT_EQ(a2.report_line(),
            "A2: steps 1/1, pages 3, read errors 0, missing files 0, host errors 0, reached its "
            "end");
  EXPECT_EQ(a2.worksheet, "TABULANE WORKSHEET 1\nA1 'Hi\n");
  EXPECT_EQ(a2.last_file, "KEEP.WKS");
}

TEST(Autorun, CountsPagesWithoutTextAndNotReplays) {
  Course course;
  write_compiled(course.dir.path, "TUTOR_A1", R"(rows 8
step Empty pages
  page
  | First page.
  expect {RETURN}
  keys x
  page
  expect {DOWN}
  keys {DOWN}
  replay
  page
  expect pause 2
  page
  | Last page.
)");
  const AutorunResult result = autorun(course, {.names = {"A1"}});
  ASSERT_EQ(result.lessons.size(), 1u);
  EXPECT_EQ(result.lessons[0].report_line(),
            "A1: steps 1/1, pages 4, read errors 0, missing files 0, host errors 0, reached its "
            "end");
  EXPECT_EQ(result.lessons[0].worksheet, "TABULANE WORKSHEET 1\nA1 'x\n") << "the DOWN stored it";
}

TEST(Autorun, PlaysTheLessonsNamedInTheirOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string played;
  };
  const Case cases[] = {
      {{"b1"}, "B1 "}, {{"F1", "a"}, "F1 A1 A2 "}, {{"C", "c1"}, "C1 C2 C1 "},
      {{"B7"}, "B7 "},  // not a choice: played and reported
      {{"H"}, "H0 "},   // no topic H
  };
  for (const Case& c : cases) {
    Course course;
    const AutorunResult result = autorun(course, {.names = c.names});
    std::string played;
    for (const AutorunLesson& lesson : result.lessons) {
      if (lesson.played) played += lesson.id.name() + " ";
    }
    EXPECT_EQ(played, c.played);
  }
  Course course;
  const auto b7 = autorun(course, {.names = {"B7"}}).lessons.at(0);
  EXPECT_EQ(b7.refusal, "not a choice of the topic's menu");
  const auto h = autorun(course, {.names = {"H"}}).lessons.at(0);
  EXPECT_EQ(h.refusal, "not a choice of the main menu");
}

TEST(Autorun, WritesTheScreenAfterEveryPage) {
  Course course;
  TempDir screens;
  const auto result =
      autorun(course, {.names = {"A1"}, .screens = (screens.path / "new").string()});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(screens.path / "new")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"A1-01-1.txt", "A1-01-2.txt", "A1-01-3.txt",
                                             "A1-02-1.txt", "A1-02-2.txt", "A1-02-3.txt"};
  EXPECT_EQ(names, expected);
  std::ifstream in(screens.path / "new" / "A1-01-2.txt");
  std::stringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  EXPECT_NE(text.find("Press [RETURN]: done."), std::string::npos) << text;
  EXPECT_EQ(text.find("Again."), std::string::npos) << "page 3 comes later";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);

  // A folder that cannot be made (a file holds its name) fails the run, saying which file.
  const fs::path blocked = screens.write("blocked", std::vector<uint8_t>{});
  try {
    autorun(course, {.names = {"A1"}, .screens = blocked.string()});
    ADD_FAILURE() << "a screen file that cannot be written was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what())
                  .find("cannot write screen file " + blocked.string() + "/A1-01-1.txt: "),
              std::string::npos)
        << error.what();
  }
}

// The waits of an autorun are what a learner typing its answers meets: the same keys typed
// into a headless run stop at each wait with its screen. (The browser edition's test types
// them into the page and compares every wait with these screens.)
TEST(Autorun, ReportsEveryWaitWithTheScreenItShowed) {
  Course course;
  TempDir data;
  tutor::reload_module();
  AutorunOptions options;
  options.host.system_dir = course.dir.path.string();
  options.data_dir = data.path.string();
  options.module_descriptor = &MODULE_DESCRIPTOR;
  options.lessons = {"A1", "C1"};
  struct Wait {
    std::optional<uint16_t> key;
    std::string screen;
  };
  std::vector<Wait> waits;
  tabulane::WaitTranscript transcript;
  options.on_wait = [&](const tabulane::Host& host, std::optional<uint16_t> key) {
    waits.push_back({key, host.screen_text()});
    transcript.add(host, key);
  };
  const AutorunResult result = tabulane::run_autorun(options);
  ASSERT_TRUE(result.all_reached_end()) << result.report();
  ASSERT_GT(waits.size(), 10u);
  EXPECT_FALSE(waits.back().key) << "the last wait is where the run ends";

  std::string keys;
  for (size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE("wait " + std::to_string(i + 1) + " of " + std::to_string(waits.size()));
    tutor::reload_module();
    tabulane::HeadlessOptions headless;
    headless.keys = keys;
    headless.tutorial = true;
    headless.host.system_dir = course.dir.path.string();
    TempDir headless_data;
    headless.data_dir = headless_data.path.string();
    headless.module_descriptor = &MODULE_DESCRIPTOR;
    EXPECT_EQ(tabulane::run_headless(headless).output, waits[i].screen);
    if (waits[i].key) keys += lesson_tools::key_text(*waits[i].key);
  }

  // One JSON line a wait; the last says the run ended there.
  const std::string& text = transcript.text();
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), waits.size());
  EXPECT_EQ(text.rfind("{\"key\": \"", 0), 0u) << "the first wait has its answer";
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(last.rfind("{\"key\": null, \"word\": null, \"screen\": [\"", 0), 0u) << last;
  EXPECT_NE(last.find("\"reverse\": [\""), std::string::npos) << last;
  EXPECT_NE(last.find("\"cursor\": ["), std::string::npos) << last;
}

TEST(Autorun, RefusesAFolderWithoutAMainMenu) {
  Course course;
  fs::remove(course.file("00"));
  EXPECT_THROW(autorun(course, {}), std::invalid_argument);
}

// Without --data the lessons' saves go to a scratch folder that the run removes: the
// bundled course saves and prints, yet nothing is left in the working directory or in
// the temporary folder.
TEST(AutorunProgram, LeavesNoFilesBehindWithoutAWorksheetFolder) {
  TempDir cwd;
  TempDir tmp;
  const testing_support::CommandRun run =
      testing_support::run_command("cd '" + cwd.path.string() + "' && TMPDIR='" +
                                   tmp.path.string() + "' '" TUTOR_BIN_DIR "/tabulane' --autorun");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::is_empty(cwd.path)) << "the working directory";
  EXPECT_TRUE(fs::is_empty(tmp.path)) << "the scratch folder is removed";
}

// The scratch folder's place, as the bundled course's File List shows it ("Worksheet files
// in FOLDER: N"): in TMPDIR when that is set, else in memory when a folder there is
// offered (a runtime folder on the disk is passed over for /dev/shm).
bool held_in_memory(const fs::path& folder) {
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

TEST(AutorunProgram, MakesTheScratchFolderInTmpdirElseInMemory) {
  TempDir tmp;
  TempDir runtime;
  const std::string in_memory = held_in_memory(runtime.path) ? runtime.path.string()
                                : held_in_memory("/dev/shm") ? "/dev/shm"
                                                             : "";
  struct Case {
    std::string environment;
    std::string parent;  // empty: not to be checked here
  };
  const Case cases[] = {
      {"TMPDIR='" + tmp.path.string() + "'", tmp.path.string()},
      {"-u TMPDIR XDG_RUNTIME_DIR='" + runtime.path.string() + "'", in_memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    if (c.parent.empty()) continue;  // no folder in memory to be chosen
    TempDir screens;
    const testing_support::CommandRun run = testing_support::run_command(
        "env " + c.environment + " '" TUTOR_BIN_DIR "/tabulane' --autorun G --screens '" +
        screens.path.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::string folder;
    for (const auto& entry : fs::directory_iterator(screens.path)) {
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      const size_t at = text.find("Worksheet files in ");
      if (at == std::string::npos) continue;
      const size_t start = at + std::string("Worksheet files in ").size();
      folder = text.substr(start, text.find(':', start) - start);
    }
    ASSERT_FALSE(folder.empty()) << "no File List screen";
    EXPECT_EQ(fs::path(folder).parent_path().string(), c.parent);
    EXPECT_EQ(fs::path(folder).filename().string().rfind("tabulane-autorun-", 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder)) << "removed when the run ends";
  }
  // A TMPDIR that is not there is named in the error, and nothing is played.
  const testing_support::CommandRun missing = testing_support::run_command(
      "TMPDIR='" + (tmp.path / "gone").string() + "' '" TUTOR_BIN_DIR "/tabulane' --autorun A1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "tabulane: cannot make a worksheet folder in TMPDIR (" +
                                (tmp.path / "gone").string() + "): No such file or directory\n");
}

// The tabulane program: the report on standard output, the status.
TEST(AutorunProgram, ReportsEachLessonAndFailsWhenOneDoesNotReachItsEnd) {
  struct Case {
    std::string arguments;
    int status;
    std::string last_line;
  };
  const Case cases[] = {
      {"A1 b1", 0, "autorun: 2 lessons, 2 reached their end"},
      {"A", 1, "autorun: 2 lessons, 1 reached their end"},
      {"--no-graphics D1", 1, "autorun: 1 lesson, 0 reached their end"},
      {"A1 B12", 2,
       "tabulane: 'B12' is not a lesson: a topic letter and a lesson, as B2, or a "
       "topic, as B (see tabulane --help)"},
  };
  Course course;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    TempDir data;
    const std::string command = "'" TUTOR_BIN_DIR "/tabulane' --autorun --lessons '" +
                                course.dir.path.string() + "' --data '" + data.path.string() +
                                "' " + c.arguments;
    const testing_support::CommandRun run = testing_support::run_command(command);
    std::string output = run.output;
    EXPECT_EQ(run.status, c.status) << output;
    ASSERT_FALSE(output.empty());
    output.pop_back();
    EXPECT_EQ(output.substr(output.rfind('\n') + 1), c.last_line) << output;
  }
}

// A relative --lessons names a folder under the directory tabulane was started in, even
// though the runs change the DOS current directory to the worksheet folder first.
TEST(AutorunProgram, ARelativeLessonsFolderIsFoundFromTheStartingDirectory) {
  Course course;
  TempDir data;
  const std::string start = "cd '" + course.dir.path.parent_path().string() +
                            "' && '" TUTOR_BIN_DIR "/tabulane' --lessons '" +
                            course.dir.path.filename().string() + "' ";
  const struct {
    std::string arguments;
    const char* expected;  // in the output
  } cases[] = {
      {"--autorun A1", "autorun: 1 lesson, 1 reached their end"},
      {"--autorun --data '" + data.path.string() + "' A1",
       "autorun: 1 lesson, 1 reached their end"},
      {"--headless --tutorial --data '" + data.path.string() + "' --keys A", "Lessons 1 and 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const testing_support::CommandRun run = testing_support::run_command(start + c.arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
}

// The course the build installs, as `tabulane --autorun` finds it beside the program:
// every lesson reaches its end and the status says so.
TEST(AutorunProgram, TheBundledCourseReachesItsEnd) {
  TempDir data;
  const testing_support::CommandRun run = testing_support::run_command(
      "'" TUTOR_BIN_DIR "/tabulane' --autorun --data '" + data.path.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  int lessons = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("autorun: ", 0) == 0) {
      EXPECT_EQ(line, "autorun: " + std::to_string(lessons) + " lessons, " +
                          std::to_string(lessons) + " reached their end");
      continue;
    }
    ++lessons;
    EXPECT_TRUE(line.ends_with(", reached its end")) << line;
  }
  EXPECT_GT(lessons, 0);
}

TEST(AutorunCommandLine, LessonsAndScreensGoOnlyWithAutorun) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {{"--autorun"}, ""},
      {{"--autorun", "B2", "c", "--screens", "out"}, ""},
      {{"--autorun", "--no-graphics", "--lessons=x", "D"}, ""},
      {{"B2"}, "unexpected argument 'B2'"},
      {{"--screens", "out"}, "--screens works only with --autorun"},
      {{"--autorun", "A1", "--waits", "w.jsonl"}, ""},
      {{"--waits", "w.jsonl"}, "--waits works only with --autorun"},
      {{"--autorun", "--waits="}, "option --waits needs a value"},
      {{"--autorun", "B23"},
       "'B23' is not a lesson: a topic letter and a lesson, as B2, or a topic, as B"},
      {{"--autorun", "--headless"}, "--headless does not go with --autorun"},
      {{"--autorun", "--keys", "x"}, "--keys does not go with --autorun"},
      {{"--autorun", "--screens="}, "option --screens needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    if (*c.error == '\0') {
      EXPECT_NO_THROW(tabulane::parse_command_line(c.arguments));
      continue;
    }
    try {
      tabulane::parse_command_line(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const tabulane::UsageError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  const auto line = tabulane::parse_command_line({"--autorun", "b2", "C", "--screens", "s"});
  EXPECT_TRUE(line.autorun);
  EXPECT_EQ(line.autorun_lessons, (std::vector<std::string>{"b2", "C"}));
  EXPECT_EQ(line.screens_dir, "s");
}

}  // namespace
