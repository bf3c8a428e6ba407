// Soak: the whole bundled course, round after round in one process, on one Tabulane with
// the linked module. Each round starts the tutorial, plays every lesson (practice
// included), and leaves from the main menu. After every leave the module's state must be
// what it was after the first leave, its course flags and counters as loaded, the hooks
// out; and resident memory must stay flat. Under the sanitizers LeakSanitizer checks the
// whole run at exit.
//
// The rounds: TUTOR_SOAK_ROUNDS, else 300 (100 in a sanitizer build, where a round is a few
// times slower), so CTest stays quick; scripts/run-soak runs 1,000 in both builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/lesson_plan.h"
#include "dos/virtual_dos.h"
#include "host/hook_slots.h"
#include "host/module.h"
#include "host/module_state.h"
#include "support/temp_dir.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/host.h"
#include "tests/support/sanitized_build.h"

namespace {

namespace fs = std::filesystem;

constexpr bool kSanitized = testing_support::kSanitizedBuild;

int soak_rounds() {
  if (const char* rounds = std::getenv("TUTOR_SOAK_ROUNDS")) return std::atoi(rounds);
  return kSanitized ? 100 : 300;
}

// One lesson of a round: its menu choices, then the key each of its waits asks for (read
// from its file, as the autorun driver reads it), SPACE at the prompts between steps, and
// what follows its end: practice with one entry and [CONTROL]-z where the tutorial offers
// practice, else [ESCAPE]; then [ESCAPE] from the topic's menu to the main menu.
struct Lesson {
  tabulane::LessonId id;
  std::string keys;
};

// The tutorial offers no practice after lessons 1 and 2 of topic A and any lesson of F.
bool offers_practice(tabulane::LessonId id) {
  return !(id.topic == 'A' && (id.lesson == '1' || id.lesson == '2')) && id.topic != 'F';
}

std::string key_text(uint16_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "{0x%X}", key);
  return text;
}

// Every lesson the course's menus list, so a lesson added to a menu is soaked too.
const std::vector<Lesson>& course_lessons() {
  static const std::vector<Lesson> lessons = [] {
    std::vector<Lesson> out;
    for (const tabulane::LessonId& id : tabulane::listed_lessons(TUTOR_COURSE_DIR)) {
      const std::optional<tabulane::LessonPlan> plan =
          tabulane::read_lesson_plan(TUTOR_COURSE_DIR, id);
      if (!plan) continue;  // the course tests report a listed lesson without its file
      std::string keys = id.name();
      for (const tabulane::PlannedWait& wait : plan->waits) {
        switch (wait.kind) {
          case tabulane::PlannedWait::Kind::expected:
            keys += key_text(wait.key);
            break;
          case tabulane::PlannedWait::Kind::step_end:
            keys += "{SPACE}";
            break;
          case tabulane::PlannedWait::Kind::lesson_end:
            keys += offers_practice(id) ? "{SPACE}{HOME}7{RETURN}{CTRL-Z}" : "{ESC}";
            break;
        }
      }
      out.push_back({id, keys + "{ESC}"});
    }
    return out;
  }();
  return lessons;
}

// One round: the tutorial started, [RETURN] past the question about the worksheet, every
// lesson, and the main menu's last choice, which leaves. A sheet still empty is given an
// entry first, so that every round starts alike.
std::string round_script(bool sheet_empty) {
  std::string script = sheet_empty ? "x{RETURN}" : "";
  script += "{F10}{RETURN}";
  for (const Lesson& lesson : course_lessons()) script += lesson.keys;
  const std::optional<tabulane::MenuChoices> main_menu =
      tabulane::read_menu_choices(TUTOR_COURSE_DIR, {'0', '0'});
  return script + (main_menu ? std::string(1, main_menu->high) : "");
}

// A keyboard whose script is replaced before each round.
class RoundKeyboard : public tabulane::Keyboard {
 public:
  void load(const std::string& script) {
    keys_ = std::make_unique<tabulane::ScriptedKeyboard>(tabulane::parse_key_script(script));
  }
  tutor_abi::KeyWords read() override { return keys_->read(); }
  tutor_abi::KeyWords poll() override { return keys_->poll(); }
  size_t keys_left() const { return keys_->keys_left(); }

 private:
  std::unique_ptr<tabulane::ScriptedKeyboard> keys_;
};

