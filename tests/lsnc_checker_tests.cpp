// The checker: each fault reported at its line, the kinds sources must say, editor habits,
// unchecked sources, compiled lesson files reported by step, and menus the checker and
// the module refuse alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/menu.h"
#include "host/module_state.h"
#include "tests/support/lesson_sources.h"
#include "tests/support/tutor_host.h"

namespace {

using namespace testing_support;

// Feeds small lesson and menu sources, and a few built lesson files, to the checker and compares
// what it reports with what is expected. Most sources are lists of lines that lines() joins and
// build_source() takes, giving back an ok flag, the bytes and a list of diagnostics; finished
// records go to check_lesson_file() instead. The table in check_cases() holds the single-fault
// cases, with the helpers above it making the sources too long to write out. The later tests cover
// what a table row cannot say: file names, editor habits, `unchecked`, reports by step, and
// agreement with the module's own refusal of a menu.
struct CheckCase {
  // Shown by SCOPED_TRACE when the case fails; the cases have no other name, so keep it distinct.
  const char* what;
  std::vector<std::string> source;
  // Does two jobs: the wanted diagnostic must have this severity, and the build must succeed for a
  // warning and fail for an error.
  Severity severity;
  int line;
  // A part of the message, matched anywhere in it. The numbers it quotes are the checker's own
  // arithmetic, so a change to a source's length usually changes the fragment too.
  std::string fragment;
};

// A lesson of `pages` pages, each with its text and `per_page` statements after it (but
// the last); every page takes 2 + per_page.size() lines from line 4 on.
std::vector<std::string> many_pages(int pages, const std::vector<std::string>& per_page) {
  // Needs at least one page: with none the body stays empty, and the back() below has nothing to
  // replace.
  std::vector<std::string> body;
  for (int p = 0; p < pages; ++p) {
    body.push_back("  page");
    // The backslash, escaped here, says that the text goes on in the next page.
    body.push_back("  | x\\");
    // The last page gets no statements because nothing is awaited after it: an `expect` there
    // would be a fault of its own. It also leaves that page's text as the last string of the body.
    if (p + 1 < pages) body.insert(body.end(), per_page.begin(), per_page.end());
  }
  // Replaces the last page's text with one that does not say it goes on; with no page after it,
  // the backslash would draw a warning.
  body.back() = "  | x";
  return lesson(body);
}

// One page of `rows` full text rows. A fill character makes long runs, which pack small, so that
// only the expanded text need be large; zero asks for changing letters, so that the packed text is
// large as well.
std::vector<std::string> long_text(int rows, char fill_or_zero) {
  std::vector<std::string> body = {"  page"};
  for (int r = 0; r < rows; ++r) {
    std::string line;
    // 77 characters fill a text row of the 80-column window. With zero, neighbouring letters
    // differ, also from one row's end to the next row's start unless the sum comes round, so there
    // is next to nothing to pack: 28 rows hold 28 * 77 = 2156 characters, and the case expects
    // 2158 packed bytes.
    for (int c = 0; c < 77; ++c)
      line += fill_or_zero ? fill_or_zero : static_cast<char>('a' + (r + c) % 26);
    body.push_back("  | " + line);
  }
  auto source = lesson(body);
  // Puts the tallest window the checker accepts in place of the `rows` line of lesson(), its
  // second string. The text can still run past that window, which does no harm here: a case asks
  // only that its own fault be among those reported.
  source[1] = "rows 25";
  return source;
}

// A lesson of `steps` steps of one page each; step k (from 1) starts at line 2k + 1.
std::vector<std::string> many_steps(int steps) {
  std::vector<std::string> body = {"  page"};
  for (int s = 1; s < steps; ++s) {
    body.push_back("step");
    body.push_back("  page");
  }
  return lesson(body);
}

// One source for each fault, with the line and part of the message it must give. Limits are
// crossed by little where possible: 128 steps give the total byte 0x7F + 128 = 0xFF, and 129 would
// need 0x100. A source may have further errors if the wanted severity is an error, but a warning
// case must have no error at all, since its build has to succeed.
std::vector<CheckCase> check_cases() {
  // Short names to keep the rows of the table narrow. Changing a row from one to the other also
  // turns round whether its source is expected to build.
  const Severity E = Severity::kError;
  const Severity W = Severity::kWarning;
  return {
      // The module's buffers.
      {"a key stream longer than 317 bytes",
       lesson({"  keys " + std::string(160, 'a'), "  page", "  | x"}), E, 4,
       "the key stream is 326 bytes; the module holds 317"},
      {"an expected-key list longer than 126 bytes",
       many_pages(33, {"  expect anycase a", "  keys a"}), E, 4 + 31 * 4 + 2,
       "the expected-key list is 128 bytes; the module holds 126"},
      {"a highlight list longer than 256 bytes",
       many_pages(66, {"  expect a", "  hilite row 1 col 1 count 1"}), E, 4 + 64 * 4 + 3,
       "the highlight list is 260 bytes; the module holds 256"},
      {"packed text longer than 2080 bytes", long_text(28, 0), E, 4,
       "the packed text is 2158 bytes; the module holds 2080"},
      {"expanded text longer than 2050 bytes", long_text(27, 'x'), E, 4,
       "the expanded text is 2164 bytes with its length words; the module holds 2050"},
      // A step total is one byte: 0x7F plus the total.
      {"more steps than the total holds", many_steps(129), E, 259,
       "the lesson has 129 steps; its step total holds at most 128"},
      {"more steps than the tutorial plays", many_steps(100), E, 1,
       "the step total is 100; at most 99"},
      // Segments, expected keys and highlights.
      {"no segments", lesson({"  segments 0"}), E, 4, "the segment count is 0"},
      {"more segments than pages",
       lesson({"  segments 3", "  page", "  | a", "  expect a", "  page", "  | b"}), E, 4,
       "the step has 3 segments but its stream holds 2 segment ends"},
      {"a page without its expected key", lesson({"  page", "  | a", "  page", "  | b"}), E, 4,
       "page 1 needs an `expect`"},
      {"a page with two expected keys",
       lesson({"  page", "  | a", "  expect a", "  expect b", "  page", "  | b"}), E, 7,
       "page 1 has more than one `expect`"},
      {"an expected key after the last page",
       lesson({"  page", "  | a", "  expect a", "  page", "  | b", "  expect b"}), E, 9,
       "the last page of a step has no expected key"},
      {"a page with two highlights",
       lesson(
           {"  page", "  | a", "  expect a", "  hilite none", "  hilite none", "  page", "  | b"}),
       E, 8, "page 1 has more than one `hilite`"},
      {"expected keys given raw, too many",
       lesson({"  page", "  | a", "  page", "  | b", "  block-b 41 00 42 00"}), E, 8,
       "the step has 2 expected keys for 2 pages"},
      {"highlights given raw, too few",
       lesson({"  page", "  | a", "  expect a", "  page", "  | b", "  block-c"}), E, 4,
       "the step has 0 highlight pairs for 2 pages"},
      {"a highlight off the screen",
       lesson(
           {"  page", "  | a", "  expect a", "  hilite row 24 col 70 count 20", "  page", "  | b"}),
       E, 7, "the highlight of 20 cells from cell 1990 runs off the 2000-cell screen"},
      // Pauses and the stream.
      {"a pause of more than 255 tenths", lesson({"  keys a", "  pause 300", "  page"}), E, 5,
       "the pause's delay word is 0x012C"},
      {"a timed wait of more than 255 tenths",
       lesson({"  page", "  | a", "  expect pause 300", "  page", "  | b"}), E, 6,
       "0x012C (300 tenths) would wait 44 tenths; at most 255"},
      {"a pause after a key without the hand-over word",
       lesson({"  keys a", "  word 0x007F 0x0005", "  page"}), E, 5, "0x007F after a key"},
      {"a pause without its delay", lesson({"  segments 1", "  word 0x007F"}), E, 5,
       "a pause (0x007F) without its delay word"},
      // Keys the lesson types go to the host, which acts on the keys of its keyboard only.
      {"[Tutorial] typed for the host", lesson({"  keys a{F10}", "  page", "  | x"}), E, 4,
       "the key {F10} is [Tutorial]"},
      {"the key the keyboard hook translates", lesson({"  keys {CTRL-P}", "  page", "  | x"}), E, 4,
       "turns the key {CTRL-P} (0x0010) into X"},
      {"a control key the host refuses", lesson({"  keys ab{CTRL-A}", "  page", "  | x"}), E, 4,
       "the host has no use for the key {CTRL-A}"},
      {"a key word of no key", lesson({"  keys {0x300}", "  page", "  | x"}), E, 4,
       "the host has no use for the key {0x300}"},
      {"an expected key word of no key",
       lesson({"  page", "  | a", "  expect {0x1FF}", "  page", "  | b"}), E, 6,
       "page 1 waits for {0x1FF}, which no key gives"},
      {"an expected [CONTROL]-c, which ends the run",
       lesson({"  page", "  | a", "  expect {CTRL-C}", "  page", "  | b"}), E, 6,
       "page 1 waits for {CTRL-C}, which no key gives"},
      {"an expected 0x7F, which terminals send for backspace",
       lesson({"  page", "  | a", "  expect {0x7F}", "  page", "  | b"}), E, 6,
       "page 1 waits for {0x7F}, which no key gives"},
      {"words after the last page", lesson({"  page", "  | a", "  keys q"}), E, 6,
       "1 word after the step's last page is never read"},
      {"an either-case key that the stream does not type",
       lesson({"  page", "  | a", "  expect anycase a", "  keys b", "  page", "  | b"}), E, 6,
       "replaces the next stream word, b, which is another key"},
      // The key the user types for an either-case wait replaces the next stream word.
      {"an either-case key followed by no key",
       lesson({"  page", "  | a", "  expect anycase a", "  page", "  | b"}), E, 6,
       "but that is no key: the next page would never be shown"},
      {"an either-case key followed by a pause",
       lesson({"  page", "  | a", "  expect anycase a", "  pause 5", "  page", "  | b"}), E, 6,
       "the pause's delay word would go to the host as a key"},
      {"an either-case key followed by a replay",
       lesson({"  page", "  | a", "  expect anycase a", "  replay", "  page", "  | b"}), E, 6,
       "but that is no key: the word it stands for would be lost"},
      {"a replay before the first page",
       lesson({"  replay", "  page", "  | a", "  expect a", "  page", "  | b"}), E, 4,
       "the wait of page 1 is skipped"},
      {"a replay before the only page", lesson({"  replay", "  page", "  | a"}), W, 4,
       "shows it at once and ends the step"},
      // Packed text.
      {"packed text with fewer pages",
       lesson({"  page", "  expect a", "  page", "  block-d 41 00 ff"}), E, 7,
       "the packed text holds 1 page; the step has 2 segments"},
      {"packed text without its end mark", lesson({"  page", "  block-d 41 00"}), W, 5,
       "no end mark (0xFF) after its last page"},
      {"packed text cut inside a run", lesson({"  page", "  block-d fe 05"}), E, 5,
       "ends inside a run"},
      // The window.
      {"a window of 3 rows",
       {"kind lesson", "rows 3", "step", "  page"},
       E,
       2,
       "the window has 3 rows; it needs 4 to 25"},
      {"a window of 26 rows",
       {"kind lesson", "step", "  rows 26", "  page"},
       E,
       3,
       "the window has 26 rows"},
      {"window cells that do not fit the rows", lesson({"  cells 600", "  page"}), E, 4,
       "are not its rows times the width (640): its text would start 40 cells right of the "
       "window's left side"},
      {"window cells a whole row short", lesson({"  cells 560", "  page"}), W, 4,
       "are not its rows times the width (640): its text will start 1 row below"},
      {"window cells that put the text above the window", lesson({"  cells 720", "  page"}), E, 4,
       "the window's 720 cells put its text above the window's first text row"},
      {"text past the window's last row",
       {"kind lesson", "rows 4", "step", "  page", "  | a", "  | b"},
       E,
       6,
       "the text runs past the window's last text row (the window has 1 text row)"},
      {"a last line that fills the last row",
       {"kind lesson", "rows 4", "step", "  page", "  | " + std::string(77, 'a')},
       E,
       5,
       "written over the bottom border"},
      // Steps, their total and the last-step mark.
      {"a step marked last before another",
       {"kind lesson", "rows 8", "step", "  last", "  page", "step", "  page"},
       E,
       3,
       "step 1 is marked last, so the 1 step after it is never read"},
      {"no step marked last", lesson({"  not-last", "  page"}), E, 3, "no step is marked last"},
      {"a step total that is not the number of steps",
       {"kind lesson", "total 5", "rows 8", "step", "  page"},
       E,
       2,
       "the step total is 5 but the lesson has 1 step"},
      {"a step total above 99",
       {"kind lesson", "total 120", "rows 8", "step", "  page"},
       E,
       2,
       "the step total is 120; at most 99"},
      {"a first step without the total",
       {"kind lesson", "total none", "rows 8", "step", "  keys a", "  page"},
       E,
       5,
       "holds no step total"},
      {"a first word with a high byte",
       {"kind lesson", "total none", "rows 8", "step", "  word 0x0181 0x0000", "  page"},
       E,
       5,
       "must hold 0x7F plus the step total in its low byte and 0 in its high byte"},
      {"a first stream of one word",
       {"kind lesson", "total none", "rows 8", "step", "  page"},
       E,
       5,
       "must begin with the step total word"},
      {"bytes after the last step", lesson({"  page", "trailing-bytes 00"}), W, 5,
       "1 byte after the last step is never read"},
      // Menus.
      {"a menu descriptor with too few zeros",
       {"kind menu", "rows 9", "block-a 31 00 35 00 00 00", "page"},
       E,
       3,
       "the menu descriptor holds 1 zero low byte"},
      {"a menu descriptor with an odd byte",
       {"kind menu", "rows 9", "block-a 31 00 35 00 00 00 00 00 00", "page"},
       E,
       3,
       "ends in an odd byte"},
      {"an empty choice range",
       {"kind menu", "rows 9", "choices 5..1", "page"},
       E,
       3,
       "the choice range is empty: 0x35 is above 0x31"},
      // Choices the user cannot type: only the main menu's way out shuts the user in.
      {"lower-case choices",
       {"kind menu", "rows 9", "choices a..c", "page"},
       W,
       3,
       "the choice 'a' can never be chosen: keys are upper-cased"},
      {"a main menu whose way out is lower case",
       {"kind main-menu", "rows 9", "choices A..d", "prompt-next \"n\"", "prompt-end \"e\"",
        "page"},
       E,
       3,
       "the highest choice 'd' leaves the tutorial, but keys are upper-cased before they are "
       "compared, so no key leaves: write 'D'"},
      {"a main menu whose way out is a control byte",
       {"kind main-menu", "rows 9", "choices 0x01..0x03", "prompt-next \"n\"", "prompt-end \"e\"",
        "page"},
       E,
       3,
       "the highest choice 0x03 leaves the tutorial, but no key gives it"},
      {"control bytes as choices",
       {"kind menu", "rows 9", "choices 0x1D..0x1F", "page"},
       W,
       3,
       "the choice 0x1D can never be chosen: no key gives that byte"},
      {"choices above 0x7F, which name no file",
       {"kind menu", "rows 9", "choices 0x80..0x82", "page"},
       E,
       3,
       "the choice 0x80 cannot stand in a file name"},
      {"a lesson choice 0, which is the menu's own file",
       {"kind menu", "rows 9", "choices 0..2", "page"},
       E,
       3,
       "the choice '0' would open the menu's own file (TUTOR_X0) as a lesson"},
      {"a topic choice 0, which is the main menu's own file",
       {"kind main-menu", "rows 9", "choices 0..2", "prompt-next \"n\"", "prompt-end \"e\"",
        "page"},
       E,
       3,
       "the choice '0' would open the main menu's own file (TUTOR_00)"},
      {"a choice that cannot stand in a file name",
       {"kind menu", "rows 9", "choices /..2", "page"},
       E,
       3,
       "the choice '/' cannot stand in a file name"},
      {"a prompt of 80 characters",
       {"kind main-menu", "rows 9", "choices A..C", "prompt-next \"" + std::string(80, 'p') + "\"",
        "prompt-end \"e\"", "page"},
       E,
       4,
       "prompt-next is 80 characters; at most 79"},
      {"a descriptor that stops before its second prompt",
       {"kind main-menu", "rows 9", "choices 0x00..0x00", "prompt-next \"n\"", "prompt-end \"e\"",
        "page"},
       E,
       5,
       "the descriptor stops before prompt-end"},
      {"bytes after a menu",
       {"kind menu", "rows 9", "choices 1..2", "page", "trailing-bytes 01 02"},
       W,
       5,
       "2 bytes after the menu's record are never read"},
      {"a prompt wider than the screen",
       {"kind main-menu", "width 40", "rows 9", "choices A..B",
        "prompt-next \"" + std::string(41, 'n') + "\"", "prompt-end \"e\"", "page"},
       E,
       5,
       "prompt-next is 41 characters, wider than the 40-column screen"},
      {"a menu of two pages",
       {"kind menu", "rows 9", "choices 1..2", "page", "| first", "expect a", "page", "| second"},
       E,
       7,
       "a menu shows only its first page: the other page is never shown"},
      {"a menu's prompt on the row above its bottom border",
       {"kind menu", "rows 6", "choices 1..2", "page", "| Lessons", "|",
        "| Press the number of a lesson."},
       E,
       7,
       "the text stands in columns 17 to 30 of the row above the bottom border, where the "
       "tutorial's messages go"},
      {"prompts in a topic's menu",
       {"kind menu", "rows 9", "choices 1..2", "prompt-next \"n\"", "prompt-end \"e\"", "page"},
       W,
       4,
       "only the main menu's prompts are read"},
      {"a line that says it goes on, with no page after it", lesson({"  page", "  | a\\"}), W, 5,
       "the text ends here: no later page goes on"},
      // Faults of the source's own form.
      {"an unknown statement", lesson({"  frobnicate"}), E, 4, "unknown statement `frobnicate`"},
      // What a message quotes of the source cannot drive the terminal, nor run on.
      {"control characters quoted",
       lesson({"  \x1B]0;title\x07x\xC2\x9B"
               "2J\xFF"}),
       E, 4, "unknown statement `?]0;title?x?2J?`"},
      {"a long word quoted", lesson({"  " + std::string(50, 'z')}), E, 4,
       "unknown statement `" + std::string(40, 'z') + "...`"},
      {"control characters in a key name", lesson({"  keys {\x1B[2J}"}), E, 4,
       "unknown key {?[2J}"},
      {"the replay word as a key", lesson({"  keys a{CTRL-Z}"}), E, 4,
       "the key {CTRL-Z} is the replay word"},
      {"an exact '#'", lesson({"  page", "  expect #"}), E, 5,
       "can only be awaited as `expect anycase #`"},
      {"an expected key of two keys", lesson({"  page", "  expect ab"}), E, 5, "is 2 keys"},
      {"text before any page", lesson({"  | early"}), E, 4, "window text before the first `page`"},
      {"an expected key before any page", lesson({"  expect a"}), E, 4,
       "`expect` before the first `page`"},
      {"a blank at the start of a key text", lesson({"  keys  a"}), E, 4,
       "a blank at either end of a key text"},
      {"a key 0x7F where the driver reads",
       lesson({"  page", "  expect a", "  keys {0x7F}", "  page"}), E, 6,
       "would be taken as a pause"},
      {"no rows", {"kind lesson", "step", "  page"}, E, 2, "the window's `rows` are not given"},
      {"a main menu without prompts",
       {"kind main-menu", "rows 9", "choices A..B", "page"},
       E,
       2,
       "the main menu needs `prompt-next`"},
      {"an expected key in a step of one page", lesson({"  page", "  expect a"}), E, 5,
       "the step has one segment, so nothing is expected"},
      {"a key stream in a menu",
       {"kind menu", "rows 9", "keys a"},
       E,
       3,
       "a menu has no key stream"},
      {"a step in a menu", {"kind menu", "step"}, E, 2, "a menu holds one record"},
      // Files as other editors save them.
      {"lines ended by carriage returns alone",
       {"kind lesson\rrows 8\rstep\r  page"},
       E,
       1,
       "a carriage return inside a line"},
      {"UTF-16", {"\xFF\xFEk\0i\0"}, E, 1, "the file is UTF-16: save it as UTF-8"},
      // A setting said twice in one place: the later one would win unseen.
      {"rows twice at the top",
       {"kind lesson", "rows 8", "rows 9", "step", "  page"},
       E,
       3,
       "`rows` is given twice here (first at line 2)"},
      {"rows twice in a step", lesson({"  rows 6", "  cells 480", "  rows 7", "  page"}), E, 6,
       "`rows` is given twice here (first at line 4)"},
      {"the last-step mark twice", lesson({"  last", "  not-last", "  page"}), E, 5,
       "the last-step mark (`last`, `not-last`) is given twice here (first at line 4)"},
      {"a menu's choices twice",
       {"kind menu", "rows 9", "choices 1..2", "page", "| x", "choices 1..3"},
       E,
       6,
       "`choices` is given twice here (first at line 3)"},
      {"a prompt twice",
       {"kind main-menu", "rows 9", "choices A..B", "prompt-next \"a\"", "prompt-end \"b\"",
        "prompt-next \"c\"", "page"},
       E,
       6,
       "`prompt-next` is given twice here (first at line 4)"},
      {"a statement after the raw bytes", lesson({"  page", "trailing-bytes 00", "step"}), E, 6,
       "after `trailing-bytes`"},
  };
}

// Builds each source of the table and looks for its diagnostic among those given. Failures do not
// end the loop, so one run shows the whole effect of a changed rule or message.
TEST(LessonToolsChecker, EachFaultIsReportedWhereItIs) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.what);
    BuildOptions options;
    // Asks for the verdict alone. In this mode rule faults count even in a source marked
    // `unchecked`, so the result is the checker's own.
    options.check_only = true;
    // The options name no source or output, so each source has to state its kind itself; otherwise
    // that would be the fault reported.
    const BuildResult result = build_source(lines(c.source), options);
    bool found = false;
    for (const Diagnostic& d : result.diagnostics) {
      // Severity, line and text must agree in one and the same diagnostic; a right message at a
      // wrong line does not count. The |= keeps an earlier match when later diagnostics differ.
      found |= d.severity == c.severity && d.line == c.line &&
               d.message.find(c.fragment) != std::string::npos;
    }
    // The failure prints what the checker did say, which tells a moved line from a reworded
    // message.
    EXPECT_TRUE(found) << "wanted line " << c.line << ": " << c.fragment << "\ngot:\n"
                       << all_messages(result.diagnostics);
    // Checks the whole result, not the one diagnostic: a warning case fails here if its source
    // also has an error, even when the warning was found.
    EXPECT_EQ(result.ok, c.severity == Severity::kWarning) << all_messages(result.diagnostics);
  }
}

