// Tabulane binds a module by name: every import name to the host's object, unknown names
// and descriptors that are not modules refused; the hooks it swaps into the host's vectors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hooks/hook_table.h"
#include "tests/support/fake_module.h"
#include "tests/support/tabulane_fixture.h"
#include "text/keys.h"

namespace {

using namespace testing_support;
using tabulane::Host;
using tutor_abi::AnyRoutine;
using tutor_abi::HostContext;

// Binding puts host addresses into the module's import table, so the test checks it by comparing
// pointers: each entry must equal the address of the host member that carries the import's name.
// The table and the module's state are globals shared by the tests here, which is why
// reload_module() comes before each bind of the linked module.
TEST(TabulaneBinding, LinkedModuleIsBoundToTheHostsObjectsByName) {
  Tabulane t;
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  ASSERT_TRUE(t.host.module_loaded());
  EXPECT_EQ(tutor::state.HOST_CONTEXT, &t.host);

  auto& v = t.host.vars();
  // Arrays such as IOBUF and LASTFILE stand without & because they decay to their first byte. W1
  // and VECTOR are pointers themselves, and the entry must be the address of the host's pointer
  // variable, not what it points to.
  const std::pair<int, const void*> variables[] = {
      {tutor_abi::IMP_ABORT_FLAG, &v.ABORT_FLAG},
      {tutor_abi::IMP_NSROWS, &v.NSROWS},
      {tutor_abi::IMP_NSCOLS, &v.NSCOLS},
      {tutor_abi::IMP_NCHARS, &v.NCHARS},
      {tutor_abi::IMP_NCOLS, &v.NCOLS},
      {tutor_abi::IMP_NROWS, &v.NROWS},
      {tutor_abi::IMP_MODES, &v.MODES},
      {tutor_abi::IMP_IOBUF, v.IOBUF},
      {tutor_abi::IMP_CURSY, &v.CURSY},
      {tutor_abi::IMP_CURSX, &v.CURSX},
      {tutor_abi::IMP_REDRAW, &v.REDRAW},
      {tutor_abi::IMP_ERRNUM, &v.ERRNUM},
      {tutor_abi::IMP_IPC_ACTIVE, &v.IPC_ACTIVE},
      {tutor_abi::IMP_LASTFILE, v.LASTFILE},
      {tutor_abi::IMP_DSPHEAD_MODE, &v.DSPHEAD_MODE},
      {tutor_abi::IMP_GDMODE, &v.GDMODE},
      {tutor_abi::IMP_GDSWAP, &v.GDSWAP},
      {tutor_abi::IMP_MARKX, &v.MARKX},
      {tutor_abi::IMP_MARKY, &v.MARKY},
      {tutor_abi::IMP_DISP_FLAG, &v.DISP_FLAG},
      {tutor_abi::IMP_SYS_DIR, v.SYS_DIR},
      {tutor_abi::IMP_TDFLAG, &v.TDFLAG},
      {tutor_abi::IMP_W1, &v.W1},
      {tutor_abi::IMP_VECTOR, &v.VECTOR},
      {tutor_abi::IMP_IPC_BUFFER, v.IPC_BUFFER},
      {tutor_abi::IMP_NVIDEO, &v.NVIDEO},
      {tutor_abi::IMP_IVIDEO, &v.IVIDEO},
      {tutor_abi::IMP_EDIT_MODE, &v.EDIT_MODE},
      {tutor_abi::IMP_BCRANGE, &v.BCRANGE},
      {tutor_abi::IMP_BCCOL, &v.BCCOL},
      {tutor_abi::IMP_BCROW, &v.BCROW},
      {tutor_abi::IMP_AUTONAME, &v.AUTONAME},
  };
  for (const auto& [index, address] : variables) {
    EXPECT_EQ(tutor::IMPORT_TABLE.entry[index], address) << tutor_abi::kImportNames[index];
  }
  // The vector imports are consecutive from IMP_KBREAD in the host's own vector order. Each entry
  // is the address of the vector, not the routine in it, so the module can replace the routine
  // through it.
  for (int i = 0; i < tabulane::kVectorCount; ++i) {
    EXPECT_EQ(tutor::IMPORT_TABLE.entry[tutor_abi::IMP_KBREAD + i], &v.vector(i))
        << tutor_abi::kImportNames[tutor_abi::IMP_KBREAD + i];
  }
  // Every routine entry is bound to something callable; a few are checked by effect.
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    EXPECT_NE(tutor::IMPORT_TABLE.entry[i], nullptr) << tutor_abi::kImportNames[i];
  }
  // An entry is a plain void*, so it has to be cast back to its routine's calling form before the
  // call. The host is passed as the context, the same pointer the module keeps in HOST_CONTEXT.
  reinterpret_cast<tutor_abi::VoidRoutine>(tutor::IMPORT_TABLE.entry[tutor_abi::IMP_BEEP])(&t.host);
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_EQ(v.W1, &t.host.window_record());
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], v.KBREAD);
}

