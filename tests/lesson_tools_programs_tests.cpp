// The two programs, lsnc and lsndump, as a user runs them: exit statuses and a dump that
// compiles back to the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/command.h"
#include "tests/support/file_contents.h"
#include "tests/support/lesson_sources.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

class LessonToolsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path / "bad.lesson") << "kind lesson\nrows 8\nstep\n  segments 2\n  page\n";
    // A line of 60 characters: it fits a screen of 80 columns, not one of 40.
    std::ofstream(dir_.path / "wide.lesson")
        << "kind lesson\nrows 8\nstep\n  page\n  | " << std::string(60, 'w') << "\n";
  }

  static int run(const std::string& command) { return command_status(command); }
  static int run(const std::string& command, std::string& output) {
    const CommandRun done = run_command(command);
    output = done.output;
    return done.status;
  }
  static std::string tool(const char* name) { return std::string(TUTOR_BIN_DIR) + "/" + name; }
  std::string path(const char* name) const { return (dir_.path / name).string(); }

  TempDir dir_;
};

TEST_F(LessonToolsPrograms, ExitStatusSaysWhatHappened) {
  const std::string good = kFixtures + "/TUTOR_A1.lesson";
  const std::string good_lsn = std::string(TUTOR_TEST_LESSONS) + "/TUTOR_A1.LSN";
  const std::string lsnc = tool("lsnc");
  const std::string lsndump = tool("lsndump");
  struct Case {
    std::string command;
    int status;
  } cases[] = {
      {lsnc + " --help", 0},
      {lsnc, 2},
      {lsnc + " --frobnicate " + good, 2},
      {lsnc + " " + good, 2},
      {lsnc + " --check " + good + " -o " + path("x.LSN"), 2},
      {lsnc + " --width 8 --check " + good_lsn, 2},
      {lsnc + " --check " + good, 0},
      {lsnc + " --check " + good + " " + good_lsn, 0},
      {lsnc + " --check --kind menu " + good_lsn, 1},  // the module reads TUTOR_A1 as a lesson
      {lsnc + " --check " + path("bad.lesson"), 1},
      {lsnc + " --check " + good + " " + path("missing.lesson"), 1},
      {lsnc + " " + path("bad.lesson") + " -o " + path("bad.LSN"), 1},
      {lsndump + " --help", 0},
      {lsndump, 2},
      {lsndump + " --kind sideways " + good_lsn, 2},
      {lsndump + " " + path("missing.LSN"), 1},
      {lsndump + " " + good_lsn, 0},
      // Options are spelled as tabulane spells them: the value next, or after `=`.
      {lsnc + " --version", 0},
      {lsndump + " --version", 0},
      {lsnc + " --kind=lesson --check " + good, 0},
      {lsnc + " --width=8 --check " + good_lsn, 2},
      {lsndump + " --width=40 " + good_lsn, 0},
      {lsnc + " --check=yes " + good, 2},
      {lsnc + " " + good + " -o " + path("a.LSN") + " -o " + path("b.LSN"), 2},
      // --width stands in for the width a source does not give.
      {lsnc + " --width 40 --check " + path("wide.lesson"), 1},
      {lsnc + " --width 40 " + path("wide.lesson") + " -o " + path("wide.LSN"), 1},
      {lsnc + " " + path("wide.lesson") + " -o " + path("wide.LSN"), 0},
      // Standard output that cannot be written is a failure, not a success.
      {lsndump + " " + good_lsn + " >/dev/full", 1},
      {lsnc + " --help >/dev/full", 1},
      {lsndump + " --help >/dev/full", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command), c.status) << c.command;
  }
  EXPECT_FALSE(fs::exists(path("bad.LSN")));
  EXPECT_FALSE(fs::exists(path("a.LSN")));
  EXPECT_FALSE(fs::exists(path("b.LSN")));
  // Said as tabulane says it.
  std::string said;
  EXPECT_EQ(run(lsndump + " " + good_lsn + " 2>&1 >/dev/full", said), 1);
  EXPECT_EQ(said, "lsndump: cannot write to standard output: Disk full\n");
  // The help fits a terminal of 80 columns without wrapping.
  for (const std::string& tool_name : {lsnc, lsndump}) {
    ASSERT_EQ(run(tool_name + " --help", said), 0);
    for (size_t from = 0, end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
      EXPECT_LE(end - from, 80u) << said.substr(from, end - from);
  }
  // Bad usage is one line, as tabulane's.
  EXPECT_EQ(run(lsnc + " --frobnicate " + good, said), 2);
  EXPECT_EQ(said, "lsnc: unknown option '--frobnicate' (see lsnc --help)\n");
  EXPECT_EQ(run(lsndump + " --width=9 " + good_lsn, said), 2);
  EXPECT_EQ(said, "lsndump: --width takes a number from 10 to 80, not '9' (see lsndump --help)\n");
  // An argument is quoted whole characters at a time: the message stays valid UTF-8.
  std::string e_acute_30;
  for (int i = 0; i < 30; ++i) e_acute_30 += "\xc3\xa9";
  for (const std::string& tool_name : {lsnc, lsndump}) {
    EXPECT_EQ(run(tool_name + " --kind=x" + e_acute_30 + " " + good_lsn + " 2>&1", said), 2);
    EXPECT_NE(said.find("not 'x" + e_acute_30 + "'"), std::string::npos) << said;
  }
}

