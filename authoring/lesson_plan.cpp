/*
 * Turns the lesson and menu files of one folder into what a run needs: the waits of a lesson with
 * the keys that answer them, the choice ranges of menus, the lessons of a course and its screen
 * size. File bytes come from the caller's reader when there is one, else from a listing of the
 * folder made once and a cache by lesson id. Each question decodes those bytes anew, and a file
 * that is absent or holds no records gives nullopt.
 */
#include "authoring/lesson_plan.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/lesson_format/lesson_image.h"

namespace tabulane {
namespace {

namespace fs = std::filesystem;
using lesson_tools::StepRecord;

constexpr char kMenuLesson = '0';
constexpr char kSpaceKey = ' ';

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can have.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<lesson_tools::Bytes> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return lesson_tools::Bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

// An image without records counts as no image, so callers may take records.front() unchecked.
std::optional<lesson_tools::LessonImage> decoded(const std::optional<lesson_tools::Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  auto image = lesson_tools::decode_image(*bytes);
  if (image.records.empty()) return std::nullopt;
  return image;
}

// Upper-cased like the keys of files_, so the id b2 finds TUTOR_B2.LSN whatever the spelling on
// disk.
std::string file_name(LessonId id) {
  return upper(std::string("TUTOR_") + id.topic + id.lesson + ".LSN");
}

// Expected-key entries as the tutorial reads them: a pause entry awaits no key.
struct ExpectEntry {
  bool awaits_key = true;
  uint16_t key = 0;
};

// Entry i belongs to the wait after page i + 1. A timed or any-case entry takes two words, so the
// index skips the second: a timed word, its operand and 0x41 give two entries, a pause and the key
// 0x41. An any-case word with nothing after it gets key 0.
std::vector<ExpectEntry> expect_entries(const StepRecord& record) {
  std::vector<ExpectEntry> entries;
  const size_t words = lesson_tools::word_count(record.block_b);
  for (size_t i = 0; i < words; ++i) {
    const uint16_t word = lesson_tools::word_at(record.block_b, i);
    if (word == lesson_tools::kTimedEntry) {
      entries.push_back({false, 0});
      ++i;
    } else if (word == lesson_tools::kAnyCaseEntry) {
      const uint16_t key = i + 1 < words ? lesson_tools::word_at(record.block_b, i + 1) : 0;
      entries.push_back({true, key});
      ++i;
    } else {
      entries.push_back({true, word});
    }
  }
  return entries;
}

}  // namespace

LessonFolder::LessonFolder(fs::path dir) : dir_(std::move(dir)) {
  list();
}

// Leaves the folder unlisted, as the reader finds files by name; the first find() lists it.
LessonFolder::LessonFolder(fs::path dir, Reader read)
    : dir_(std::move(dir)), read_(std::move(read)) {}

void LessonFolder::list() {
  if (listed_) return;
  // Set before the walk, so a folder that cannot be listed stays empty and is not tried again.
  listed_ = true;
  std::error_code error;
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    // The first regular file of a name in listing order, as a search of the folder finds.
    std::string name = upper(it->path().filename().string());
    if (files_.count(name) == 0 && it->is_regular_file(error)) files_.emplace(name, it->path());
  }
}