// A kind can come from the source's `kind` line, the source's name, the output's name or the
// option. The test goes from no kind at all, through each name alone, to pairs that disagree.
TEST(LessonToolsChecker, SourcesMustSayTheirKindWhenTheirNamesDoNot) {
  // Has no `kind` line on purpose, and is otherwise a complete lesson, so that its builds succeed
  // or fail by the names given with it.
  const std::string source = lines({"rows 8", "step", "  page"});
  EXPECT_FALSE(build_source(source, {}).ok);
  // at() throws when there is no diagnostic, so an empty list fails the test instead of reading
  // past its end.
  EXPECT_NE(build_source(source, {}).diagnostics.at(0).message.find("cannot tell a lesson"),
            std::string::npos);
  BuildOptions named;
  // Written with a directory and in lower case: neither may hide the lesson's name from the
  // checker.
  named.source_name = "course/tutor_b3.lesson";
  EXPECT_TRUE(build_source(source, named).ok);
  BuildOptions output_named;
  // The output's name is enough when the source has none.
  output_named.output_name = "out/TUTOR_B3.LSN";
  EXPECT_TRUE(build_source(source, output_named).ok);
  // The name says what the module takes the file for, the lesson file's first: a file
  // built as anything else would not play, so it is refused (`unchecked` builds it).
  BuildOptions menu_named;
  // The digit 0 marks a menu's own file, while B3 above is a lesson.
  menu_named.source_name = "TUTOR_B0.lesson";
  BuildOptions menu_output;
  // Here the two names disagree, lesson against menu, and no `kind` line is involved. The output's
  // name decides what the file must be, since that is the file the module opens.
  menu_output.source_name = "TUTOR_B3.lesson";
  menu_output.output_name = "out/TUTOR_B0.LSN";
  // Copied from `named`, so it keeps the source name of a lesson while the option below asks for a
  // menu.
  BuildOptions menu_by_option = named;
  menu_by_option.kind = FileKind::kMenu;
  // Each row sets one way of stating the kind against another. The third has a menu's text, so
  // that it suits the kind asked for and only the name stands against it.
  const struct {
    const char* what;
    std::string text;
    BuildOptions options;
    int line;
    const char* fragment;
  } conflicts[] = {
      {"kind against the source's name", "kind lesson\n" + source, menu_named, 1,
       "the file's name makes it a menu, which is what the module takes it for: built as a "
       "lesson it would not play"},
      {"the source's name against the output's", source, menu_output, 1,
       "makes it a menu, which is what the module takes it for: built as a lesson (as the "
       "source's name says)"},
      {"--kind against the name", lines({"rows 9", "choices 1..2", "page"}), menu_by_option, 1,
       "makes it a lesson, which is what the module takes it for: built as a menu (--kind)"},
  };
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.what);
    const BuildResult conflicting = build_source(c.text, c.options);
    EXPECT_FALSE(conflicting.ok);
    // The clash must be the only report: faults found by checking the file as the wrong kind would
    // only mislead. It is an ASSERT because the lines below read element 0.
    ASSERT_EQ(conflicting.diagnostics.size(), 1u) << all_messages(conflicting.diagnostics);
    EXPECT_EQ(conflicting.diagnostics[0].line, c.line);
    EXPECT_NE(conflicting.diagnostics[0].message.find(c.fragment), std::string::npos)
        << conflicting.diagnostics[0].message;
  }
  // The same clash as the first row, with `unchecked` added after the `kind` line. The conflict
  // counts as a rule that the author may set aside.
  const BuildResult forced = build_source("kind lesson\nunchecked\n" + source, menu_named);
  EXPECT_TRUE(forced.ok) << all_messages(forced.diagnostics);
  // A success must also deliver the file, not merely drop the error.
  EXPECT_FALSE(forced.bytes.empty());
}

