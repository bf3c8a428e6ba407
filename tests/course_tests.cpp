// The bundled course as the build installs it: every lesson picked from the menus and
// played to its end with the keys its pages ask for, on a real Tabulane with the linked
// module, checking what Tabulane really did; what follows each lesson's end; the menus
// against the lesson files there are; lessons that follow one another in one session; and
// the files the course saves and retrieves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/autorun.h"
#include "host/module.h"
#include "host/module_state.h"
#include "support/tutor_host.h"
#include "tabulane/keyboard.h"
#include "tests/support/command.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "text/keys.h"

namespace {

using testing_support::read_file;
namespace fs = std::filesystem;
using testing_support::TutorHost;
using tutor::kOff;
using tutor::kOn;
using tutor::state;

constexpr int kBorderRow = 23;  // the window's bottom border on a 25-row screen
constexpr const char* kSample = "HOUSE.WKS";
constexpr const char* kSavedByG1 = "MYBUDGET.WKS";

std::string sheet(const std::string& cells) {
  return "TABULANE WORKSHEET 1\n" + cells;
}

using testing_support::TempDir;

// The installed course copied into a directory of its own, as the host's system
// directory: lessons save worksheets there, so every run starts from the installed files
// only. A worksheet a user saved into the build's folder is not copied.
struct CourseCopy {
  CourseCopy() {
    for (const auto& entry : fs::directory_iterator(TUTOR_COURSE_DIR)) {
      const std::string name = entry.path().filename().string();
      const bool lesson =
          name.size() == 12 && name.rfind("TUTOR_", 0) == 0 && name.substr(8) == ".LSN";
      if (lesson || name == kSample) fs::copy_file(entry.path(), dir.path / name);
    }
  }
  std::set<std::string> lesson_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("TUTOR_", 0) == 0) names.insert(name.substr(6, 2));
    }
    return names;
  }
  TempDir dir;
};

// Tabulane started with the tutorial, as F10 would, playing `script` until it is used up.
struct CourseRun {
  // `before_start` may put files into the worksheet folder before the tutorial starts.
  CourseRun(const std::string& script, const fs::path& system_dir,
            const std::function<void(const fs::path& data)>& before_start = {})
      : CourseRun(script, options(system_dir), before_start) {}
  CourseRun(const std::string& script, const tabulane::HostOptions& host_options,
            const std::function<void(const fs::path& data)>& before_start = {})
      : tutor(script, host_options, data.path.string()) {
    if (before_start) before_start(data.path);
    try {
      tutor.host->press(tabulane::keys::kTutorial);
    } catch (const tabulane::EndOfInput&) {
      return;
    }
    tutor.host->run();
  }
  static tabulane::HostOptions options(const fs::path& system_dir) {
    tabulane::HostOptions o;
    o.system_dir = system_dir.string();
    return o;
  }

  tabulane::Host& host() { return *tutor.host; }
  std::string screen() const { return tutor.host->screen_text(); }
  bool border_shows(const std::string& text) const {
    return tutor.host->row_text(kBorderRow).find(text) != std::string::npos;
  }
  static std::string prompt_next() { return state.PROMPT_NEXT.data(); }
  static std::string prompt_end() { return state.PROMPT_END.data(); }

  TempDir data;  // the directory current when Tabulane starts
  TutorHost tutor;
};

// One lesson of the course, played with the keys its pages ask for (the menu choices
// first), up to the wait at its end.
struct LessonCase {
  const char* lesson;  // topic and number, as typed at the menus
  std::string keys;
  int steps;
  bool practice;  // ON YOUR OWN is offered at the end
  int beeps;      // the host's own beeps the lesson demonstrates
  // The worksheet at the end, as its file would hold it; none: the sample it retrieved.
  std::optional<std::string> cells;
};