std::optional<fs::path> LessonFolder::find(LessonId id) {
  list();
  const auto found = files_.find(file_name(id));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::optional<lesson_tools::LessonImage> LessonFolder::image(LessonId id) {
  // The reader keeps what it has read: asking it again reads nothing.
  if (read_) return decoded(read_(file_name(id)));
  auto cached = bytes_.find(id.name());
  if (cached == bytes_.end()) {
    const auto path = find(id);
    // A missing or unreadable file is kept as nullopt too, so one that appears later goes unseen
    // by this object.
    cached = bytes_.emplace(id.name(), path ? read_bytes(*path) : std::nullopt).first;
  }
  return decoded(cached->second);
}

std::optional<LessonPlan> LessonFolder::plan(LessonId id) {
  const auto image = this->image(id);
  if (!image) return std::nullopt;
  LessonPlan plan;
  plan.id = id;
  const StepRecord& first = image->records.front();
  if (!first.block_a.empty()) {
    plan.stated_total = static_cast<uint8_t>(first.block_a[0] - lesson_tools::kPauseWord);
  }
  for (const StepRecord& record : image->records) {
    const int step = static_cast<int>(plan.pages_per_step.size()) + 1;
    const int pages = record.seg_count;
    // Pushed before the step's waits, so step - 1 of a planned wait is a valid index here.
    plan.pages_per_step.push_back(pages);
    // Every page but the last ends in the wait its entry names; a missing entry is
    // answered with SPACE, which every wait takes.
    const auto entries = record.has_lists() ? expect_entries(record) : std::vector<ExpectEntry>{};
    // With three pages and a single entry for the key A, page 1 waits for A, page 2 for SPACE, and
    // page 3 gets the closing wait below.
    for (int page = 1; page < pages; ++page) {
      const size_t index = static_cast<size_t>(page - 1);
      const ExpectEntry entry =
          index < entries.size() ? entries[index] : ExpectEntry{true, kSpaceKey};
      if (entry.awaits_key) {
        plan.waits.push_back({PlannedWait::Kind::expected, step, page, entry.key});
      }
    }
    // Records after the marked one are ignored. If none is marked, the plan has no lesson_end
    // wait, and the driver cannot count the lesson as ended.
    if (record.marks_last()) {
      plan.marks_last_step = true;
      plan.waits.push_back({PlannedWait::Kind::lesson_end, step, pages, 0});
      break;
    }
    plan.waits.push_back({PlannedWait::Kind::step_end, step, pages, kSpaceKey});
  }
  return plan;
}

std::optional<MenuChoices> LessonFolder::menu(LessonId id) {
  const auto image = this->image(id);
  if (!image) return std::nullopt;
  const lesson_tools::Bytes& descriptor = image->records.front().block_a;
  if (lesson_tools::word_count(descriptor) < 2) return std::nullopt;
  // Each descriptor byte is the low byte of a word.
  return MenuChoices{static_cast<char>(lesson_tools::word_at(descriptor, 0) & 0xFF),
                     static_cast<char>(lesson_tools::word_at(descriptor, 1) & 0xFF)};
}

std::vector<LessonId> LessonFolder::listed() {
  std::vector<LessonId> lessons;
  const auto main_menu = menu({'0', '0'});
  if (!main_menu) return lessons;
  // The high end is left out because the driver answers it to leave the main menu: A to D gives
  // the topics A, B and C.
  for (int topic = main_menu->low; topic < main_menu->high; ++topic) {
    const char t = static_cast<char>(topic);
    const auto topic_menu = menu({t, kMenuLesson});
    if (!topic_menu) {
      // Listed under its menu's own id, so a topic without a readable menu shows up in the results
      // instead of vanishing.
      lessons.push_back({t, kMenuLesson});
      continue;
    }
    // Here the high end is a lesson. Counting in int lets the loop end even when high is the
    // largest char.
    for (int lesson = topic_menu->low; lesson <= topic_menu->high; ++lesson) {
      lessons.push_back({t, static_cast<char>(lesson)});
    }
  }
  return lessons;
}

// This and the other free functions list the folder again on each call; for several questions, one
// LessonFolder keeps the listing and the bytes.
std::optional<fs::path> find_lesson_file(const fs::path& dir, LessonId id) {
  return LessonFolder(dir).find(id);
}

std::optional<LessonPlan> read_lesson_plan(const fs::path& dir, LessonId id) {
  return LessonFolder(dir).plan(id);
}

std::optional<MenuChoices> read_menu_choices(const fs::path& dir, LessonId id) {
  return LessonFolder(dir).menu(id);
}

std::optional<CourseScreen> LessonFolder::screen() {
  const auto image = this->image(LessonId{'0', '0'});
  if (!image) return std::nullopt;
  const StepRecord& menu = image->records.front();
  const int rows = menu.rows();
  // The cells must fill whole rows: 1600 cells in 20 rows give 80 and 23, while 1601 cells give
  // nullopt.
  if (rows <= 0 || menu.win_cells == 0 || menu.win_cells % rows != 0) return std::nullopt;
  constexpr int kPanelRows = 3;  // cell line, panel, column letters: the mode shows above
  return CourseScreen{menu.win_cells / rows, rows + kPanelRows};
}

std::optional<CourseScreen> read_course_screen(const fs::path& dir) {
  return LessonFolder(dir).screen();
}

std::vector<LessonId> listed_lessons(const fs::path& dir) {
  return LessonFolder(dir).listed();
}

}  // namespace tabulane
