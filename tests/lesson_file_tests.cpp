// Reading lesson files: the record buffer, the step record and the refusal of records
// that would not fit the module's buffers. Files are made byte by byte in the
// deterministic DOS; read-error messages appear on a real Tabulane screen.
#include <gtest/gtest.h>

#include <string>

#include "host/module_state.h"
#include "lesson/lesson_file.h"
#include "lesson/step_record.h"
#include "support/records.h"
#include "support/tutor_host.h"

namespace {

using testing_support::Bytes;
using testing_support::menu_block;
using testing_support::Record;
using testing_support::text_bytes;
using testing_support::words;
using testing_support::operator+;
using tutor::state;

// A host with a lesson window and no menu pending, built afresh as a local in each test. The
// script holds the keys typed; its default single key answers the one message that a read error
// puts up.
struct LessonFiles : testing_support::TutorHost {
  explicit LessonFiles(const std::string& script = "x") : TutorHost(script) {
    start_window(18);
    state.MENU_PENDING = tutor::kOff;
  }
  void file(const std::string& name, const Bytes& bytes) { dos.add_file(name, bytes); }
  // Looks for the message with its surrounding blanks in row 23 and with the given id, so an error
  // naming another lesson does not count.
  bool error_shown(const std::string& id) const {
    return chars(23).find("  Error reading lesson " + id + " on drive c.  Press any key. ") !=
           std::string::npos;
  }
};

// Each byte holds its own offset modulo 256, so a wrong position shows up as a wrong value.
Bytes counting(int n) {
  Bytes b(n);
  for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// The 200 bytes make two records of 128: the second holds 72 bytes of the file, 128 to 199, and 56
// bytes of padding.
TEST(RecordBuffer, ReadsAcrossRecordsAndPadsTheLastOne) {
  LessonFiles t;
  t.file("TUTOR_A1.LSN", counting(200));
  ASSERT_TRUE(tutor::OPEN_LESSON('A', '1'));
  Bytes got(128);
  ASSERT_TRUE(tutor::READ_BYTES(got.data(), 128));
  EXPECT_EQ(got, counting(128));
  EXPECT_EQ(state.REC_POS, 128) << "a read ending at the record's end fetches nothing more";
  Bytes rest(128);
  ASSERT_TRUE(tutor::READ_BYTES(rest.data(), 128));
  for (int i = 0; i < 72; ++i) EXPECT_EQ(rest[i], 128 + i);
  for (int i = 72; i < 128; ++i) EXPECT_EQ(rest[i], 0) << "past the end of the file: zeros";
  EXPECT_FALSE(t.error_shown("A1"));
}

// The first 128 bytes are copied before byte 129 asks for a second record, which does not exist.
// The 0xEE filling shows that nothing was written after that point.
TEST(RecordBuffer, ReadingPastTheLastRecordIsAReadError) {
  LessonFiles t("x");
  t.file("TUTOR_A1.LSN", counting(128));
  ASSERT_TRUE(tutor::OPEN_LESSON('A', '1'));
  Bytes got(130, 0xEE);
  EXPECT_FALSE(tutor::READ_BYTES(got.data(), 130));
  EXPECT_EQ(got[127], 127) << "what was read stays";
  EXPECT_EQ(got[128], 0xEE);
  EXPECT_TRUE(t.error_shown("A1"));
  EXPECT_EQ(t.keyboard.keys_taken(), 1u) << "the message waits for a key";
  EXPECT_EQ(t.dos.open_files(), 0) << "the file is closed";
  EXPECT_EQ(state.REC_POS, 128);
}

// A used-up buffer is refilled before the byte count is looked at. Asking for nothing therefore
// moves REC_POS to 0 when a record follows, and fails when none does.
TEST(RecordBuffer, ZeroByteReadStillFetchesARecord) {
  LessonFiles t("x");
  t.file("TUTOR_A1.LSN", counting(128));
  ASSERT_TRUE(tutor::OPEN_LESSON('A', '1'));
  EXPECT_TRUE(tutor::READ_BYTES(nullptr, 0));
  EXPECT_EQ(state.REC_POS, 0);
  Bytes all(128);
  EXPECT_TRUE(tutor::READ_BYTES(all.data(), 128));
  EXPECT_FALSE(tutor::READ_BYTES(nullptr, 0)) << "at the end of the file";
  EXPECT_TRUE(t.error_shown("A1"));
}

// An empty file opens without complaint; the error comes with the first byte asked for.
TEST(RecordBuffer, ErrorInASubMenuNamesItsId) {
  LessonFiles t("x");
  t.file("TUTOR_B0.LSN", {});
  ASSERT_TRUE(tutor::OPEN_LESSON('B', '0'));
  uint8_t byte;
  EXPECT_FALSE(tutor::READ_BYTE(&byte));
  EXPECT_TRUE(t.error_shown("B0"));
}

TEST(RecordBuffer, FailedReadAtARecordIsReported) {
  LessonFiles t("x");
  t.file("TUTOR_A1.LSN", counting(300));
  t.dos.fail_read_at("TUTOR_A1.LSN", 1);
  ASSERT_TRUE(tutor::OPEN_LESSON('A', '1'));
  // 200 bytes need two records and the file of 300 holds both, so this failure comes from the
  // injected error and not from the end of the file.
  Bytes got(200);
  EXPECT_FALSE(tutor::READ_BYTES(got.data(), 200));
  EXPECT_TRUE(t.error_shown("A1"));
}

TEST(LessonOpen, IdAndDriveLetter) {
  LessonFiles t;
  EXPECT_FALSE(tutor::OPEN_LESSON('B', '3'));
  // The id is stored even though the open failed.
  EXPECT_EQ(state.LESSON_ID[0], 'B');
  EXPECT_EQ(state.LESSON_ID[1], '3');
  // Drives count from zero: 2 gives 'c' and 25 gives 'z'.
  for (uint8_t drive : {0, 1, 2, 25}) {
    t.dos.select_drive(drive);
    EXPECT_EQ(tutor::DRIVE_LETTER(), 'a' + drive);
  }
}

// The id characters become part of a file name such as TUTOR_A1.LSN, where a separator, a dot, a
// wildcard or a blank would change what is looked up.
TEST(LessonOpen, IdCharactersNeverNameAPath) {
  LessonFiles t;
  for (uint8_t bad : {'/', '.', '\\', '*', ' '}) EXPECT_FALSE(tutor::OPEN_LESSON('A', bad));
}

// --- step records ---

struct StepReading : LessonFiles {
  // Puts the given records into lesson A1 and opens it, leaving the file at the first step header.
  explicit StepReading(const Bytes& file_bytes, const std::string& script = "x")
      : LessonFiles(script) {
    // The header's values are worked out from the screen size, so it must be set before a header
    // is read: 25 rows of 80 are 2000 cells.
    state.ORIG_ROWS = 25;
    state.ORIG_CELLS = 2000;
    file("TUTOR_A1.LSN", file_bytes);
    // EXPECT and not ASSERT, because the fatal form returns from its function and cannot be used
    // in a constructor.
    EXPECT_TRUE(tutor::OPEN_LESSON('A', '1'));
  }
  // The three readers take their parts from the file in this order, and && stops at the first
  // failure, so none goes on from a position that a refused block left behind.
  static bool read_step() {
    return tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS() && tutor::READ_SCREEN_BLOCKS();
  }
};

// The smallest text for one segment: two letters, the 0 that ends a page and the 0xFF that ends
// the text.
const Bytes kOnePage = text_bytes("Hi") + Bytes{0, 0xFF};

// A row count of zero or less marks the last step, and TOP_ROW is 25 less its absolute value.
// PROT_START is 0x0F00 less 160 for each row above two: seven rows give 24 - 5 = 19 rows of 160.
// The difference is kept in a byte, so one row gives 255 and no rows 254, and the result wraps at
// 16 bits: 3840 - 254 * 160 + 65536 = 0x7040.
TEST(StepHeader, DerivedValues) {
  struct Case {
    int rows;
    bool last_step;
    int top_row;
    int prot_start;
  } cases[] = {
      {7, false, 18, 19 * 160}, {-7, true, 18, 19 * 160},
      {0, true, 25, 0x7040},    {1, false, 24, 0x0F00 - 255 * 160 + 65536},
      {2, false, 23, 0x0F00},   {23, false, 2, 0x0F00 - 21 * 160},
  };
  for (const Case& c : cases) {
    StepReading t(Record{.rows = c.rows, .cells = 560, .d = kOnePage}.bytes());
    ASSERT_TRUE(tutor::READ_STEP_HEADER());
    EXPECT_EQ(state.LAST_STEP, c.last_step ? 0xFF : 0) << c.rows;
    EXPECT_EQ(state.TOP_ROW, c.top_row) << c.rows;
    EXPECT_EQ(static_cast<uint16_t>(state.PROT_START), c.prot_start) << c.rows;
    EXPECT_EQ(state.PROT_END, 0x0EFF);
    EXPECT_EQ(state.WIN_FIRST_CELL, 2000 - 560);
    // The text starts one row of 80 cells below the window's first cell: 1440 and 1520. Both
    // follow from the cell count, so they are the same for each row count tried.
    EXPECT_EQ(state.TEXT_CELL, 2000 - 560 + 80);
  }
}

TEST(StepHeader, SameSizeAfterTwoEqualHeaders) {
  const Bytes step = Record{.rows = 7, .a = words({0}), .d = kOnePage}.bytes();
  StepReading t(step + step);
  // Seven rows give a TOP_ROW of 18, so starting from 25 makes the first step a change of size;
  // the second step finds 18 already there.
  state.TOP_ROW = 25;
  ASSERT_TRUE(t.read_step());
  EXPECT_EQ(state.SAME_SIZE, 0);
  ASSERT_TRUE(t.read_step());
  EXPECT_EQ(state.SAME_SIZE, 0xFF);
}

// A record with one segment brings no blocks B and C, so the expected keys and highlights in
// memory are still those of the two-segment step before it.
TEST(StepRecord, OneSegmentStepKeepsThePreviousLists) {
  const Bytes two = Record{.seg_count = 2,
                           .a = words({0x8B, 5, 0, 0}),
                           .b = words({'x'}),
                           .c = words({100, 3}),
                           .d = text_bytes("a") + Bytes{0, 'b', 0, 0xFF}}
                        .bytes();
  const Bytes one = Record{.a = words({0x41, 0}), .d = kOnePage}.bytes();
  StepReading t(two + one);
  ASSERT_TRUE(t.read_step());
  EXPECT_EQ(state.STEP_TOTAL[0], '1');
  EXPECT_EQ(state.STEP_TOTAL[1], '2');
  EXPECT_EQ(state.KEY_STREAM[0], 0x7F) << "the first word becomes a pause";
  // With a non-zero index the next record is not the first step: its first word stays an ordinary
  // key, and the total is not taken again.
  state.STEP_INDEX = 1;
  ASSERT_TRUE(t.read_step());
  EXPECT_EQ(state.EXPECT_LIST[0], 'x');
  EXPECT_EQ(state.HILITE_LIST[0], 100);
  EXPECT_EQ(state.KEY_STREAM[0], 0x41);
  EXPECT_EQ(state.STEP_TOTAL[1], '2') << "taken from the first step only";
}

// The total is the first word less 0x7F, written as two digits with a leading zero: 0x8B is 139 -
// 127 = 12, 0x84 gives 05 and 0xE2 gives 99.
TEST(StepRecord, StepTotals) {
  for (auto [first, tens, units] :
       {std::tuple{0x8B, '1', '2'}, {0x84, '0', '5'}, {0x7F, '0', '0'}, {0xE2, '9', '9'}}) {
    StepReading t(Record{.a = words({first, 0, 0}), .d = kOnePage}.bytes());
    ASSERT_TRUE(t.read_step());
    EXPECT_EQ(state.STEP_TOTAL[0], tens);
    EXPECT_EQ(state.STEP_TOTAL[1], units);
  }
}

TEST(StepRecord, EmptyBlockAStartsWithASegmentEnd) {
  StepReading t(Record{.a = {}, .d = kOnePage}.bytes());
  // Keeps the first word from being taken as a step total and turned into a pause, which would
  // hide the zero that the reader puts in.
  state.STEP_INDEX = 1;
  ASSERT_TRUE(t.read_step());
  EXPECT_EQ(state.KEY_STREAM[0], 0);
  EXPECT_EQ(state.KEY_STREAM[1], 0);
  EXPECT_EQ(state.KEY_STREAM_LEN, 2);
}

// Lesson files are outside input: a record that would not fit the buffers is refused
// before anything is written past them, and goes the way of a read error.
TEST(StepRecord, RefusesRecordsThatDoNotFit) {
  // A valid block A for two segments: 0x80 gives a total of one step, and each of the two zero
  // words ends a segment.
  const Bytes a_ok = words({0x80, 0, 0});
  // Each record breaks one limit and keeps the other blocks small, so the refusal can be put down
  // to the block named. The expansion case has 2072 packed bytes, fewer than the 2081 of the
  // oversized block D, because it is meant to pass that check and fail on the unpacked size.
  struct Case {
    const char* what;
    Record record;
  } cases[] = {
      {"block A longer than the key stream", Record{.a = Bytes(318, 1), .d = kOnePage}},
      {"block B longer than the expected-key list",
       Record{.seg_count = 2,
              .a = a_ok,
              .b = Bytes(127, 1),
              .c = words({0, 0}),
              .d = text_bytes("a") + Bytes{0, 0, 0xFF}}},
      {"block C longer than the highlight list", Record{.seg_count = 2,
                                                        .a = a_ok,
                                                        .b = words({' '}),
                                                        .c = Bytes(257, 1),
                                                        .d = text_bytes("a") + Bytes{0, 0, 0xFF}}},
      {"block D longer than the packed-text buffer", Record{.a = a_ok, .d = Bytes(2081, 'x')}},
      {"a text with fewer pages than segments",
       Record{.seg_count = 2, .a = a_ok, .b = words({' '}), .c = words({0, 0}), .d = kOnePage}},
      {"a text that expands past the pages buffer",
       Record{.a = a_ok, .d = Bytes(2070, 'x') + Bytes{0, 0xFF}}},
      {"no segments at all", Record{.seg_count = 0, .a = a_ok, .d = kOnePage}},
  };
  for (const Case& c : cases) {
    // A new host for each case, because a refusal closes the file and uses up the scripted key.
    StepReading t(c.record.bytes());
    EXPECT_FALSE(t.read_step()) << c.what;
    EXPECT_TRUE(t.error_shown("A1")) << c.what;
    EXPECT_EQ(t.dos.open_files(), 0) << c.what;
  }
}

TEST(StepRecord, RefusedBlockWritesNothingPastItsLengthWord) {
  Record r{.a = Bytes(400, 0xAB), .d = kOnePage};
  StepReading t(r.bytes());
  ASSERT_TRUE(tutor::READ_STEP_HEADER());
  // Cleared after the header is read, so that leftovers cannot pass for new writes; the block is
  // filled with 0xAB, which would stand out.
  state.KEY_STREAM.fill(0);
  EXPECT_FALSE(tutor::READ_KEY_BLOCKS());
  // Bytes 0 and 1 are left out because the block's length word may land there before it is
  // checked.
  for (size_t i = 2; i < state.KEY_STREAM.size(); ++i) ASSERT_EQ(state.KEY_STREAM[i], 0) << i;
}

// --- menus ---

struct MenuReading : StepReading {
  // The same one-step file read as a menu. The base constructors run first and turn MENU_PENDING
  // off, so it has to be set here, in the body.
  explicit MenuReading(const Bytes& a, const std::string& script = "x")
      : StepReading(Record{.a = a, .d = kOnePage}.bytes(), script) {
    state.MENU_PENDING = tutor::kOn;
  }
  // Narrowing needs block A in the key stream, and the prompts are taken from the narrowed bytes,
  // so this order is fixed.
  static bool read_menu() {
    return tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS() && tutor::NARROW_MENU_BLOCK() &&
           tutor::EXTRACT_PROMPTS();
  }
};

// Narrowing packs the words into single bytes, which is why 'G' moves from offset 2 to offset 1.
// The length then counts bytes, 32 in all, and leaves out the extra 0x0777 word after the third
// zero.
TEST(MenuDescriptor, NarrowsAndExtractsThePrompts) {
  MenuReading t(menu_block('A', 'G', "Press SPACE", "ESC ends") + words({0x0777}));
  ASSERT_TRUE(t.read_menu());
  EXPECT_EQ(state.KEY_STREAM[0], 'A');
  EXPECT_EQ(state.KEY_STREAM[1], 'G');
  EXPECT_STREQ(state.PROMPT_NEXT.data(), "Press SPACE");
  EXPECT_EQ(state.PROMPT_NEXT_LEN, 11);
  EXPECT_STREQ(state.PROMPT_END.data(), "ESC ends");
  EXPECT_EQ(state.PROMPT_END_LEN, 8);
  EXPECT_EQ(state.KEY_STREAM_LEN, 2 + 7 + 12 + 1 + 9 + 1) << "narrowing stops at the third zero";
}

// Read as a step, this first word would have become a pause and given a total.
TEST(MenuDescriptor, MenuFileKeepsItsFirstWord) {
  MenuReading t(menu_block('1', '5', "n", "e"));
  ASSERT_TRUE(t.read_menu());
  EXPECT_EQ(state.KEY_STREAM[0], '1') << "no step total is taken from a menu";
}

TEST(MenuDescriptor, PromptLengths) {
  {
    // 79 characters and their NUL fill the 80 bytes exactly.
    MenuReading t(menu_block('A', 'C', std::string(79, 'p'), "e"));
    ASSERT_TRUE(t.read_menu());
    EXPECT_EQ(state.PROMPT_NEXT_LEN, 79);
    EXPECT_EQ(state.PROMPT_NEXT[79], 0) << "the NUL is the buffer's last byte";
  }
  {
    // Both files are read on one host, so the prompts of the first are still in the state when the
    // second is refused.
    MenuReading t(menu_block('A', 'C', "ok", "e"));
    ASSERT_TRUE(t.read_menu());
    tutor::CLOSE_LESSON();
    t.file("TUTOR_00.LSN",
           Record{.a = menu_block('A', 'C', std::string(80, 'p'), "e"), .d = kOnePage}.bytes());
    ASSERT_TRUE(tutor::OPEN_LESSON('0', '0'));
    ASSERT_TRUE(tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS() &&
                tutor::NARROW_MENU_BLOCK());
    EXPECT_FALSE(tutor::EXTRACT_PROMPTS()) << "an 80-character prompt does not fit";
    // The length has to be checked before anything is copied, or the old prompt would be partly
    // overwritten.
    EXPECT_STREQ(state.PROMPT_NEXT.data(), "ok") << "the prompts are left as they were";
  }
}

// The block holds two zeros, so a search for the third would run off its end.
TEST(MenuDescriptor, BlockWithoutItsThreeZerosIsRefused) {
  MenuReading t(words({'A', 'C', 0, 'x', 0, 'y'}));
  ASSERT_TRUE(tutor::READ_STEP_HEADER() && tutor::READ_KEY_BLOCKS());
  EXPECT_FALSE(tutor::NARROW_MENU_BLOCK());
}

}  // namespace