const std::vector<LessonCase>& lessons() {
  static const std::vector<LessonCase> cases = {
      {"A1", "A1  {LEFT}  {ESC}   ", 5, false, 0, "A1 'Rent\nB1 450\n"},
      {"A2", "A2{RIGHT}{DOWN}{LEFT}{UP} {HOME} {PGDN}{PGDN}{PGUP}{HOME}", 3, false, 0, ""},
      // The user's lower-case r reaches Tabulane as typed.
      {"A3", "A3r{RETURN} {RIGHT}4{DOWN}  {LEFT} ", 4, true, 0,
       "A1 'rent\nB1 450\nA3 'Monthly costs\nB3 12\nA5 '2024\n"},
      {"B1", "B1 R 4 ", 3, true, 0,
       "A1 'Item\nB1 \"March\nA2 'Rent\nB2 450\nA3 'Food\nB3 210\nA4 'Travel\nB4 60\n"},
      {"B2", "B2 +{RETURN}   {UP}8 ", 4, true, 0,
       "A1 'Price\nB1 12\nA2 'Count\nB2 8\nA3 'Total\nB3 +B1*B2\n"},
      {"B3", "B3 @{RETURN}   ", 3, true, 0,
       "A1 'Rent\nB1 450\nA2 'Food\nB2 210\nA3 'Travel\nB3 60\nA4 'Phone\nB4 40\n"
       "A6 'Total\nB6 @SUM(B1..B4)\n"},
      // The one beep: Tabulane refusing the unfinished formula the lesson types.
      {"B4", "B4{BS}{BS}{BS}{RETURN} {ESC} {BS}{RETURN} {F2}*{RETURN} {DEL}", 5, true, 1,
       "A1 'Rent\nB1 450\n"},
      {"A4", "A4/{RIGHT}f {ESC}{ESC}{F1}  /wey ", 4, true, 0, ""},
      {"G1", "G1 /fs m{RETURN} {RETURN}r ", 4, true, 0,
       "A1 'Rent\nB1 475\nA2 'Food\nB2 210\nA3 'Total\nB3 +B1+B2\n"},
      {"G2", "G2/fr h{RETURN}   ", 4, true, 0, std::nullopt},
  };
  return cases;
}

const LessonCase& lesson_case(const std::string& lesson) {
  for (const LessonCase& c : lessons())
    if (c.lesson == lesson) return c;
  throw std::invalid_argument("no lesson " + lesson + " in the table");
}

std::string expected_cells(const LessonCase& c) {
  return c.cells ? sheet(*c.cells) : read_file(fs::path(TUTOR_COURSE_DIR) / kSample);
}

TEST(Course, EveryLessonPlaysToItsEnd) {
  for (const LessonCase& c : lessons()) {
    SCOPED_TRACE(c.lesson);
    CourseCopy course;
    CourseRun run(c.keys, course.dir.path);
    ASSERT_EQ(run.screen().find("Can't find"), std::string::npos) << run.screen();
    EXPECT_EQ(state.TOPIC_CHAR, c.lesson[0]);
    EXPECT_EQ(state.LESSON_CHAR, c.lesson[1]);
    EXPECT_EQ(state.STEP_INDEX, c.steps) << "every step played\n" << run.screen();
    EXPECT_EQ(state.LAST_STEP, kOff) << "the last step has ended";
    EXPECT_EQ(state.MENU_PENDING, kOff);
    EXPECT_EQ(state.ON_YOUR_OWN, kOff);
    EXPECT_EQ(state.NO_PRACTICE, c.practice ? kOff : kOn);
    EXPECT_EQ(run.tutor.keyboard.keys_left(), 0u);
    EXPECT_EQ(run.host().beep_count(), c.beeps) << "every key the pages ask for is taken";

    EXPECT_EQ(run.host().mode(), tabulane::Mode::ready);
    EXPECT_EQ(run.host().worksheet().serialize(), expected_cells(c));
    if (c.practice) {
      EXPECT_TRUE(run.border_shows(run.prompt_end())) << run.screen();
    } else {
      EXPECT_FALSE(run.border_shows(run.prompt_end())) << run.screen();
      EXPECT_FALSE(run.border_shows(run.prompt_next())) << run.screen();
    }
    EXPECT_TRUE(run.tutor.ever_showed(kBorderRow, run.prompt_next())) << "between the steps";
  }
}

// What the lessons compute, and where they leave the pointer and the file name.
TEST(Course, LessonsLeaveTabulaneWhereTheirLastPageSaysItIs) {
  struct Case {
    const char* lesson;
    int column, row;  // the pointer, from 0
    const char* cell;
    double value;
    const char* last_file;
  };
  const Case cases[] = {
      {"A1", 0, 0, "B1", 450, ""},      {"A2", 0, 0, "A1", 0, ""},
      {"A3", 0, 4, "B3", 12, ""},       {"B1", 1, 3, "B4", 60, ""},
      {"B2", 1, 1, "B3", 96, ""},       {"B3", 1, 3, "B6", 760, ""},
      {"B4", 2, 0, "B1", 450, ""},      {"G1", 1, 0, "B3", 685, kSavedByG1},
      {"G2", 1, 8, "C10", 10, kSample},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lesson);
    CourseCopy course;
    CourseRun run(lesson_case(c.lesson).keys, course.dir.path);
    EXPECT_EQ(run.host().pointer_column(), c.column);
    EXPECT_EQ(run.host().pointer_row(), c.row);
    const auto place = tabulane::Worksheet::parse_address(c.cell);
    ASSERT_TRUE(place);
    EXPECT_EQ(run.host().worksheet().value(place->first, place->second), c.value) << c.cell;
    EXPECT_STREQ(run.host().vars().LASTFILE, c.last_file);
  }
}

