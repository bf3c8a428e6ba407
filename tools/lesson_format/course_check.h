// The checks across the files of one course, which no file shows by itself: every menu
// has the same rows (a menu is drawn over the one before it, and a taller one would leave
// its top rows standing), no lesson's window is taller than the menus (drawn over it when
// the user leaves), every topic of the main menu has its menu, and, when the course's
// folder is known, every lesson of a topic's menu has its file and every menu and lesson
// in it can be reached from the menus.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/lesson_format/diagnostics.h"
#include "tools/lesson_format/lesson_image.h"
#include "tools/lesson_format/source_map.h"

namespace lesson_tools {

struct CourseFile {
  std::string path;  // as given: its name (TUTOR_XY) says which file of the course it is
  FileKind kind = FileKind::kLesson;
  LessonImage image;             // as the module reads it
  std::optional<SourceMap> map;  // for a source: where its parts came from
  int width = kDefaultWidth;     // the screen width it is laid out for
};

struct CourseDiagnostic {
  size_t file;  // index into the files checked
  Diagnostic diagnostic;
};

// `folder`: the names (TUTOR_XY, upper case) of every lesson file and source in the
// course's folder, when it is known. Without it the topics of the main menu are looked
// for among the files, and only when a topic's menu is among them too (a main menu
// checked alone is no course).
std::vector<CourseDiagnostic> check_course(const std::vector<CourseFile>& files,
                                           const std::optional<std::set<std::string>>& folder);

// The course name of a file: "TUTOR_XY" upper-cased from any folder and extension, or
// nullopt when the name is not a lesson file's.
std::optional<std::string> course_name(std::string_view path);

}  // namespace lesson_tools