TEST(TabulaneBinding, UnknownNameIsALoadErrorNamingItAndNothingIsBound) {
  Tabulane t;
  fake::set_names("NO_SUCH_NAME", 40);
  auto descriptor = fake::descriptor();
  try {
    t.host.bind_module(descriptor);
    // FAIL() returns from the test at once, as the checks after the catch mean nothing once the
    // bad table was bound.
    FAIL() << "bound a table with an unknown name";
  } catch (const tabulane::LoadError& error) {
    EXPECT_NE(std::string(error.what()).find("'NO_SUCH_NAME'"), std::string::npos) << error.what();
  }
  // Before binding, an entry holds the pointer to its import's name; binding replaces that with an
  // object's address. Entries still equal to their names show that no part of a refused table
  // stays bound.
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    EXPECT_EQ(fake::table.entry[i], fake::names[i]) << "entry " << i << " was changed";
  }
  EXPECT_FALSE(t.host.module_loaded());

  // The same host binds a good table afterwards.
  fake::set_names();
  // A refused module must not count as loaded, or this second bind would be turned down as a
  // second module is.
  t.host.bind_module(descriptor);
  EXPECT_TRUE(t.host.module_loaded());
  EXPECT_EQ(fake::table.entry[tutor_abi::IMP_NSROWS], &t.host.vars().NSROWS);
}

// Each case starts from a good fake module and spoils one thing, so the refusal and its message
// can be put down to that alone.
TEST(TabulaneBinding, DescriptorsThatAreNotModulesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(tutor_abi::ModuleDescriptor&)> spoil;
    const char* message_part;
  };
  // Most cases change the descriptor, where entry 0 is INIT, which returns the import table. The
  // last one changes the global fake::table instead, so the fake has to be set up again before
  // every bind.
  const Case cases[] = {
      {"first byte", [](auto& d) { d.fixed_byte = 0x02; }, "fixed"},
      {"fixed word", [](auto& d) { d.fixed_word = 0x0224; }, "fixed"},
      {"zero bytes", [](auto& d) { d.zero_bytes[2] = 1; }, "fixed"},
      {"no INIT", [](auto& d) { d.entry_table[0] = nullptr; }, "INIT"},
      {"no table", [](auto& d) { d.entry_table[0] = [](HostContext) -> void* { return nullptr; }; },
       "import table"},
      {"no terminator", [](auto&) { fake::table.terminator = 0; }, "terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tabulane t;
    fake::set_names();
    auto descriptor = fake::descriptor();
    c.spoil(descriptor);
    try {
      t.host.bind_module(descriptor);
      // Unlike FAIL(), this lets the remaining cases run.
      ADD_FAILURE() << "bound";
    } catch (const tabulane::LoadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
    EXPECT_FALSE(t.host.module_loaded());
  }
}

// The descriptor is the one just accepted, so only the module already loaded can cause the
// refusal. The error's type is checked, not its text.
TEST(TabulaneBinding, ASecondModuleIsRefused) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  EXPECT_THROW(t.host.bind_module(descriptor), tabulane::LoadError);
}

// SWAP_HOOKS exchanges the module's HOOK_TABLE with the host's vectors, so one routine both
// installs and removes the hooks, and calls must come in pairs. While the hooks are in, the table
// keeps the host's routines.
TEST(TabulaneHooks, SwapHooksInstallsIntoTheHostsVectorsAndSwappingBackRestoresThem) {
  Tabulane t;
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  auto& v = t.host.vars();
  AnyRoutine before[tabulane::kVectorCount];
  for (int i = 0; i < tabulane::kVectorCount; ++i) before[i] = v.vector(i);
  // The key reader in the VECTOR table is a separate slot outside the numbered vectors, so it is
  // saved and compared by itself.
  const AnyRoutine key_reader_before = v.VECTOR[tutor_abi::kVectorKeyReader];
  ASSERT_FALSE(t.host.tutorial_running());

  tutor::SWAP_HOOKS();
  EXPECT_TRUE(t.host.tutorial_running());
  // Hooks differ in signature, so they are cast to AnyRoutine, the type the vectors hold, to be
  // comparable.
  const auto kbread_hook = reinterpret_cast<AnyRoutine>(&tutor::KBREAD_HOOK);
  const auto scroll_hook = reinterpret_cast<AnyRoutine>(&tutor::SCROLL_HOOK);
  EXPECT_EQ(v.KBREAD, kbread_hook);
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], kbread_hook);
  EXPECT_EQ(v.KBWAIT, reinterpret_cast<AnyRoutine>(&tutor::KBWAIT_HOOK));
  EXPECT_EQ(v.TDWRITEA, reinterpret_cast<AnyRoutine>(&tutor::TDWRITEA_HOOK));
  for (AnyRoutine scroll : {v.TDUP, v.TDDOWN, v.TDLEFT, v.TDRIGHT}) EXPECT_EQ(scroll, scroll_hook);
  EXPECT_EQ(tutor::HOOK_TABLE[tutor::SLOT_VECTOR_KEY_READER], key_reader_before);
  for (int i = 0; i < tabulane::kVectorCount; ++i) {
    EXPECT_EQ(tutor::HOOK_TABLE[1 + i], before[i]) << "slot " << 1 + i;
    // Shows that the saved routines were the host's own. Had hooks been in place already, the
    // comparisons with `before` would prove little.
    EXPECT_EQ(before[i], Host::own_vector_routine(i));
  }

  tutor::SWAP_HOOKS();
  EXPECT_FALSE(t.host.tutorial_running());
  for (int i = 0; i < tabulane::kVectorCount; ++i) EXPECT_EQ(v.vector(i), before[i]);
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], key_reader_before);
}

}  // namespace