// After a lesson that offers practice, SPACE hands Tabulane to the user until [CONTROL]-z;
// after the others SPACE only beeps and ESC goes back. Either way the topic's menu follows.
TEST(Course, WhatFollowsALessonsEnd) {
  for (const LessonCase& c : lessons()) {
    SCOPED_TRACE(c.lesson);
    CourseCopy course;
    const std::string after = c.practice ? " {HOME}7{RETURN}{CTRL-Z}" : " {ESC}";
    CourseRun run(c.keys + after, course.dir.path);
    EXPECT_EQ(state.MENU_PENDING, kOn) << run.screen();
    EXPECT_EQ(state.MENU_LEVEL, 2) << "the topic's menu";
    EXPECT_EQ(state.ON_YOUR_OWN, kOff);
    EXPECT_TRUE(run.tutor.host->tutorial_running());
    const tabulane::Cell* a1 = run.host().worksheet().cell(0, 0);
    if (c.practice) {
      EXPECT_TRUE(run.tutor.ever_showed(kBorderRow, "press z to leave ON YOUR OWN"));
      ASSERT_NE(a1, nullptr) << "the user's own entry reached Tabulane";
      EXPECT_EQ(a1->entry, "7");
      EXPECT_EQ(run.host().beep_count(), c.beeps);
    } else {
      EXPECT_EQ(run.host().beep_count(), c.beeps + 1) << "SPACE is refused";
    }
  }
}

// During practice the last step's window stays over the lower grid rows: moving the pointer
// down scrolls the grid within the rows above the window, so the pointer stays in sight,
// and the rows the window protects are not written over.
TEST(Course, DuringPracticeThePointerStaysAboveTheWindow) {
  std::string down;
  for (int i = 0; i < 40; ++i) down += "{DOWN}";
  for (const LessonCase& c : lessons()) {
    if (!c.practice) continue;
    SCOPED_TRACE(c.lesson);
    // The rows the window protects stay as the redisplay at practice's start drew them.
    std::vector<std::string> protected_rows;
    int first_protected = 0;
    {
      CourseCopy course;
      CourseRun started(c.keys + " ", course.dir.path);
      first_protected = state.PROT_START / (started.host().cols() * 2);
      for (int row = first_protected; row < kBorderRow; ++row)
        protected_rows.push_back(started.host().row_text(row));
    }
    ASSERT_FALSE(protected_rows.empty());
    CourseCopy course;
    CourseRun run(c.keys + " {HOME}" + down, course.dir.path);
    for (size_t i = 0; i < protected_rows.size(); ++i) {
      const int row = first_protected + static_cast<int>(i);
      EXPECT_EQ(run.host().row_text(row), protected_rows[i]) << "row " << row << "\n"
                                                             << run.screen();
    }
    ASSERT_EQ(state.ON_YOUR_OWN, kOn);
    ASSERT_EQ(run.host().pointer_row(), 40);
    const tabulane::WindowRecord& window = run.host().window_record();
    const int screen_row = window.top_row + 40 - window.first_row;
    // Above the rows the window protects (its top border row is Tabulane's to draw).
    EXPECT_LT(screen_row * run.host().cols() * 2, state.PROT_START) << run.screen();
    EXPECT_GT(screen_row, 15) << "the rows above the window are used";
    EXPECT_EQ(run.host().row_text(screen_row).substr(0, 3), "41 ") << run.screen();
    EXPECT_TRUE(run.border_shows("press z to leave ON YOUR OWN")) << run.screen();
    // The pointer is drawn there, in reverse video.
    std::istringstream map(run.host().attribute_map());
    std::string line;
    for (int row = 0; row <= screen_row; ++row) std::getline(map, line);
    EXPECT_NE(line.find('R'), std::string::npos) << run.screen();
  }
}

// Whether `message` stands on `row` with nothing beside it but blanks and the window's
// sides: the tutorial's messages are written over what the window shows there.
bool stands_alone(const std::string& row_text, const std::string& message) {
  std::string row = row_text;
  const size_t at = row.find(message);
  if (at == std::string::npos) return false;
  row.erase(at, message.size());
  const std::string frame_side = "│";
  for (size_t side = row.find(frame_side); side != std::string::npos; side = row.find(frame_side))
    row.erase(side, frame_side.size());
  return row.find_first_not_of(' ') == std::string::npos;
}