// The names of the fields in which two states differ.
std::vector<std::string> differences(const tutor::ModuleState& a, const tutor::ModuleState& b) {
  std::vector<std::string> names;
#define TUTOR_COMPARE(field) \
  if (!(a.field == b.field)) names.push_back(#field)
  TUTOR_COMPARE(MENU_PENDING);
  TUTOR_COMPARE(LESSON_START);
  TUTOR_COMPARE(STEP_LOAD);
  TUTOR_COMPARE(STEP_NO_WAIT);
  TUTOR_COMPARE(LAST_STEP);
  TUTOR_COMPARE(ON_YOUR_OWN);
  TUTOR_COMPARE(NO_PRACTICE);
  TUTOR_COMPARE(FILTER_OFF);
  TUTOR_COMPARE(HOOKS_IN);
  TUTOR_COMPARE(ABORT_PENDING);
  TUTOR_COMPARE(NO_CURSOR_RESTORE);
  TUTOR_COMPARE(SCROLL_PENDING);
  TUTOR_COMPARE(USE_TYPED);
  TUTOR_COMPARE(SAME_SIZE);
  TUTOR_COMPARE(TDFLAG_SAVED);
  TUTOR_COMPARE(MENU_LEVEL);
  TUTOR_COMPARE(TOPIC_CHAR);
  TUTOR_COMPARE(LESSON_CHAR);
  TUTOR_COMPARE(STEP_INDEX);
  TUTOR_COMPARE(STEP_TOTAL);
  TUTOR_COMPARE(SEG_COUNT);
  TUTOR_COMPARE(SEG_INDEX);
  TUTOR_COMPARE(POLL_COUNT);
  TUTOR_COMPARE(START_ESCAPES);
  TUTOR_COMPARE(SCREEN_COLS);
  TUTOR_COMPARE(ORIG_ROWS);
  TUTOR_COMPARE(ORIG_CELLS);
  TUTOR_COMPARE(TOP_ROW);
  TUTOR_COMPARE(BORDER_ROW);
  TUTOR_COMPARE(LAST_COL);
  TUTOR_COMPARE(WIN_FIRST_CELL);
  TUTOR_COMPARE(TEXT_CELL);
  TUTOR_COMPARE(TEXT_ORIGIN);
  TUTOR_COMPARE(WIN_ROWS);
  TUTOR_COMPARE(WIN_CELLS);
  TUTOR_COMPARE(PROT_START);
  TUTOR_COMPARE(PROT_END);
  TUTOR_COMPARE(KEY_STREAM);
  TUTOR_COMPARE(EXPECT_LIST);
  TUTOR_COMPARE(HILITE_LIST);
  TUTOR_COMPARE(PACKED_TEXT);
  TUTOR_COMPARE(TEXT_PAGES);
  TUTOR_COMPARE(PROMPT_NEXT);
  TUTOR_COMPARE(PROMPT_END);
  TUTOR_COMPARE(PROMPT_NEXT_LEN);
  TUTOR_COMPARE(PROMPT_END_LEN);
  TUTOR_COMPARE(STREAM_NEXT);
  TUTOR_COMPARE(EXPECT_NEXT);
  TUTOR_COMPARE(HILITE_NEXT);
  TUTOR_COMPARE(PAGE_NEXT);
  TUTOR_COMPARE(KEY_STREAM_LEN);
  TUTOR_COMPARE(EXPECT_LIST_LEN);
  TUTOR_COMPARE(HILITE_LIST_LEN);
  TUTOR_COMPARE(PACKED_TEXT_LEN);
  TUTOR_COMPARE(TEXT_PAGES_LEN);
  TUTOR_COMPARE(LESSON_FCB);
  TUTOR_COMPARE(REC_BUF);
  TUTOR_COMPARE(REC_POS);
  TUTOR_COMPARE(LESSON_ID);
  TUTOR_COMPARE(READ_ERROR_KEY);
  TUTOR_COMPARE(SAVED_AUTONAME);
  TUTOR_COMPARE(SAVED_TDFLAG);
  TUTOR_COMPARE(TYPED_KEY);
  TUTOR_COMPARE(PAUSE_TARGET);
  TUTOR_COMPARE(MISSING_MENU);
  TUTOR_COMPARE(MISSING_LESSON);
  TUTOR_COMPARE(READ_ERROR_MENU);
  TUTOR_COMPARE(READ_ERROR_LESSON);
  TUTOR_COMPARE(HOST_CONTEXT);
#undef TUTOR_COMPARE
  return names;
}

// Resident memory, in kilobytes.
long resident_kb() {
  long pages_total = 0, pages_resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  const int got = std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident);
  std::fclose(statm);
  return got == 2 ? pages_resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Tabulane with a freshly loaded module, on the course in `folder`.
struct SoakHost {
  explicit SoakHost(const fs::path& folder) : dos(folder.string(), 2) {
    tutor::reload_module();
    tabulane::HostOptions options;
    options.system_dir = folder.string();
    host = std::make_unique<tabulane::Host>(options, keyboard, dos);
    host->bind_module(MODULE_DESCRIPTOR);
  }
  // Plays one round; false (with a failure) when it did not end outside the tutorial.
  bool play_round(int round) {
    keyboard.load(round_script(host->worksheet().cell_count() == 0));
    host->run();
    EXPECT_EQ(keyboard.keys_left(), 0u) << "round " << round;
    EXPECT_FALSE(host->tutorial_running()) << "round " << round << "\n" << host->screen_text();
    return keyboard.keys_left() == 0 && !host->tutorial_running();
  }
  RoundKeyboard keyboard;
  dos::VirtualDos dos;
  std::unique_ptr<tabulane::Host> host;
};

std::vector<tutor_abi::AnyRoutine> hook_table() {
  return {tutor::HOOK_TABLE, tutor::HOOK_TABLE + tutor::kHookSlots};
}

TEST(Soak, TheWholeCourseRoundAfterRoundLeavesTheModuleAsAFreshOneLeavesIt) {
  const int rounds = soak_rounds();
  ASSERT_GT(rounds, 0);
  testing_support::TempDir course;
  for (const auto& entry : fs::directory_iterator(TUTOR_COURSE_DIR))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), course.path / entry.path().filename());
  // One round first, so the files the course saves are there from then on.
  ASSERT_TRUE(SoakHost(course.path).play_round(0));

  SoakHost soak(course.path);
  const tutor::ModuleState bound = tutor::state;  // as loaded, the host's context recorded
  const std::vector<tutor_abi::AnyRoutine> hooks_bound = hook_table();
  tutor::ModuleState fresh{};
  std::string fresh_screen;
  int fresh_beeps = 0;
  long memory_warm = 0;
  const int warm_rounds = std::min(rounds, 20);
  for (int round = 1; round <= rounds; ++round) {
    const int beeps_before = soak.host->beep_count();
    ASSERT_TRUE(soak.play_round(round));
    const int beeps = soak.host->beep_count() - beeps_before;
    if (round == 1) {
      // What a freshly loaded module is left with after one round.
      fresh = tutor::state;
      fresh_screen = soak.host->screen_text();
      fresh_beeps = beeps;
      const tabulane::LessonId last_lesson = course_lessons().back().id;
      EXPECT_EQ(tutor::state.TOPIC_CHAR, last_lesson.topic)
          << "the round ended after the last lesson";
      EXPECT_EQ(tutor::state.LESSON_CHAR, last_lesson.lesson);
      EXPECT_GT(soak.host->worksheet().cell_count(), 0u) << "the last lesson's sample";
      // The state that decides the next start is as loaded: the hooks out, the main menu
      // next, no lesson file open. The rest (the last record's buffers, the protected
      // region, LESSON_START, POLL_COUNT) is kept between starts, as the module keeps it.
      const std::vector<std::string> changed = differences(tutor::state, bound);
      for (const char* field :
           {"MENU_PENDING", "STEP_LOAD", "STEP_NO_WAIT", "LAST_STEP", "ON_YOUR_OWN", "FILTER_OFF",
            "HOOKS_IN", "ABORT_PENDING", "SCROLL_PENDING", "USE_TYPED", "TDFLAG_SAVED",
            "MENU_LEVEL", "REC_POS", "SAVED_AUTONAME", "HOST_CONTEXT"}) {
        EXPECT_EQ(std::count(changed.begin(), changed.end(), field), 0)
            << field << " is not as loaded after leaving";
      }
      EXPECT_EQ(hook_table(), hooks_bound) << "the hook table is as before the first start";
    } else {
      const std::vector<std::string> changed = differences(tutor::state, fresh);
      ASSERT_TRUE(changed.empty())
          << "round " << round << ": " << ::testing::PrintToString(changed);
      ASSERT_EQ(hook_table(), hooks_bound) << "round " << round;
      ASSERT_EQ(soak.host->screen_text(), fresh_screen) << "round " << round;
      ASSERT_EQ(beeps, fresh_beeps) << "round " << round;
    }
    if (round == warm_rounds) memory_warm = resident_kb();
  }
  const long memory_end = resident_kb();
  std::printf(
      "soak: %d rounds of %zu lessons; resident memory %ld kB after round %d, %ld kB "
      "after the last\n",
      rounds, course_lessons().size(), memory_warm, warm_rounds, memory_end);
  // The sanitizers' allocator keeps freed memory in quarantine, so only the plain build's
  // resident memory says anything; LeakSanitizer covers the sanitizer build.
  if (!kSanitized && rounds > warm_rounds) {
    EXPECT_LE(memory_end - memory_warm, 1024) << "resident memory grew";
  }
}

}  // namespace
