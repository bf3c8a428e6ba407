// The lesson tools: key texts, the layout of window text, compile and dump round trips
// (for broken files too), the checker's faults, and the two programs.
#ifdef TUTOR_TEST_LESSONS

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/module_state.h"
#include "lesson/text_expansion.h"
#include "tools/lesson_format/compiler.h"
#include "tools/lesson_format/key_text.h"
#include "tools/lesson_format/lesson_tools.h"
#include "tools/lesson_format/source.h"

#ifdef TUTOR_HAVE_KEY_SCRIPT
#include "tabulane/frontend/key_script.h"
#endif

namespace {

using namespace lesson_tools;
namespace fs = std::filesystem;

// TUTOR_TEST_DATA has to expand to a string literal, since it is turned into a std::string before
// the subdirectory is joined on.
const std::string kFixtures = std::string(TUTOR_TEST_DATA) + "/lessons";

// Binary mode keeps carriage returns and other control bytes as they are on disk, which the byte
// comparisons below rely on. A path that cannot be opened gives an empty string and no failure of
// its own, so a wrong path shows up later as a failed compile or comparison.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through read_text, so it too gives an empty result when the path cannot be opened.
Bytes read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

Bytes text_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Ends each line with a newline, the last one included, so element n of the vector is line n + 1
// of the source. The line numbers that the fault tests expect are counted this way.
std::string lines(const std::vector<std::string>& source) {
  std::string text;
  for (const std::string& line : source) text += line + "\n";
  return text;
}

// Puts every diagnostic into one text for failure output, so that an unexpected message is seen
// together with the others from the same build.
std::string all_messages(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += format_diagnostic(d, "source") + "\n";
  return text;
}

// Builds a source that must compile; its bytes.
Bytes compile_ok(const std::string& source, std::optional<FileKind> kind = std::nullopt) {
  // Without a kind the source has to say its own, as the sources built from kLessonHead do. The
  // check below is an EXPECT because ASSERT cannot be used in a function that returns a value.
  // After a failure the bytes are returned all the same and the caller's comparison runs on them.
  BuildOptions options;
  options.kind = kind;
  const BuildResult result = build_source(source, options);
  EXPECT_TRUE(result.ok) << all_messages(result.diagnostics) << source;
  return result.bytes;
}

// Dumps a file and compiles the dump again; the bytes that come out.
Bytes dump_and_compile(const Bytes& bytes, FileKind kind, std::string* dumped = nullptr) {
  // The raw-fallback check makes sure that equal bytes were reached through the dumper's normal
  // output. The dump is also handed out through `dumped` for tests that look at its statements,
  // and the same kind goes to both the dumper and the compiler.
  const DumpResult dump = dump_lesson_file(bytes, {kind, kDefaultWidth, "TEST.LSN"});
  EXPECT_FALSE(dump.raw_fallback) << dump.source;
  if (dumped) *dumped = dump.source;
  BuildOptions options;
  options.kind = kind;
  const BuildResult result = build_source(dump.source, options);
  EXPECT_TRUE(result.ok) << all_messages(result.diagnostics) << dump.source;
  return result.bytes;
}

// Low byte first, the order of the words in a lesson file: 0x0104 becomes 04 01.
Bytes word(uint16_t w) {
  return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
}

// Joins the words without a count or an end mark, so an empty list gives an empty block.
Bytes words(std::initializer_list<uint16_t> ws) {
  Bytes out;
  for (uint16_t w : ws) {
    const Bytes b = word(w);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Builds one step directly, without the compiler, so that tests can make files that no source
// would normally give. Negative rows mark the last step. With `cells` left at 0 the cell count
// comes from the rows without their sign, times 80: -8 rows give 640 cells. For the same reason a
// count of 0 cannot be asked for when the rows are not 0.
Bytes record(int16_t rows, uint8_t segments, Bytes a, Bytes b, Bytes c, Bytes d,
             uint16_t cells = 0) {
  StepRecord r;
  r.win_rows = rows;
  r.win_cells = cells ? cells : static_cast<uint16_t>((rows < 0 ? -rows : rows) * 80);
  r.seg_count = segments;
  r.block_a = std::move(a);
  r.block_b = std::move(b);
  r.block_c = std::move(c);
  r.block_d = std::move(d);
  // append_record writes the record behind what `out` already holds, so starting from an empty
  // buffer gives just this one step.
  Bytes out;
  append_record(out, r);
  return out;
}

// Joins blocks and whole records in reading order. The left side is taken by value, so the
// operands stay unchanged and chains such as text + end bytes + text can be written in one
// expression.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------------------------------
// Key texts

TEST(LessonToolsKeys, KeyTextsParse) {
  // The table fixes these rules: names in braces ignore case; several names may mean one key, as
  // {F1} and {HELP} are both 0x190; {CTRL-x} is the letter's place in the alphabet, so Q, the
  // 17th, is 0x11; {{ is one opening brace while a closing brace stands for itself, so "{{}" is
  // two keys; and letters outside ASCII become their code page 437 bytes, é giving 0x82.
  struct Case {
    const char* text;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"a", {'a'}},
      {"Sales 1", {'S', 'a', 'l', 'e', 's', ' ', '1'}},
      {"{ESC}{esc}{Esc}", {0x1B, 0x1B, 0x1B}},
      {"{RETURN}{ENTER}{SPACE}{TAB}{BS}", {0x0D, 0x0D, 0x20, 0x09, 0x08}},
      {"{UP}{DOWN}{LEFT}{RIGHT}", {0x101, 0x102, 0x103, 0x104}},
      {"{PGDN}{PGUP}{HOME}{END}{INS}{DEL}", {0x105, 0x106, 0x107, 0x108, 0x109, 0x10A}},
      {"{F1}{HELP}{F2}{F9}{F10}{TUTORIAL}{ZOOM}",
       {0x190, 0x190, 0x191, 0x198, 0x199, 0x199, 0x19A}},
      {"{SERVICES}/", {'/', '/'}},
      {"{CTRL-A}{CTRL-Q}{ctrl-z}", {0x01, 0x11, 0x1A}},
      {"{0x105}{0X1a}{0x0}{0xFFFF}", {0x105, 0x1A, 0x0, 0xFFFF}},
      {"{{}", {'{', '}'}},
      {"}{{x", {'}', '{', 'x'}},
      {"é½", {0x82, 0xAB}},
      {"☺⌂", {0x01, 0x7F}},
      {"βμ", {0xE1, 0xE6}},  // what editors write for ß and µ
  };
  for (const Case& c : cases) {
    // Keys and error are new for each case, so nothing from one text can reach the next.
    std::vector<uint16_t> keys;
    KeyTextError error;
    EXPECT_TRUE(parse_keys(c.text, keys, error)) << c.text << ": " << error.message;
    EXPECT_EQ(keys, c.keys) << c.text;
  }
}

// Columns count from 1 and point at the start of the faulty part, which for a name is its opening
// brace: in "ab{FOO}" that is column 3, not the F at column 4.
TEST(LessonToolsKeys, FaultyKeyTextsSayWhereAndWhat) {
  struct Case {
    const char* text;
    size_t column;
    const char* fragment;
  } cases[] = {
      {"ab{FOO}", 3, "unknown key {FOO}"},
      {"{0x12345}", 1, "unknown key {0x12345}"},
      {"{0xG1}", 1, "unknown key"},
      {"{}", 1, "unknown key {}"},
      {"x{ESC", 2, "without a closing"},
      {"a\tb", 2, "write {TAB}"},
      {"€", 1, "U+20AC"},
      {"a\x7f", 2, "U+007F"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    KeyTextError error;
    EXPECT_FALSE(parse_keys(c.text, keys, error)) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    // The column has to match exactly but the message only has to contain the fragment, so its
    // wording around the fragment may change without breaking the test.
    EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.text << ": " << error.message;
  }
}

TEST(LessonToolsKeys, EveryKeyWordWritesAndReadsBack) {
  // The counter is wider than a key on purpose. A 16-bit one would go from 0xFFFF back to 0 and
  // the loop would not end.
  for (uint32_t key = 0; key <= 0xFFFF; ++key) {
    // keys_text takes a sequence of keys, so the single key is passed as an array of one. Writing
    // each of the 65536 values alone also covers the ones without a name, which have to come out
    // in some form that parse_keys reads back as exactly one key.
    const uint16_t one[] = {static_cast<uint16_t>(key)};
    const std::string text = keys_text(one);
    std::vector<uint16_t> keys;
    KeyTextError error;
    // ASSERT rather than EXPECT stops at the first bad key, since a fault in the number form could
    // otherwise repeat for tens of thousands of values.
    ASSERT_TRUE(parse_keys(text, keys, error)) << key << " as " << text;
    ASSERT_EQ(keys, std::vector<uint16_t>{one[0]}) << text;
  }
  // Blanks at the ends stay visible; inside they are plain blanks.
  const uint16_t spaced[] = {' ', 'a', ' ', 'b', ' '};
  // The compiler refuses a key text with a plain blank at either end, so the writer has to name
  // those blanks for its output to be usable in a source.
  EXPECT_EQ(keys_text(spaced), "{SPACE}a b{SPACE}");
}

#ifdef TUTOR_HAVE_KEY_SCRIPT
// Goes through the names of the other parser's table and requires one key from each parser, with
// the same value. A name that only the lesson tools know is not covered here, because the loop
// does not come across it.
TEST(LessonToolsKeys, NamesReadAsInHeadlessKeyScripts) {
  for (const tabulane::KeyName& k : tabulane::key_names()) {
    const std::string text = std::string("{") + k.name + "}";
    std::vector<uint16_t> keys;
    KeyTextError error;
    ASSERT_TRUE(parse_keys(text, keys, error)) << text << ": " << error.message;
    const std::vector<tabulane::ScriptKey> script = tabulane::parse_key_script(text);
    ASSERT_EQ(script.size(), 1u) << text;
    EXPECT_EQ(keys, std::vector<uint16_t>{script[0].key}) << text;
  }
}
#endif

// ---------------------------------------------------------------------------------------
// Window text layout

// The window's text rows as the module shows them: the step's pages expanded and laid on
// screen rows from the first text row; each row's text columns, trailing blanks trimmed.
std::vector<std::string> shown_rows(const Bytes& file, int width = 80, size_t record = 0) {
  // The image has to outlive `r`, which refers to a record inside it. Asking for a record that is
  // not there throws from at() and fails the test.
  const LessonImage image = decode_image(file);
  const StepRecord& r = image.records.at(record);
  const ExpandedText text = expand_text(r.block_d, r.seg_count, width);
  Bytes cells;
  // The pages are joined without any separator before they are cut into rows, because a page may
  // stop in the middle of a line and the next one goes on at that cell.
  for (const Bytes& page : text.pages) cells.insert(cells.end(), page.begin(), page.end());
  std::vector<std::string> rows;
  for (size_t at = 0; at < cells.size(); at += width) {
    // A row of 80 cells is a side cell, one more cell, 77 text cells and a closing side cell. The
    // left side is there for every row, even a last one that was only begun.
    EXPECT_EQ(cells[at], kSideCode);
    // The last row may be shorter than the window, since its line is not padded, so the right side
    // is checked only where the row reaches that far.
    if (at + width <= cells.size()) {
      EXPECT_EQ(cells[at + width - 1], kSideCode);
    }
    // Leaves out the right side cell of a whole row. For a short last row the end of the text
    // comes first.
    const size_t end = std::min(cells.size(), at + width - 1);
    // The inner min covers a last row of fewer than two cells: its start would otherwise lie
    // behind its end and give the string an invalid range. Such a row, and one that holds just its
    // two opening cells, becomes an empty string.
    std::string row(cells.begin() + std::min(end, at + 2), cells.begin() + end);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// Gives the text as packed in the file, without the side cells and borders, which come in only
// when it is expanded. The block is copied out before the temporary image goes away.
Bytes block_d(const Bytes& file, size_t record = 0) {
  return decode_image(file).records.at(record).block_d;
}

const std::vector<std::string> kLessonHead = {"kind lesson", "rows 8", "step"};

// Works on a copy of the head, so each test starts from the same three lines.
std::vector<std::string> lesson(std::vector<std::string> body) {
  std::vector<std::string> source = kLessonHead;
  source.insert(source.end(), body.begin(), body.end());
  return source;
}

TEST(LessonToolsLayout, PageEndingMidLineAndTheNextGoingOnThere) {
  // The backslash ends the page without ending the line, and the blank before it counts as text.
  // The line then holds 15 characters from the first page and 5 from the second, which leaves 77 -
  // 20 = 57 blanks of padding, all of them stored in the second page.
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
  // On the screen the two pages make one row, although the packed text has a page end in the
  // middle of it.
  EXPECT_EQ(shown_rows(file), (std::vector<std::string>{"Press the key: done.", "Second line."}));
}

// Each case gives the packed bytes as well as the rows they expand to, so a mistake in packing and
// one in expanding can be told apart. The run lengths follow from 77 text columns: after "Hello"
// come 77 - 5 = 72 blanks, and "a" followed by an empty line gives 76 + 77 = 153 blanks in one
// run.
TEST(LessonToolsLayout, LinesLandWhereTheSourceShowsThem) {
  // 77 is the most that fits on a line of an 80-column window. Four such lines of one letter are
  // 308 equal characters, which have to be split into runs of 255 and 53 because a run's length is
  // one byte.
  const std::string full(77, 'x');
  // A full line in which no two neighbours are equal, so nothing in it can be packed and the
  // expected bytes are the text itself. The digits are added ten at a time up to 80 and then cut
  // to 77.
  std::string digits;
  while (digits.size() < 77) digits += "0123456789";
  digits.resize(77);
  struct Case {
    const char* what;
    std::vector<std::string> body;
    // Byte by byte as stored: a run is its code, a length and the character, a 0 ends a page, and
    // kTextEnd closes the block. Text bytes with one of these three values are therefore stored as
    // runs of length 1.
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
    // Adds the case's description to failures inside the loop, including those reported from
    // compile_ok and shown_rows.
    SCOPED_TRACE(c.what);
    std::vector<std::string> body = c.body;
    // Every page but the last needs its expected key.
    const Bytes file = compile_ok(lines(lesson(body)));
    // Checked before the rows: if both fail, the packing is the place to look first.
    EXPECT_EQ(block_d(file), c.packed);
    EXPECT_EQ(shown_rows(file), c.rows);
  }
}

// The width given in the source changes both the text columns, 40 - 3 = 37, and the cell count, 8
// * 40 = 320. A line of 37 letters is therefore full and the next line follows it without padding.
// The width has to be passed to shown_rows too, or the rows would be cut at the wrong cells.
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
    // No options are given, so kind and width come from the source alone.
    const BuildResult result = build_source(lines(c.source), {});
    EXPECT_FALSE(result.ok);
    // Has to be an ASSERT, since the checks below read the first diagnostic.
    ASSERT_FALSE(result.diagnostics.empty());
    // Only the first diagnostic is compared, so the fault under test has to be reported before any
    // that follow from it.
    EXPECT_EQ(result.diagnostics[0].line, c.line) << all_messages(result.diagnostics);
    EXPECT_NE(result.diagnostics[0].message.find(c.fragment), std::string::npos)
        << result.diagnostics[0].message;
  }
}

// The layout above relies on the tools expanding text as the module does: the module's
// own expansion of compiled texts gives the same pages.
TEST(LessonToolsLayout, TheModuleExpandsTextAsTheToolsDo) {
  // The fixed seed repeats the same sources on each run of a build, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  // Each source is kept with its width because the expansion below needs the width as a number,
  // while the compiler reads it from the source.
  std::vector<std::pair<std::string, int>> sources;  // source, width
  for (const char* name : {"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}) {
    sources.push_back({read_text(kFixtures + "/" + name + ".lesson"), 80});
  }
  for (int i = 0; i < 40; ++i) {
    // Odd rounds use the full 80 columns; even ones take a width from 10 to 80. At 10 columns only
    // 7 are left for text, so lines end often and runs cross them.
    const int width = i % 2 ? 80 : 10 + static_cast<int>(random() % 71);
    std::vector<std::string> source = {"kind lesson", "width " + std::to_string(width), "rows 25",
                                       "step"};
    const int pages = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < pages; ++p) {
      source.push_back("  page");
      // May be 0, which gives a page without text, so empty pages at the start, in the middle and
      // at the end come up as well.
      const int text_lines = static_cast<int>(random() % 4);
      for (int l = 0; l < text_lines; ++l) {
        // A page's last line may go on in the next page; such a line and a page's first
        // line take at most half the window, so that the two always fit one line.
        const bool goes_on = l > 0 && l + 1 == text_lines && p + 1 < pages && random() % 2;
        // At width 10 the half is (10 - 3) / 2 = 3, and two such pieces make 6 of the 7 columns.
        // The condition groups as (first line or goes on) ? half : full. A page's first line
        // cannot itself go on, since goes_on needs l > 0, so more than two pieces do not add up on
        // one line.
        const size_t most = l == 0 || goes_on ? (width - 3) / 2 : width - 3;
        // Runs of blanks and letters of every length, so that runs meet line ends.
        std::string line;
        // From 0 up to and including the limit, so both empty and exactly full lines can occur.
        const size_t length = random() % (most + 1);
        while (line.size() < length) {
          // Adds a run of 1 to 9 equal characters, blanks twice as often as letters. Neighbouring
          // runs may use the same character and so join into a longer one.
          line += std::string(1 + random() % 9,
                              random() % 3 ? ' ' : static_cast<char>('a' + random() % 3));
        }
        // The last run may have gone past the chosen length, so it is cut back here to keep the
        // line within the window.
        line.resize(length);
        source.push_back("  | " + line + (goes_on ? "\\" : ""));
      }
      // Every page but the last has to say which key it waits for, or the checker reports an
      // error.
      if (p + 1 < pages) source.push_back("  expect a");
    }
    sources.push_back({lines(source), width});
  }
  for (const auto& [source, width] : sources) {
    SCOPED_TRACE(source);
    BuildOptions options;
    // The kind is told from words in the source. "main-menu" is looked for first because a main
    // menu has choices too and would otherwise be taken for a topic's menu. The generated sources
    // hold neither word, as their text is made of blanks and the letters a to c.
    options.kind = source.find("main-menu") != std::string::npos ? FileKind::kMainMenu
                   : source.find("choices") != std::string::npos ? FileKind::kMenu
                                                                 : FileKind::kLesson;
    const BuildResult built = build_source(source, options);
    // Without bytes there would be nothing to compare, so this stops with the compiler's messages.
    ASSERT_FALSE(built.bytes.empty()) << all_messages(built.diagnostics);
    for (const StepRecord& r : decode_image(built.bytes).records) {
      const ExpandedText ours = expand_text(r.block_d, r.seg_count, width);
      Bytes expected;
      // The module keeps its pages in one buffer, each behind a word with its length, so the
      // tools' separate pages are brought into that form before the comparison.
      for (const Bytes& page : ours.pages) expected = expected + word(page.size()) + page;
      // Done for each step, before the inputs are set, so that a step's expansion does not depend
      // on the one before it.
      tutor::reload_module();
      // std::copy does not check the room in the target, so a text put through this test has to
      // fit the module's packed-text buffer. Generated ones have at most 4 pages of 3 lines of 77
      // characters.
      std::copy(r.block_d.begin(), r.block_d.end(), tutor::state.PACKED_TEXT.begin());
      tutor::state.PACKED_TEXT_LEN = static_cast<uint16_t>(r.block_d.size());
      tutor::state.SCREEN_COLS = static_cast<int16_t>(width);
      tutor::state.SEG_COUNT = r.seg_count;
      ASSERT_TRUE(tutor::EXPAND_TEXT());
      // Compares only the part of the buffer that the module says it has filled.
      EXPECT_EQ(Bytes(tutor::state.TEXT_PAGES.begin(),
                      tutor::state.TEXT_PAGES.begin() + tutor::state.TEXT_PAGES_LEN),
                expected);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Compile, dump, compile

TEST(LessonToolsRoundTrip, FixturesCompileCleanAndComeBackTheSame) {
  // Counted so that a fixture folder without lessons cannot pass by running no checks. The number
  // at the end has to be changed when a fixture is added or taken away.
  size_t fixtures = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".lesson") continue;
    ++fixtures;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    BuildOptions options;
    // The sources may leave their kind to their names, so the builder is told where the text came
    // from.
    options.source_name = entry.path().string();
    const BuildResult built = build_source(read_text(entry.path()), options);
    EXPECT_TRUE(built.ok);
    // Asks for more than `ok`: the fixtures have to compile without warnings too.
    EXPECT_TRUE(built.diagnostics.empty()) << all_messages(built.diagnostics);
    // The build compiled the same bytes with tutor_add_lessons.
    EXPECT_EQ(read_bytes(fs::path(TUTOR_TEST_LESSONS) / (name + ".LSN")), built.bytes);

    // The result is used without a test for a missing value, so each fixture's name has to be one
    // from which the kind can be told.
    const FileKind kind = *kind_from_file_name(name);
    std::string dumped;
    EXPECT_EQ(dump_and_compile(built.bytes, kind, &dumped), built.bytes);
    // A sound file dumps structured: no raw forms, nothing unchecked.
    for (const char* raw :
         {"\nunchecked", "  block-", "\ntrailing-bytes", "  word ", "\ntotal none"}) {
      // The patterns start with a newline or with the indentation of a step's statements, so they
      // look for statements and not for the same words within a line of text.
      EXPECT_EQ(dumped.find(raw), std::string::npos) << raw << " in\n" << dumped;
    }
  }
  EXPECT_EQ(fixtures, 3u);
}

// Compares the compiled words with values written out by hand. A round trip alone would not notice
// if compiler and dumper shared the same wrong idea of the format.
TEST(LessonToolsRoundTrip, TheFixtureLessonHoldsWhatItsSourceSays) {
  const Bytes file = compile_ok(read_text(kFixtures + "/TUTOR_A1.lesson"), FileKind::kLesson);
  const LessonImage image = decode_image(file);
  ASSERT_EQ(image.records.size(), 3u);
  const StepRecord& first = image.records[0];
  EXPECT_EQ(first.win_rows, 8);
  EXPECT_EQ(first.win_cells, 640);
  EXPECT_EQ(first.seg_count, 3);
  // Step total 3 in the first word, the opening pause, a page, the key, the hand-over
  // word that the pause after a key needs, the pause, a page, a key, the last page.
  EXPECT_EQ(first.block_a, words({0x7F + 3, 5, 0, 0x104, 0xFF, 0x7F, 3, 0, 0x102, 0}));
  // One entry for each page but the last: two keys for three pages.
  EXPECT_EQ(first.block_b, words({0x104, 0x102}));
  // The highlights are pairs of first cell and count. Rows and columns count from 0, so row 3,
  // column 4 is cell 3 * 80 + 4 = 244, lit for 9 cells. The pair 0, 0 belongs to the page without
  // a highlight.
  EXPECT_EQ(first.block_c, words({3 * 80 + 4, 9, 0, 0}));
  // An entry that accepts either case takes two words, '@' and then the key, so the list can be
  // longer than the number of keys waited for.
  EXPECT_EQ(image.records[1].block_b, words({'@', 's', '#', 10}));
  // The rows are negative because this is the last step; the window itself still has 8 rows.
  EXPECT_EQ(image.records[2].win_rows, -8);
  // Only the first step's stream begins with the step total, so this one may start straight with a
  // page end. 0x1A is the replay word, which a source cannot write as a key.
  EXPECT_EQ(image.records[2].block_a, words({0, 0x107, 0x1A, 0}));
  EXPECT_EQ(shown_rows(file, 80, 0),
            (std::vector<std::string>{
                "The cell pointer shows the cell you are working in. To move it one column",
                "to the right, press [RIGHT].",
                "The pointer moved one column. Press [DOWN] to move it one row down. Good."}));
}

TEST(LessonToolsRoundTrip, MenusHoldTheirDescriptor) {
  const Bytes main_menu =
      compile_ok(read_text(kFixtures + "/TUTOR_00.lesson"), FileKind::kMainMenu);
  const Bytes a = decode_image(main_menu).records.at(0).block_a;
  Bytes low;
  // The descriptor uses one word per character with the high byte at 0. The loop reads in pairs
  // and so needs an even number of bytes; it collects the low bytes to compare them as plain text.
  for (size_t k = 0; k < a.size(); k += 2) {
    EXPECT_EQ(a[k + 1], 0);
    low.push_back(a[k]);
  }
  const std::string next = "  Press SPACE for the next step, ESC for the menu.  ";
  const std::string end = "  Press SPACE to practise ON YOUR OWN, ESC for the menu.  ";
  // The first and last choice come first, then seven blanks, the prompt for the next step closed
  // by a 0, a blank, and the prompt for the end closed by two zeros. The blanks inside the quoted
  // prompts belong to them.
  const Bytes descriptor = Bytes{'A', 'B'} + Bytes(7, ' ') + text_bytes(next) + Bytes{0, ' '} +
                           text_bytes(end) + Bytes{0, 0};
  EXPECT_EQ(low, descriptor);

  const Bytes menu = compile_ok(read_text(kFixtures + "/TUTOR_A0.lesson"), FileKind::kMenu);
  // A topic's menu has no prompts: just the choice range, here the single choice 1, and the three
  // zeros.
  EXPECT_EQ(decode_image(menu).records.at(0).block_a, words({'1', '1', 0, 0, 0}));
}

// One file for the round trip, which has to give back the same bytes whether or not the checker
// accepts it.
struct BrokenFile {
  const char* what;
  FileKind kind;
  Bytes bytes;
  // Decides two things: whether the checker has to find an error, and whether the dump has to
  // carry the `unchecked` statement without which it would not compile. A case that brings
  // warnings only has false here.
  bool breaks_rules;  // the checker finds an error
};

// The cases with `false` are files that the compiler would write differently or that only bring
// warnings. Four equal letters stored one by one, for example, would be packed as a run. The
// dumper has to notice this and keep the bytes as they are, or the second compile would tidy them
// up.
std::vector<BrokenFile> broken_files() {
  const Bytes text = text_bytes("Hi") + Bytes{0, kTextEnd};
  // The smallest sound lesson: 0x80 is 0x7F plus a total of 1, the next word is the opening
  // pause's delay of 0, and the last 0 ends the only segment. Most lesson cases below change one
  // thing in it.
  const Bytes good_step = record(-8, 1, words({0x80, 0, 0}), {}, {}, text);
  return {
      {"an empty file", FileKind::kLesson, {}, true},
      {"a lesson cut in its first header", FileKind::kLesson, {0x08, 0x00, 0x80}, true},
      {"a stream with an odd byte", FileKind::kLesson,
       record(-8, 1, words({0x80, 0, 0}) + Bytes{0x41}, {}, {}, text), true},
      {"a step of no segments", FileKind::kLesson, record(-8, 0, words({0x80, 0}), {}, {}, text),
       true},
      {"text packed differently from the compiler", FileKind::kLesson,
       record(-8, 1, words({0x80, 0, 0}), {}, {}, text_bytes("aaaa") + Bytes{0, kTextEnd}), false},
      {"an '@' entry without its key", FileKind::kLesson,
       record(-8, 2, words({0x80, 0, 0, 'a', 0}), words({'@'}), words({0, 0}),
              text_bytes("a") + Bytes{0, 0, kTextEnd}),
       true},
      {"a highlight list of three bytes", FileKind::kLesson,
       record(-8, 2, words({0x80, 0, 0, 0}), words({'a'}), Bytes{1, 2, 3}, Bytes{0, 0, kTextEnd}),
       true},
      {"a total word with a high byte", FileKind::kLesson,
       record(-8, 1, words({0x0180, 0, 0}), {}, {}, text), true},
      {"a pause after a key without its hand-over word", FileKind::kLesson,
       record(-8, 1, words({0x80, 0, 'a', 0x7F, 5, 0}), {}, {}, text), true},
      {"a pause delay with a high byte", FileKind::kLesson,
       record(-8, 1, words({0x80, 0x0105, 0}), {}, {}, text), true},
      {"a step after the last one", FileKind::kLesson, good_step + good_step, true},
      {"no step marked last", FileKind::kLesson, record(8, 1, words({0x80, 0, 0}), {}, {}, text),
       true},
      {"bytes after the last step", FileKind::kLesson, good_step + Bytes{1, 2, 3}, false},
      {"a hand-over word where the driver reads, before a pause", FileKind::kLesson,
       record(-8, 1, words({0x80, 0, 0xFF, 0x7F, 3, 0}), {}, {}, text), false},
      {"a menu descriptor with high bytes", FileKind::kMenu,
       record(9, 1, words({0x1231, 0x35, 0, 0, 0}), {}, {}, text), false},
      {"a menu descriptor with too few zeros", FileKind::kMenu,
       record(9, 1, words({'1', '5', 0}), {}, {}, text), true},
      {"a main menu whose prompts are not laid out as the compiler does", FileKind::kMainMenu,
       record(9, 1, words({'A', 'C', 1, 2, 3, 4, 5, 6, 7, 'n', 0, 'x', 'e', 0, 0}), {}, {}, text),
       false},
      {"a menu followed by more bytes", FileKind::kMenu,
       record(9, 1, words({'1', '5', 0, 0, 0}), {}, {}, text) + good_step, false},
      {"a menu with packed text beyond its end mark", FileKind::kMenu,
       record(9, 1, words({'1', '5', 0, 0, 0}), {}, {}, text + Bytes{7, 7}), false},
  };
}

TEST(LessonToolsRoundTrip, BrokenFilesComeBackTheSame) {
  for (const BrokenFile& c : broken_files()) {
    SCOPED_TRACE(c.what);
    std::string dumped;
    EXPECT_EQ(dump_and_compile(c.bytes, c.kind, &dumped), c.bytes);
    // Looks for `unchecked` as a whole line. It must be missing for files without errors, as it
    // would switch off the check for somebody who goes on to edit the dump.
    EXPECT_EQ(dumped.find("\nunchecked\n") != std::string::npos, c.breaks_rules) << dumped;
    // has_errors leaves warnings out of account, so bytes after the last step do not count as
    // broken here.
    EXPECT_EQ(has_errors(check_lesson_file(c.bytes, c.kind)), c.breaks_rules)
        << all_messages(check_lesson_file(c.bytes, c.kind));
  }
}

TEST(LessonToolsRoundTrip, EveryCutAndChangedByteComesBackTheSame) {
  for (const char* name : {"TUTOR_A1", "TUTOR_00"}) {
    SCOPED_TRACE(name);
    const FileKind kind = *kind_from_file_name(name);
    const Bytes file = compile_ok(read_text(kFixtures + "/" + name + ".lesson"), kind);
    // Starts at size 0 and stops before the full length, so each shorter beginning of the file is
    // tried. All of them have to be reported, since each one ends before the last record is
    // complete.
    for (size_t size = 0; size < file.size(); ++size) {
      const Bytes cut(file.begin(), file.begin() + size);
      ASSERT_EQ(dump_and_compile(cut, kind), cut) << "cut to " << size;
      EXPECT_TRUE(has_errors(check_lesson_file(cut, kind))) << "cut to " << size;
    }
    // Every byte gets two of these, in turn: a segment or page end, a pause, a hand-over
    // word or end mark, and a near miss.
    for (size_t at = 0; at < file.size(); ++at) {
      // The fourth value flips the lowest bit of the byte that is there, so 0x41 becomes 0x40. It
      // is the one of the four that is sure to differ from the original.
      const uint8_t values[] = {0x00, 0x7F, 0xFF, static_cast<uint8_t>(file[at] ^ 0x01)};
      // The offsets alternate between two pairs: even ones get 0x00 and 0xFF, odd ones get 0x7F
      // and the flipped byte. Trying all four at each offset would double the number of round
      // trips.
      for (uint8_t value : {values[at % 4], values[(at + 2) % 4]}) {
        Bytes changed = file;
        changed[at] = value;
        // Only the round trip is required here, not an error from the checker, because a changed
        // byte can still leave a sound file. The plus sign makes the value print as a number
        // instead of a character.
        ASSERT_EQ(dump_and_compile(changed, kind), changed) << "byte " << at << " = " << +value;
      }
    }
  }
}

TEST(LessonToolsRoundTrip, RandomFilesComeBackTheSame) {
  std::mt19937 random(20240611);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  // Gives a block of 0 to `most` random bytes. Odd lengths are wanted, as streams of words have to
  // survive a stray last byte.
  auto some = [&](size_t most) {
    Bytes b(random() % (most + 1));
    for (uint8_t& x : b) x = byte();
    return b;
  };
  for (int i = 0; i < 300; ++i) {
    // The kind goes round in threes and the shape below in twos, so each kind meets both shapes,
    // 50 files for each pair. The cast relies on the three kinds having the values 0 to 2.
    const FileKind kind = static_cast<FileKind>(i % 3);
    // Half of them pure noise, half records of the right shape with noisy contents.
    Bytes file;
    if (i % 2) {
      file = some(300);
    } else {
      const size_t steps = 1 + random() % 3;
      for (size_t s = 0; s < steps; ++s) {
        // From 0 to 3, with no regard to the pages that the blocks really hold, so the count and
        // the contents mostly disagree.
        const auto segments = static_cast<uint8_t>(random() % 4);
        // The remainder becomes an int before 15 is taken away, because the generator's type is
        // unsigned and would wrap. The rows run from -15 to 14, so a step marked last may well
        // have others behind it. The cell count is independent of them, except that a drawn 0
        // makes record() work it out.
        file = file + record(static_cast<int16_t>(static_cast<int>(random() % 30) - 15), segments,
                             some(24), some(12), some(12), some(40),
                             static_cast<uint16_t>(random() % 3000));
      }
    }
    SCOPED_TRACE(i);
    // Stops at the first file that does not come back, with its round number in the trace.
    ASSERT_EQ(dump_and_compile(file, kind), file);
  }
}

// ---------------------------------------------------------------------------------------
// The checker

struct CheckCase {
  // Names the case in failure output; nothing is compared with it.
  const char* what;
  std::vector<std::string> source;
  // Also decides what the build has to return: a case with a warning must come through as ok, so
  // its source may not contain an error besides.
  Severity severity;
  // Counts from 1 in the source joined by lines(). It is the line of the faulty statement where
  // there is one, and otherwise the step's own line or the line after which something is wanting.
  int line;
  const char* fragment;
};

// A lesson of `pages` pages, each with its text and `per_page` statements after it (but
// the last); every page takes 2 + per_page.size() lines from line 4 on.
std::vector<std::string> many_pages(int pages, const std::vector<std::string>& per_page) {
  // All the pages go on in one window line, so even 66 of them put only 66 characters into one row
  // and no fault about the window's width or height gets in the way of the one being tested.
  std::vector<std::string> body;
  for (int p = 0; p < pages; ++p) {
    body.push_back("  page");
    body.push_back("  | x\\");
    if (p + 1 < pages) body.insert(body.end(), per_page.begin(), per_page.end());
  }
  // The last page has no statements after it, so the final element is its text line. It is
  // replaced by one without the backslash, since no later page is there to go on. This needs at
  // least one page.
  body.back() = "  | x";
  return lesson(body);
}

// With a fill letter the text packs into a few runs but still expands to its full size; with 0 it
// cannot be packed at all. This lets the limits for packed and expanded text be passed one at a
// time. 28 unpacked lines are 28 * 77 + 2 = 2158 bytes; 27 filled ones expand to 27 * 80 cells,
// two cells of the next row and a length word, 2164 bytes in all.
std::vector<std::string> long_text(int rows, char fill_or_zero) {
  std::vector<std::string> body = {"  page"};
  for (int r = 0; r < rows; ++r) {
    // Without a fill letter each character is the next in the alphabet, and each line starts one
    // letter further than the one before, so neighbours differ across line ends too.
    std::string line;
    for (int c = 0; c < 77; ++c)
      line += fill_or_zero ? fill_or_zero : static_cast<char>('a' + (r + c) % 26);
    body.push_back("  | " + line);
  }
  auto source = lesson(body);
  // Replaces the head's `rows 8` with the tallest window allowed. These texts are still taller
  // than that window, so the checker may report more than the fault the case looks for.
  source[1] = "rows 25";
  return source;
}

std::vector<CheckCase> check_cases() {
  // An error makes the build fail, as for data that does not fit the module's buffers or would be
  // read wrongly.
  const Severity E = Severity::kError;
  // A warning leaves the build ok, as for words or bytes that are never read.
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
      {"a pause after a key without the hand-over word",
       lesson({"  keys a", "  word 0x007F 0x0005", "  page"}), E, 5, "0x007F after a key"},
      {"a pause without its delay", lesson({"  segments 1", "  word 0x007F"}), E, 5,
       "a pause (0x007F) without its delay word"},
      {"words after the last page", lesson({"  page", "  | a", "  keys q"}), W, 6,
       "1 word after the step's last page is never read"},
      {"an either-case key that the stream does not type",
       lesson({"  page", "  | a", "  expect anycase a", "  keys b", "  page", "  | b"}), W, 6,
       "replaces the next stream word, b, which is another key"},
      {"an either-case key followed by no key",
       lesson({"  page", "  | a", "  expect anycase a", "  page", "  | b"}), W, 6,
       "but that is no key"},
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
      {"window cells that do not fit the rows", lesson({"  cells 600", "  page"}), W, 4,
       "are not its rows times the width (640)"},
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
      {"lower-case choices",
       {"kind menu", "rows 9", "choices a..c", "page"},
       W,
       3,
       "lower-case choices can never be chosen"},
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
      {"prompts in a topic's menu",
       {"kind menu", "rows 9", "choices 1..2", "prompt-next \"n\"", "prompt-end \"e\"", "page"},
       W,
       4,
       "only the main menu's prompts are read"},
      {"a line that says it goes on, with no page after it", lesson({"  page", "  | a\\"}), W, 5,
       "the text ends here: no later page goes on"},
      // Faults of the source's own form.
      {"an unknown statement", lesson({"  frobnicate"}), E, 4, "unknown statement `frobnicate`"},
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
      {"a statement after the raw bytes", lesson({"  page", "trailing-bytes 00", "step"}), E, 6,
       "after `trailing-bytes`"},
  };
}

// A source may give several diagnostics, so it is enough that one has the wanted severity, line
// and fragment together. This differs from the layout faults above, where the first has to match.
TEST(LessonToolsChecker, EachFaultIsReportedWhereItIs) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.what);
    BuildOptions options;
    // Checks the source as strictly as the tool's check mode does. Kind and width are left to the
    // source, which is why the cases state their kind.
    options.check_only = true;
    const BuildResult result = build_source(lines(c.source), options);
    bool found = false;
    for (const Diagnostic& d : result.diagnostics) {
      // The three conditions have to hold for the same diagnostic; the result is then gathered
      // over all of them.
      found |= d.severity == c.severity && d.line == c.line &&
               d.message.find(c.fragment) != std::string::npos;
    }
    EXPECT_TRUE(found) << "wanted line " << c.line << ": " << c.fragment << "\ngot:\n"
                       << all_messages(result.diagnostics);
    // For error cases the build must fail, and for warning cases it must succeed, which also shows
    // that the source has no second, graver fault.
    EXPECT_EQ(result.ok, c.severity == Severity::kWarning) << all_messages(result.diagnostics);
  }
}

