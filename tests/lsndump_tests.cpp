// Compile, dump, compile: fixtures, menus and broken, cut, changed and random files come
// back byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/lesson_sources.h"

namespace {

using namespace testing_support;

TEST(LessonToolsRoundTrip, FixturesCompileCleanAndComeBackTheSame) {
  // Counted so that an empty or wrong folder cannot pass without checking a single fixture; a new
  // fixture means changing the number at the end.
  size_t fixtures = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".lesson") continue;
    ++fixtures;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    BuildOptions options;
    options.source_name = entry.path().string();
    const BuildResult built = build_source(read_file(entry.path()), options);
    EXPECT_TRUE(built.ok);
    EXPECT_TRUE(built.diagnostics.empty()) << all_messages(built.diagnostics);
    // The build compiled the same bytes with tutor_add_lessons.
    EXPECT_EQ(read_bytes(fs::path(TUTOR_TEST_LESSONS) / (name + ".LSN")), built.bytes);

    // Dereferenced without a check, so a fixture's name must be one that tells its kind.
    const FileKind kind = *kind_from_file_name(name);
    std::string dumped;
    EXPECT_EQ(dump_and_compile(built.bytes, kind, &dumped), built.bytes);
    // A sound file dumps structured: no raw forms, nothing unchecked.
    for (const char* raw :
         {"\nunchecked", "  block-", "\ntrailing-bytes", "  word ", "\ntotal none"}) {
      // The newline or spaces at the front of each pattern tie it to the start of a statement, so
      // a lesson whose text merely contains the word "unchecked" would not match.
      EXPECT_EQ(dumped.find(raw), std::string::npos) << raw << " in\n" << dumped;
    }
  }
  EXPECT_EQ(fixtures, 3u);
}

// The file's name goes into the source's first comment: whatever it holds, the comment
// stays one line and the source compiles back.
TEST(LessonToolsRoundTrip, AnyFileNameStaysInItsComment) {
  const Bytes file = compile_ok(read_file(kFixtures + "/TUTOR_A1.lesson"), FileKind::kLesson);
  // The first two names carry a line break followed by what reads as a statement. If the break
  // reached the source, "step 9.LSN" or "kind menu.LSN" would be compiled as a line of its own.
  // The third carries a terminal escape, which must not be in the dump at all.
  for (const char* name : {"TUTOR_A1\nstep 9.LSN", "x\r\nkind menu.LSN", "\x1B[2Jx.LSN"}) {
    SCOPED_TRACE(name);
    const DumpResult dump = dump_lesson_file(file, {FileKind::kLesson, kDefaultWidth, name});
    BuildOptions options;
    options.kind = FileKind::kLesson;
    const BuildResult built = build_source(dump.source, options);
    EXPECT_TRUE(built.ok) << all_messages(built.diagnostics) << dump.source;
    // Equal bytes show more than a successful build: nothing from the name became part of the
    // lesson.
    EXPECT_EQ(built.bytes, file);
    EXPECT_EQ(dump.source.find('\x1B'), std::string::npos);
  }
}

TEST(LessonToolsRoundTrip, TheFixtureLessonHoldsWhatItsSourceSays) {
  const Bytes file = compile_ok(read_file(kFixtures + "/TUTOR_A1.lesson"), FileKind::kLesson);
  const LessonImage image = decode_image(file);
  // Stops on a wrong count, because records 0 to 2 are indexed below.
  ASSERT_EQ(image.records.size(), 3u);
  const StepRecord& first = image.records[0];
  EXPECT_EQ(first.win_rows, 8);
  // 8 rows of 80 columns.
  EXPECT_EQ(first.win_cells, 640);
  EXPECT_EQ(first.seg_count, 3);
  // Step total 3 in the first word, the opening pause, a page, the key, the hand-over
  // word that the pause after a key needs, the pause, a page, a key, the last page.
  EXPECT_EQ(first.block_a, words({0x7F + 3, 5, 0, 0x104, 0xFF, 0x7F, 3, 0, 0x102, 0}));
  // The same two keys that stand between the pages in block_a, in the same order: two keys part
  // the three segments.
  EXPECT_EQ(first.block_b, words({0x104, 0x102}));
  EXPECT_EQ(first.block_c, words({3 * 80 + 4, 9, 0, 0}));
  // '@' and '#' each take the word after them, so these four words are two entries.
  EXPECT_EQ(image.records[1].block_b, words({'@', 's', '#', 10}));
  // A negative row count marks the last step; the window is still 8 rows high.
  EXPECT_EQ(image.records[2].win_rows, -8);
  EXPECT_EQ(image.records[2].block_a, words({0, 0x107, 0x1A, 0}));
  EXPECT_EQ(shown_rows(file, 80, 0),
            (std::vector<std::string>{
                "The cell pointer shows the cell you are working in. To move it one column",
                "to the right, press [RIGHT].",
                "The pointer moved one column. Press [DOWN] to move it one row down. Good."}));
}