TEST(LessonToolsChecker, EditorHabitsDoNotMatter) {
  // A byte-order mark, carriage returns, tabs for indentation, trailing blanks on text.
  const Bytes plain = compile_ok(lines(lesson({"  page", "  | Hello"})));
  // Has the same content as `plain`, down to the `rows 8` that lesson() supplies, so the compiled
  // bytes can be compared whole. The blanks after Hello must vanish: kept, they would become part
  // of the window's text.
  EXPECT_EQ(compile_ok("\xEF\xBB\xBFkind lesson\r\nrows 8\r\nstep\r\n\tpage\r\n\t| Hello   \r\n"),
            plain);
}

// `unchecked` turns faults against the module's rules into warnings when building. It does not
// change a check-only run, nor excuse a line that cannot be understood, such as an unknown key
// name.
TEST(LessonToolsChecker, UncheckedSourcesCompileInSpiteOfRuleFaults) {
  // Two segments are announced but only one page follows: a broken rule in a source that can still
  // be turned into bytes.
  const std::string faulty =
      lines({"kind lesson", "rows 8", "unchecked", "step", "  segments 2", "  page"});
  const BuildResult compiled = build_source(faulty, {});
  EXPECT_TRUE(compiled.ok);
  // Stops here when the list is empty, because element 0 is read next.
  ASSERT_FALSE(compiled.diagnostics.empty());
  EXPECT_EQ(compiled.diagnostics[0].severity, Severity::kWarning);
  // The first diagnostic has to say that the file was built in spite of its faults, so that the
  // warning is not taken for a minor one.
  EXPECT_NE(compiled.diagnostics[0].message.find("compiled anyway"), std::string::npos);
  BuildOptions check;
  // The same source again, now only checked: `unchecked` must not make it pass.
  check.check_only = true;
  EXPECT_FALSE(build_source(faulty, check).ok);
  // A fault of the source's own form is never let through.
  EXPECT_FALSE(build_source(faulty + "  keys {FOO}\n", {}).ok);
}