TEST(LessonToolsChecker, SourcesMustSayTheirKindWhenTheirNamesDoNot) {
  // Sound except that it has no `kind` line, so only the names given below decide whether it
  // compiles.
  const std::string source = lines({"rows 8", "step", "  page"});
  EXPECT_FALSE(build_source(source, {}).ok);
  EXPECT_NE(build_source(source, {}).diagnostics.at(0).message.find("cannot tell a lesson"),
            std::string::npos);
  BuildOptions named;
  // The folder in front and the lower-case letters must not keep the name from being recognised.
  named.source_name = "course/tutor_b3.lesson";
  EXPECT_TRUE(build_source(source, named).ok);
  BuildOptions output_named;
  // The output's name is enough by itself, with no source name given.
  output_named.output_name = "out/TUTOR_B3.LSN";
  EXPECT_TRUE(build_source(source, output_named).ok);
  // The name says what the module takes the file for; a source that says otherwise is
  // warned about.
  BuildOptions menu_named;
  menu_named.source_name = "TUTOR_B0.lesson";
  // Puts the missing `kind` line in front, so source and name now disagree.
  const BuildResult conflicting = build_source("kind lesson\n" + source, menu_named);
  EXPECT_TRUE(conflicting.ok);
  // Exactly one: the conflict is reported and the rest of the source raises nothing.
  ASSERT_EQ(conflicting.diagnostics.size(), 1u);
  EXPECT_NE(conflicting.diagnostics[0].message.find("makes it a menu"), std::string::npos);
}

