// What a lesson asks of the person playing it, read from its file with the lesson tools'
// reader: the key each wait expects, where the steps end, and which lessons the menus
// list. The autorun driver answers the tutorial's waits from these plans.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/lesson_format/lesson_image.h"

namespace tabulane {

// The smallest screen a course shows on: its main menu's width (the window's cells are
// its rows of the screen's width), and the menu's rows below the host's three panel rows
// (a checked course's lesson windows are no taller than its menus).
struct CourseScreen {
  int cols = 0;
  int rows = 0;
};

// A lesson by its two id characters: topic 'B', lesson '2' is TUTOR_B2.LSN.
struct LessonId {
  char topic = 0;
  char lesson = 0;
  std::string name() const { return {topic, lesson}; }
  bool operator==(const LessonId&) const = default;
};

// One wait of the tutorial during a lesson, in the order the lesson meets them.
struct PlannedWait {
  enum class Kind {
    expected,    // after a page: the page's expected key
    step_end,    // the prompt between steps
    lesson_end,  // the wait after the last step
  };
  Kind kind = Kind::expected;
  int step = 0;  // from 1
  int page = 0;  // from 1: the page shown last before the wait
  uint16_t key = 0;
};

struct LessonPlan {
  LessonId id;
  int stated_total = 0;  // the step total the lesson's first step carries
  // The steps the tutorial plays: up to the one marked last, or all records.
  std::vector<int> pages_per_step;
  bool marks_last_step = false;  // false: the tutorial reads past the last record
  std::vector<PlannedWait> waits;
};

// A menu's choice range, from its descriptor.
struct MenuChoices {
  char low = 0;
  char high = 0;
};

// A lessons folder whose lesson files are each read at most once: the autorun driver asks
// for every plan and menu from one of these, so a whole course reads each file once.
// Without a reader, files changed after a read are not seen.
class LessonFolder {
 public:
  // The bytes of the lesson file of a DOS name ("TUTOR_A1.LSN"), found without regard to
  // case; nullopt when there is none or it cannot be read.
  using Reader = std::function<std::optional<lesson_tools::Bytes>(const std::string& dos_name)>;

  // Listed once; the first regular file of a name in listing order is read.
  explicit LessonFolder(std::filesystem::path dir);
  // Read through `read` (the autorun's DOS, which keeps what it reads for the tutorial's
  // own opens, so a file asked for again is not read again); the folder is listed only if
  // find() is asked.
  LessonFolder(std::filesystem::path dir, Reader read);

  // The lesson file of `id`, its name matched without regard to case as DOS does.
  std::optional<std::filesystem::path> find(LessonId id);
  // Nullopt when the file is missing or holds no whole step record.
  std::optional<LessonPlan> plan(LessonId id);
  std::optional<MenuChoices> menu(LessonId id);
  // The smallest screen the course's main menu shows on, when its file says (below).
  std::optional<CourseScreen> screen();
  // As listed_lessons below.
  std::vector<LessonId> listed();

 private:
  void list();
  // Decoded anew at each call from the bytes read once: a course's decoded steps are
  // large, and a plan or a menu is all that is kept of them.
  std::optional<lesson_tools::LessonImage> image(LessonId id);

  std::filesystem::path dir_;
  Reader read_;
  bool listed_ = false;
  std::map<std::string, std::filesystem::path> files_;  // by upper-case name
  // By lesson name, without a reader: the bytes read from the folder.
  std::map<std::string, std::optional<lesson_tools::Bytes>> bytes_;
};

// The lesson file of `id` in `dir`, its name matched without regard to case as DOS does.
std::optional<std::filesystem::path> find_lesson_file(const std::filesystem::path& dir,
                                                      LessonId id);

// Nullopt when the file is missing or holds no whole step record.
std::optional<LessonPlan> read_lesson_plan(const std::filesystem::path& dir, LessonId id);

std::optional<MenuChoices> read_menu_choices(const std::filesystem::path& dir, LessonId id);

// Nullopt when the main menu's file is missing, unreadable, or puts its text elsewhere than
// at the window's left side (its cells are not a whole number of its rows).
std::optional<CourseScreen> read_course_screen(const std::filesystem::path& dir);

// The lessons the menus list, topic by topic: every choice of the main menu but the last
// (which leaves), and every choice of each topic's menu. A topic whose menu file is
// missing or unreadable is listed as the menu itself (lesson '0'), which cannot be played.
std::vector<LessonId> listed_lessons(const std::filesystem::path& dir);

}  // namespace tabulane
