/*
 * Checks the module where it meets its host: the descriptor's bytes and entry points, the table of
 * imported names, the values the module loads with, and the exchange of hooks. An import entry
 * starts as a pointer to a name and is later overwritten with the address of the host's object.
 * The tests share the module's global state and tables, so those that depend on load values call
 * `reload_module` first, and the hook tests bind their own places only after it. The last test
 * runs the built module file as a program.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hooks/hook_table.h"
#include "host/abi.h"
#include "host/module.h"
#include "host/module_state.h"

namespace {

using tutor::state;
using tutor_abi::AnyRoutine;

TEST(ModuleDescriptor, FixedBytesThenTheTables) {
  // Compared as raw memory, so a changed field order or added padding would show as well as a
  // changed value.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&MODULE_DESCRIPTOR);
  const uint8_t fixed[6] = {0x01, 0x23, 0x02, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes, fixed, 6));
  // Read by value: the descriptor is packed, and its pointers are not aligned.
  tutor_abi::ImportTable* const import_table = MODULE_DESCRIPTOR.import_table;
  EXPECT_EQ(import_table, &tutor::IMPORT_TABLE);
}

TEST(ModuleDescriptor, EntryTable) {
  // Copied out: the descriptor is packed, so its members may not be referred to in place.
  tutor_abi::EntryRoutine entries[tutor_abi::kEntryCount];
  std::memcpy(entries,
              reinterpret_cast<const uint8_t*>(&MODULE_DESCRIPTOR) +
                  offsetof(tutor_abi::ModuleDescriptor, entry_table),
              sizeof entries);
  // Four entries have routines of their own, and the other sixteen all point to the same no-op,
  // which makes up the twenty.
  EXPECT_EQ(entries[0], &tutor::INIT);
  EXPECT_EQ(entries[1], &tutor::TERMINATE_ENTRY);
  EXPECT_EQ(entries[2], &tutor::INVOKE_ENTRY);
  EXPECT_EQ(entries[7], &tutor::ERROR_NOTICE_ENTRY);
  for (int i : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
    EXPECT_EQ(entries[i], &tutor::NO_OP_ENTRY) << "entry " << i;
}

TEST(ModuleDescriptor, InitRecordsTheContextAndReturnsTheImportTable) {
  tutor::reload_module();
  int host_object = 0;
  EXPECT_EQ(MODULE_DESCRIPTOR.entry_table[0](&host_object), &tutor::IMPORT_TABLE);
  EXPECT_EQ(state.HOST_CONTEXT, &host_object);
}

TEST(ModuleDescriptor, NoOpEntriesChangeNothing) {
  tutor::reload_module();
  // A byte image, padding included, so nothing can change unseen.
  static unsigned char before[sizeof state];
  std::memcpy(before, &state, sizeof state);
  for (int i : {3, 4, 5, 6, 8, 19}) EXPECT_EQ(MODULE_DESCRIPTOR.entry_table[i](nullptr), nullptr);
  EXPECT_EQ(0, std::memcmp(before, &state, sizeof state));
}

TEST(ImportTable, ListsTheEightyFourNamesAsStoredThenTheTerminator) {
  tutor::reload_module();
  const char* expected[] = {
      "ABORT",      "ABORT_FLAG",   "BEEP",       "NSROWS",       "NSCOLS",    "NCHARS",
      "NCOLS",      "NROWS",        "MODES",      "IOBUF",        "CLEAR",     "CURSY",
      "CURSX",      "REDRAW",       "CONOUT",     "DRIVER_TABLE", "DSK_SAVE",  "DSK_RESTORE",
      "ERRNUM",     "TOUPPER",      "EXIT",       "IPC_ACTIVE",   "KEYMAP",    "LASTFILE",
      "DSPIND",     "DSPHEAD_MODE", "DSPBOTTOM",  "GDMODE",       "GDSWAP",    "MARKX",
      "MARKY",      "MESSAGEE",     "REVERSE",    "NORMAL",       "RVIDEO",    "DISPLAY",
      "DISP_FLAG",  "DSPBCUR",      "VIDEO_SYNC", "VDUMPE",       "ERASEN",    "ERASE",
      "CELLADDR",   "GETMODES",     "HOME",       "SEARCH_FILE",  "SETCUR",    "SETDSK",
      "SYS_DIR",    "TDFLAG",       "W1",         "CURON",        "CUROFF",    "MARK_OFF",
      "MARKON",     "KBD_INPUT",    "KBD_STATUS", "VECTOR",       "KBREAD",    "KBWAIT",
      "TDCHAR",     "TDWRITE",      "TDWRITEA",   "TDFILL",       "TDCURSOR",  "TDATTR",
      "TDATTRSET",  "ATTRCLR",      "TDATTRCOMP", "TDUP",         "TDDOWN",    "TDLEFT",
      "TDRIGHT",    "IPC_BUFFER",   "NVIDEO",     "IVIDEO",       "EDIT_MODE", "PANEL_POP",
      "PANEL_PUSH", "ROOT_STUB",    "BCRANGE",    "BCCOL",        "BCROW",     "AUTONAME"};
  // Ties the list to the 84 used as the loop's bound, so a name added or dropped here fails to
  // compile.
  static_assert(std::size(expected) == 84);
  for (int i = 0; i < 84; ++i)
    EXPECT_STREQ(static_cast<const char*>(tutor::IMPORT_TABLE.entry[i]), expected[i]) << i;
  EXPECT_EQ(tutor::IMPORT_TABLE.terminator, ~uintptr_t{0});
}

TEST(ImportTable, NamesLiveInTheTextPagesBuffer) {
  tutor::reload_module();
  // The names lie at the start of the text pages' buffer, so they last only until text is written
  // there. They have to be read and bound before that.
  const auto* first = static_cast<const uint8_t*>(tutor::IMPORT_TABLE.entry[0]);
  EXPECT_EQ(first, state.TEXT_PAGES.data());
  const auto* last = static_cast<const uint8_t*>(tutor::IMPORT_TABLE.entry[83]);
  EXPECT_LT(last, state.TEXT_PAGES.data() + state.TEXT_PAGES.size());
}

TEST(ModuleState, ReloadPutsBackTheLoadValues) {
  tutor::reload_module();
  EXPECT_EQ(state.MENU_PENDING, 0xFF);
  EXPECT_EQ(state.LESSON_START, 0xFF);
  EXPECT_EQ(state.STEP_LOAD, 0xFF);
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_EQ(state.POLL_COUNT, 1);
  EXPECT_EQ(state.START_ESCAPES, 2);
  EXPECT_EQ(state.PROT_START, 0x0280);
  EXPECT_EQ(state.PROT_END, 0x0F00);
  EXPECT_EQ(state.REC_POS, 128);
  // A drive byte of 0, eight characters of name and three of extension make the 12 bytes. `memcmp`
  // is needed because a string comparison would stop at the leading 0.
  EXPECT_EQ(0, std::memcmp(state.LESSON_FCB.data(), "\0TUTOR_00LSN", 12));
  // Changes a state field, the first letter of the name "ABORT" and a table entry, so the reload
  // must restore the state, the name texts and the pointers.
  state.MENU_LEVEL = 2;
  state.TEXT_PAGES[0] = 'x';
  tutor::IMPORT_TABLE.entry[5] = nullptr;
  tutor::reload_module();
  EXPECT_EQ(state.MENU_LEVEL, 1);
  EXPECT_STREQ(static_cast<const char*>(tutor::IMPORT_TABLE.entry[0]), "ABORT");
  EXPECT_STREQ(static_cast<const char*>(tutor::IMPORT_TABLE.entry[5]), "NCHARS");
}

// A host's sixteen places, bound by hand: fifteen vector variables and a routine table.
struct HostPlaces {
  AnyRoutine vectors[15];
  AnyRoutine routine_table[8];
  // Points into its own object. A copy still points at the original's table, which is why a copy
  // and the original can be compared byte by byte.
  AnyRoutine* vector_variable = routine_table;
};
void host_routine_a() {}

class HookTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the binding, because a reload puts the names back into the import table.
    tutor::reload_module();
    for (int i = 0; i < 15; ++i) {
      places.vectors[i] = &host_routine_a;
      // The fifteen entries from KBREAD on are bound in a row. Each holds the address of a
      // variable, not of a routine, so a hook can be put into that variable.
      tutor::IMPORT_TABLE.entry[tutor_abi::IMP_KBREAD + i] = &places.vectors[i];
    }
    for (auto& r : places.routine_table) r = &host_routine_a;
    tutor::IMPORT_TABLE.entry[tutor_abi::IMP_VECTOR] = &places.vector_variable;
  }
  HostPlaces places;
};

// Distinct host routines so that every exchange can be told apart.
template <int I>
void host_routine() {}
template <int... I>
void give_distinct_routines(HostPlaces& p, std::integer_sequence<int, I...>) {
  ((p.vectors[I] = &host_routine<I>), ...);
  // Place 5 is the one in this table that is hooked. 99 lies outside 0 to 14, so its routine is
  // different from those in the vectors.
  p.routine_table[5] = &host_routine<99>;
}

TEST_F(HookTable, InstallRemoveInstall) {
  give_distinct_routines(places, std::make_integer_sequence<int, 15>{});
  const HostPlaces host_before = places;
  AnyRoutine slots_before[16];
  std::copy(std::begin(tutor::HOOK_TABLE), std::end(tutor::HOOK_TABLE), slots_before);

  // One routine both installs and removes: each call exchanges the sixteen slots with the host's
  // places. Slot 0 pairs with `routine_table[5]` and slot 1 + i with `vectors[i]`, so after an odd
  // number of calls the slots hold the host's routines.
  tutor::SWAP_HOOKS();
  EXPECT_EQ(state.HOOKS_IN, 0xFF);
  auto kbread_hook = reinterpret_cast<AnyRoutine>(&tutor::KBREAD_HOOK);
  auto scroll_hook = reinterpret_cast<AnyRoutine>(&tutor::SCROLL_HOOK);
  EXPECT_EQ(places.vectors[0], kbread_hook);
  EXPECT_EQ(places.routine_table[5], kbread_hook);
  // Places 11 to 14 are TDUP, TDDOWN, TDLEFT and TDRIGHT in the order of the names, and all four
  // share one hook.
  for (int i = 11; i < 15; ++i) EXPECT_EQ(places.vectors[i], scroll_hook);
  EXPECT_EQ(tutor::HOOK_TABLE[0], &host_routine<99>);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(tutor::HOOK_TABLE[1 + i], host_before.vectors[i]);

  tutor::SWAP_HOOKS();
  EXPECT_EQ(state.HOOKS_IN, 0x00);
  EXPECT_EQ(0, std::memcmp(&places, &host_before, sizeof places));
  EXPECT_TRUE(std::equal(std::begin(slots_before), std::end(slots_before), tutor::HOOK_TABLE));

  tutor::SWAP_HOOKS();
  EXPECT_EQ(state.HOOKS_IN, 0xFF);
  EXPECT_EQ(places.vectors[0], kbread_hook);
  EXPECT_EQ(tutor::HOOK_TABLE[0], &host_routine<99>);
}

TEST(ModuleFile, RunAsAProgramExitsAtOnceWithZero) {
  const std::string module = std::string(TUTOR_BIN_DIR) + "/tutor.mod";
  const int status = std::system(module.c_str());
  // The exit status means something only if the program ended by itself and not by a signal, so
  // this is asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
