// The tabulane program as people run it: the module file loaded by path, the course
// compiled by the build, a key script, the screen printed at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

namespace {

struct ProgramRun {
  std::string output;
  int status = -1;
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(output.substr(start, nl - start));
    return lines;
  }
};

// Runs tabulane headless with the tutorial started, in a fresh data directory.
ProgramRun tutorial(const std::string& script, const std::string& extra = "") {
  const testing_support::TempDir data;
  const testing_support::CommandRun run = testing_support::run_command(
      "cd '" + data.path.string() +
      "' && '" TUTOR_BIN_DIR "/tabulane' --headless --tutorial --lessons '" TUTOR_E2E_LESSONS
      "' --beeps " +
      extra + " --keys '" + script + "'");
  return {run.output, run.status};
}

bool contains(const std::string& row, const std::string& text) {
  return row.find(text) != std::string::npos;
}

TEST(EndToEnd, LessonPracticeAndLeavingLeaveTheHostDoingWhatWasTyped) {
  // B, lesson 1; [RETURN] at the first page; space to the next step; + at its page; space
  // at the end starts practice; the user changes A2; [CONTROL]-z; [ESCAPE]; C leaves.
  const ProgramRun run = tutorial("B1{RETURN} + {UP}5{RETURN}{CTRL-Z}{ESC}C");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto rows = run.rows();
  ASSERT_EQ(rows.size(), 26u) << run.output;
  EXPECT_TRUE(contains(rows[0], "READY"));
  EXPECT_EQ(rows[3].substr(0, 12), "1         10");
  EXPECT_EQ(rows[4].substr(0, 12), "2          5");
  EXPECT_EQ(rows[5].substr(0, 12), "3         15") << "the lesson's formula, recomputed";
  for (const auto& row : rows) EXPECT_FALSE(contains(row, "│")) << "the window is gone";
  EXPECT_EQ(rows[25], "beeps: 0");
}

TEST(EndToEnd, AStepOnTheScreen) {
  const ProgramRun run = tutorial("B1");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto rows = run.rows();
  std::string top_edge = "┌";
  for (int i = 0; i < 78; ++i) top_edge += "─";
  EXPECT_EQ(rows[17], top_edge + "┐");
  EXPECT_TRUE(contains(rows[18], "│ Press [RETURN], and two numbers go into A1 and A2."));
  EXPECT_TRUE(contains(rows[23], " 1/2 "));
  EXPECT_TRUE(contains(rows[0], "A1:")) << "the host's own rows stay above the window";
}

TEST(EndToEnd, MissingLessonFileShowsTheSubMenuAgain) {
  const ProgramRun run = tutorial("A1");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto rows = run.rows();
  // The prompt has been answered by nothing: the script ends at its key wait.
  EXPECT_TRUE(contains(rows[22], "  Can't find lesson A1 on drive c.")) << run.output;
  EXPECT_TRUE(contains(rows[23], "Remove disk with Tutorial program; insert disk"));
  EXPECT_EQ(rows[25], "beeps: 1");
  const ProgramRun answered = tutorial("A1x");
  EXPECT_TRUE(contains(answered.rows()[18], "Moving around")) << answered.output;
}

TEST(EndToEnd, OtherDriveLetter) {
  const ProgramRun run = tutorial("A1", "--drive B");
  EXPECT_TRUE(contains(run.rows()[22], "  Can't find lesson A1 on drive b.")) << run.output;
}

TEST(EndToEnd, ScreenTooLargeIsRefused) {
  const ProgramRun run = tutorial("", "--cols 81");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto rows = run.rows();
  EXPECT_TRUE(contains(rows[22], "Tutorial doesn't work with current driver set.")) << run.output;
  EXPECT_TRUE(contains(rows[23], "Press [ESCAPE] to return to Tabulane."));
}

}  // namespace