TEST_F(LessonToolsPrograms, CompilingOverTheSourceItselfIsRefusedAndTheSourceKept) {
  const std::string source = path("TUTOR_A1.lesson");
  fs::copy_file(kFixtures + "/TUTOR_A1.lesson", source);
  const std::string before = read_file(source);
  fs::create_symlink(source, path("other.LSN"));
  for (const std::string& output : {source, path("./TUTOR_A1.lesson"), path("other.LSN")}) {
    std::string said;
    EXPECT_EQ(run(tool("lsnc") + " " + source + " -o " + output, said), 2) << output;
    EXPECT_NE(said.find("is the source itself"), std::string::npos) << said;
    EXPECT_EQ(read_file(source), before) << output;
  }
}

TEST_F(LessonToolsPrograms, DumpThenCompileGivesTheSameFile) {
  // As a user would: the dump goes to a file that has no lesson name.
  for (const char* name : {"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}) {
    const std::string original = std::string(TUTOR_TEST_LESSONS) + "/" + name + ".LSN";
    const std::string command = tool("lsndump") + " " + original + " > " + path("s") + " && " +
                                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN");
    ASSERT_EQ(run(command), 0) << command;
    EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(original)) << name;
  }
  // A broken file too, which the checker then finds fault with.
  std::ofstream(path("TUTOR_B1.LSN"), std::ios::binary).write("\x08\x00\x80\x02\x00", 5);
  ASSERT_EQ(run(tool("lsndump") + " " + path("TUTOR_B1.LSN") + " > " + path("s") + " && " +
                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN")),
            0);
  EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(path("TUTOR_B1.LSN")));
  EXPECT_EQ(run(tool("lsnc") + " --check " + path("G.LSN")), 1);
  EXPECT_EQ(run(tool("lsnc") + " --check --kind lesson " + path("s")), 1);
}