// A built file has no source lines, so its faults are placed by step number. The file is put
// together from raw records, because the faults in it would stop a normal build.
TEST(LessonToolsChecker, LessonFilesAreReportedByStep) {
  // Zero ends the page and kTextEnd ends the packed text. Both steps share this text, which is
  // correct, so the faults come from the key streams alone.
  const Bytes text = text_bytes("Hi") + Bytes{0, kTextEnd};
  // The first word is 0x7F plus a total of 1, that is 0x80, while the file has two steps. In the
  // second stream 0x7F follows the key 'a' with no hand-over word between, so it and the 5 would
  // go to the host as keys; then 0 shows the page, and the two 'z' words after it are never read.
  // The negative row count marks the second step as the last.
  const Bytes file = record(8, 1, words({0x80, 0, 0}), {}, {}, text) +
                     record(-8, 1, words({'a', 0x7F, 5, 0, 'z', 'z'}), {}, {}, text);
  std::vector<std::string> messages;
  // The kind is passed in because the check is given bare bytes, with no file name to tell it
  // from.
  for (const Diagnostic& d : check_lesson_file(file, FileKind::kLesson)) {
    messages.push_back(format_diagnostic(d, "TUTOR_A1.LSN"));
  }
  // Compares the full list, so the order of the reports matters and one report too many fails as
  // well.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "TUTOR_A1.LSN: step 1: error: the step total is 1 but the lesson has 2 steps",
                "TUTOR_A1.LSN: step 2: error: 0x007F after a key goes to the host as a key, and "
                "the word after it too: a pause there needs a hand-over word (0x00FF) before it",
                "TUTOR_A1.LSN: step 2: error: 2 words after the step's last page are never read"}));
  // With both place numbers zero the message has neither line nor step, which suits a fault of the
  // file as a whole.
  EXPECT_EQ(format_diagnostic({Severity::kError, 0, 0, "the file holds no step", true}, "F.LSN"),
            "F.LSN: error: the file holds no step");
}

