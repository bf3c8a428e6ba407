// Every lesson that lsnc accepts plays to its end: mutants of the bundled course's lessons
// and generated lessons, each built and checked with the course, and played by the
// autorun driver when accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/lesson_mutator.h"
#include "tests/support/lesson_play_check.h"

namespace {

using testing_support::LessonMutator;
using testing_support::PlayCourse;
using testing_support::PlayVerdict;

int rounds_from_environment(int fallback) {
  const char* text = std::getenv("TUTOR_PLAY_ROUNDS");
  return text ? std::atoi(text) : fallback;
}

// Mutants of every file of the course, lessons and menus, and generated lessons; the
// first fault of each kind is shown reduced to its smallest source.
TEST(LessonPlay, EveryAcceptedMutantPlaysToItsEnd) {
  PlayCourse course(TUTOR_COURSE_SOURCES);
  std::vector<std::pair<std::string, std::string>> files(course.sources().begin(),
                                                         course.sources().end());
  const int rounds = rounds_from_environment(3000);
  int accepted = 0, faults = 0, host_outcomes = 0;
  std::set<std::string> shown;
  for (int round = 0; round < rounds; ++round) {
    LessonMutator mutator(static_cast<uint32_t>(round));
    const auto& [name, source] = files[static_cast<size_t>(round) % files.size()];
    const bool menu = name[7] == '0';
    // Menus play every lesson they lead to: fewer of them keep the run short.
    if (menu && round % 4 != 0) continue;
    const std::string mutant = !menu && round % 5 == 4 ? mutator.generate() : mutator.mutate(source);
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

}  // namespace