// What would break a lesson is refused by the program, with the place and the reason, both
// when checking and when compiling (which then writes nothing).
TEST_F(LessonToolsPrograms, BreakingSourcesAreRefusedAtTheirLines) {
  const std::string prompts = "prompt-next \"n\"\nprompt-end \"e\"\n";
  struct Case {
    const char* name;
    std::string source;
    std::string message;  // after the source's path
  } cases[] = {
      {"TUTOR_B1.lesson",
       "rows 8\nstep\n  page\n  | a\n  expect anycase a\n  pause 5\n  page\n  | b\n",
       ":5: error: after page 1 the typed key (a in either case) replaces the next stream word, "
       "but that is no key: the pause's delay word would go to the host as a key"},
      {"TUTOR_B2.lesson", "rows 8\nstep\n  cells 700\n  page\n  | a\n",
       ":3: error: the window's 700 cells put its text above the window's first text row"},
      {"TUTOR_B3.lesson", "rows 4\nstep\n  page\n  | a\n  | b\n",
       ":5: error: the text runs past the window's last text row"},
      {"TUTOR_00.lesson", "rows 9\nchoices A..c\n" + prompts + "page\n",
       ":2: error: the highest choice 'c' leaves the tutorial, but keys are upper-cased before "
       "they are compared, so no key leaves: write 'C'"},
      {"TUTOR_B0.lesson", "rows 9\nchoices 8..;\npage\n",
       ":2: error: the choice ':' cannot stand in a file name"},
      {"TUTOR_B4.lesson", "rows 8\nstep\n  page\n  | a\n  expect a\n  page\n  block-b\n",
       ":3: error: the step has 0 expected keys for 2 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = path(c.name);
    std::ofstream(source) << c.source;
    std::string output;
    EXPECT_EQ(run(tool("lsnc") + " --check " + source, output), 1);
    EXPECT_NE(output.find(source + c.message), std::string::npos) << output;
    EXPECT_EQ(run(tool("lsnc") + " " + source + " -o " + path("OUT.LSN"), output), 1);
    EXPECT_NE(output.find(source + c.message), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(path("OUT.LSN")));
  }
}

// A replay before a step's first page is let through with a warning.
// Before a step's first page a replay shows page 1 at once: with more pages every wait
// comes a page early, so the lesson is refused; before an only page it is a warning.
TEST_F(LessonToolsPrograms, AReplayBeforeTheFirstPageIsRefused) {
  const std::string source = path("TUTOR_B1.lesson");
  std::ofstream(source) << "rows 8\nstep\n  replay\n  page\n  | a\n  expect a\n  page\n";
  std::string output;
  EXPECT_EQ(run(tool("lsnc") + " --check " + source, output), 1);
  EXPECT_NE(output.find(source + ":3: error: a replay before the step's first page shows page "
                                 "1 at once: the wait of page 1 is skipped"),
            std::string::npos)
      << output;
  std::ofstream(source) << "rows 8\nstep\n  replay\n  page\n  | a\n";
  EXPECT_EQ(run(tool("lsnc") + " --check " + source, output), 0);
  EXPECT_NE(output.find(source + ":3: warning: a replay before the step's only page"),
            std::string::npos)
      << output;
}

// A folder is checked as one course.
TEST_F(LessonToolsPrograms, AFolderIsCheckedAsACourse) {
  const fs::path course = dir_.path / "course";
  fs::create_directories(course);
  std::ofstream(course / "TUTOR_00.lesson") << "rows 9\nchoices A..C\nprompt-next \"n\"\n"
                                               "prompt-end \"e\"\npage\n";
  std::ofstream(course / "TUTOR_A0.lesson") << "rows 9\nchoices 1..2\npage\n";
  std::ofstream(course / "TUTOR_A1.lesson") << "rows 8\nstep\n  page\n";
  std::ofstream(course / "notes.txt") << "not a lesson\n";
  std::string output;
  EXPECT_EQ(run(tool("lsnc") + " --check " + course.string(), output), 1);
  EXPECT_NE(output.find((course / "TUTOR_00.lesson").string() +
                        ":2: error: topic 'B' has no menu: TUTOR_B0 (.lesson or .LSN) is not in "
                        "the course's folder"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find((course / "TUTOR_A0.lesson").string() +
                        ":2: error: lesson '2' of topic 'A' has no file"),
            std::string::npos)
      << output;

  // The missing files, one a compiled lesson file: the course is whole.
  std::ofstream(course / "TUTOR_B0.lesson") << "rows 9\nchoices 1..1\npage\n";
  std::ofstream(course / "TUTOR_B1.lesson") << "rows 8\nstep\n  page\n";
  ASSERT_EQ(run(tool("lsnc") + " " + (course / "TUTOR_B1.lesson").string() + " -o " +
                    (course / "TUTOR_A2.LSN").string(),
                output),
            0)
      << output;
  EXPECT_EQ(run(tool("lsnc") + " --check " + course.string(), output), 0) << output;

  // Menus of another height, given as files.
  std::ofstream(course / "TUTOR_B0.lesson") << "rows 10\nchoices 1..1\npage\n";
  EXPECT_EQ(run(tool("lsnc") + " --check " + (course / "TUTOR_00.lesson").string() + " " +
                    (course / "TUTOR_B0.lesson").string(),
                output),
            1);
  EXPECT_NE(output.find("TUTOR_B0.lesson:1: error: the menu has 10 rows"), std::string::npos)
      << output;

  const fs::path empty = dir_.path / "empty";
  fs::create_directories(empty);
  EXPECT_EQ(run(tool("lsnc") + " --check " + empty.string(), output), 1);
  EXPECT_NE(output.find("the folder holds no lesson files or sources"), std::string::npos);
  EXPECT_EQ(run(tool("lsnc") + " " + course.string() + " -o " + path("X.LSN"), output), 2);
}

// In a folder, the tutorial plays one lesson file for each name, whatever its case, and
// plays it rather than its source: a second spelling, or a lesson file that its source
// no longer compiles to, is refused.
TEST_F(LessonToolsPrograms, AFolderHoldsOneFileForEachNameAndItsLessonFilesAreCurrent) {
  const fs::path course = dir_.path / "course";
  fs::create_directories(course);
  std::ofstream(course / "TUTOR_00.lesson") << "rows 9\nchoices A..B\nprompt-next \"n\"\n"
                                               "prompt-end \"e\"\npage\n";
  std::ofstream(course / "TUTOR_A0.lesson") << "rows 9\nchoices 1..1\npage\n";
  std::ofstream(course / "TUTOR_A1.lesson") << "rows 8\nstep\n  page\n  | new\n";
  std::ofstream(path("old.lesson")) << "kind lesson\nrows 8\nstep\n  page\n  | old\n";
  const std::string lsnc = tool("lsnc");
  const std::string check = lsnc + " --check " + course.string();
  std::string output;
  ASSERT_EQ(run(lsnc + " " + (course / "TUTOR_A1.lesson").string() + " -o " +
                    (course / "TUTOR_A1.LSN").string(),
                output),
            0)
      << output;
  EXPECT_EQ(run(check, output), 0) << output;

  // A lesson file left from an older source.
  ASSERT_EQ(run(lsnc + " " + path("old.lesson") + " -o " + (course / "TUTOR_A1.LSN").string()), 0);
  EXPECT_EQ(run(check, output), 1);
  EXPECT_NE(output.find((course / "TUTOR_A1.LSN").string() + ": error: not what " +
                        (course / "TUTOR_A1.lesson").string() + " compiles to"),
            std::string::npos)
      << output;
  fs::remove(course / "TUTOR_A1.LSN");

  // Two spellings of one name, sources or lesson files.
  for (const char* second : {"tutor_a1.lesson", "Tutor_A0.Lesson"}) {
    SCOPED_TRACE(second);
    fs::copy_file(course / "TUTOR_A1.lesson", course / second);
    EXPECT_EQ(run(check, output), 1);
    EXPECT_NE(output.find("but for case: the tutorial ignores case and plays only one of them"),
              std::string::npos)
        << output;
    fs::remove(course / second);
  }
  ASSERT_EQ(run(lsnc + " " + (course / "TUTOR_A1.lesson").string() + " -o " +
                (course / "TUTOR_A1.LSN").string()),
            0);
  fs::copy_file(course / "TUTOR_A1.LSN", course / "tutor_a1.lsn");
  EXPECT_EQ(run(check, output), 1);
  EXPECT_NE(output.find("tutor_a1.lsn: error: the same name as"), std::string::npos) << output;
  fs::remove(course / "tutor_a1.lsn");

  // A name the tutorial never opens: lesson 10 has no TUTOR_XY name.
  EXPECT_EQ(run(check, output), 0) << output;
  fs::copy_file(course / "TUTOR_A1.lesson", course / "TUTOR_A10.lesson");
  EXPECT_EQ(run(check, output), 1);
  EXPECT_NE(output.find("TUTOR_A10.lesson: error: the tutorial opens only TUTOR_XY files"),
            std::string::npos)
      << output;
}

// The dump of any lesson file lsndump takes compiles back, however much larger than the
// file its source is (raw bytes are written in hex); a file of noise is reported by its
// first faults.
TEST_F(LessonToolsPrograms, LargeDumpsCompileBackAndNoiseIsReportedInBrief) {
  const std::string file = path("big.LSN");
  std::ofstream(file, std::ios::binary) << std::string(size_t{4600} << 10, 'A');
  std::string output;
  ASSERT_EQ(run(tool("lsndump") + " --kind lesson " + file + " > " + path("big.lesson"), output), 0)
      << output;
  ASSERT_GT(fs::file_size(path("big.lesson")), size_t{16} << 20);
  EXPECT_EQ(run(tool("lsnc") + " " + path("big.lesson") + " -o " + path("again.LSN") +
                    " 2>/dev/null && cmp " + file + " " + path("again.LSN"),
                output),
            0)
      << output;

  std::string noise;
  for (int i = 0; i < 150; ++i) noise += "noise\n";
  std::ofstream(path("TUTOR_A1.lesson")) << noise;
  EXPECT_EQ(run(tool("lsnc") + " --check " + path("TUTOR_A1.lesson"), output), 1);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 101) << output;
  EXPECT_NE(output.find(path("TUTOR_A1.lesson") + ": 50 more errors and warnings are not shown"),
            std::string::npos)
      << output;
}

}  // namespace
