// The layout of window text: where lines and pages land in the packed text and on the
// screen, narrow screens, the faults of the text, and the module's own expansion agreeing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/module_state.h"
#include "tests/support/lesson_sources.h"

namespace {

using namespace testing_support;

// The trailing backslash keeps the line open across the page end. "Press the key: " has 15
// characters and "done." 5, so 77 - 20 = 57 blanks fill the line, and they belong to the second
// page.
TEST(LessonToolsLayout, PageEndingMidLineAndTheNextGoingOnThere) {
  const Bytes file = compile_ok(lines(lesson({
      "  page",
      "  | Press the key: \\",
      "  expect a",
      "  page",
      "  | done.",
      "  | Second line.",
  })));
  // The first page stops after its text; the second starts right there, and only its
  // first line is padded to the window's width.
  const Bytes packed = text_bytes("Press the key: ") + Bytes{0} + text_bytes("done.") +
                       Bytes{kRunCode, 57, ' '} + text_bytes("Second line.") + Bytes{0, kTextEnd};
  EXPECT_EQ(block_d(file), packed);
  EXPECT_EQ(shown_rows(file), (std::vector<std::string>{"Press the key: done.", "Second line."}));
}

// The packed text has no line ends: a line stops because blanks fill it up to 77 columns, three
// fewer than the screen. A run is the run code, a count and the byte. "Hello" needs 72 blanks, and
// after "abc" the 74 of padding and 3 leading ones join into 77. Four full lines of one letter are
// 308 bytes, cut into runs of 255 and 53.
TEST(LessonToolsLayout, LinesLandWhereTheSourceShowsThem) {
  const std::string full(77, 'x');
  std::string digits;
  while (digits.size() < 77) digits += "0123456789";
  // The digits fill a whole line with no two equal neighbours, so neither padding nor a run can
  // appear in the packed text.
  digits.resize(77);
  // The packed bytes and the visible rows are checked apart: the first pins down how runs are cut,
  // the second where the text lands. Rows are compared without their trailing blanks, so "a{0x20}"
  // shows as "a" although its blank is stored.
  struct Case {
    const char* what;
    std::vector<std::string> body;
    Bytes packed;  // block D
    std::vector<std::string> rows;
  } cases[] = {
      {"a line is padded with blanks; the last line is not",
       {"  page", "  | Hello", "  | World"},
       text_bytes("Hello") + Bytes{kRunCode, 72, ' '} + text_bytes("World") + Bytes{0, kTextEnd},
       {"Hello", "World"}},
      {"the padding and the next line's leading blanks are one run across the line end",
       {"  page", "  | abc", "  |    x"},
       text_bytes("abc") + Bytes{kRunCode, 77, ' '} + text_bytes("x") + Bytes{0, kTextEnd},
       {"abc", "   x"}},
      {"an empty line is a line of blanks",
       {"  page", "  | a", "  |", "  | b"},
       text_bytes("a") + Bytes{kRunCode, 76 + 77, ' '} + text_bytes("b") + Bytes{0, kTextEnd},
       {"a", "", "b"}},
      {"a full line needs no padding",
       {"  page", "  | " + digits, "  | next"},
       text_bytes(digits + "next") + Bytes{0, kTextEnd},
       {digits, "next"}},
      {"a run of one character is packed, and cut at 255",
       {"  page", "  | " + full, "  | " + full, "  | " + full, "  | " + full},
       Bytes{kRunCode, 255, 'x', kRunCode, 53, 'x', 0, kTextEnd},
       // A full last line is closed like any other: the next row's start follows it.
       {full, full, full, full, ""}},
      {"a page that starts a new line pads the line before it in its own page",
       {"  page", "  | one", "  expect a", "  page", "  | two"},
       text_bytes("one") + Bytes{kRunCode, 74, ' ', 0} + text_bytes("two") + Bytes{0, kTextEnd},
       {"one", "two"}},
      {"an empty page in between is kept and the line goes on after it",
       {"  page", "  | wait \\", "  expect a", "  page", "  expect b", "  page", "  | go"},
       text_bytes("wait ") + Bytes{0, 0} + text_bytes("go") + Bytes{0, kTextEnd},
       {"wait go"}},
      {"escapes give bytes; trailing blanks only count when kept visibly",
       {"  page", "  | {{x} {0x01}é   ", "  | a{0x20}"},
       Bytes{'{', 'x', '}', ' ', 0x01, 0x82} + Bytes{kRunCode, 71, ' '} + text_bytes("a ") +
           Bytes{0, kTextEnd},
       {"{x} \x01\x82", "a"}},
      {"what editors write for ß and µ is those letters",
       {"  page", "  | βμ ßµ"},
       Bytes{0xE1, 0xE6, ' ', 0xE1, 0xE6, 0, kTextEnd},
       {"\xE1\xE6 \xE1\xE6"}},
      {"bytes that mark page ends, runs and the end are stored as runs",
       {"  page", "  | {0x00}{0xFE}{0xFF}"},
       Bytes{kRunCode, 1, 0x00, kRunCode, 1, 0xFE, kRunCode, 1, 0xFF, 0, kTextEnd},
       {std::string("\0\xFE\xFF", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> body = c.body;
    // Every page but the last needs its expected key.
    const Bytes file = compile_ok(lines(lesson(body)));
    EXPECT_EQ(block_d(file), c.packed);
    EXPECT_EQ(shown_rows(file), c.rows);
  }
}

// The window again holds three columns fewer than the screen, 37 of 40, so the first line is full
// and "b" starts the next row with no padding between. The cell count uses the full width: 8 * 40
// = 320.
TEST(LessonToolsLayout, NarrowScreens) {
  const Bytes file = compile_ok(lines({"kind lesson", "width 40", "rows 8", "step", "  page",
                                       "  | " + std::string(37, 'a'), "  | b"}));
  EXPECT_EQ(shown_rows(file, 40), (std::vector<std::string>{std::string(37, 'a'), "b"}));
  EXPECT_EQ(decode_image(file).records[0].win_cells, 8 * 40);
}

TEST(LessonToolsLayout, FaultsOfTheTextSayWhichLine) {
  struct Case {
    const char* what;
    std::vector<std::string> source;
    int line;
    const char* fragment;
  } cases[] = {
      {"a line too long", lesson({"  page", "  | " + std::string(78, 'a')}), 5,
       "this window line is 78 characters; the window holds 77"},
      {"a line too long on a narrow screen",
       {"kind lesson", "width 40", "rows 8", "step", "  page", "  | " + std::string(38, 'a')},
       6,
       "holds 37"},
      {"a line too long with the text it goes on from",
       lesson({"  page", "  | " + std::string(70, 'a') + "\\", "  expect a", "  page",
               "  | " + std::string(8, 'b')}),
       8, "with the text it goes on from, this window line is 78 characters"},
      {"a '\\' inside a page", lesson({"  page", "  | a\\", "  | b"}), 5,
       "only a page's last line can go on"},
      {"a tab", lesson({"  page", "  | a\tb"}), 5, "a tab in window text"},
      {"a lone brace", lesson({"  page", "  | a{b"}), 5, "write {{ for a brace"},
      {"a character outside code page 437", lesson({"  page", "  | 5€"}), 5, "U+20AC"},
      {"a control glyph", lesson({"  page", "  | ☺"}), 5, "write {0xNN}"},
      {"text not right after its page", lesson({"  page", "  expect a", "  | late"}), 6,
       "must follow its `page` directly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BuildResult result = build_source(lines(c.source), {});
    EXPECT_FALSE(result.ok);
    // Must hold before diagnostics[0] is read; faults after the first are not looked at.
    ASSERT_FALSE(result.diagnostics.empty());
    EXPECT_EQ(result.diagnostics[0].line, c.line) << all_messages(result.diagnostics);
    EXPECT_NE(result.diagnostics[0].message.find(c.fragment), std::string::npos)
        << result.diagnostics[0].message;
  }
}

// The layout above relies on the tools expanding text as the module does: the module's
// own expansion of compiled texts gives the same pages.
TEST(LessonToolsLayout, TheModuleExpandsTextAsTheToolsDo) {
  // The fixed seed gives the same number sequence on each run, so a failing text can be produced
  // again.
  std::mt19937 random(7);
  std::vector<std::pair<std::string, int>> sources;  // source, width
  for (const char* name : {"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}) {
    sources.push_back({read_file(kFixtures + "/" + name + ".lesson"), 80});
  }
  for (int i = 0; i < 40; ++i) {
    // Odd rounds use the full 80 columns, even ones a width from 10 to 80.
    const int width = i % 2 ? 80 : 10 + static_cast<int>(random() % 71);
    std::vector<std::string> source = {"kind lesson", "width " + std::to_string(width), "rows 25",
                                       "step"};
    const int pages = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < pages; ++p) {
      source.push_back("  page");
      // Zero is possible, so pages without text are tried as well.
      const int text_lines = static_cast<int>(random() % 4);
      for (int l = 0; l < text_lines; ++l) {
        // A page's last line may go on in the next page; such a line and a page's first
        // line take at most half the window, so that the two always fit one line.
        const bool goes_on = l > 0 && l + 1 == text_lines && p + 1 < pages && random() % 2;
        // At width 10 the window holds 7 columns and half is 3, so two joined lines take at most
        // 6. A page's first line does not itself go on, so a joined line spans no more than two
        // pieces.
        const size_t most = l == 0 || goes_on ? (width - 3) / 2 : width - 3;
        // Runs of blanks and letters of every length, so that runs meet line ends.
        std::string line;
        const size_t length = random() % (most + 1);
        // Adds pieces of 1 to 9 equal characters, blanks two times out of three. The last piece
        // may overshoot, so the line is cut to its length afterwards.
        while (line.size() < length) {
          line += std::string(1 + random() % 9,
                              random() % 3 ? ' ' : static_cast<char>('a' + random() % 3));
        }
        line.resize(length);
        source.push_back("  | " + line + (goes_on ? "\\" : ""));
      }
      if (p + 1 < pages) source.push_back("  expect a");
    }
    sources.push_back({lines(source), width});
  }
  for (const auto& [source, width] : sources) {
    SCOPED_TRACE(source);
    BuildOptions options;
    // "main-menu" is looked for first, so a source that also contains "choices" is still built as
    // the main menu. The random sources contain neither word and are built as lessons.
    options.kind = source.find("main-menu") != std::string::npos ? FileKind::kMainMenu
                   : source.find("choices") != std::string::npos ? FileKind::kMenu
                                                                 : FileKind::kLesson;
    const BuildResult built = build_source(source, options);
    // What counts here is that an image came out; the messages are printed to explain a failure.
    ASSERT_FALSE(built.bytes.empty()) << all_messages(built.diagnostics);
    for (const StepRecord& r : decode_image(built.bytes).records) {
      const ExpandedText ours = expand_text(r.block_d, r.seg_count, width);
      Bytes expected;
      // The module stores a length word before each page, so the tools' pages are put in that form
      // to be compared: a page of 5 bytes takes 7.
      for (const Bytes& page : ours.pages) expected = expected + word(page.size()) + page;
      // Clears what the previous record left in the state, and so has to come before the four
      // inputs of the expansion are set.
      tutor::reload_module();
      std::copy(r.block_d.begin(), r.block_d.end(), tutor::state.PACKED_TEXT.begin());
      tutor::state.PACKED_TEXT_LEN = static_cast<uint16_t>(r.block_d.size());
      tutor::state.SCREEN_COLS = static_cast<int16_t>(width);
      // Tells the expansion how many pages to expect; a text with fewer pages than segments is
      // refused.
      tutor::state.SEG_COUNT = r.seg_count;
      ASSERT_TRUE(tutor::EXPAND_TEXT());
      // Takes just the part of the buffer that TEXT_PAGES_LEN covers. Vectors of unequal size
      // differ, so a wrong total length fails here too.
      EXPECT_EQ(Bytes(tutor::state.TEXT_PAGES.begin(),
                      tutor::state.TEXT_PAGES.begin() + tutor::state.TEXT_PAGES_LEN),
                expected);
    }
  }
}

}  // namespace
