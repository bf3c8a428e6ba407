// The recorder for authors: an operation typed in Tabulane becomes a lesson source
// skeleton, a step per stop marked with F7 or per stored entry and finished command; the
// skeleton passes the checker as written, and played by the autorun driver it does to the
// worksheet what the author did.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/autorun.h"
#include "authoring/lesson_recorder.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/headless.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"
#include "tools/lesson_format/lesson_tools.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Recording {
  std::string source;  // the skeleton; empty when it could not be made
  std::string error;
  std::string worksheet;  // what the author's keys left
};

Recording record(const std::string& script) {
  tutor::reload_module();
  TempDir data;
  tabulane::LessonRecorder recorder;
  std::optional<tabulane::RecordingKeyboard> keyboard;
  tabulane::HeadlessOptions options;
  options.keys = script;
  options.data_dir = data.path.string();
  options.module_descriptor = &MODULE_DESCRIPTOR;
  Recording result;
  options.keyboard_in_front = [&](tabulane::Keyboard& inner) -> tabulane::Keyboard& {
    return keyboard.emplace(inner, recorder);
  };
  options.on_start = [&](const tabulane::Host& host) {
    recorder.set_host(&host);
    keyboard->set_host(&host);
  };
  options.on_end = [&](const tabulane::Host& host) {
    result.worksheet = host.worksheet().serialize();
    recorder.finish();
  };
  tabulane::run_headless(options);
  try {
    result.source = recorder.lesson_source();
  } catch (const std::runtime_error& error) {
    result.error = error.what();
  }
  return result;
}

// The source's lines that start with `word` (indentation taken off).
std::vector<std::string> statements(const std::string& source, const std::string& word) {
  std::vector<std::string> found;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, word.size(), word) == 0) {
      found.push_back(line.substr(start));
    }
  }
  return found;
}

std::vector<std::string> checker_findings(const std::string& source) {
  lesson_tools::BuildOptions options;
  options.source_name = "TUTOR_B1.lesson";
  options.check_only = true;
  const auto built = lesson_tools::build_source(source, options);
  std::vector<std::string> findings;
  for (const auto& diagnostic : built.diagnostics) findings.push_back(diagnostic.message);
  if (!built.ok) findings.push_back("not ok");
  return findings;
}

