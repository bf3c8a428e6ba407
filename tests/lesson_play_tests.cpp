// Every lesson that lsnc accepts plays to its end: mutants of the bundled course's lessons
// and generated lessons, each built and checked with the course, and played by the
// autorun driver when accepted.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(LessonPlay, EveryAcceptedMutantPlaysToItsEnd) {
  PlayCourse course(TUTOR_COURSE_SOURCES);
  std::vector<std::pair<std::string, std::string>> lessons;  // id, source
  for (const auto& [name, source] : course.sources()) {
    if (name[7] != '0') lessons.push_back({name.substr(6), source});
  }
  const int rounds = rounds_from_environment(3000);
  int accepted = 0, faults = 0, host_outcomes = 0;
  for (int round = 0; round < rounds; ++round) {
    LessonMutator mutator(static_cast<uint32_t>(round));
    const auto& [id, source] = lessons[static_cast<size_t>(round) % lessons.size()];
    const std::string mutant = round % 5 == 4 ? mutator.generate() : mutator.mutate(source);
    const PlayVerdict verdict = course.try_lesson(id, mutant);
    EXPECT_TRUE(verdict.refusal_has_line) << verdict.refusal;
    if (!verdict.accepted) continue;
    ++accepted;
    if (std::getenv("TUTOR_PLAY_SHOW")) std::printf("%s\n", verdict.report_line.c_str());
    EXPECT_TRUE(verdict.round_trip) << mutant;
    if (!verdict.host_outcome.empty()) ++host_outcomes;
    if (!verdict.fault.empty()) {
      ++faults;
      ADD_FAILURE() << "round " << round << " lesson " << id << ": " << verdict.fault << "\n"
                    << verdict.report_line << "\n"
                    << course.reduce(id, mutant);
    }
  }
  std::printf("%d lessons, %d accepted and played, %d ended by the host, %d faults\n", rounds,
              accepted, host_outcomes, faults);
}

}  // namespace