// G2's practice page says what a retrieve of a name with no file brings: the tutorial's
// notice, which takes a key, then Tabulane's error, which takes one more; the notice stays
// on the screen, and [CONTROL]-z then leads to the main menu.
TEST(Course, AFailedRetrieveDuringPracticeIsAsTheRetrievingLessonSays) {
  const std::string practice = lesson_case("G2").keys + " /FRNOSUCH{RETURN}";
  struct Case {
    const char* keys;
    tabulane::Mode mode;
  } cases[] = {
      {"", tabulane::Mode::error},
      {"x", tabulane::Mode::error},
      {"xy", tabulane::Mode::ready},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("after '") + c.keys + "'");
    CourseCopy course;
    CourseRun run(practice + c.keys, course.dir.path);
    EXPECT_EQ(run.host().mode(), c.mode) << run.screen();
    EXPECT_NE(run.host().row_text(kBorderRow - 1).find("Lesson worksheet not found."),
              std::string::npos)
        << run.screen();
    EXPECT_EQ(state.ON_YOUR_OWN, kOn) << "still practising";
  }
  CourseCopy course;
  CourseRun run(practice + "xy{CTRL-Z}", course.dir.path);
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_NE(run.screen().find("THE TABULANE TUTORIAL"), std::string::npos) << run.screen();
}

// --- the menus and the lesson files ---

// The choice range of the menu on the screen, as the module read it from its file.
std::pair<char, char> choice_range() {
  return {static_cast<char>(state.KEY_STREAM[0]), static_cast<char>(state.KEY_STREAM[1])};
}

TEST(CourseMenus, EveryChoiceInRangeOpensAFileAndEveryLessonFileIsListed) {
  CourseCopy course;
  const std::set<std::string> files = course.lesson_files();
  std::set<std::string> reached;

  CourseRun main_menu("", course.dir.path);
  const auto [first_topic, leave] = choice_range();
  ASSERT_EQ(leave, 'H') << "the last choice leaves";
  reached.insert("00");
  for (char topic = first_topic; topic < leave; ++topic) {
    SCOPED_TRACE(std::string("topic ") + topic);
    CourseRun sub_menu(std::string(1, topic), course.dir.path);
    ASSERT_EQ(state.MENU_LEVEL, 2) << sub_menu.screen();
    reached.insert(std::string(1, topic) + "0");
    const auto [low, high] = choice_range();
    ASSERT_LE(low, high);
    for (char lesson = low; lesson <= high; ++lesson) {
      SCOPED_TRACE(std::string("lesson ") + lesson);
      const std::string row = std::string("│    ") + lesson + "   ";
      EXPECT_NE(sub_menu.screen().find(row), std::string::npos) << "listed\n" << sub_menu.screen();
      CourseRun chosen(std::string(1, topic) + lesson, course.dir.path);
      EXPECT_EQ(chosen.screen().find("Can't find"), std::string::npos) << chosen.screen();
      EXPECT_EQ(state.MENU_PENDING, kOff) << "the lesson has started";
      EXPECT_EQ(state.LESSON_CHAR, lesson);
      reached.insert(std::string(1, topic) + lesson);
    }
  }
  EXPECT_EQ(reached, files) << "a lesson file no menu reaches, or a choice with no file";
}

std::vector<std::string> screen_rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// A window row's text between the frame's sides, without the blanks at its ends.
std::string window_text(std::string row) {
  const std::string side = "│";
  if (row.rfind(side, 0) == 0) row.erase(0, side.size());
  const size_t end = row.rfind(side);
  if (end != std::string::npos) row.erase(end);
  const size_t first = row.find_first_not_of(' ');
  return first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// The choices a menu on the screen names: "│    B   Values and formulas      numbers, ...".
std::map<char, std::string> menu_names(const std::string& screen) {
  std::map<char, std::string> names;
  for (const std::string& row : screen_rows(screen)) {
    const std::string lead = "│    ";
    if (row.rfind(lead, 0) != 0 || row.size() < lead.size() + 4 || row[lead.size()] == ' ' ||
        row.compare(lead.size() + 1, 3, "   ") != 0)
      continue;
    const std::string rest = row.substr(lead.size() + 4);
    names[row[lead.size()]] = rest.substr(0, rest.find("  "));
  }
  return names;
}

// The text of the window's first row and of the row under it.
std::pair<std::string, std::string> first_window_rows(const std::string& screen) {
  const std::vector<std::string> rows = screen_rows(screen);
  for (size_t r = 0; r + 2 < rows.size(); ++r)
    if (rows[r].rfind("┌", 0) == 0) return {window_text(rows[r + 1]), window_text(rows[r + 2])};
  return {};
}

// Each topic goes by one name on the main menu and as its menu's heading (in capitals),
// each lesson by one name on its topic's menu and on its title page; every title page is
// laid out alike: "Lesson B2   NAME" on the window's first row, the lesson's text from the
// row under it.
TEST(CourseMenus, OneNameForEachTopicAndLessonAndOneLayoutOfTheTitlePage) {
  CourseCopy course;
  CourseRun main_menu("", course.dir.path);
  const std::map<char, std::string> topics = menu_names(main_menu.screen());
  ASSERT_EQ(topics.size(), 8u) << main_menu.screen();
  for (const auto& [topic, topic_name] : topics) {
    if (topic == 'H') continue;  // the way out
    SCOPED_TRACE(std::string("topic ") + topic);
    CourseRun sub_menu(std::string(1, topic), course.dir.path);
    std::string heading = topic_name;
    for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first_window_rows(sub_menu.screen()).first, heading) << sub_menu.screen();
    const std::map<char, std::string> lessons = menu_names(sub_menu.screen());
    EXPECT_FALSE(lessons.empty()) << sub_menu.screen();
    for (const auto& [lesson, lesson_name] : lessons) {
      const std::string id = std::string(1, topic) + lesson;
      SCOPED_TRACE("lesson " + id);
      // The script ends at the first wait for a key, with the title page shown.
      CourseRun title(id, course.dir.path);
      const auto [first, second] = first_window_rows(title.screen());
      EXPECT_EQ(first, "Lesson " + id + "   " + lesson_name) << title.screen();
      EXPECT_NE(second, "") << "the lesson's text starts under its title\n" << title.screen();
    }
  }
}