// The tutorial centres its messages over a menu on the two rows above the bottom border;
// the longest of them covers columns 17 to 62 of an 80-column screen. A menu of 6 rows has
// three text rows: its second and third are those two rows.
TEST(LessonToolsChecker, AMenuLeavesTheCellsOfItsMessagesBlank) {
  // The text's first cell stands in column 2, so 15 blanks put the next character in column 17,
  // the first that the messages cover.
  const std::string blanks(15, ' ');
  struct Case {
    const char* what;
    // A blank written as {0x20} counts as blank, but a code such as {0x02} counts as text though
    // it is no letter. The cases stand in pairs at the edges: columns 16 and 63 are free, 17 and
    // 62 are not.
    std::vector<std::string> text;  // the page's lines
    int width;
    // True when the cells must be reported; the source must then fail to build, and otherwise it
    // must build without errors.
    bool refused;
  } cases[] = {
      {"text on the first row only", {"| " + std::string(77, 'x')}, 80, false},
      {"blank rows under it", {"| Lessons", "|", "|" + std::string(76, ' ') + "{0x20}"}, 80, false},
      {"the last row up to column 16", {"| Lessons", "|", "| " + std::string(15, 'x')}, 80, false},
      {"the last row from column 63",
       {"| Lessons", "|", "| " + std::string(61, ' ') + "x"},
       80,
       false},
      {"the last row at column 17", {"| Lessons", "|", "| " + blanks + "x"}, 80, true},
      {"the second row at column 62",
       {"| Lessons", "| " + std::string(60, ' ') + "x", "|"},
       80,
       true},
      {"a frame piece written as text", {"| Lessons", "| " + blanks + "{0x02}"}, 80, true},
      // On 40 columns the longest message covers the whole row.
      {"a narrow screen's last row at its first text column", {"| Lessons", "|", "| x"}, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each text is tried under both kinds of menu, as the messages appear over either.
    for (const char* kind : {"kind menu", "kind main-menu"}) {
      SCOPED_TRACE(kind);
      // Six rows put the second and third text lines on the two message rows. With another height
      // the same lines would fall elsewhere and the columns would test nothing.
      std::vector<std::string> source = {kind, "width " + std::to_string(c.width), "rows 6",
                                         "choices 1..3"};
      // A main menu without prompts is an error, which would spoil the ok check below, while
      // prompts in a topic's menu draw a warning. The std::string makes this compare characters,
      // not pointers.
      if (std::string(kind) == "kind main-menu") {
        source.push_back("prompt-next \"n\"");
        source.push_back("prompt-end \"e\"");
      }
      source.push_back("page");
      source.insert(source.end(), c.text.begin(), c.text.end());
      BuildOptions options;
      options.check_only = true;
      const BuildResult result = build_source(lines(source), options);
      // Looks for the message at any line, since the table gives no line numbers; where it is
      // reported is left to the table of check_cases().
      bool refused = false;
      for (const Diagnostic& d : result.diagnostics)
        refused |= d.severity == Severity::kError &&
                   d.message.find("where the tutorial's messages go") != std::string::npos;
      EXPECT_EQ(refused, c.refused) << all_messages(result.diagnostics);
      // Makes sure that the message cells are the only reason for a refusal, and that an accepted
      // menu has no other error.
      EXPECT_EQ(result.ok, !c.refused) << all_messages(result.diagnostics);
    }
  }
}

// A menu the module refuses when it reads it never passes the checker: the module refuses
// a main menu whose way out, its highest choice, no key gives.
TEST(LessonToolsChecker, RefusesEveryMenuTheModuleRefuses) {
  TutorHost host;  // the module's upper case is the host's
  const Bytes text = text_bytes("Menu") + Bytes{0, kTextEnd};
  int refused_by_the_module = 0;
  // The counters are int because a uint8_t would go from 255 back to 0 and the loops would not
  // end.
  for (int low = 0; low < 256; ++low) {
    for (int high = 0; high < 256; ++high) {
      // LEAVE_CHOICE_TYPEABLE() takes no arguments and reads the module's state, so both bytes
      // must be in place before the call.
      tutor::state.KEY_STREAM[0] = static_cast<uint8_t>(low);
      tutor::state.KEY_STREAM[1] = static_cast<uint8_t>(high);
      // A pair the module accepts proves nothing here, and skipping it also spares building its
      // record.
      if (tutor::LEAVE_CHOICE_TYPEABLE()) continue;
      ++refused_by_the_module;
      // The same two choices again, now as the first words of a menu's descriptor, followed by
      // filler and two short prompts. One pair thus reaches both rules, in memory for the module
      // and as a file for the checker.
      const Bytes file = record(
          9, 1, words({low, high, '-', '-', '-', '-', '-', '-', '-', 'n', 0, ' ', 'e', 0, 0}), {},
          {}, text);
      // An ASSERT, so that a broken rule stops at the first pair and names it instead of printing
      // thousands of failures.
      ASSERT_TRUE(has_errors(check_lesson_file(file, FileKind::kMainMenu)))
          << "main menu choices " << low << ".." << high;
    }
  }
  // Without this the test would pass unseen if the module's rule came to accept everything, since
  // no pair would then reach the checker.
  EXPECT_GT(refused_by_the_module, 0);
}

}  // namespace
