#include "tools/lesson_format/course_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "tools/lesson_format/checker.h"

namespace lesson_tools {
namespace {

// A menu's choice range as the module narrows its descriptor: the low bytes of its first
// two words.
struct Choices {
  int8_t low = 0;
  int8_t high = 0;
};

std::optional<Choices> choices_of(const CourseFile& file) {
  if (file.image.records.empty()) return std::nullopt;
  const Bytes& a = file.image.records[0].block_a;
  if (word_count(a) < 2) return std::nullopt;
  return Choices{static_cast<int8_t>(a[0]), static_cast<int8_t>(a[2])};
}

std::string choice_text(int8_t choice) {
  return std::string("'") + static_cast<char>(choice) + "'";
}

class CourseChecker {
 public:
  CourseChecker(const std::vector<CourseFile>& files,
                const std::optional<std::set<std::string>>& folder)
      : files_(files), folder_(folder) {
    for (size_t i = 0; i < files.size(); ++i) {
      if (const auto name = course_name(files[i].path)) names_.insert(*name);
    }
  }

  std::vector<CourseDiagnostic> run() {
    check_widths();
    check_rows();
    check_lesson_rows();
    check_topics();
    if (folder_) {
      check_lessons();
      check_reachable();
    }
    return std::move(found_);
  }

 private:
  void error(size_t file, Part part, std::string message, int record = 0) {
    report(Severity::kError, file, part, 0, std::move(message), record);
  }
  void report(Severity severity, size_t file, Part part, size_t index, std::string message,
              int record) {
    Diagnostic d;
    d.severity = severity;
    d.message = std::move(message);
    d.rule = severity == Severity::kError;
    if (files_[file].map) {
      d.line = files_[file].map->line_of(record, part, index);
    } else if (files_[file].kind == FileKind::kLesson) {
      d.step = record + 1;
    }
    found_.push_back({file, std::move(d)});
  }

  bool is_menu(const CourseFile& f) const {
    return f.kind != FileKind::kLesson && !f.image.records.empty();
  }