TEST(LessonToolsRoundTrip, MenusHoldTheirDescriptor) {
  const Bytes main_menu =
      compile_ok(read_file(kFixtures + "/TUTOR_00.lesson"), FileKind::kMainMenu);
  const Bytes a = decode_image(main_menu).records.at(0).block_a;
  Bytes low;
  // Words are stored low byte first. The descriptor is plain bytes widened to words, so each high
  // byte must be zero and the low ones are gathered for the comparison.
  for (size_t k = 0; k < a.size(); k += 2) {
    EXPECT_EQ(a[k + 1], 0);
    low.push_back(a[k]);
  }
  const std::string next = "  Press SPACE for the next step, ESC for the menu.  ";
  const std::string end = "  Press SPACE to practise ON YOUR OWN, ESC for the menu.  ";
  // First and last choice, seven spaces, the first prompt with its zero, one space, the second
  // prompt, and two zeros to end. The prompts keep their own leading and trailing spaces.
  const Bytes descriptor = Bytes{'A', 'B'} + Bytes(7, ' ') + text_bytes(next) + Bytes{0, ' '} +
                           text_bytes(end) + Bytes{0, 0};
  EXPECT_EQ(low, descriptor);

  const Bytes menu = compile_ok(read_file(kFixtures + "/TUTOR_A0.lesson"), FileKind::kMenu);
  // A topic menu has no prompts: after its first and last choice, both '1' here, come three zeros.
  EXPECT_EQ(decode_image(menu).records.at(0).block_a, words({'1', '1', 0, 0, 0}));
}

// A file may be unlike what the compiler writes and still follow the rules; breaks_rules tells the
// two sorts apart. Both sorts must come back unchanged.
struct BrokenFile {
  const char* what;
  FileKind kind;
  Bytes bytes;
  bool breaks_rules;  // the checker finds an error
};

// A lesson of `steps` steps whose first word holds 0x7F plus `total` (one byte).
Bytes lesson_of_steps(size_t steps, uint8_t total) {
  // The zero ends the one page and kTextEnd ends the packed text. Needs at least two steps, since
  // the first record is never marked as the last.
  const Bytes text = text_bytes("Hi") + Bytes{0, kTextEnd};
  // Only the first step carries the total and the opening pause. For 300 steps the total is 300 %
  // 256 = 44, so the first word is 0x7F + 44 = 0xAB.
  Bytes file = record(8, 1, words({static_cast<uint16_t>(0x7F + total), 0, 0}), {}, {}, text);
  for (size_t s = 1; s < steps; ++s) {
    // Only the final record gets the negative row count, or the lesson would seem to end early.
    file = file + record(s + 1 == steps ? -8 : 8, 1, words({0}), {}, {}, text);
  }
  return file;
}

std::vector<BrokenFile> broken_files() {
  const Bytes text = text_bytes("Hi") + Bytes{0, kTextEnd};
  // The smallest sound lesson: one step marked last, a total of 1 (0x7F + 1 = 0x80), a pause of 0
  // and one page end. Most lesson cases below differ from it in one respect, such as 0x0180 for a
  // total with a high byte, so that the named fault is the one found.
  const Bytes good_step = record(-8, 1, words({0x80, 0, 0}), {}, {}, text);
  return {
      // 300 steps with a total that is 300 in its low byte: the source says it.
      {"more steps than a total can count", FileKind::kLesson, lesson_of_steps(300, 300 % 256),
       true},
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
    // The dump must have a line holding only "unchecked" exactly when the file breaks a rule. The
    // source needs it to compile back at all, and on a sound file it would hide later mistakes.
    EXPECT_EQ(dumped.find("\nunchecked\n") != std::string::npos, c.breaks_rules) << dumped;
    // The checker is asked directly too, so the dump's marking and the checker's verdict cannot
    // drift apart.
    EXPECT_EQ(has_errors(check_lesson_file(c.bytes, c.kind)), c.breaks_rules)
        << all_messages(check_lesson_file(c.bytes, c.kind));
  }
}