TEST(LessonToolsChecker, EditorHabitsDoNotMatter) {
  // A byte-order mark, carriage returns, tabs for indentation, trailing blanks on text.
  const Bytes plain = compile_ok(lines(lesson({"  page", "  | Hello"})));
  // The byte-order mark can stand directly before `kind` in the literal because k is no hex digit
  // and so ends the last escape.
  EXPECT_EQ(compile_ok("\xEF\xBB\xBFkind lesson\r\nrows 8\r\nstep\r\n\tpage\r\n\t| Hello   \r\n"),
            plain);
}

TEST(LessonToolsChecker, UncheckedSourcesCompileInSpiteOfRuleFaults) {
  // The step claims 2 segments but has one page. This is a fault against the lesson rules in a
  // source that is otherwise well formed, the sort that `unchecked` lets through.
  const std::string faulty =
      lines({"kind lesson", "rows 8", "unchecked", "step", "  segments 2", "  page"});
  const BuildResult compiled = build_source(faulty, {});
  EXPECT_TRUE(compiled.ok);
  ASSERT_FALSE(compiled.diagnostics.empty());
  // The fault is still reported, but lowered to a warning, and it comes first.
  EXPECT_EQ(compiled.diagnostics[0].severity, Severity::kWarning);
  EXPECT_NE(compiled.diagnostics[0].message.find("compiled anyway"), std::string::npos);
  // Check mode takes no notice of `unchecked`: the same source that compiles above is refused
  // here.
  BuildOptions check;
  check.check_only = true;
  EXPECT_FALSE(build_source(faulty, check).ok);
  // A fault of the source's own form is never let through.
  EXPECT_FALSE(build_source(faulty + "  keys {FOO}\n", {}).ok);
}

