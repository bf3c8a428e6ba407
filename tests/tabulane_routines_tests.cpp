// Tabulane's other routines for a module: keys, drivers, disk state, file search, marks,
// the root stub and the keyboard routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
namespace keys = tabulane::keys;
using tabulane::HostOptions;

TEST(TabulaneRoutines, KeymapRefusesKeysTheHostHasNoUseFor) {
  Tabulane t;
  t.bind_all();
  auto keymap = t.bound<tutor_abi::KeymapRoutine>(tutor_abi::IMP_KEYMAP);
  // The table takes both sides of the limits: 0x1A is refused next to 0x1B, which is taken, and
  // 0x1F next to the blank at 0x20.
  const std::pair<uint16_t, bool> cases[] = {
      {0x00, true},        {0x01, true},           {0x08, false}, {0x09, false},
      {0x0D, false},       {0x1A, true},           {0x1B, false}, {0x1F, true},
      {0x20, false},       {'a', false},           {0xE9, false}, {0xFF, false},
      {keys::kUp, false},  {keys::kDelete, false}, {0x10B, true}, {keys::kF1, false},
      {keys::kF10, false}, {keys::kZoom, false},   {0x19B, true}, {0x100, true},
      {0xFFFF, true},
  };
  for (const auto& [key, refused] : cases) {
    EXPECT_EQ(keymap(&t.host, key, 0), refused) << std::hex << key;
  }
}

// The lesson tools refuse a lesson that types a key the host would refuse: they judge by
// text/keys.h, which must say what KEYMAP does, for every key word.
TEST(TabulaneRoutines, KeymapRefusesWhatTheLessonToolsCallRefused) {
  Tabulane t;
  t.bind_all();
  auto keymap = t.bound<tutor_abi::KeymapRoutine>(tutor_abi::IMP_KEYMAP);
  // The counter is wider than a key word, since a uint16_t would wrap from 0xFFFF to 0 and the
  // loop would never end. ASSERT stops at the first key the two disagree on.
  for (uint32_t key = 0; key <= 0xFFFF; ++key) {
    ASSERT_EQ(keymap(&t.host, static_cast<uint16_t>(key), 0),
              !keys::host_takes(static_cast<uint16_t>(key)))
        << std::hex << key;
  }
}

TEST(TabulaneRoutines, ToupperChangesAsciiLettersOnly) {
  Tabulane t;
  t.bind_all();
  auto toupper = t.bound<tutor_abi::ToupperRoutine>(tutor_abi::IMP_TOUPPER);
  // The backquote and the brace are the codes next to a and z, where a range test that is one off
  // would show. 0x82 is above ASCII and must come back as it went in.
  const std::pair<uint8_t, uint8_t> cases[] = {{'a', 'A'}, {'z', 'Z'},   {'A', 'A'}, {'1', '1'},
                                               {'{', '{'}, {0x82, 0x82}, {'`', '`'}};
  for (const auto& [in, out] : cases) EXPECT_EQ(toupper(&t.host, in), out) << int(in);
}

TEST(TabulaneRoutines, DriverTableReportsTheDriversOfTheOptions) {
  for (const bool graphics : {false, true}) {
    for (const bool comm : {false, true}) {
      HostOptions options;
      options.graphics_driver = graphics;
      options.comm_driver = comm;
      Tabulane t(options);
      t.bind_all();
      const uint8_t* table =
          t.bound<tutor_abi::DriverTableRoutine>(tutor_abi::IMP_DRIVER_TABLE)(&t.host);
      // The entries are read as little-endian words, low byte first: bytes 2 and 3 for the
      // graphics driver, 14 and 15 for the comm driver. A word that is not zero says the driver is
      // there.
      EXPECT_EQ((table[2] | table[3] << 8) != 0, graphics);
      EXPECT_EQ((table[14] | table[15] << 8) != 0, comm);
    }
  }
}

TEST(TabulaneRoutines, DiskStateIsSavedMadeCurrentAndPutBack) {
  HostOptions options;
  TempDir lessons;
  options.system_dir = lessons.path.string();
  Tabulane t(options);
  t.bind_all();
  EXPECT_STREQ(t.host.vars().SYS_DIR, lessons.path.string().c_str());
  EXPECT_EQ(dos::installed(), &t.dos);
  EXPECT_EQ(t.dos.transfer_address(), t.host.vars().IOBUF);
  // DSK_SAVE has to come before the first SETDSK, since DSK_RESTORE puts back the directory and
  // drive as they were at the save, not as they were before the last change.
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSK_SAVE)(&t.host);
  t.bound<tutor_abi::SetdskRoutine>(tutor_abi::IMP_SETDSK)(&t.host, t.host.vars().SYS_DIR);
  EXPECT_EQ(t.dos.current_directory(), lessons.path.string());
  const std::string with_drive = "A:" + lessons.path.string();
  t.bound<tutor_abi::SetdskRoutine>(tutor_abi::IMP_SETDSK)(&t.host, with_drive.c_str());
  // Drives count from A as 0, so the A: in front of the path selects drive 0, and the 2 expected
  // after the restore is C.
  EXPECT_EQ(t.dos.current_drive(), 0);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSK_RESTORE)(&t.host);
  EXPECT_EQ(t.dos.current_directory(), t.dir.path.string());
  EXPECT_EQ(t.dos.current_drive(), 2);
}

