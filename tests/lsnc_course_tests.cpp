// The checks across a course's files: menus of one height, lessons no taller than them,
// the main menu's topics with their menus, and (when the folder is known) every listed
// lesson with its file.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/lesson_sources.h"
#include "tools/lesson_format/checker.h"
#include "tools/lesson_format/course_check.h"

namespace {

using namespace testing_support;

// Only main_menu adds these two lines; topic menus carry no prompts. The inner quotes belong to
// the lesson source, so they are escaped here.
const std::vector<std::string> kPrompts = {"prompt-next \"n\"", "prompt-end \"e\""};

// A main menu of topics A..`last` (the choice after `last` leaves), `rows` high.
std::vector<std::string> main_menu(char last, int rows = 9) {
  std::vector<std::string> source = {"rows " + std::to_string(rows),
                                     std::string("choices A..") + static_cast<char>(last + 1)};
  source.insert(source.end(), kPrompts.begin(), kPrompts.end());
  source.push_back("page");
  return source;
}
// A topic's menu of lessons 1..`last`.
std::vector<std::string> topic_menu(char last, int rows = 9) {
  return {"rows " + std::to_string(rows), std::string("choices 1..") + last, "page"};
}
std::vector<std::string> with_width(int width, std::vector<std::string> source) {
  source.insert(source.begin(), "width " + std::to_string(width));
  return source;
}
std::vector<std::string> one_lesson() {
  return {"rows 8", "step", "  page"};
}

struct SourceFile {
  std::string name;
  std::vector<std::string> source;
};

// Each source built as its name says, then the course checked; the messages as lsnc
// prints them.
std::vector<std::string> course_messages(const std::vector<SourceFile>& sources,
                                         const std::optional<std::set<std::string>>& folder) {
  std::vector<CourseFile> files;
  for (const SourceFile& s : sources) {
    // No kind is set, only the name, so a name that does not fit its source fails the build below.
    BuildOptions options;
    options.source_name = s.name;
    const BuildResult built = build_source(lines(s.source), options);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(built.ok) << s.name << "\n" << all_messages(built.diagnostics);
    // The map from the build is what lets a course fault name a source line. The files keep the
    // order of the sources, and the loop below relies on it.
    files.push_back(
        {s.name, built.kind, decode_for(built.bytes, built.kind), built.map, built.width});
  }
  std::vector<std::string> messages;
  // d.file is an index into files, so files must not be reordered between the check and the
  // formatting. The messages keep the checker's order, and the tests compare it too.
  for (const CourseDiagnostic& d : check_course(files, folder))
    messages.push_back(format_diagnostic(d.diagnostic, files[d.file].path));
  return messages;
}

TEST(LessonCourse, FaultsAcrossTheFilesAreReportedAtTheirLines) {
  // Begins with the colon because it is joined directly to the row count at the end of two
  // expected messages.
  const std::string rows_fault =
      ": every menu of a course needs the same rows, or the taller one leaves its top rows "
      "standing above the shorter one drawn over it";
  struct Case {
    const char* what;
    std::vector<SourceFile> files;
    std::optional<std::set<std::string>> folder;
    std::vector<std::string> messages;
  } cases[] = {
      {"a whole course",
       {{"TUTOR_00.lesson", main_menu('A')}, {"TUTOR_A0.lesson", topic_menu('1')}},
       std::set<std::string>{"TUTOR_00", "TUTOR_A0", "TUTOR_A1"},
       {}},
      {"a main menu checked alone is no course",
       {{"TUTOR_00.lesson", main_menu('C')}},
       std::nullopt,
       {}},
      {"a topic menu taller than the main menu",
       {{"TUTOR_00.lesson", main_menu('A', 12)}, {"TUTOR_A0.lesson", topic_menu('1', 9)}},
       std::nullopt,
       {"TUTOR_A0.lesson:1: error: the menu has 9 rows but TUTOR_00.lesson has 12" + rows_fault}},
      {"topic menus of different rows without the main menu",
       {{"TUTOR_A0.lesson", topic_menu('1', 9)}, {"TUTOR_B0.lesson", topic_menu('1', 10)}},
       std::nullopt,
       {"TUTOR_B0.lesson:1: error: the menu has 10 rows but TUTOR_A0.lesson has 9" + rows_fault}},
      {"lessons may have fewer rows than the menus",
       {{"TUTOR_A0.lesson", topic_menu('1', 9)}, {"TUTOR_A1.lesson", one_lesson()}},
       std::nullopt,
       {}},
      {"a step taller than the menus, which are drawn over it when the user leaves",
       {{"TUTOR_A0.lesson", topic_menu('1', 9)},
        {"TUTOR_A1.lesson", {"rows 8", "step", "  page", "step", "  rows 12", "  page"}}},
       std::nullopt,
       {"TUTOR_A1.lesson:5: error: the step's window has 12 rows but TUTOR_A0.lesson has 9: the "
        "menu drawn over it when the user leaves would leave the window's top rows standing"}},
      {"a topic without its menu among the files",
       {{"TUTOR_00.lesson", main_menu('C')},
        {"TUTOR_A0.lesson", topic_menu('1')},
        {"TUTOR_C0.lesson", topic_menu('1')}},
       std::nullopt,
       {"TUTOR_00.lesson:2: error: topic 'B' has no menu: TUTOR_B0 is not among the files "
        "checked"}},
      {"a topic without its menu in the folder",
       {{"TUTOR_00.lesson", main_menu('B')}, {"TUTOR_A0.lesson", topic_menu('1')}},
       std::set<std::string>{"TUTOR_00", "TUTOR_A0", "TUTOR_A1"},
       {"TUTOR_00.lesson:2: error: topic 'B' has no menu: TUTOR_B0 (.lesson or .LSN) is not in "
        "the course's folder"}},
      {"a lesson without its file in the folder",
       {{"TUTOR_A0.lesson", topic_menu('3')}},
       std::set<std::string>{"TUTOR_A0", "TUTOR_A1", "TUTOR_A3"},
       {"TUTOR_A0.lesson:2: error: lesson '2' of topic 'A' has no file: TUTOR_A2 (.lesson or "
        ".LSN) is not in the course's folder"}},
      {"a topic menu of the leaving choice, which is never opened",
       {{"TUTOR_00.lesson", main_menu('A')},
        {"TUTOR_A0.lesson", topic_menu('1')},
        {"TUTOR_B0.lesson", topic_menu('1')}},
       std::set<std::string>{"TUTOR_00", "TUTOR_A0", "TUTOR_A1", "TUTOR_B0", "TUTOR_B1"},
       {"TUTOR_B0.lesson:2: error: topic 'B' is not a topic of the main menu (its choices "
        "'A'..'B', the highest leaving): this menu is never opened"}},
      {"a lesson its menu does not list, which is never played",
       {{"TUTOR_A0.lesson", topic_menu('1')}, {"TUTOR_A2.lesson", one_lesson()}},
       std::set<std::string>{"TUTOR_A0", "TUTOR_A1", "TUTOR_A2"},
       {"TUTOR_A2.lesson:2: error: lesson '2' is not a choice of TUTOR_A0 (its choices "
        "'1'..'1'): this lesson is never played"}},
      {"files laid out for different screens",
       {{"TUTOR_00.lesson", with_width(40, main_menu('A'))},
        {"TUTOR_A0.lesson", with_width(40, topic_menu('1'))},
        {"TUTOR_A1.lesson", one_lesson()}},
       std::nullopt,
       {"TUTOR_A1.lesson:1: error: laid out for a screen 80 columns wide, but TUTOR_00.lesson "
        "for 40: a course plays on one screen"}},
      {"a folder named in any case",
       {{"lessons/tutor_a0.lesson", topic_menu('1')}},
       std::set<std::string>{"TUTOR_A0", "TUTOR_A1"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list is compared, so an extra message fails a case just as a missing one does.
    EXPECT_EQ(course_messages(c.files, c.folder), c.messages);
  }
}

TEST(LessonCourse, LessonFilesAreReportedWithoutALine) {
  BuildOptions options;
  // There is no source name to take the kind from, so it is set by hand, and must be changed
  // before the second build because both share these options.
  options.kind = FileKind::kMenu;
  const Bytes menu = build_source(lines(topic_menu('2', 10)), options).bytes;
  options.kind = FileKind::kMainMenu;
  const Bytes main = build_source(lines(main_menu('A')), options).bytes;
  // Compiled files have no source map, hence the nullopt, and without it the messages go straight
  // from the file name to "error".
  const std::vector<CourseFile> files = {
      {"TUTOR_00.LSN", FileKind::kMainMenu, decode_for(main, FileKind::kMainMenu), std::nullopt},
      {"TUTOR_A0.LSN", FileKind::kMenu, decode_for(menu, FileKind::kMenu), std::nullopt}};
  std::vector<std::string> messages;
  // The folder holds only TUTOR_A1. Topic A still gets no message about its menu, because TUTOR_A0
  // is among the files; lesson 2 is in neither place and is reported.
  for (const CourseDiagnostic& d : check_course(files, std::set<std::string>{"TUTOR_A1"}))
    messages.push_back(format_diagnostic(d.diagnostic, files[d.file].path));
  // Must stop here on a wrong count, since the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u);
  // rfind with position 0 matches only at the start, so this compares the beginning and leaves the
  // long explanation to the table above.
  EXPECT_EQ(
      messages[0].rfind("TUTOR_A0.LSN: error: the menu has 10 rows but TUTOR_00.LSN has 9", 0), 0u);
  EXPECT_EQ(messages[1],
            "TUTOR_A0.LSN: error: lesson '2' of topic 'A' has no file: TUTOR_A2 (.lesson or "
            ".LSN) is not in the course's folder");
}

TEST(LessonCourse, CourseNamesComeFromTheFileName) {
  // Folders and extension are dropped and letters raised to upper case. A name without two
  // characters after the underscore, such as TUTOR_B, is no course name.
  EXPECT_EQ(course_name("lessons/tutor_b3.lesson"), "TUTOR_B3");
  EXPECT_EQ(course_name("TUTOR_00.LSN"), "TUTOR_00");
  EXPECT_EQ(course_name("notes.lesson"), std::nullopt);
  EXPECT_EQ(course_name("TUTOR_B.lesson"), std::nullopt);
}

// The first example of docs/lesson-format.md is a course that follows every rule the page
// states: its three sources, checked together with their folder, give no error and no
// warning.
TEST(LessonCourse, TheDocumentsFirstExampleFollowsEveryRule) {
  const std::string page = read_file(std::string(TUTOR_TEST_DATA) + "/../../docs/lesson-format.md");
  const size_t section = page.find("## A first example");
  ASSERT_NE(section, std::string::npos);
  std::vector<SourceFile> sources;
  size_t at = section;
  // The order is that of the page, not of the course: the search only moves forward, so a name
  // listed too early would make a later one impossible to find.
  for (const char* name : {"TUTOR_A1.lesson", "TUTOR_00.lesson", "TUTOR_A0.lesson"}) {
    SCOPED_TRACE(name);
    // Each example follows the sentence that names its file.
    at = page.find(std::string("(`") + name + "`)", at);
    ASSERT_NE(at, std::string::npos);
    // The newline in the pattern means an opening fence without a language label. The 4 is the
    // length of that fence with its newline; without it the search for the close would find the
    // opening fence again.
    const size_t open = page.find("```\n", at);
    const size_t close = page.find("```", open + 4);
    ASSERT_NE(close, std::string::npos);
    const std::string text = page.substr(open + 4, close - open - 4);
    BuildOptions options;
    options.source_name = name;
    options.check_only = true;
    const BuildResult built = build_source(text, options);
    EXPECT_TRUE(built.ok);
    // Warnings count here as well; course_messages below only expects the build to succeed.
    EXPECT_EQ(all_messages(built.diagnostics), "");
    std::vector<std::string> lines_of_text;
    size_t from = 0;
    // Each line is cut without its newline: "a\nb\n" gives "a" and "b". The text ends with the
    // newline before the closing fence, so its last line is not lost.
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      lines_of_text.push_back(text.substr(from, end - from));
    sources.push_back({name, lines_of_text});
    // The next name is looked for after this example, not inside it.
    at = close;
  }
  EXPECT_EQ(course_messages(sources, std::set<std::string>{"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}),
            std::vector<std::string>{});
}

}  // namespace