// H leaves, even where Tabulane has no graphics or asynchronous driver.
TEST(CourseMenus, TheLastChoiceLeavesTheTutorial) {
  for (const bool drivers : {true, false}) {
    for (const char* keys : {"H", "h", "A{ESC}H"}) {
      SCOPED_TRACE(std::string(keys) + (drivers ? "" : " without drivers"));
      CourseCopy course;
      tabulane::HostOptions o = CourseRun::options(course.dir.path);
      o.graphics_driver = o.comm_driver = drivers;
      CourseRun run(keys, o);
      EXPECT_FALSE(run.tutor.host->tutorial_running()) << run.screen();
      EXPECT_EQ(run.host().mode(), tabulane::Mode::ready);
      EXPECT_EQ(run.host().beep_count(), 0);
    }
  }
}

// Every installed file passes the lesson checker without an error or a warning.
TEST(CourseFiles, PassTheChecker) {
  std::string command = "'" TUTOR_BIN_DIR "/lsnc' --check";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(TUTOR_COURSE_DIR)) {
    if (entry.path().extension() != ".LSN") continue;
    command += " '" + entry.path().string() + "'";
    ++count;
  }
  ASSERT_GT(count, 0);
  const testing_support::CommandRun run = testing_support::run_command(command);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

// The sample the retrieving lesson fetches is a worksheet Tabulane reads.
TEST(CourseFiles, SampleWorksheetLoads) {
  tabulane::Worksheet sample;
  const auto problem = sample.load(read_file(fs::path(TUTOR_COURSE_DIR) / kSample));
  EXPECT_FALSE(problem) << *problem;
  EXPECT_GT(sample.cell_count(), 0u);
}

// The saving lesson works whether its file is there from an earlier visit or not; the
// file ends up in the worksheet folder, not the lessons folder, holding the lesson's
// worksheet.
TEST(CourseFiles, SavingLessonWritesItsFileWhetherOrNotItIsThere) {
  const LessonCase& g1 = lesson_case("G1");
  for (const bool there_before : {false, true}) {
    SCOPED_TRACE(there_before ? "file there before" : "no file before");
    CourseCopy course;
    CourseRun run(g1.keys, course.dir.path, [&](const fs::path& data) {
      if (there_before) std::ofstream(data / kSavedByG1) << sheet("A1 999\n");
    });
    EXPECT_EQ(run.host().beep_count(), 0);
    EXPECT_EQ(run.host().mode(), tabulane::Mode::ready);
    EXPECT_EQ(read_file(run.data.path / kSavedByG1), expected_cells(g1));
    // A file of the user's under the lesson's name is kept beside it.
    const fs::path kept = run.data.path / ("." + std::string(kSavedByG1) + ".kept");
    EXPECT_EQ(fs::exists(kept), there_before);
    if (there_before) {
      EXPECT_EQ(read_file(kept), sheet("A1 999\n"));
    }
    EXPECT_FALSE(fs::exists(course.dir.path / kSavedByG1)) << "nothing saved among the lessons";
    EXPECT_FALSE(run.host().worksheet().changed()) << "saved after the last change";
  }
}

// --- lessons of one session ---