TEST(LessonRecorder, AStepPerEntryAndCommandOrPerMarkedStop) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> steps;
    std::vector<std::string> expects;  // the title page's comes first
    std::vector<std::string> keys;     // the clean start of the first step comes first
  };
  const std::string clean = "keys {ESC}{ESC}{ESC}{ESC}/WEY";
  const std::string title = "expect pause 5";  // the title page's wait
  const Case cases[] = {
      {"entries and a command",
       "Sales{RIGHT}42{RETURN}/WCS{RETURN}",
       {"step Enter Sales in A1", "step Enter 42 in B1", "step The command /WCS{RETURN}"},
       {title, "expect S", "expect 4", "expect /"},
       {clean, "keys Sales{RIGHT}", "keys 42{RETURN}", "keys /WCS{RETURN}"}},
      {"moves join the next entry",
       "{DOWN}{DOWN}7{RETURN}{RIGHT}",
       {"step Enter 7 in A3", "step Move to B3"},
       {title, "expect {DOWN}", "expect {RIGHT}"},
       {clean, "keys {DOWN}{DOWN}7{RETURN}", "keys {RIGHT}"}},
      {"stops marked with F7",
       "ab{F7}{RETURN}{DOWN}c{RETURN}{F7}{F7}{UP}",
       {"step Enter ab in A1", "step Finish the entry, enter c in A2", "step Move to A1"},
       {title, "expect a", "expect {RETURN}", "expect {UP}"},
       {clean, "keys ab", "keys {RETURN}{DOWN}c{RETURN}", "keys {UP}"}},
      {"keys awaited only in either case",
       "@SUM(A1){RETURN}#{RETURN}",
       {"step Enter @SUM(A1) in A1", "step Enter # in A1"},
       {title, "expect anycase @", "expect anycase #"},
       {clean, "keys @SUM(A1){RETURN}", "keys #{RETURN}"}},
      {"the command that quits is left out",
       "Sales{RETURN}{F7}/QY",
       {"step Enter Sales in A1"},
       {title, "expect S"},
       {clean, "keys Sales{RETURN}"}},
      {"the tutorial started while recording",
       "a{RETURN}{F10}D",  // D leaves the tutorial: only its key to start it was the host's
       {"step Enter a in A1"},
       {title, "expect a"},
       {clean, "keys a{RETURN}"}},
      {"a key the stream cannot carry",
       "x{CTRL-Z}{RETURN}",
       {"step Enter x in A1"},
       {title, "expect x"},
       {clean, "keys x{RETURN}"}},
      // The keys are typed as the author typed them; the page names the entry as stored.
      {"a value entry typed in lower case",
       "+b1*0.2{RETURN}{DOWN}+{UP}{UP}{RETURN}'note{RETURN}",
       {"step Enter +B1*0.2 in A1", "step Enter +A1 in A2", "step Enter 'note in A2"},
       {title, "expect +", "expect {DOWN}", "expect '"},
       {clean, "keys +b1*0.2{RETURN}", "keys {DOWN}+{UP}{UP}{RETURN}", "keys 'note{RETURN}"}},
      {"an entry left with [ESCAPE] names what was typed",
       "5{RETURN}+a1{ESC}",
       {"step Enter 5 in A1", "step Enter +a1 in A1"},
       {title, "expect 5", "expect +"},
       {clean, "keys 5{RETURN}", "keys +a1{ESC}"}},
      {"keys the host refuses did nothing and are left out",
       "{CTRL-A}x{CTRL-P}{0x300}{RETURN}",
       {"step Enter x in A1"},
       {title, "expect x"},
       {clean, "keys x{RETURN}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording recording = record(c.script);
    ASSERT_EQ(recording.error, "");
    EXPECT_EQ(statements(recording.source, "step "), c.steps) << recording.source;
    EXPECT_EQ(statements(recording.source, "expect "), c.expects) << recording.source;
    EXPECT_EQ(statements(recording.source, "keys "), c.keys) << recording.source;
    EXPECT_EQ(checker_findings(recording.source), std::vector<std::string>{}) << recording.source;
  }
}

// A step's page names what it does, as a sentence; a name cut short ends in its three dots.
TEST(LessonRecorder, PagesNameTheirStepsInASentence) {
  const Recording recording =
      record("7{RETURN}/rfc2{RETURN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{RETURN}");
  ASSERT_EQ(recording.error, "");
  EXPECT_EQ(statements(recording.source, "| Step "),
            (std::vector<std::string>{
                "| Step 1 of 2: Enter 7 in A1.",
                "| Step 2 of 2: The command /rfc2{{RETURN}{{DOWN}{{DOWN}{{DOWN}{{DOWN}{{DOW..."}))
      << recording.source;
}

TEST(LessonRecorder, LongStepsAreSplitAndWhatCannotBeALessonIsRefused) {
  // 300 keys in one entry: three steps, each within the key stream's room.
  const Recording long_entry = record(std::string(299, 'x') + "{RETURN}");
  EXPECT_EQ(statements(long_entry.source, "step ").size(), 3u);
  EXPECT_EQ(checker_findings(long_entry.source), std::vector<std::string>{}) << long_entry.source;

  struct Case {
    const char* name;
    std::string script;
    std::string error;
  };
  std::string hundred_entries;
  for (int i = 0; i < 100; ++i) hundred_entries += "1{RETURN}";
  const Case refused[] = {
      {"nothing typed", "", "no keys were recorded: nothing to make a lesson of"},
      {"only marks", "{F7}{F7}", "no keys were recorded: nothing to make a lesson of"},
      {"too many steps", hundred_entries,
       "100 steps do not fit a lesson (at most 99): mark fewer stops with F7"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record(c.script).error, c.error);
  }
}

TEST(LessonRecorder, F7NeverReachesTheHost) {
  const Recording marked = record("a{F7}b{RETURN}");
  const Recording plain = record("ab{RETURN}");
  EXPECT_EQ(marked.worksheet, plain.worksheet);
  EXPECT_EQ(marked.worksheet, "TABULANE WORKSHEET 1\nA1 'ab\n");
}

// The skeleton, compiled into a course as lesson B1, is played to its end by the autorun
// driver and leaves the worksheet as the author's own keys did.
TEST(LessonRecorder, TheSkeletonPlaysToItsEndAndRedoesTheOperation) {
  const char* scripts[] = {
      "Rent{RIGHT}450{DOWN}{LEFT}Food{RIGHT}210{RETURN}{DOWN}{DOWN}+B1+B2{RETURN}",
      "Total{F7}{RETURN}{RIGHT}@SUM(B1..B3){RETURN}{F7}/WCS{RETURN}",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const Recording recording = record(script);
    ASSERT_EQ(recording.error, "");
    TempDir course;
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"TUTOR_00",
         "rows 10\nchoices B..C\nprompt-next \"  next  \"\nprompt-end \"  end  \"\n"
         "page\n| B; C leaves.\n"},
        {"TUTOR_B0", "rows 10\nchoices 1..1\npage\n| Lesson 1.\n"},
        {"TUTOR_B1", recording.source},
    };
    for (const auto& [name, source] : sources) {
      lesson_tools::BuildOptions options;
      options.source_name = name + ".lesson";
      const auto built = lesson_tools::build_source(source, options);
      ASSERT_TRUE(built.ok) << name;
      course.write(name + ".LSN", built.bytes);
    }
    tutor::reload_module();
    TempDir data;
    tabulane::AutorunOptions options;
    options.host.system_dir = course.path.string();
    options.data_dir = data.path.string();
    options.module_descriptor = &MODULE_DESCRIPTOR;
    TempDir screens;
    options.screens_dir = screens.path.string();
    const auto result = tabulane::run_autorun(options);
    ASSERT_EQ(result.lessons.size(), 1u);
    EXPECT_TRUE(result.lessons[0].reached_end) << result.lessons[0].report_line();
    EXPECT_TRUE(result.lessons[0].host_errors.empty());
    EXPECT_EQ(result.lessons[0].worksheet, recording.worksheet);
    // Every page shows the whole window: the grid redrawn by the keys never covers its
    // top border (row 17 of 25 for a window of 8 rows).
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(screens.path)) {
      std::ifstream file(entry.path());
      std::string row;
      for (int r = 0; r <= 17 && std::getline(file, row); ++r) {
      }
      EXPECT_EQ(row.rfind("\u250c", 0), 0u) << entry.path().filename() << ": " << row;
      ++pages;
    }
    EXPECT_GT(pages, 0);
  }
}