TEST(TabulaneRoutines, SearchFileFindsPlainNamesInTheCurrentDirectory) {
  Tabulane t;
  t.bind_all();
  std::ofstream(t.dir.path / "Budget.wks") << "x";
  auto search = t.bound<tutor_abi::SearchFileRoutine>(tutor_abi::IMP_SEARCH_FILE);
  // The file on disk is Budget.wks, so neither spelling matches it letter for letter: the search
  // ignores case. It does not fill in a missing extension.
  EXPECT_TRUE(search(&t.host, "BUDGET.WKS"));
  EXPECT_TRUE(search(&t.host, "budget.wks"));
  EXPECT_FALSE(search(&t.host, "BUDGET"));
  EXPECT_FALSE(search(&t.host, "../BUDGET.WKS"));
  std::filesystem::create_directory(t.dir.path / "PLANS.WKS");
  EXPECT_FALSE(search(&t.host, "PLANS.WKS")) << "a folder is no file";
}

TEST(TabulaneRoutines, MarkOffRemovesTheMarkAndNeverRefuses) {
  Tabulane t;
  t.bind_all();
  auto mark_off = t.bound<tutor_abi::MarkOffRoutine>(tutor_abi::IMP_MARK_OFF);
  t.host.press(keys::kRight);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_MARKON)(&t.host);
  EXPECT_TRUE(t.host.mark_active());
  EXPECT_EQ(t.host.vars().MARKX, 1);
  // False means not refused, which is why the second call, with no mark to remove, returns it as
  // well.
  EXPECT_FALSE(mark_off(&t.host));
  EXPECT_FALSE(t.host.mark_active());
  EXPECT_FALSE(mark_off(&t.host)) << "no mark: nothing to refuse either";
  EXPECT_FALSE(t.host.mark_active());
}

TEST(TabulaneRoutines, RootStubCallsTheRoutineOfItsInlineEntry) {
  Tabulane t;
  t.bind_all();
  EXPECT_EQ(t.reverse(3), "....RRRRRRRRR" + std::string(67, '.'));
  // ROOT_STUB(range, column 2, row 4, &entry of DSPBCUR) draws the pointer at C5.
  t.bound<tutor_abi::RootStubRoutine>(tutor_abi::IMP_ROOT_STUB)(
      &t.host, 1, 2, 4, &tutor::IMPORT_TABLE.entry[tutor_abi::IMP_DSPBCUR]);
  // With 4 cells of row numbers and columns 9 wide, C starts at 4 + 2 * 9 = 22. Row 4, counted
  // from 0, lies on screen row 3 + 4 = 7. The highlight at A1 must go as well, or two pointers
  // would show.
  EXPECT_EQ(t.reverse(7), std::string(22, '.') + std::string(9, 'R') + std::string(49, '.'));
  EXPECT_EQ(t.reverse(3), std::string(80, '.'));
}

TEST(TabulaneRoutines, KeyboardRoutinesReadAndPollTheKeyboard) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  t.kb.type("ab");
  auto kbwait = reinterpret_cast<tutor_abi::KeyReader>(v.KBWAIT);
  auto kbread = reinterpret_cast<tutor_abi::KeyReader>(v.KBREAD);
  auto status = t.bound<tutor_abi::KeyReader>(tutor_abi::IMP_KBD_STATUS);
  auto input = t.bound<tutor_abi::KeyReader>(tutor_abi::IMP_KBD_INPUT);
  EXPECT_EQ(kbwait(&t.host).key, tutor_abi::kNoKey);  // typed once the program waits
  // The order of these calls matters. KBD_STATUS looks at 'a' without taking it, so KBREAD still
  // gets it and KBD_INPUT gets 'b'. After that no key is left, and the last read throws.
  EXPECT_EQ(status(&t.host).key, 'a');
  EXPECT_EQ(kbread(&t.host).key, 'a');
  EXPECT_EQ(input(&t.host).key, 'b');
  EXPECT_EQ(reinterpret_cast<tutor_abi::KeyReader>(v.VECTOR[tutor_abi::kVectorKeyReader]), kbread);
  EXPECT_THROW(kbread(&t.host), tabulane::EndOfInput);
}

}  // namespace