// Each lesson starts from READY and an empty worksheet, whatever the one before left:
// practice left in the middle of an entry, a menu, a question or an error, or a lesson
// left between its steps with the command menu open.
TEST(CourseSession, ALessonStartsCleanWhateverCameBefore) {
  struct Case {
    const char* name;
    std::string before;  // from the start of the tutorial to the sub-menu of B
  };
  const std::string a3 = "A3r{RETURN} {RIGHT}4{DOWN}  {LEFT} ";
  const std::string practice = a3 + " ";
  const std::string to_b = "{CTRL-Z}{ESC}B";
  const Case cases[] = {
      {"practice left while typing", practice + "xyz" + to_b},
      {"practice left in a file name", practice + "/FSabc" + to_b},
      {"practice left at the replace question", practice + "/FSscratch{RETURN}/FS{RETURN}" + to_b},
      {"practice left in an error", practice + "/FSa.b.c.d{RETURN}" + to_b},
      {"practice left far from A1", practice + "{PGDN}{PGDN}{RIGHT}{RIGHT}{RIGHT}" + to_b},
      {"lesson left between steps in the menu", "A4/{RIGHT}f{ESC}{ESC}B"},
  };
  const LessonCase& b2 = lesson_case("B2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CourseCopy course;
    // The B of the case chose the topic; the lesson's own keys follow its number.
    CourseRun run(c.before + b2.keys.substr(1), course.dir.path);
    EXPECT_EQ(state.LESSON_CHAR, '2') << run.screen();
    EXPECT_EQ(state.STEP_INDEX, b2.steps) << run.screen();
    EXPECT_EQ(run.host().mode(), tabulane::Mode::ready);
    EXPECT_EQ(run.host().worksheet().serialize(), expected_cells(b2)) << run.screen();
    EXPECT_TRUE(run.border_shows(run.prompt_end())) << run.screen();
  }
}

// --- the whole course, played by the autorun driver ---

// Every lesson the menus list, played from the main menu as `tabulane --autorun` plays it,
// in one session. A lesson added to a menu is played here with no change to this file.
tabulane::AutorunResult autorun_course(const fs::path& lessons_dir, bool drivers = true) {
  TempDir data;
  tutor::reload_module();
  tabulane::AutorunOptions options;
  options.host.system_dir = lessons_dir.string();
  options.host.graphics_driver = options.host.comm_driver = drivers;
  options.data_dir = data.path.string();
  options.module_descriptor = &MODULE_DESCRIPTOR;
  return tabulane::run_autorun(options);
}

bool needs_a_driver(char topic) {
  return topic == 'D' || topic == 'F';
}

TEST(CourseAutorun, EveryListedLessonReachesItsEndAndDoesWhatItTeaches) {
  // A few effects per lesson: a cell's value once its last page is shown. A lesson without
  // a row here is still played and must reach its end.
  struct Effect {
    const char* lesson;
    const char* cell;
    double value;
  };
  const Effect effects[] = {
      {"A1", "B1", 450}, {"A3", "B3", 12},  {"B1", "B4", 60},    {"B1", "B2", 450},
      {"B2", "B3", 96},  {"B2", "B2", 8},   {"B3", "B6", 760},   {"B4", "B1", 450},
      {"G1", "B1", 475}, {"G1", "B3", 685}, {"G2", "C10", 10},   {"B5", "B6", 15},
      {"B5", "B9", 3},   {"B6", "B5", 0},   {"C1", "B4", 96},    {"C1", "C4", 8},
      {"C2", "D3", 20},  {"C2", "D5", 18},  {"C3", "C5", 12},    {"C4", "B4", 65},
      {"C4", "E1", 40},  {"D1", "B4", 390}, {"E1", "B4", 720.5}, {"E2", "B1", 1234567},
      {"E3", "B4", 535}, {"E4", "B5", 935}, {"G4", "B3", 660},
  };
  CourseCopy course;
  const tabulane::AutorunResult result = autorun_course(course.dir.path);
  std::set<std::string> played;
  for (const tabulane::AutorunLesson& lesson : result.lessons) {
    SCOPED_TRACE(lesson.report_line());
    played.insert(lesson.id.name());
    EXPECT_TRUE(lesson.reached_end);
    EXPECT_EQ(lesson.steps_played, lesson.step_total) << "the total the counter shows";
    EXPECT_GT(lesson.pages, lesson.steps_played);
    EXPECT_EQ(lesson.read_errors, 0);
    EXPECT_EQ(lesson.missing_files, 0);
    EXPECT_TRUE(lesson.host_errors.empty());
  }
  std::set<std::string> lesson_files = course.lesson_files();
  for (auto it = lesson_files.begin(); it != lesson_files.end();) {
    it = (*it)[1] == '0' ? lesson_files.erase(it) : std::next(it);
  }
  EXPECT_EQ(played, lesson_files) << "a lesson file no menu lists, or a listed lesson with none";

  for (const Effect& effect : effects) {
    SCOPED_TRACE(std::string(effect.lesson) + " " + effect.cell);
    const auto lesson = std::find_if(result.lessons.begin(), result.lessons.end(),
                                     [&](const auto& l) { return l.id.name() == effect.lesson; });
    ASSERT_NE(lesson, result.lessons.end()) << "no longer in the course: drop its row";
    tabulane::Worksheet sheet;
    ASSERT_FALSE(sheet.load(lesson->worksheet)) << lesson->worksheet;
    const auto place = tabulane::Worksheet::parse_address(effect.cell);
    ASSERT_TRUE(place);
    EXPECT_EQ(sheet.value(place->first, place->second), effect.value) << lesson->worksheet;
  }
}