TEST(LessonToolsChecker, LessonFilesAreReportedByStep) {
  const Bytes text = text_bytes("Hi") + Bytes{0, kTextEnd};
  // Two steps with one fault about the total and two in the second stream. The first word, 0x80,
  // says 1 step. In the second stream 0x7F comes right after the key 'a' with no 0xFF between
  // them, and two words follow the 0 that ends its only segment.
  const Bytes file = record(8, 1, words({0x80, 0, 0}), {}, {}, text) +
                     record(-8, 1, words({'a', 0x7F, 5, 0, 'z', 'z'}), {}, {}, text);
  std::vector<std::string> messages;
  // Diagnostics about a compiled file carry a step number in place of a source line. They are
  // compared as a whole list, so their order and number count as well as their wording.
  for (const Diagnostic& d : check_lesson_file(file, FileKind::kLesson)) {
    messages.push_back(format_diagnostic(d, "TUTOR_A1.LSN"));
  }
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{
          "TUTOR_A1.LSN: step 1: error: the step total is 1 but the lesson has 2 steps",
          "TUTOR_A1.LSN: step 2: error: 0x007F after a key goes to the host as a key, and "
          "the word after it too: a pause there needs a hand-over word (0x00FF) before it",
          "TUTOR_A1.LSN: step 2: warning: 2 words after the step's last page are never read"}));
  // With line and step both 0 the message has no place to name, and only the file's name is put in
  // front.
  EXPECT_EQ(format_diagnostic({Severity::kError, 0, 0, "the file holds no step", true}, "F.LSN"),
            "F.LSN: error: the file holds no step");
}