TEST(LessonToolsRoundTrip, EveryCutAndChangedByteComesBackTheSame) {
  for (const char* name : {"TUTOR_A1", "TUTOR_00"}) {
    SCOPED_TRACE(name);
    const FileKind kind = *kind_from_file_name(name);
    const Bytes file = compile_ok(read_file(kFixtures + "/" + name + ".lesson"), kind);
    // Runs from the empty file to one byte short of the whole, and each of these cuts must be an
    // error.
    for (size_t size = 0; size < file.size(); ++size) {
      const Bytes cut(file.begin(), file.begin() + size);
      // ASSERT, since one fault would otherwise be repeated for a great many offsets.
      ASSERT_EQ(dump_and_compile(cut, kind), cut) << "cut to " << size;
      EXPECT_TRUE(has_errors(check_lesson_file(cut, kind))) << "cut to " << size;
    }
    // Every byte gets two of these, in turn: a segment or page end, a pause, a hand-over
    // word or end mark, and a near miss.
    for (size_t at = 0; at < file.size(); ++at) {
      // The indexes at % 4 and (at + 2) % 4 pair the values up: even offsets get 0x00 and 0xFF,
      // odd ones 0x7F and the byte with its lowest bit flipped. Whether the result is still valid
      // is not asked, as a changed byte may well be legal.
      const uint8_t values[] = {0x00, 0x7F, 0xFF, static_cast<uint8_t>(file[at] ^ 0x01)};
      for (uint8_t value : {values[at % 4], values[(at + 2) % 4]}) {
        Bytes changed = file;
        changed[at] = value;
        // The plus sign turns the byte into an int, so a failure prints a number and not a
        // character.
        ASSERT_EQ(dump_and_compile(changed, kind), changed) << "byte " << at << " = " << +value;
      }
    }
  }
}

TEST(LessonToolsRoundTrip, RandomFilesComeBackTheSame) {
  // A fixed seed, so the generator gives the same numbers on each run and a failure can be
  // repeated.
  std::mt19937 random(20240611);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  // Gives from 0 to most bytes, both included, so empty blocks occur as well.
  auto some = [&](size_t most) {
    Bytes b(random() % (most + 1));
    for (uint8_t& x : b) x = byte();
    return b;
  };
  for (int i = 0; i < 300; ++i) {
    // The kind goes by i % 3 and the shape by i % 2, so each of the six pairings gets 50 of the
    // 300 files. The cast takes the kinds to be numbered 0 to 2.
    const FileKind kind = static_cast<FileKind>(i % 3);
    // Half of them pure noise, half records of the right shape with noisy contents.
    Bytes file;
    if (i % 2) {
      file = some(300);
    } else {
      const size_t steps = 1 + random() % 3;
      for (size_t s = 0; s < steps; ++s) {
        // Drawn apart from the blocks, so the segment count seldom agrees with what they hold.
        const auto segments = static_cast<uint8_t>(random() % 4);
        // The inner cast comes before the subtraction because random() is unsigned and would wrap
        // below zero. Rows run from -15 to 14, so a step marked last can also stand in the middle
        // of a file.
        file = file + record(static_cast<int16_t>(static_cast<int>(random() % 30) - 15), segments,
                             some(24), some(12), some(12), some(40),
                             static_cast<uint16_t>(random() % 3000));
      }
    }
    SCOPED_TRACE(i);
    // Only the round trip is expected; noise may or may not break a rule, so the checker is not
    // asked.
    ASSERT_EQ(dump_and_compile(file, kind), file);
  }
}

}  // namespace