// A screen file of the autorun's, as rows of characters (code points of its UTF-8).
std::vector<std::vector<std::string>> screen_cells(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\n') {
      rows.emplace_back();
      ++at;
      continue;
    }
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    rows.back().push_back(text.substr(at, end - at));
    at = end;
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string joined(const std::vector<std::string>& cells, size_t from = 0,
                   size_t to = std::string::npos) {
  std::string out;
  for (size_t c = from; c < cells.size() && c < to; ++c) out += cells[c];
  return out;
}

// What is wrong with the window's sides and top edge above the bottom edge on row
// `border`, or "".
std::string frame_fault(const std::vector<std::vector<std::string>>& screen, size_t border) {
  size_t top = border;
  while (top > 0 && !screen[top - 1].empty() && screen[top - 1].front() == "│" &&
         screen[top - 1].back() == "│")
    --top;
  if (top == border) return "no side rows above the bottom edge";
  if (top == 0) return "the window's sides reach the top of the screen";
  const std::vector<std::string>& edge = screen[top - 1];
  std::string line = "┌";
  for (size_t c = 1; c + 1 < edge.size(); ++c) line += "─";
  if (joined(edge) != line + "┐") {
    return "the top edge is missing above row " + std::to_string(top) + ": " + joined(edge);
  }
  return "";
}

// What is wrong with the window on a page screen of step `step` of `total`, or "".
std::string window_fault(const std::vector<std::vector<std::string>>& screen, int rows, int step,
                         int total) {
  constexpr size_t kCols = 80;
  if (screen.size() != static_cast<size_t>(rows)) {
    return "the screen has " + std::to_string(screen.size()) + " rows";
  }
  for (size_t r = 0; r < screen.size(); ++r) {
    if (screen[r].size() != kCols) {
      return "row " + std::to_string(r) + " is " + std::to_string(screen[r].size()) + " wide";
    }
  }
  // The bottom edge ends in the step counter: its seven cells are the number, a slash,
  // the total, each with a blank beside it, then edge pieces for the digits not needed.
  const size_t border = static_cast<size_t>(rows) - 2;
  std::string counter = " " + std::to_string(step) + "/" + std::to_string(total) + " ";
  for (size_t n = counter.size(); n < 7; ++n) counter += "─";
  const std::vector<std::string>& bottom = screen[border];
  if (bottom.front() != "└" || joined(bottom, kCols - 8) != counter + "┘") {
    return "the bottom edge is not └...─" + counter + "┘: " + joined(bottom);
  }
  return frame_fault(screen, border);
}

// Every page the course shows, on the host's default 25 rows and on the 24 rows of the
// common terminal: every row 80 cells, the window whole from its top edge to its bottom
// edge, and the step counter there naming the step and the lesson's total. Nor does the
// window stand broken while a pause shows it, as the host's redraws after the keys a
// lesson types can leave it until a replay draws it again.
TEST(CourseScreens, EveryPageShowsAWholeWindowWithItsStepCounter) {
  for (const int16_t rows : {int16_t{25}, int16_t{24}}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    CourseCopy course;
    TempDir screens, data;
    tutor::reload_module();
    tabulane::AutorunOptions options;
    options.host.system_dir = course.dir.path.string();
    options.host.rows = rows;
    options.data_dir = data.path.string();
    options.screens_dir = screens.path.string();
    options.module_descriptor = &MODULE_DESCRIPTOR;
    // The run's clock moves on only while the tutorial pauses or waits: the screen at one
    // sync is what shows until the next.
    std::map<std::string, double> seconds_broken;  // by lesson and step
    std::string broken;                            // at the last sync
    double last_sync = 0;
    options.on_sync = [&](const tabulane::Host& host, double seconds) {
      if (!broken.empty()) seconds_broken[broken] += seconds - last_sync;
      last_sync = seconds;
      broken.clear();
      if (state.MENU_PENDING == kOn || state.ON_YOUR_OWN == kOn) return;
      const std::string fault = frame_fault(screen_cells(host.screen_text()), host.rows() - 2);
      if (!fault.empty()) {
        broken = std::string(1, static_cast<char>(state.TOPIC_CHAR)) +
                 static_cast<char>(state.LESSON_CHAR) + " step " +
                 std::to_string(state.STEP_INDEX + 1) + ": " + fault.substr(0, 40);
      }
    };
    const tabulane::AutorunResult result = tabulane::run_autorun(options);
    std::map<std::string, int> totals;
    for (const tabulane::AutorunLesson& lesson : result.lessons) {
      EXPECT_TRUE(lesson.reached_end) << lesson.report_line();
      totals[lesson.id.name()] = lesson.step_total;
    }
    for (const auto& [where, seconds] : seconds_broken) {
      EXPECT_LT(seconds, 0.05) << where << ": the window stands broken for " << seconds << " s";
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(screens.path)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    size_t pages = 0;
    for (const tabulane::AutorunLesson& lesson : result.lessons) pages += lesson.pages;
    EXPECT_EQ(files.size(), pages) << "a screen for every page";
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();  // "B2-03-2.txt"
      SCOPED_TRACE(name);
      const int step = std::stoi(name.substr(3, 2));
      const std::string text = read_file(file);
      const std::string fault =
          window_fault(screen_cells(text), rows, step, totals[name.substr(0, 2)]);
      EXPECT_EQ(fault, "") << text;
    }
  }
}