// ---------------------------------------------------------------------------------------
// The programs

class LessonToolsPrograms : public ::testing::Test {
 protected:
  // Every test begins with an empty folder that holds one lesson with a rule fault. Its source
  // states the kind, since the name `bad` does not tell it.
  void SetUp() override {
    // One folder per test and process: CTest runs the tests in parallel.
    dir_ = fs::path(::testing::TempDir()) /
           ("lesson_tools_programs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder's name can come up again when a process number is reused, so remains of an
    // interrupted run are cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The stream is a temporary, closed at the end of this statement, so the lesson is completely
    // on disk before a program is started.
    std::ofstream(dir_ / "bad.lesson") << "kind lesson\nrows 8\nstep\n  segments 2\n  page\n";
  }
  // The paths handed out by path() are gone after the test, whether it passed or not.
  void TearDown() override { fs::remove_all(dir_); }

  // The exit status of a shell command line, with the programs' output thrown away.
  static int run(const std::string& command) {
    // The redirection is added at the end and so belongs to the last command of a chain. An
    // earlier one that writes its output to a file with its own `>` still does.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status, not the exit status, and has to be taken apart. A shell
    // that was ended by a signal gives -1, which matches none of the expected values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The programs are run from the build's folder by full path, so an installed copy on the search
  // path is not picked up.
  static std::string tool(const char* name) { return std::string(TUTOR_BIN_DIR) + "/" + name; }
  // Only joins the name to the test's folder; nothing is created, which lets the tests name inputs
  // that do not exist on purpose. The result goes into command lines without quotes.
  std::string path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// 0 means that all went well, 1 that an input is faulty or cannot be read, and 2 that the command
// line itself makes no sense. Compiling without `-o` is a 2, and so is `--check` together with
// `-o`. With several inputs to check, one that fails is enough for a 1.
TEST_F(LessonToolsPrograms, ExitStatusSaysWhatHappened) {
  const std::string good = kFixtures + "/TUTOR_A1.lesson";
  const std::string good_lsn = std::string(TUTOR_TEST_LESSONS) + "/TUTOR_A1.LSN";
  const std::string lsnc = tool("lsnc");
  const std::string lsndump = tool("lsndump");
  struct Case {
    std::string command;
    int status;
  } cases[] = {
      {lsnc + " --help", 0},
      {lsnc, 2},
      {lsnc + " --frobnicate " + good, 2},
      {lsnc + " " + good, 2},
      {lsnc + " --check " + good + " -o " + path("x.LSN"), 2},
      {lsnc + " --width 8 --check " + good_lsn, 2},
      {lsnc + " --check " + good, 0},
      {lsnc + " --check " + good + " " + good_lsn, 0},
      {lsnc + " --check " + path("bad.lesson"), 1},
      {lsnc + " --check " + good + " " + path("missing.lesson"), 1},
      {lsnc + " " + path("bad.lesson") + " -o " + path("bad.LSN"), 1},
      {lsndump + " --help", 0},
      {lsndump, 2},
      {lsndump + " --kind sideways " + good_lsn, 2},
      {lsndump + " " + path("missing.LSN"), 1},
      {lsndump + " " + good_lsn, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command), c.status) << c.command;
  }
  // A compile that fails must not leave an output behind, which a later step of a build could take
  // for a good lesson.
  EXPECT_FALSE(fs::exists(path("bad.LSN")));
}

TEST_F(LessonToolsPrograms, DumpThenCompileGivesTheSameFile) {
  // As a user would: the dump goes to a file that has no lesson name.
  for (const char* name : {"TUTOR_00", "TUTOR_A0", "TUTOR_A1"}) {
    // Starts from the lessons that the build compiled, so the programs are tested on the files the
    // other targets use.
    const std::string original = std::string(TUTOR_TEST_LESSONS) + "/" + name + ".LSN";
    // The `&&` starts the compiler only after a dump that succeeded. As the dump is saved under a
    // name that says nothing, its text has to state the kind for the compiler to know it.
    const std::string command = tool("lsndump") + " " + original + " > " + path("s") + " && " +
                                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN");
    ASSERT_EQ(run(command), 0) << command;
    EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(original)) << name;
  }
  // A broken file too, which the checker then finds fault with.
  std::ofstream(path("TUTOR_B1.LSN"), std::ios::binary).write("\x08\x00\x80\x02\x00", 5);
  // The file has five bytes, two of them zero, so its length was given outright; a plain string
  // would have ended at the first zero. The dump has to succeed all the same, and the compile too,
  // thanks to the statement that lets rule faults through.
  ASSERT_EQ(run(tool("lsndump") + " " + path("TUTOR_B1.LSN") + " > " + path("s") + " && " +
                tool("lsnc") + " " + path("s") + " -o " + path("G.LSN")),
            0);
  // The cut-off header comes back unchanged, neither completed nor dropped.
  EXPECT_EQ(read_bytes(path("G.LSN")), read_bytes(path("TUTOR_B1.LSN")));
  EXPECT_EQ(run(tool("lsnc") + " --check " + path("G.LSN")), 1);
  // The dump that has just compiled is refused by check mode with status 1, a fault in the input,
  // and not with 2, a wrong command line.
  EXPECT_EQ(run(tool("lsnc") + " --check --kind lesson " + path("s")), 1);
}

}  // namespace

#endif  // TUTOR_TEST_LESSONS