  std::optional<size_t> main_menu() const {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].kind == FileKind::kMainMenu && !files_[i].image.records.empty()) return i;
    }
    return std::nullopt;
  }

  bool exists(const std::string& name) const {
    return names_.count(name) || (folder_ && folder_->count(name));
  }

  // A course plays on one screen: every file is laid out for the width of the main menu
  // (or, without it, of the first file).
  void check_widths() {
    if (files_.empty()) return;
    const size_t reference = main_menu().value_or(0);
    const int width = files_[reference].width;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].width == width) continue;
      Diagnostic d;
      d.severity = Severity::kError;
      d.rule = true;
      d.line = files_[i].map ? 1 : 0;
      d.message = "laid out for a screen " + std::to_string(files_[i].width) +
                  " columns wide, but " + files_[reference].path + " for " + std::to_string(width) +
                  ": a course plays on one screen";
      found_.push_back({i, std::move(d)});
    }
  }

  // The menu every other menu is measured against: the main menu, else the first menu.
  std::optional<size_t> reference_menu() const {
    std::optional<size_t> reference = main_menu();
    for (size_t i = 0; !reference && i < files_.size(); ++i) {
      if (is_menu(files_[i])) reference = i;
    }
    return reference;
  }

  // A lesson's windows are no taller than the menus: the user may leave for the menu from
  // any step (ESC at its prompt, or after its practice), and the menu is drawn over the
  // step's window without the screen above it being cleared.
  void check_lesson_rows() {
    const std::optional<size_t> reference = reference_menu();
    if (!reference) return;
    const int rows = files_[*reference].image.records[0].rows();
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].kind != FileKind::kLesson) continue;
      const auto& records = files_[i].image.records;
      for (size_t r = 0; r < records.size(); ++r) {
        const int own = records[r].rows();
        if (own <= rows) continue;
        error(i, Part::kRows,
              "the step's window has " + std::to_string(own) + " rows but " +
                  files_[*reference].path + " has " + std::to_string(rows) +
                  ": the menu drawn over it when the user leaves would leave the window's top "
                  "rows standing",
              static_cast<int>(r));
        break;
      }
    }
  }

  // Every menu has the main menu's rows (or, without the main menu, the first menu's).
  void check_rows() {
    const std::optional<size_t> reference = reference_menu();
    if (!reference) return;
    const int rows = files_[*reference].image.records[0].rows();
    for (size_t i = 0; i < files_.size(); ++i) {
      if (i == *reference || !is_menu(files_[i])) continue;
      const int own = files_[i].image.records[0].rows();
      if (own == rows) continue;
      error(i, Part::kRows,
            "the menu has " + std::to_string(own) + " rows but " + files_[*reference].path +
                " has " + std::to_string(rows) +
                ": every menu of a course needs the same rows, or the taller one leaves its "
                "top rows standing above the shorter one drawn over it");
    }
  }

  // The main menu's topics (every choice but the highest, which leaves) have their menus.
  void check_topics() {
    const auto main = main_menu();
    if (!main) return;
    bool course = folder_.has_value();
    for (const CourseFile& f : files_) course |= f.kind == FileKind::kMenu;
    if (!course) return;
    const auto choices = choices_of(files_[*main]);
    if (!choices) return;
    for (int c = choices->low; c < choices->high; ++c) {
      const auto topic = static_cast<int8_t>(c);
      if (!choice_names_a_file(static_cast<uint8_t>(topic))) continue;
      const std::string name = std::string("TUTOR_") + static_cast<char>(topic) + "0";
      if (exists(name)) continue;
      error(*main, Part::kChoices,
            "topic " + choice_text(topic) + " has no menu: " + name +
                (folder_ ? " (.lesson or .LSN) is not in the course's folder"
                         : " is not among the files checked"));
    }
  }

  // Each topic's menu lists lessons low..high; each has its file in the folder.
  void check_lessons() {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].kind != FileKind::kMenu) continue;
      const auto name = course_name(files_[i].path);
      const auto choices = choices_of(files_[i]);
      if (!name || !choices) continue;
      const char topic = (*name)[6];
      for (int c = choices->low; c <= choices->high; ++c) {
        const auto lesson = static_cast<int8_t>(c);
        if (!choice_names_a_file(static_cast<uint8_t>(lesson))) continue;
        const std::string wanted = std::string("TUTOR_") + topic + static_cast<char>(lesson);
        if (exists(wanted)) continue;
        error(i, Part::kChoices,
              "lesson " + choice_text(lesson) + " of topic '" + topic + "' has no file: " + wanted +
                  " (.lesson or .LSN) is not in the course's folder");
      }
    }
  }

  // Every topic menu of the folder is a topic of the main menu, and every lesson a choice of
  // its topic's menu: the tutorial opens no other file, so anything else would never play.
  void check_reachable() {
    std::map<char, Choices> topic_choices;
    for (const CourseFile& f : files_) {
      const auto name = course_name(f.path);
      const auto choices = choices_of(f);
      if (f.kind == FileKind::kMenu && name && choices) topic_choices[(*name)[6]] = *choices;
    }
    const auto main = main_menu();
    Choices main_choices;
    const bool have_main = main && choices_of(files_[*main]);
    if (have_main) main_choices = *choices_of(files_[*main]);
    for (size_t i = 0; i < files_.size(); ++i) {
      const auto name = course_name(files_[i].path);
      if (!name || files_[i].image.records.empty()) continue;
      const auto topic = static_cast<int8_t>((*name)[6]);
      if (files_[i].kind == FileKind::kMenu && have_main &&
          !(topic >= main_choices.low && topic < main_choices.high)) {
        error(i, Part::kChoices,
              "topic " + choice_text(topic) + " is not a topic of the main menu (its choices " +
                  choice_text(main_choices.low) + ".." + choice_text(main_choices.high) +
                  ", the highest leaving): this menu is never opened");
      } else if (files_[i].kind == FileKind::kLesson) {
        const auto menu = topic_choices.find(static_cast<char>(topic));
        const auto lesson = static_cast<int8_t>((*name)[7]);
        if (menu == topic_choices.end() ||
            (lesson >= menu->second.low && lesson <= menu->second.high))
          continue;
        error(i, Part::kRecord,
              "lesson " + choice_text(lesson) + " is not a choice of TUTOR_" +
                  static_cast<char>(topic) + "0 (its choices " + choice_text(menu->second.low) +
                  ".." + choice_text(menu->second.high) + "): this lesson is never played");
      }
    }
  }

  const std::vector<CourseFile>& files_;
  const std::optional<std::set<std::string>>& folder_;
  std::set<std::string> names_;
  std::vector<CourseDiagnostic> found_;
};

}  // namespace

std::optional<std::string> course_name(std::string_view path) {
  if (!kind_from_file_name(path)) return std::nullopt;
  const size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1), 0, 8);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::vector<CourseDiagnostic> check_course(const std::vector<CourseFile>& files,
                                           const std::optional<std::set<std::string>>& folder) {
  return CourseChecker(files, folder).run();
}

}  // namespace lesson_tools