// Every menu the course shows, the one after each lesson among them, stands in normal
// video from its top edge to its bottom edge. (A lesson that ends without a prompt, as A1,
// A2 and the lessons of topic F do, leaves the text attribute at reverse video.)
TEST(CourseScreens, EveryMenuIsDrawnInNormalVideo) {
  CourseCopy course;
  TempDir data;
  tutor::reload_module();
  tabulane::AutorunOptions options;
  options.host.system_dir = course.dir.path.string();
  options.data_dir = data.path.string();
  options.module_descriptor = &MODULE_DESCRIPTOR;
  std::set<std::string> menus_after;  // the lessons each menu shown followed ("" at first)
  std::vector<std::string> faults;
  std::string last_lesson;
  options.on_wait = [&](const tabulane::Host& host, std::optional<uint16_t>) {
    if (state.MENU_PENDING != kOn) {
      last_lesson = {static_cast<char>(state.TOPIC_CHAR), static_cast<char>(state.LESSON_CHAR)};
      return;
    }
    menus_after.insert(last_lesson);
    std::istringstream map(host.attribute_map());
    std::string line;
    for (int row = 0; std::getline(map, line); ++row) {
      if (row < state.TOP_ROW || row > state.BORDER_ROW) continue;
      if (line.find('R') != std::string::npos) {
        faults.push_back("the menu after " + last_lesson + ", row " + std::to_string(row) + ": " +
                         line);
      }
    }
  };
  const tabulane::AutorunResult result = tabulane::run_autorun(options);
  ASSERT_FALSE(result.lessons.empty());
  for (const tabulane::AutorunLesson& lesson : result.lessons) {
    EXPECT_TRUE(lesson.reached_end) << lesson.report_line();
    EXPECT_TRUE(menus_after.count(lesson.id.name())) << "no menu after " << lesson.id.name();
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " menu rows with reverse video, the first: "
                              << (faults.empty() ? "" : faults.front());
}

// Without the graphics and asynchronous drivers the tutorial refuses topics D and F, and
// says why; every other lesson plays as before.
TEST(CourseAutorun, TopicsNeedingADriverAreRefusedWithoutIt) {
  CourseCopy course;
  const tabulane::AutorunResult result = autorun_course(course.dir.path, false);
  ASSERT_FALSE(result.lessons.empty());
  for (const tabulane::AutorunLesson& lesson : result.lessons) {
    SCOPED_TRACE(lesson.report_line());
    if (!needs_a_driver(lesson.id.topic)) {
      EXPECT_TRUE(lesson.reached_end);
      continue;
    }
    EXPECT_FALSE(lesson.reached_end);
    EXPECT_EQ(lesson.pages, 0);
    EXPECT_EQ(lesson.refusal, lesson.id.topic == 'D'
                                  ? "Current driver set has no graphics driver."
                                  : "Current driver set has no asynchronous driver.");
  }
}

// The refusal is written over the main menu's last row: nothing of the menu's own text may
// show beside it.
TEST(CourseAutorun, ARefusedTopicsMessageStandsAloneOnItsRow) {
  for (const char topic : {'D', 'F'}) {
    SCOPED_TRACE(topic);
    CourseCopy course;
    tabulane::HostOptions options = CourseRun::options(course.dir.path);
    options.graphics_driver = false;
    options.comm_driver = false;
    CourseRun run(std::string(1, topic), options);
    const std::string message = topic == 'D' ? "Current driver set has no graphics driver."
                                             : "Current driver set has no asynchronous driver.";
    EXPECT_TRUE(stands_alone(run.host().row_text(kBorderRow - 1), message)) << run.screen();
  }
}

}  // namespace