// The tabulane program: the skeleton is written whole where --record-lesson says and
// lsnc --check accepts it as it is; the options that do not go with it are refused.
TEST(LessonRecorderProgram, WritesASkeletonTheCheckerAccepts) {
  TempDir dir;
  const std::string file = (dir.path / "TUTOR_B1.lesson").string();
  const auto run = testing_support::command_status;
  const std::string tabulane = "cd '" + dir.path.string() + "' && '" TUTOR_BIN_DIR "/tabulane' ";
  EXPECT_EQ(run(tabulane + "--headless --keys 'Sales{RIGHT}42{RETURN}' --record-lesson " + file),
            0);
  EXPECT_EQ(run("'" TUTOR_BIN_DIR "/lsnc' --check '" + file + "'"), 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(statements(text.str(), "step ").size(), 2u) << text.str();

  struct Case {
    std::string arguments;
    int status;
  };
  const Case refused[] = {
      {"--headless --record-lesson " + (dir.path / "no" / "x.lesson").string(), 2},
      {"--headless --record-lesson " + dir.path.string(), 2},
      {"--headless --tutorial --record-lesson x.lesson", 2},
      {"--autorun --record-lesson x.lesson", 2},
      {"--headless --record-lesson=", 2},
      // A menu's name: lsnc and the tutorial would take the lesson for a menu.
      {"--headless --keys a{RETURN} --record-lesson TUTOR_B0.lesson", 2},
      {"--headless --keys a{RETURN} --record-lesson tutor_00.lesson", 2},
      {"--headless --keys '' --record-lesson y.lesson", 1},                   // nothing typed
      {"--headless --keys a --record x.lesson --record-lesson x.lesson", 2},  // one file
      {"--headless --keys a --record ./x.lesson --record-lesson x.lesson", 2},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(tabulane + c.arguments), c.status);
  }
  EXPECT_FALSE(fs::exists(dir.path / "x.lesson"));
  EXPECT_FALSE(fs::exists(dir.path / "y.lesson"));
  EXPECT_FALSE(fs::exists(dir.path / "TUTOR_B0.lesson"));
  EXPECT_FALSE(fs::exists(dir.path / "tutor_00.lesson"));
}

}  // namespace
