// Every lesson that lsnc accepts plays to its end: mutants of the bundled course's lessons
// and generated lessons, each built and checked with the course, and played by the
// autorun driver when accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/lesson_mutator.h"
#include "tests/support/lesson_play_check.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LessonMutator;
using testing_support::PlayCourse;
using testing_support::PlayVerdict;

// 3,000 sources a case (a tenth of them under the sanitizers, which play ten times
// slower); TUTOR_PLAY_ROUNDS sets another number.
int rounds_from_environment() {
  const char* text = std::getenv("TUTOR_PLAY_ROUNDS");
  if (text) return std::atoi(text);
  return testing_support::kSanitizedBuild ? 300 : 3000;
}

// The play check sees what the checker refuses: lessons marked `unchecked`, compiled in
// spite of a fault, each show it when played.
TEST(LessonPlay, ShowsTheFaultsOfLessonsTheCheckerRefuses) {
  PlayCourse course(TUTOR_COURSE_SOURCES);
  const struct {
    const char* fault;
    const char* steps;  // after "unchecked\nrows 8\nstep\n"
    const char* shows;
  } cases[] = {
      {"a replay before the first of three pages",
       "  replay\n  page\n  | One.\n  expect {RETURN}\n  page\n  | Two.\n  expect {DOWN}\n"
       "  page\n  | Three.\n",
       "B2: did not reach its end"},
      {"three pages, one expected key",
       "  page\n  | One.\n  expect {RETURN}\n  page\n  | Two.\n  page\n  | Three.\n",
       "B2: did not reach its end"},
      {"no step marked last", "  not-last\n  page\n  | One.\n", "B2: did not reach its end"},
      {"another key after an either-case wait",
       "  page\n  | One.\n  expect anycase s\n  keys t{RETURN}\n  page\n  | Two.\n",
       "the key it writes after an either-case wait is not the one awaited, so it is never "
       "typed"},
      {"[CONTROL]-p, which the tutorial turns into X",
       "  page\n  | One.\n  expect {RETURN}\n  keys a{CTRL-P}{RETURN}\n  page\n  | Two.\n",
       "its keys typed straight into Tabulane make another worksheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const PlayVerdict verdict =
        course.try_lesson("B2", std::string("unchecked\nrows 8\nstep\n") + c.steps);
    ASSERT_TRUE(verdict.accepted) << verdict.refusal;
    EXPECT_EQ(verdict.fault, c.shows) << verdict.report_line;
  }
}

// Mutants of every file of the course, lessons and menus, of the test courses' lessons
// (played in the place of a lesson of the course), and generated lessons; the first
// fault of each kind is shown reduced to its smallest source.
TEST(LessonPlay, EveryAcceptedMutantPlaysToItsEnd) {
  PlayCourse course(TUTOR_COURSE_SOURCES);
  std::vector<std::pair<std::string, std::string>> files(course.sources().begin(),
                                                         course.sources().end());
  for (const char* fixture : {"/lessons/TUTOR_A1.lesson", "/e2e/TUTOR_B1.lesson"}) {
    const std::string source = testing_support::read_file(std::string(TUTOR_TEST_DATA) + fixture);
    const PlayVerdict verdict = course.try_lesson("B2", source);
    ASSERT_TRUE(verdict.accepted && verdict.fault.empty())
        << fixture << ": " << verdict.refusal << verdict.fault;
    files.push_back({"TUTOR_B2", source});
  }
  const int rounds = rounds_from_environment();
  int accepted = 0, faults = 0, host_outcomes = 0;
  std::set<std::string> shown;
  for (int round = 0; round < rounds; ++round) {
    LessonMutator mutator(static_cast<uint32_t>(round));
    const auto& [name, source] = files[static_cast<size_t>(round) % files.size()];
    const bool menu = name[7] == '0';
    // Menus play every lesson they lead to: fewer of them keep the run short.
    if (menu && round % 4 != 0) continue;
    const std::string mutant =
        !menu && round % 5 == 4 ? mutator.generate() : mutator.mutate(source);
    const PlayVerdict verdict = course.try_named(name, mutant);
    EXPECT_TRUE(verdict.refusal_has_line) << verdict.refusal;
    if (!verdict.accepted) continue;
    ++accepted;
    if (std::getenv("TUTOR_PLAY_SHOW")) std::printf("%s", verdict.report_line.c_str());
    EXPECT_TRUE(verdict.round_trip) << mutant;
    if (!verdict.host_outcome.empty()) ++host_outcomes;
    if (verdict.fault.empty()) continue;
    ++faults;
    if (!shown.insert(verdict.fault).second) continue;
    ADD_FAILURE() << "round " << round << " " << name << ": " << verdict.fault << "\n"
                  << verdict.report_line << course.reduce(name, mutant);
  }
  std::printf("%d files, %d accepted and played, %d ended by the host, %d faults\n", rounds,
              accepted, host_outcomes, faults);
}

// The course's lesson files with their bytes edited, checked as `lsnc --check` checks a
// lesson file in a course folder: every one accepted plays.
TEST(LessonPlay, EveryAcceptedLessonFileMutantPlaysToItsEnd) {
  PlayCourse course(TUTOR_COURSE_SOURCES);
  std::vector<std::pair<std::string, lesson_tools::Bytes>> files(course.compiled().begin(),
                                                                 course.compiled().end());
  const int rounds = rounds_from_environment();
  int accepted = 0;
  std::set<std::string> shown;
  for (int round = 0; round < rounds; ++round) {
    LessonMutator mutator(static_cast<uint32_t>(round));
    const auto& [name, bytes] = files[static_cast<size_t>(round) % files.size()];
    if (name[7] == '0' && round % 4 != 0) continue;
    const lesson_tools::Bytes mutant = mutator.mutate_bytes(bytes);
    const PlayVerdict verdict = course.try_lesson_file(name, mutant);
    if (!verdict.accepted) continue;
    ++accepted;
    if (verdict.fault.empty() || !shown.insert(verdict.fault).second) continue;
    ADD_FAILURE() << "round " << round << " " << name << ": " << verdict.fault << "\n"
                  << verdict.report_line;
  }
  std::printf("%d lesson files, %d accepted and played\n", rounds, accepted);
}

// Generated lessons in a course of three files laid out for narrower screens, played on
// a screen of that width: the checker lays text out as the module does at every width.
TEST(LessonPlay, GeneratedLessonsPlayOnScreensOfTheirWidth) {
  const int rounds = rounds_from_environment() / 10;
  for (const int width : {13, 20, 32, 40, 64, 79}) {
    SCOPED_TRACE("width " + std::to_string(width));
    testing_support::TempDir sources;
    const std::string w = "width " + std::to_string(width) + "\n";
    sources.write("TUTOR_00.lesson", w + "rows 12\nchoices A..B\nprompt-next \"SPACE\"\n"
                                         "prompt-end \"SPACE\"\npage\n| A  Topic\n| B  Leave\n");
    sources.write("TUTOR_A0.lesson", w + "rows 12\nchoices 1..1\npage\n| 1  Lesson\n");
    sources.write("TUTOR_A1.lesson", w + "rows 8\nstep\n  page\n  | Hi.\n");
    PlayCourse course(sources.path, width);
    int accepted = 0;
    for (int round = 0; round < rounds; ++round) {
      LessonMutator mutator(static_cast<uint32_t>(round));
      const std::string lesson = w + mutator.generate(width);
      const PlayVerdict verdict = course.try_lesson("A1", lesson);
      EXPECT_TRUE(verdict.refusal_has_line) << verdict.refusal;
      if (!verdict.accepted) continue;
      ++accepted;
      EXPECT_TRUE(verdict.round_trip) << lesson;
      EXPECT_EQ(verdict.fault, "") << verdict.report_line << course.reduce("TUTOR_A1", lesson);
    }
    EXPECT_GT(accepted, 0);
    std::printf("width %d: %d lessons, %d accepted and played\n", width, rounds, accepted);
  }
}

}  // namespace
