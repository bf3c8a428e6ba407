// Tabulane, the worksheet host: binding a module by name, the display services and the
// screen routines built on them, the worksheet and its keys, the command menu and files,
// and what the host does for a running tutorial (its notices, ABORT, the hooks).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos/virtual_dos.h"
#include "hooks/hook_table.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/display_services.h"
#include "tabulane/files.h"
#include "tabulane/host.h"
#include "tabulane/keys.h"
#include "tabulane/worksheet.h"

namespace {

namespace fs = std::filesystem;
namespace keys = tabulane::keys;
using tabulane::Host;
using tabulane::HostOptions;
using tabulane::Mode;
using tutor_abi::AnyRoutine;
using tutor_abi::DisplayService;
using tutor_abi::HostContext;
using tutor_abi::KeyWords;

// --- a small keyboard: keys typed in order; a poll sees the next key only after a poll
// that found none, as when the user types while the program waits ---------------------

class TestKeyboard : public tabulane::Keyboard {
 public:
  // Each character becomes one key. The cast to uint8_t keeps a character above 0x7F in the range
  // 0x80 to 0xFF; a signed char would otherwise widen to a key like 0xFFE9.
  void type(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<uint8_t>(c));
  }
  // For keys with codes beyond a character, such as the arrows: one call queues one key.
  void type(uint16_t key) { keys_.push_back(key); }
  // Takes the next key, or throws EndOfInput when none is left, where a real keyboard would block.
  // Clearing seen_ makes the next poll report no key once more, even if others are queued.
  KeyWords read() override {
    if (keys_.empty()) throw tabulane::EndOfInput();
    const uint16_t key = keys_.front();
    keys_.pop_front();
    seen_ = false;
    return {key, key};
  }
  // Looks at the next key without taking it. With "ab" queued, the first poll finds nothing, the
  // second returns 'a' and keeps returning it until read() takes it; the poll after that finds
  // nothing again, then 'b'. On an empty queue seen_ stays false, so a key typed later also needs
  // one poll that misses it.
  KeyWords poll() override {
    if (keys_.empty() || !seen_) {
      seen_ = !keys_.empty();
      return {tutor_abi::kNoKey, tutor_abi::kNoKey};
    }
    return {keys_.front(), keys_.front()};
  }
  uint8_t lock_state() const override { return locks; }
  // The number of keys never read, which tells a test where the host stopped.
  size_t left() const { return keys_.size(); }

  // Reported as it stands by lock_state(); tests set it directly to hold down locks.
  uint8_t locks = 0;

 private:
  std::deque<uint16_t> keys_;
  // True once a poll has come up empty while a key was waiting; only then may poll() show that
  // key.
  bool seen_ = false;
};

// A fresh directory for worksheet files, removed afterwards.
struct TempDir {
  // The process id keeps test programs running side by side apart, and the counter keeps apart
  // several directories within one program, such as a host's own directory and a separate one for
  // lessons.
  TempDir() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() /
           ("tabulane_tests_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path);
  }
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program; a directory that cannot be removed is left behind. Do not copy a TempDir: each
  // copy would remove the same directory.
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// A host on the deterministic DOS, its current directory a fresh one.
struct Tabulane {
  // The host keeps working with kb and dos after construction, so all of them live together in
  // this object. Tests that need other options pass them here, since the screen size and the
  // drivers are chosen when the host is built.
  explicit Tabulane(HostOptions options = {}) : dos(dir.path.string()), host(options, kb, dos) {}

  // Acts on every key typed so far, as the main loop does.
  void run(std::string_view text = "") {
    // The text is queued behind keys typed earlier through kb, so special keys and text can be
    // mixed: queue some with kb.type() and then call run(). The host's state remains for the next
    // call, and a menu left open is still open.
    kb.type(text);
    host.run();
  }
  // The text of one screen row in UTF-8. Offsets into it equal columns only as long as the row
  // holds single-byte characters; a box piece takes three bytes.
  std::string row(int r) const { return host.row_text(r); }
  // One character a column, 'R' for reverse and '.' for normal. The map has a line end after each
  // row, so with 80 columns row 3 starts at 3 * 81 = 243 and 80 characters are taken, without the
  // line end.
  std::string reverse(int r) const {
    const std::string map = host.attribute_map();
    const size_t width = static_cast<size_t>(host.cols()) + 1;
    return map.substr(static_cast<size_t>(r) * width, width - 1);
  }
  // Looks the vector up at each call, so a hook or replacement installed in the meantime is what
  // gets called. Positions and counts of the display services are in bytes, two to a cell.
  DisplayService service(int vector) {
    return reinterpret_cast<DisplayService>(host.vars().vector(vector));
  }
  // The caller must name the routine type that belongs to the import, as nothing checks the cast.
  // bind_all() has to come first; before it every entry is null.
  template <class Routine>
  Routine bound(int import_index) {
    // The routines as a bound module reaches them.
    return reinterpret_cast<Routine>(binding[import_index]);
  }
  // Binding replaces the names in the module's import table with addresses, and the linked module
  // is one global shared by the tests. It is therefore reloaded first, and the bound entries are
  // copied so that this host's routines stay reachable whatever happens to the table later.
  void bind_all() {
    // The linked module, bound by this host; its entries are kept for bound().
    tutor::reload_module();
    host.bind_module(MODULE_DESCRIPTOR);
    for (int i = 0; i < tutor_abi::kImportCount; ++i) binding[i] = tutor::IMPORT_TABLE.entry[i];
  }

  // The order of these members matters: dir is built before dos, which starts in it, and kb and
  // dos before host, which is given both. Destruction runs the other way, so the host goes first
  // and the directory last.
  TempDir dir;
  TestKeyboard kb;
  dos::VirtualDos dos;
  Host host;
  void* binding[tutor_abi::kImportCount] = {};
};

HostOptions screen(int16_t rows, int16_t cols) {
  HostOptions options;
  options.rows = rows;
  options.cols = cols;
  return options;
}

// A full row of blanks with the text laid over it from the given column. The row keeps its width
// only if the text fits.
std::string placed(const std::string& text, int column, int width = 80) {
  std::string row(width, ' ');
  row.replace(column, text.size(), text);
  return row;
}

// --- a hand-made module: every entry records its call ------------------------------------

namespace fake {

// These four are shared by all tests that use the hand-made module, because its entries are plain
// functions without an object of their own. Each test calls set_names() first, which puts them
// back to a known state.
tutor_abi::ImportTable table;
// Kept apart from the table so that a test can tell whether a table entry still holds its original
// pointer after a failed binding.
const char* names[tutor_abi::kImportCount];
std::vector<int> calls;
// Called by every recorded entry after its number is noted. It may capture locals of a test, which
// is one more reason why set_names() clears it before the next use.
std::function<void(int, HostContext)> on_entry;

// Fills the table with the import names as a module has them before binding, optionally with one
// name replaced. The default position -1 matches no index, so all names are then genuine. A table
// that has been bound must go through here before it can be bound again.
void set_names(const char* replace_name = nullptr, int at = -1) {
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    names[i] = (i == at) ? replace_name : tutor_abi::kImportNames[i];
    table.entry[i] = const_cast<char*>(names[i]);
  }
  table.terminator = tutor_abi::kImportTerminator;
  calls.clear();
  on_entry = nullptr;
}

// Stands at place 0 of the entry table and hands the import table to the host. It records nothing,
// so calls holds only what comes after binding.
void* init(HostContext) {
  return &table;
}
// A descriptor stores bare function pointers, which cannot carry a number. Making one function for
// each N lets every entry know its own index.
template <int N>
void* entry(HostContext context) {
  calls.push_back(N);
  if (on_entry) on_entry(N, context);
  return nullptr;
}
// Matching the leading 0 separately drops it from N, so init takes place 0 and entry<1>, entry<2>
// and so on land at the places of their numbers. The constants in front are the fixed fields that
// binding checks.
template <size_t... N>
tutor_abi::ModuleDescriptor make(std::index_sequence<0, N...>) {
  return {0x01, 0x0223, {0, 0, 0}, &table, {init, entry<N>...}};
}
tutor_abi::ModuleDescriptor descriptor() {
  return make(std::make_index_sequence<tutor_abi::kEntryCount>{});
}

// Reached through the bound table, as a module would.
template <class Routine>
Routine routine(int index) {
  // Works only after binding: until then the entry points at a name, not at code.
  return reinterpret_cast<Routine>(table.entry[index]);
}

}  // namespace fake

// ==========================================================================================
// Binding by name

TEST(TabulaneBinding, LinkedModuleIsBoundToTheHostsObjectsByName) {
  Tabulane t;
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  ASSERT_TRUE(t.host.module_loaded());
  // Shows that the host passed itself as the context, which the module needs for each routine it
  // calls.
  EXPECT_EQ(tutor::state.HOST_CONTEXT, &t.host);

  auto& v = t.host.vars();
  // Arrays appear without an ampersand: they decay to the address of their first byte, which is
  // what the module expects to find in the entry.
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
  // The vector imports lie one after another from IMP_KBREAD on, in the order of vector(i). An
  // entry holds the address of the vector itself, not of the routine in it; this is what lets a
  // module exchange the routine.
  for (int i = 0; i < tabulane::kVectorCount; ++i) {
    EXPECT_EQ(tutor::IMPORT_TABLE.entry[tutor_abi::IMP_KBREAD + i], &v.vector(i))
        << tutor_abi::kImportNames[tutor_abi::IMP_KBREAD + i];
  }
  // Every routine entry is bound to something callable; a few are checked by effect.
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    EXPECT_NE(tutor::IMPORT_TABLE.entry[i], nullptr) << tutor_abi::kImportNames[i];
  }
  reinterpret_cast<tutor_abi::VoidRoutine>(tutor::IMPORT_TABLE.entry[tutor_abi::IMP_BEEP])(&t.host);
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_EQ(v.W1, &t.host.window_record());
  // The key reader that menus use starts out as the same routine as KBREAD, though it is a
  // separate variable that can be replaced alone.
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], v.KBREAD);
}

TEST(TabulaneBinding, UnknownNameIsALoadErrorNamingItAndNothingIsBound) {
  Tabulane t;
  // Place 40 has valid names before it. If binding wrote each address as soon as it found the
  // name, those 40 entries would already have changed when the error came.
  fake::set_names("NO_SUCH_NAME", 40);
  auto descriptor = fake::descriptor();
  try {
    t.host.bind_module(descriptor);
    FAIL() << "bound a table with an unknown name";
  } catch (const tabulane::LoadError& error) {
    EXPECT_NE(std::string(error.what()).find("'NO_SUCH_NAME'"), std::string::npos) << error.what();
  }
  // Compares pointers, not text: each entry must still be the very name pointer that was put
  // there.
  for (int i = 0; i < tutor_abi::kImportCount; ++i) {
    EXPECT_EQ(fake::table.entry[i], fake::names[i]) << "entry " << i << " was changed";
  }
  EXPECT_FALSE(t.host.module_loaded());

  // The same host binds a good table afterwards.
  fake::set_names();
  t.host.bind_module(descriptor);
  EXPECT_TRUE(t.host.module_loaded());
  EXPECT_EQ(fake::table.entry[tutor_abi::IMP_NSROWS], &t.host.vars().NSROWS);
}

TEST(TabulaneBinding, DescriptorsThatAreNotModulesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(tutor_abi::ModuleDescriptor&)> spoil;
    const char* message_part;
  };
  // Each case spoils one thing in an otherwise good module. The message part tells the refusals
  // apart, so a case cannot pass by failing for another reason.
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
    // Must run for every case, because spoiling may touch the shared table and not just the local
    // descriptor.
    fake::set_names();
    auto descriptor = fake::descriptor();
    c.spoil(descriptor);
    try {
      t.host.bind_module(descriptor);
      ADD_FAILURE() << "bound";
    } catch (const tabulane::LoadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
    EXPECT_FALSE(t.host.module_loaded());
  }
}

TEST(TabulaneBinding, ASecondModuleIsRefused) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  // A host takes one module for its lifetime; even the descriptor it already holds is refused.
  EXPECT_THROW(t.host.bind_module(descriptor), tabulane::LoadError);
}

TEST(TabulaneModuleFile, LoadsTheBuiltModuleFileAndStartsItsTutorial) {
  HostOptions options;
  TempDir lessons;  // holds no lesson files: the tutorial asks for the lesson disk
  options.system_dir = lessons.path.string();
  Tabulane t(options);
  t.host.load_module_file(std::string(TUTOR_BIN_DIR) + "/tutor.mod");
  ASSERT_TRUE(t.host.module_loaded());

  std::vector<std::string> screens;
  // The whole screen is kept at each sync, because the prompt is gone again by the time press()
  // returns.
  t.host.set_video_sync_listener([&] { screens.push_back(t.host.screen_text()); });
  // Queued before the tutorial starts: press() does not return until the tutorial has ended, so
  // the key that ends it must already be waiting.
  t.kb.type(keys::kEscape);  // leaves at the disk prompt
  t.host.press(keys::kTutorial);
  bool prompted = false;
  for (const auto& screen : screens) {
    prompted |= screen.find("insert disk with Tutorial lessons") != std::string::npos;
  }
  EXPECT_TRUE(prompted);
  EXPECT_GE(t.host.beep_count(), 1);
  EXPECT_FALSE(t.host.tutorial_running());
  EXPECT_EQ(t.dos.current_directory(), t.dir.path.string());  // the disk state is back
}

TEST(TabulaneModuleFile, FilesThatDoNotLoadAreLoadErrorsNamingTheFile) {
  TempDir scratch;
  const std::string text_file = (scratch.path / "notes.mod").string();
  std::ofstream(text_file) << "not a module\n";
  // One path that does not exist, one file that is no shared library, and one library that opens
  // but lacks the module's descriptor: each fails at a later stage of loading than the one before.
  const std::string cases[] = {
      (scratch.path / "missing.mod").string(), text_file,
      std::string(TUTOR_BIN_DIR) + "/libtutor_dos.so",  // loads, but has no descriptor
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    Tabulane t;
    try {
      t.host.load_module_file(path);
      ADD_FAILURE() << "loaded";
    } catch (const tabulane::LoadError& error) {
      // A result of 0 from rfind with start 0 means the message begins with the path.
      EXPECT_EQ(std::string(error.what()).rfind(path, 0), 0u) << error.what();
    }
    EXPECT_FALSE(t.host.module_loaded());
  }
}

TEST(TabulaneHooks, SwapHooksInstallsIntoTheHostsVectorsAndSwappingBackRestoresThem) {
  Tabulane t;
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  auto& v = t.host.vars();
  AnyRoutine before[tabulane::kVectorCount];
  // The routines are noted before the swap so that both their removal and their return can be
  // checked.
  for (int i = 0; i < tabulane::kVectorCount; ++i) before[i] = v.vector(i);
  const AnyRoutine key_reader_before = v.VECTOR[tutor_abi::kVectorKeyReader];
  ASSERT_FALSE(t.host.tutorial_running());

  // One routine both installs and removes the hooks by exchanging them with the contents of the
  // vectors. It has to be called in pairs, or the module is left hooked into this host.
  tutor::SWAP_HOOKS();
  EXPECT_TRUE(t.host.tutorial_running());
  const auto kbread_hook = reinterpret_cast<AnyRoutine>(&tutor::KBREAD_HOOK);
  const auto scroll_hook = reinterpret_cast<AnyRoutine>(&tutor::SCROLL_HOOK);
  EXPECT_EQ(v.KBREAD, kbread_hook);
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], kbread_hook);
  EXPECT_EQ(v.KBWAIT, reinterpret_cast<AnyRoutine>(&tutor::KBWAIT_HOOK));
  EXPECT_EQ(v.TDWRITEA, reinterpret_cast<AnyRoutine>(&tutor::TDWRITEA_HOOK));
  // The four scroll directions share a single hook.
  for (AnyRoutine scroll : {v.TDUP, v.TDDOWN, v.TDLEFT, v.TDRIGHT}) EXPECT_EQ(scroll, scroll_hook);
  // While the hooks are in, the module's table holds the routines they displaced, the menu key
  // reader in a slot of its own and vector(i) in slot 1 + i. Those are needed to pass calls on and
  // to swap back.
  EXPECT_EQ(tutor::HOOK_TABLE[tutor::SLOT_VECTOR_KEY_READER], key_reader_before);
  for (int i = 0; i < tabulane::kVectorCount; ++i) {
    EXPECT_EQ(tutor::HOOK_TABLE[1 + i], before[i]) << "slot " << 1 + i;
    EXPECT_EQ(before[i], Host::own_vector_routine(i));
  }

  tutor::SWAP_HOOKS();
  EXPECT_FALSE(t.host.tutorial_running());
  for (int i = 0; i < tabulane::kVectorCount; ++i) EXPECT_EQ(v.vector(i), before[i]);
  EXPECT_EQ(v.VECTOR[tutor_abi::kVectorKeyReader], key_reader_before);
}

// ==========================================================================================
// The display services: byte semantics, odd positions, the buffer's edges

// The video buffer's first 12 bytes after a service call on a buffer of 'x' cells in
// attribute 0x07, shown as pairs "cA" of character and attribute digit-coded.
struct ServiceCase {
  // Shown when a case fails.
  const char* what;
  int vector;
  // Both in bytes. An even position is a character byte and an odd one an attribute byte.
  int position, count;
  const char* source;  // characters and attributes interleaved, from position on
  // For services that take a cell word the low byte is the character and the high byte the
  // attribute, so 0x7041 is 'A' in reverse.
  uint16_t value;
  std::vector<uint8_t> first_bytes;  // the expected bytes 0 to 11
};

// The expected bytes are written with the octal escape \7 because it stops at a following letter,
// whereas a hexadecimal escape would swallow the 'a' or 'b' after it. A digit from 0 to 7 directly
// after \7 would still be taken into the escape.
std::vector<uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(TabulaneDisplayServices, EachServiceWritesExactlyItsBytes) {
  using namespace tabulane;
  // TDWRITE and TDATTR skip the source bytes of the other kind but still count them: at position
  // 3, "1b2c" puts 'b' into byte 4 and 'c' into byte 6. TDFILL picks its half by the parity of the
  // target, so from byte 1 it writes 0x70, 0x20, 0x70, 0x20. TDCHAR does not: at byte 3 it puts
  // the character there and the attribute into byte 4.
  const ServiceCase cases[] = {
      {"TDCHAR cell word", V_TDCHAR, 2, 0, nullptr, 0x7041, bytes("x\7Apx\7x\7x\7x\7")},
      {"TDCHAR odd position", V_TDCHAR, 3, 0, nullptr, 0x7041, bytes("x\7xAp\7x\7x\7x\7")},
      {"TDWRITE characters only", V_TDWRITE, 2, 4, "a1b2", 0, bytes("x\7a\7b\7x\7x\7x\7")},
      {"TDWRITE from an attribute byte", V_TDWRITE, 3, 4, "1b2c", 0, bytes("x\7x\7b\7c\7x\7x\7")},
      {"TDWRITEA both", V_TDWRITEA, 2, 4, "apbq", 0, bytes("x\7apbqx\7x\7x\7")},
      {"TDWRITEA odd start", V_TDWRITEA, 3, 3, "pbq", 0, bytes("x\7xpbqx\7x\7x\7")},
      {"TDFILL cells", V_TDFILL, 0, 6, nullptr, 0x7020, bytes(" p p px\7x\7x\7")},
      {"TDFILL odd start", V_TDFILL, 1, 4, nullptr, 0x7020, bytes("xp p \7x\7x\7x\7")},
      {"TDATTR attributes only", V_TDATTR, 0, 4, "?p?q", 0, bytes("xpxqx\7x\7x\7x\7")},
      {"TDATTR odd start", V_TDATTR, 1, 3, "p?q", 0, bytes("xpxqx\7x\7x\7x\7")},
      {"TDATTRSET", V_TDATTRSET, 2, 4, nullptr, 0x70, bytes("x\7xpxpx\7x\7x\7")},
      {"TDATTRSET count 3 covers two attributes", V_TDATTRSET, 1, 3, nullptr, 0x70,
       bytes("xpxpx\7x\7x\7x\7")},
      {"TDATTRCOMP", V_TDATTRCOMP, 0, 4, nullptr, 0, bytes("xpxpx\7x\7x\7x\7")},
      {"count 0 writes nothing", V_TDWRITEA, 2, 0, "ab", 0, bytes("x\7x\7x\7x\7x\7x\7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tabulane t;
    t.service(V_TDFILL)(&t.host, 0, static_cast<uint16_t>(t.host.video().size()), nullptr, 0x0778);
    // 'p' and 'q' stand for attributes 0x70 and 0x71 in the expectations and sources.
    std::string source = c.source ? c.source : "";
    // Because of this exchange, the letters p and q cannot be used as characters in a case.
    for (char& ch : source) ch = ch == 'p' ? 0x70 : ch == 'q' ? 0x71 : ch;
    std::vector<uint8_t> expected = c.first_bytes;
    for (auto& b : expected) b = b == 'p' ? 0x70 : b == 'q' ? 0x71 : b;
    t.service(c.vector)(&t.host, static_cast<int16_t>(c.position), static_cast<uint16_t>(c.count),
                        reinterpret_cast<const uint8_t*>(source.data()), c.value);
    const std::vector<uint8_t> first(t.host.video().begin(), t.host.video().begin() + 12);
    EXPECT_EQ(first, expected);
  }
}

TEST(TabulaneDisplayServices, AttributeComplementSwapsNormalAndReverse) {
  using namespace tabulane;
  Tabulane t;
  t.service(V_TDFILL)(&t.host, 0, 4, nullptr, 0x7041);
  t.service(V_TDATTRCOMP)(&t.host, 0, 4, nullptr, 0);
  EXPECT_EQ(t.host.video()[1], 0x07);
  EXPECT_EQ(t.host.video()[3], 0x07);
  // Only the second cell is turned back, which shows that the position is honoured and that two
  // complements cancel out.
  t.service(V_TDATTRCOMP)(&t.host, 2, 2, nullptr, 0);
  EXPECT_EQ(t.host.video()[3], 0x70);
}

TEST(TabulaneDisplayServices, WritesAcrossTheBufferEdgesKeepOnlyTheInsideBytes) {
  using namespace tabulane;
  Tabulane t;
  const int size = static_cast<int>(t.host.video().size());
  // Longer than the largest count used below, so that a service copying from it stays inside the
  // source even before the clipping.
  const std::vector<uint8_t> source(64, 'z');
  // Before the start: only bytes 0 to 5 are written, from source[10] on.
  t.service(V_TDWRITEA)(&t.host, -10, 16, source.data(), 0);
  EXPECT_EQ(t.host.video()[0], 'z');
  EXPECT_EQ(t.host.video()[5], 'z');
  EXPECT_EQ(t.host.video()[6], ' ');
  // Past the end: nothing beyond the buffer (the sanitizers would see it).
  t.service(V_TDWRITEA)(&t.host, static_cast<int16_t>(size - 4), 60, source.data(), 0);
  // These calls overlap on purpose, and the checks below see the last writer: the fill puts 0x70
  // into the final byte, then TDCHAR puts 0x21, '!', over it. At -1 the low byte falls outside and
  // the high byte replaces the 'z' in byte 0.
  t.service(V_TDFILL)(&t.host, static_cast<int16_t>(size - 1), 1000, nullptr, 0x7021);
  t.service(V_TDCHAR)(&t.host, static_cast<int16_t>(size - 1), 0, nullptr, 0x7021);
  t.service(V_TDCHAR)(&t.host, -1, 0, nullptr, 0x7021);
  EXPECT_EQ(t.host.video()[size - 1], '!');  // TDCHAR's low byte; its high byte is outside
  EXPECT_EQ(t.host.video()[size - 4], 'z');  // TDWRITEA's last bytes
  EXPECT_EQ(t.host.video()[size - 2], 'z');
  EXPECT_EQ(t.host.video()[0], 0x70);  // the high byte of the cell word at -1
  EXPECT_EQ(t.host.video().size(), static_cast<size_t>(size));
}

TEST(TabulaneDisplayServices, ScrollsMoveARegionAndBlankWhatIsUncovered) {
  using namespace tabulane;
  HostOptions small;
  // Five rows by 13 columns, the smallest screen these tests build; it has room for a 3 by 3
  // region with untouched cells around it.
  small.rows = 5;
  small.cols = 13;
  struct Case {
    int vector;
    std::vector<std::string> rows;  // rows 1 to 3, columns 2 to 4, after the scroll
  };
  const Case cases[] = {
      {V_TDUP, {"def", "ghi", "   "}},
      {V_TDDOWN, {"   ", "abc", "def"}},
      {V_TDLEFT, {"bc ", "ef ", "hi "}},
      {V_TDRIGHT, {" ab", " de", " gh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    Tabulane t(small);
    const char* text[] = {"abc", "def", "ghi"};
    for (int r = 0; r < 3; ++r) {
      for (int x = 0; x < 3; ++x) {
        t.service(V_TDCHAR)(&t.host, static_cast<int16_t>(((1 + r) * 13 + 2 + x) * 2), 0, nullptr,
                            static_cast<uint16_t>(0x0700 | text[r][x]));
      }
    }
    // Cells outside the region stay.
    t.service(V_TDCHAR)(&t.host, (1 * 13 + 5) * 2, 0, nullptr, 0x0700 | '#');
    // A scroll takes the byte position of the region's top left cell, its width in bytes, here
    // three cells, and its height in rows as the value.
    t.service(c.vector)(&t.host, (1 * 13 + 2) * 2, 6, nullptr, 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.row(1 + r).substr(2, 3), c.rows[r]) << "row " << r;
    EXPECT_EQ(t.row(1)[5], '#');
  }
}

TEST(TabulaneDisplayServices, WritesTheFilterCutsAtAnOddByteLandExactly) {
  // The region ends on a character byte, so what is left of a write starting inside it
  // begins on an attribute byte; the rest of the source goes exactly where it belongs.
  using namespace tabulane;
  struct Case {
    int vector;
    bool characters, attributes;  // which bytes the service copies
  };
  const Case cases[] = {
      {V_TDWRITEA, true, true}, {V_TDWRITE, true, false}, {V_TDATTR, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    Tabulane t;
    tutor::reload_module();
    t.host.bind_module(MODULE_DESCRIPTOR);
    t.service(V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0778);
    tutor::SWAP_HOOKS();
    // Both ends of the protected region are included. The write covers 0x0288 to 0x029F; what is
    // left after 0x0290 starts at 0x0291, an odd address, and must come from source[9], the value
    // 0xA9.
    tutor::state.PROT_START = 0x0281;
    tutor::state.PROT_END = 0x0290;
    std::vector<uint8_t> source(0x18);
    // Every byte is different, so a source shifted by even one byte is noticed.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
    // Through the hooked vector, as the host's own writes go.
    t.service(c.vector)(&t.host, 0x0288, static_cast<uint16_t>(source.size()), source.data(), 0);
    // Unhooks before the checks, so that the shared module is not left attached to a host that is
    // about to go away.
    tutor::SWAP_HOOKS();
    const auto& video = t.host.video();
    // The range begins before the protected region and ends past the write, so stray bytes on both
    // sides are caught.
    for (int offset = 0x0280; offset < 0x02A4; ++offset) {
      const bool written =
          offset >= 0x0291 && offset < 0x02A0 && ((offset & 1) ? c.attributes : c.characters);
      const uint8_t before = (offset & 1) ? 0x07 : 'x';
      EXPECT_EQ(video[offset], written ? source[offset - 0x0288] : before)
          << "offset 0x" << std::hex << offset;
    }
  }
}

TEST(TabulaneDisplayServices, CursorServiceMovesTheVisibleCursor) {
  using namespace tabulane;
  Tabulane t;
  // The position is in bytes, and the odd one here belongs to the same cell: 1145 / 2 gives cell
  // 572, row 7, column 12.
  t.service(V_TDCURSOR)(&t.host, (7 * 80 + 12) * 2 + 1, 0, nullptr, 0);
  EXPECT_EQ(t.host.cursor_row(), 7);
  EXPECT_EQ(t.host.cursor_column(), 12);
  t.service(V_TDCURSOR)(&t.host, -2, 0, nullptr, 0);  // off the screen: stays
  EXPECT_EQ(t.host.cursor_row(), 7);
}

// ==========================================================================================
// The screen routines a module calls

TEST(TabulaneScreenRoutines, FrameCodesBecomeBoxPiecesInConoutAndVdumpe) {
  Tabulane t;
  t.bind_all();
  auto setcur = t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR);
  auto conout = t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT);
  auto vdumpe = t.bound<tutor_abi::VdumpeRoutine>(tutor_abi::IMP_VDUMPE);
  // SETCUR takes the column first and then the row.
  setcur(&t.host, 0, 10);
  for (uint8_t code = 1; code <= 8; ++code) conout(&t.host, code);
  conout(&t.host, 'A');
  const uint8_t dump[] = {1, 2, 3, 4, 5, 6, 7, 8, 'B'};
  vdumpe(&t.host, dump, sizeof dump, 11 * 80 + 3);
  // Twenty-five bytes cover nine cells, because each of the eight box pieces takes three bytes in
  // UTF-8.
  EXPECT_EQ(t.row(10).substr(0, 25), "┌─┐│┘─└│A");
  // The offset 3 skips three blank cells of one byte each, so bytes and columns still agree up to
  // there.
  EXPECT_EQ(t.row(11).substr(3, 25), "┌─┐│┘─└│B");
  EXPECT_EQ(t.host.video()[(10 * 80) * 2], 0xDA);  // code page 437 in the buffer
  EXPECT_EQ(t.host.video()[(10 * 80 + 7) * 2], 0xB3);
}

TEST(TabulaneScreenRoutines, ConoutAndMessageeAdvanceAndWrapInTheCurrentAttribute) {
  HostOptions options;
  // A screen other than 80 by 25, so that a width fixed anywhere in the cursor arithmetic would
  // show.
  options.rows = 26;
  options.cols = 81;
  Tabulane t(options);
  t.bind_all();
  auto& v = t.host.vars();
  auto setcur = t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR);
  auto conout = t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT);
  auto messagee = t.bound<tutor_abi::MessageeRoutine>(tutor_abi::IMP_MESSAGEE);
  auto reverse = t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_REVERSE);
  auto normal = t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_NORMAL);

  setcur(&t.host, 79, 5);
  EXPECT_EQ(v.CURSX, 79);
  // SETCUR keeps the variables and the visible cursor in step; the module may read either.
  EXPECT_EQ(v.CURSY, 5);
  EXPECT_EQ(t.host.cursor_row(), 5);
  EXPECT_EQ(t.host.cursor_column(), 79);
  reverse(&t.host);
  conout(&t.host, 'X');
  conout(&t.host, 'Y');  // the last column
  conout(&t.host, 'Z');  // wraps to column 0 of the next row
  EXPECT_EQ(t.row(5).substr(79), "XY");
  EXPECT_EQ(t.row(6)[0], 'Z');
  EXPECT_EQ(v.CURSX, 1);
  EXPECT_EQ(v.CURSY, 6);
  EXPECT_EQ(t.reverse(5).substr(79), "RR");
  normal(&t.host);
  messagee(&t.host, "hello");
  EXPECT_EQ(t.row(6).substr(0, 6), "Zhello");
  EXPECT_EQ(t.reverse(6).substr(0, 6), "R.....");
  EXPECT_EQ(v.CURSX, 6);
  // Three cells are left in the row from column 78, so the text splits into "abc" and "de" and the
  // cursor ends behind the last letter.
  setcur(&t.host, 78, 7);
  messagee(&t.host, "abcde");  // runs on into the next row
  EXPECT_EQ(t.row(7).substr(78), "abc");
  EXPECT_EQ(t.row(8).substr(0, 2), "de");
  EXPECT_EQ(v.CURSX, 2);
  EXPECT_EQ(v.CURSY, 8);
}

TEST(TabulaneScreenRoutines, EraseBlanksWholeRowsClampedToTheScreen) {
  struct Case {
    int16_t first, count;
    int first_blank, end_blank;  // rows blanked: [first_blank, end_blank)
  };
  // The count is cut at both edges: 22 with 10 rows stops at 25, and -3 with 5 leaves only rows 0
  // and 1. A start below the screen or a count of 0 blanks nothing.
  const Case cases[] = {{2, 3, 2, 5}, {-3, 5, 0, 2}, {22, 10, 22, 25}, {5, 0, 5, 5}, {30, 2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
    Tabulane t;
    t.bind_all();
    t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x7023);
    t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, c.first, c.count);
    for (int r = 0; r < 25; ++r) {
      const bool blank = r >= c.first_blank && r < c.end_blank;
      EXPECT_EQ(t.row(r), std::string(80, blank ? ' ' : '#')) << "row " << r;
      EXPECT_EQ(t.reverse(r), std::string(80, blank ? '.' : 'R')) << "row " << r;
    }
  }
}

TEST(TabulaneScreenRoutines, ErasenRvideoAndNormalAttributes) {
  Tabulane t;
  t.bind_all();
  t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0723);
  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 4, 22);
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, 72);
  EXPECT_EQ(t.row(22), "####" + std::string(72, ' ') + "####");
  // A negative count is refused; taken as unsigned it would blank the rest of the screen.
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, -1);  // nothing
  t.bound<tutor_abi::RvideoRoutine>(tutor_abi::IMP_RVIDEO)(&t.host, 3 * 80 + 4, 9);
  EXPECT_EQ(t.reverse(3), std::string(4, '.') + std::string(9, 'R') + std::string(67, '.'));
  EXPECT_EQ(t.row(3), std::string(80, '#'));  // characters untouched
}

TEST(TabulaneScreenRoutines, AllHostOutputGoesThroughTheDisplayVectors) {
  // With every display vector dropping its calls, nothing the host or a module's calls do
  // may change the buffer.
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  const auto drop = reinterpret_cast<AnyRoutine>(
      +[](HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) -> uint16_t { return 0; });
  // From V_TDCHAR up are the vectors that touch the display. The keyboard ones come before and
  // stay, as the keys pressed below are read through them.
  for (int i = tabulane::V_TDCHAR; i < tabulane::kVectorCount; ++i) v.vector(i) = drop;
  const std::vector<uint8_t> before = t.host.video();

  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 1, 1);
  t.bound<tutor_abi::ConoutRoutine>(tutor_abi::IMP_CONOUT)(&t.host, 1);
  t.bound<tutor_abi::MessageeRoutine>(tutor_abi::IMP_MESSAGEE)(&t.host, "text");
  t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, 0, 25);
  t.bound<tutor_abi::ErasenRoutine>(tutor_abi::IMP_ERASEN)(&t.host, 10);
  t.bound<tutor_abi::RvideoRoutine>(tutor_abi::IMP_RVIDEO)(&t.host, 0, 10);
  const uint8_t dump[] = {'a', 2};
  t.bound<tutor_abi::VdumpeRoutine>(tutor_abi::IMP_VDUMPE)(&t.host, dump, 2, 0);
  // Marks everything for redrawing, so that DISPLAY has the most to write.
  v.REDRAW = 0xFF;
  v.DISP_FLAG = 0xFFFF;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  t.bound<tutor_abi::DspbottomRoutine>(tutor_abi::IMP_DSPBOTTOM)(&t.host, v.W1);
  t.bound<tutor_abi::DspbcurRoutine>(tutor_abi::IMP_DSPBCUR)(&t.host, 1, 2, 2);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_PUSH)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(&t.host);
  t.run("Label{RETURN}{DOWN}12{DOWN}/");  // typing, storing, moving, the menu
  t.run(std::string(1, '\x1b'));
  for (int i = 0; i < 30; ++i) t.host.press(keys::kDown);  // scrolls the grid
  t.host.press(keys::kPageDown);
  EXPECT_EQ(t.host.video(), before);
}

TEST(TabulaneScreenRoutines, DisplayRedrawsWhatIsMarkedAndClearsTheMarks) {
  struct Case {
    uint8_t redraw;
    uint16_t disp_flag;
    bool grid, panel, status;
  };
  // The marks are independent: REDRAW alone brings the grid, 0x0001 the panel and 0x0002 the
  // status line. With none set nothing is drawn and the '#' of the fill stays.
  const Case cases[] = {
      {0xFF, 0xFFFF, true, true, true}, {0xFF, 0, true, false, false},
      {0, 0x0001, false, true, false},  {0, 0x0002, false, false, true},
      {0, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.redraw) + "/" + std::to_string(c.disp_flag));
    Tabulane t;
    t.bind_all();
    auto& v = t.host.vars();
    t.service(tabulane::V_TDFILL)(&t.host, 0, 4000, nullptr, 0x0723);
    v.REDRAW = c.redraw;
    v.DISP_FLAG = c.disp_flag;
    t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
    EXPECT_EQ(v.REDRAW, 0);
    EXPECT_EQ(v.DISP_FLAG, 0);
    // The comparison with the flag works both ways: text must be there when the part is marked and
    // absent when it is not.
    EXPECT_EQ(t.row(0).substr(0, 3) == "A1:", c.panel);
    EXPECT_EQ(t.row(2).substr(0, 9) == "        A", c.grid);
    EXPECT_EQ(t.row(3).substr(0, 4) == "1   ", c.grid);
    EXPECT_EQ(t.row(24)[0] == ' ', c.status);
  }
}

TEST(TabulaneScreenRoutines, IndicatorsShowTheModesAndTheLocks) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  t.kb.locks = 0x03;
  EXPECT_EQ(t.bound<tutor_abi::GetmodesRoutine>(tutor_abi::IMP_GETMODES)(&t.host), 0x03);
  // Asking for the modes does not store them; the module sees the change in MODES only after
  // DSPIND.
  EXPECT_EQ(v.MODES, 0);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  EXPECT_EQ(v.MODES, 0x03);
  EXPECT_EQ(t.row(24).substr(65), "CAPS NUM       ");
  EXPECT_EQ(t.row(0).substr(73), " READY ");
  EXPECT_EQ(t.reverse(0).substr(73), "RRRRRRR");
  // With the status line marked for the next DISPLAY, DSPIND leaves it alone.
  t.kb.locks = 0;
  v.DISP_FLAG = 0x0002;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  // The old CAPS must still be there although the lock is off, since DISPLAY is going to redraw
  // that line anyway.
  EXPECT_EQ(t.row(24).substr(65, 4), "CAPS");
}

TEST(TabulaneScreenRoutines, RedrawingRoutinesLeaveTheCursorAlone) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  t.bound<tutor_abi::SetcurRoutine>(tutor_abi::IMP_SETCUR)(&t.host, 17, 21);
  v.REDRAW = 0xFF;
  v.DISP_FLAG = 0xFFFF;
  v.DSPHEAD_MODE = 1;
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DISPLAY)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSPIND)(&t.host);
  t.bound<tutor_abi::DspbottomRoutine>(tutor_abi::IMP_DSPBOTTOM)(&t.host, v.W1);
  t.bound<tutor_abi::DspbcurRoutine>(tutor_abi::IMP_DSPBCUR)(&t.host, 1, 3, 3);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(&t.host);
  EXPECT_EQ(v.CURSX, 17);
  EXPECT_EQ(v.CURSY, 21);
  EXPECT_EQ(t.host.cursor_row(), 21);
  EXPECT_EQ(t.host.cursor_column(), 17);
  // The host places it itself after a key: at the pointer, or after the entry typed.
  t.host.press(keys::kRight);
  EXPECT_EQ(t.host.cursor_row(), 3);
  // Each column is nine cells wide behind a margin of four, so B starts at 13.
  EXPECT_EQ(t.host.cursor_column(), 13);
  t.host.press('a');
  t.host.press('b');
  EXPECT_EQ(t.host.cursor_row(), 1);
  EXPECT_EQ(t.host.cursor_column(), 2);
}

TEST(TabulaneScreenRoutines, VideoSyncCountsAndTellsTheListener) {
  Tabulane t;
  t.bind_all();
  int heard = 0;
  // The listener holds a reference to a local of this test, so it must not be called once the test
  // is over.
  t.host.set_video_sync_listener([&] { ++heard; });
  const int before = t.host.video_syncs();
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_VIDEO_SYNC)(&t.host);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_VIDEO_SYNC)(&t.host);
  EXPECT_EQ(t.host.video_syncs(), before + 2);
  EXPECT_EQ(heard, 2);
}

TEST(TabulaneScreenRoutines, PanelPushAndPopPutRowsZeroAndOneBack) {
  Tabulane t;
  t.bind_all();
  const std::string row0 = t.row(0), row1 = t.row(1);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_PUSH)(&t.host);
  t.bound<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(&t.host, 0, 2);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);
  EXPECT_EQ(t.row(0), row0);
  EXPECT_EQ(t.row(1), row1);
  // The second pop finds nothing saved. Row 0 must neither be blanked nor get older contents.
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_PANEL_POP)(&t.host);  // nothing to pop
  EXPECT_EQ(t.row(0), row0);
}

// ==========================================================================================
// Keys, drivers, disk state and the other routines

TEST(TabulaneRoutines, KeymapRefusesKeysTheHostHasNoUseFor) {
  Tabulane t;
  t.bind_all();
  auto keymap = t.bound<tutor_abi::KeymapRoutine>(tutor_abi::IMP_KEYMAP);
  // True means refused. Below 0x20 only Backspace, Tab, Return and Escape pass; from there to 0xFF
  // the sampled characters pass, accented ones included. Above that the keys the host knows by
  // name pass, and their unassigned neighbours are refused.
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

TEST(TabulaneRoutines, ToupperChangesAsciiLettersOnly) {
  Tabulane t;
  t.bind_all();
  auto toupper = t.bound<tutor_abi::ToupperRoutine>(tutor_abi::IMP_TOUPPER);
  // The backquote and the brace are the characters directly before 'a' and after 'z', and catch a
  // range that is off by one. 0x82 is an accented letter in code page 437 and stays as it is.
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
      // The table is read as low byte, then high byte. A word that is not zero at offset 2 means
      // the graphics driver is present, and one at offset 14 the communication driver. All four
      // combinations are tried, so neither option can affect the other's word.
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
  // The host points DOS transfers at IOBUF, the buffer it also shares with the module.
  EXPECT_EQ(t.dos.transfer_address(), t.host.vars().IOBUF);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSK_SAVE)(&t.host);
  t.bound<tutor_abi::SetdskRoutine>(tutor_abi::IMP_SETDSK)(&t.host, t.host.vars().SYS_DIR);
  EXPECT_EQ(t.dos.current_directory(), lessons.path.string());
  // A path with a drive letter changes the drive as well. Drives count from A as 0, so the current
  // one goes from 2, which is C, to 0, and DSK_RESTORE has to bring back both drive and directory.
  const std::string with_drive = "A:" + lessons.path.string();
  t.bound<tutor_abi::SetdskRoutine>(tutor_abi::IMP_SETDSK)(&t.host, with_drive.c_str());
  EXPECT_EQ(t.dos.current_drive(), 0);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_DSK_RESTORE)(&t.host);
  EXPECT_EQ(t.dos.current_directory(), t.dir.path.string());
  EXPECT_EQ(t.dos.current_drive(), 2);
}

TEST(TabulaneRoutines, SearchFileFindsPlainNamesInTheCurrentDirectory) {
  Tabulane t;
  t.bind_all();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked for. Its mixed case proves that the search ignores case on a file system that does not.
  std::ofstream(t.dir.path / "Budget.wks") << "x";
  auto search = t.bound<tutor_abi::SearchFileRoutine>(tutor_abi::IMP_SEARCH_FILE);
  EXPECT_TRUE(search(&t.host, "BUDGET.WKS"));
  EXPECT_TRUE(search(&t.host, "budget.wks"));
  // The extension is not filled in by the search; the caller must give the full name.
  EXPECT_FALSE(search(&t.host, "BUDGET"));
  EXPECT_FALSE(search(&t.host, "../BUDGET.WKS"));
}

TEST(TabulaneRoutines, MarkOffRemovesTheMarkUnlessRefused) {
  Tabulane t;
  t.bind_all();
  auto mark_off = t.bound<tutor_abi::MarkOffRoutine>(tutor_abi::IMP_MARK_OFF);
  t.host.press(keys::kRight);
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_MARKON)(&t.host);
  EXPECT_TRUE(t.host.mark_active());
  EXPECT_EQ(t.host.vars().MARKX, 1);
  t.host.set_mark_off_refused(true);
  // The return value true means the host refused and the mark is still set, so a caller has to
  // test it.
  EXPECT_TRUE(mark_off(&t.host));
  EXPECT_TRUE(t.host.mark_active());
  t.host.set_mark_off_refused(false);
  EXPECT_FALSE(mark_off(&t.host));
  EXPECT_FALSE(t.host.mark_active());
}

TEST(TabulaneRoutines, RootStubCallsTheRoutineOfItsInlineEntry) {
  Tabulane t;
  t.bind_all();
  EXPECT_EQ(t.reverse(3), "....RRRRRRRRR" + std::string(67, '.'));
  // ROOT_STUB(range, column 2, row 4, &entry of DSPBCUR) draws the pointer at C5.
  t.bound<tutor_abi::RootStubRoutine>(tutor_abi::IMP_ROOT_STUB)(
      &t.host, 1, 2, 4, &tutor::IMPORT_TABLE.entry[tutor_abi::IMP_DSPBCUR]);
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
  // This poll comes up empty and marks the key as seen; the status call after it shows 'a' without
  // taking it, so KBREAD still gets the same key.
  EXPECT_EQ(kbwait(&t.host).key, tutor_abi::kNoKey);  // typed once the program waits
  EXPECT_EQ(status(&t.host).key, 'a');
  EXPECT_EQ(kbread(&t.host).key, 'a');
  EXPECT_EQ(input(&t.host).key, 'b');
  EXPECT_EQ(reinterpret_cast<tutor_abi::KeyReader>(v.VECTOR[tutor_abi::kVectorKeyReader]), kbread);
  // With both keys taken a direct call lets EndOfInput through to the caller.
  EXPECT_THROW(kbread(&t.host), tabulane::EndOfInput);
}

// ==========================================================================================
// The worksheet

TEST(TabulaneWorksheet, EntriesTypedInReadyModeAreStored) {
  struct Case {
    const char* keys;
    const char* entry;  // A1 afterwards, nullptr for empty
    tabulane::Cell::Kind kind;
    const char* shown;  // grid row of A1, columns 4 to 12
  };
  using K = tabulane::Cell::Kind;
  // The first character decides the kind, and a label without its own prefix gets an apostrophe.
  // Numbers and right-aligned labels leave the last of the nine cells blank. Twelve digits do not
  // fit in the remaining eight, so the exponent form is shown while the entry keeps all its
  // digits. Division by zero is stored as a value and shows ERR.
  const Case cases[] = {
      {"Hello\r", "'Hello", K::label, "Hello    "},
      {"\"Right\r", "\"Right", K::label, "   Right "},
      {"^Mid\r", "^Mid", K::label, "   Mid   "},
      {" x\r", "' x", K::label, " x       "},
      {"123\r", "123", K::value, "     123 "},
      {"-2.5\r", "-2.5", K::value, "    -2.5 "},
      {".5\r", ".5", K::value, "     0.5 "},
      {"+1+2*3\r", "+1+2*3", K::value, "       7 "},
      {"(1+2)*3\r", "(1+2)*3", K::value, "       9 "},
      {"1/0\r", "1/0", K::value, "     ERR "},
      {"12\b3\r", "13", K::value, "      13 "},
      {"abc\x1b", nullptr, K::label, "         "},
      {"123456789012\r", "123456789012", K::value, "1.23e+11 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Tabulane t;
    t.run(c.keys);
    // The column comes first, then the row, both counted from 0.
    const tabulane::Cell* cell = t.host.worksheet().cell(0, 0);
    if (!c.entry) {
      EXPECT_EQ(cell, nullptr);
    } else {
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->entry, c.entry);
      EXPECT_EQ(cell->kind, c.kind);
    }
    EXPECT_EQ(t.row(3).substr(4, 9), c.shown);
    EXPECT_EQ(t.host.mode(), Mode::ready);
  }
}

TEST(TabulaneWorksheet, ModesAndPanelWhileTyping) {
  Tabulane t;
  t.host.press('4');
  EXPECT_EQ(t.host.mode(), Mode::value);
  EXPECT_EQ(t.row(0).substr(73), " VALUE ");
  EXPECT_EQ(t.row(1).substr(0, 2), "4 ");
  // A module can tell from EDIT_MODE that an entry is being typed; it is 0xFF during the entry and
  // 0 once it is stored.
  EXPECT_EQ(t.host.vars().EDIT_MODE, 0xFF);
  t.host.press(keys::kReturn);
  EXPECT_EQ(t.row(0).substr(0, 6), "A1: 4 ");
  EXPECT_EQ(t.host.vars().EDIT_MODE, 0);
  t.host.press('x');
  EXPECT_EQ(t.host.mode(), Mode::label);
  EXPECT_EQ(t.row(0).substr(73), " LABEL ");
}

TEST(TabulaneWorksheet, ABadValueBeepsAndStaysInEdit) {
  Tabulane t;
  t.run("1+\r");
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_EQ(t.host.mode(), Mode::value);
  EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
  // The rejected text is kept, so this types on behind "1+" and completes it to "1+2".
  t.run("2\r");
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "1+2");
}

TEST(TabulaneWorksheet, AnArrowStoresTheEntryAndMoves) {
  Tabulane t;
  // The queue mixes text and arrow keys: 5 goes into A1, x into A2 and the pointer ends at B2.
  t.kb.type("5");
  t.kb.type(keys::kDown);
  t.kb.type("x");
  t.kb.type(keys::kRight);
  t.run();
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  ASSERT_NE(t.host.worksheet().cell(0, 1), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 1)->entry, "'x");
  EXPECT_EQ(t.host.pointer_column(), 1);
  EXPECT_EQ(t.host.pointer_row(), 1);
  EXPECT_EQ(t.row(0).substr(0, 4), "B2: ");
}

TEST(TabulaneWorksheet, ExtentAndCellAddressOnEmptyAndFilledSheets) {
  Tabulane t;
  t.bind_all();
  auto& v = t.host.vars();
  auto celladdr = t.bound<tutor_abi::CelladdrRoutine>(tutor_abi::IMP_CELLADDR);
  // The extent never falls below one row and one column, so an empty sheet and one with only A1
  // look the same here; CELLADDR tells them apart.
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
  EXPECT_EQ(celladdr(&t.host, 0, 0), nullptr);

  t.run("x\r");
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
  EXPECT_NE(celladdr(&t.host, 0, 0), nullptr);

  for (int i = 0; i < 4; ++i) t.kb.type(keys::kDown);
  t.kb.type(keys::kRight);
  t.kb.type(keys::kRight);
  t.run("7\r");
  EXPECT_EQ(v.NROWS, 5);
  EXPECT_EQ(v.NCOLS, 3);
  // Column 2 and row 4, counted from 0, are C5. An empty cell inside the extent and a negative
  // column both give null.
  EXPECT_EQ(celladdr(&t.host, 2, 4), t.host.worksheet().cell(2, 4));
  EXPECT_EQ(celladdr(&t.host, 1, 4), nullptr);
  EXPECT_EQ(celladdr(&t.host, -1, 0), nullptr);

  t.host.press(keys::kDelete);  // C5 again empty
  // The extent is worked out again after a deletion and does not merely grow: with C5 gone only A1
  // is left.
  EXPECT_EQ(v.NROWS, 1);
  EXPECT_EQ(v.NCOLS, 1);
}

TEST(TabulaneWorksheet, FormulasComputeFromOtherCells) {
  tabulane::Worksheet sheet;
  // D1 is stored while D2 is still empty, yet later counts as part of a circle, so values cannot
  // be fixed at the moment of storing. C2 checks a function name in small letters, a range given
  // backwards and a second argument: 30 + 20 + 10 + 10 = 70.
  const std::pair<const char*, const char*> entries[] = {
      {"A1", "10"},
      {"A2", "20"},
      {"A3", "+A1+A2"},
      {"B1", "'text"},
      {"B2", "+B1*2"},
      {"C1", "@SUM(A1..A3)"},
      {"C2", "@sum(A3..A1, A1)"},
      {"D1", "+D2"},
      {"D2", "+D1"},
      {"E1", "+A1/(A2-20)"},
      {"E2", "2*-3"},
  };
  for (const auto& [address, entry] : entries) {
    const auto place = tabulane::Worksheet::parse_address(address);
    ASSERT_TRUE(place);
    ASSERT_EQ(sheet.store(place->first, place->second, entry, 100),
              tabulane::Worksheet::StoreResult::stored)
        << address;
  }
  // A label or an empty cell counts as 0. A circle or a division by zero has no value at all,
  // which the empty optional stands for.
  const std::pair<const char*, std::optional<double>> values[] = {
      {"A3", 30.0},         {"B2", 0.0},          {"C1", 60.0}, {"C2", 70.0},
      {"D1", std::nullopt}, {"E1", std::nullopt}, {"E2", -6.0}, {"F9", 0.0},
  };
  for (const auto& [address, value] : values) {
    const auto place = tabulane::Worksheet::parse_address(address);
    EXPECT_EQ(sheet.value(place->first, place->second), value) << address;
  }
  EXPECT_EQ(sheet.shown(3, 0, 9), "     ERR ");
}

TEST(TabulaneWorksheet, ValueSyntaxAndAddresses) {
  const std::pair<const char*, bool> syntax[] = {
      {"1", true},       {"+A1", true},       {"@SUM(A1..B2)", true}, {"(1", false},
      {"1+", false},     {"@AVG(A1)", false}, {"+ZZ1", false},        {"1 2", false},
      {"-(-(1))", true}, {"1e3", true},       {"@SUM(A1..)", false},  {".", false},
  };
  for (const auto& [text, ok] : syntax) {
    EXPECT_EQ(tabulane::Worksheet::valid_value(text), ok) << text;
  }
  using tabulane::Worksheet;
  EXPECT_EQ(Worksheet::address(0, 0), "A1");
  // Letters run on after Z: column 26 is AA and 27 is AB. The last address is IV8192, column 255
  // and row 8191.
  EXPECT_EQ(Worksheet::address(27, 99), "AB100");
  EXPECT_EQ(Worksheet::address(255, 8191), "IV8192");
  EXPECT_EQ(Worksheet::parse_address("iv8192"), std::make_pair(255, 8191));
  // IW1 and A8193 lie one past the last column and the last row; A0 lies one before the first row.
  for (const char* bad : {"A0", "IW1", "A8193", "1A", "A", "ABC1", "A1x", ""}) {
    EXPECT_FALSE(Worksheet::parse_address(bad)) << bad;
  }
}

TEST(TabulaneWorksheet, CellRoomRefusesTheEntryWithMemoryFull) {
  HostOptions options;
  // Counts filled cells: the entries in A1 and A2 use it up and the one for A3 is refused.
  options.cell_room = 2;
  Tabulane t(options);
  t.kb.type("a");
  t.kb.type(keys::kDown);
  t.kb.type("b");
  t.kb.type(keys::kDown);
  t.run("c\r");
  EXPECT_EQ(t.host.worksheet().cell_count(), 2u);
  EXPECT_EQ(t.host.worksheet().cell(0, 2), nullptr);
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "Memory full");
  EXPECT_EQ(t.row(1).substr(0, 12), "Memory full ");
  EXPECT_EQ(t.row(0).substr(73), " ERROR ");
  EXPECT_EQ(t.host.beep_count(), 1);
  t.run("z");  // any key clears the error, and only clears it
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
  EXPECT_EQ(t.host.worksheet().cell(0, 2), nullptr);
  // An existing cell may still change.
  t.kb.type(keys::kUp);
  t.run("B\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 1)->entry, "'B");
}

// ==========================================================================================
// Moving and scrolling

TEST(TabulanePointer, ArrowsPagesAndHomeMoveThePointerAndTheGridScrolls) {
  Tabulane t;
  EXPECT_EQ(t.reverse(3), "....RRRRRRRRR" + std::string(67, '.'));
  t.host.press(keys::kLeft);  // stays at A1
  t.host.press(keys::kUp);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  // The grid has 21 rows, screen rows 3 to 23. Twenty steps take the pointer to the last of them
  // without scrolling.
  for (int i = 0; i < 20; ++i) t.host.press(keys::kDown);
  EXPECT_EQ(t.row(0).substr(0, 4), "A21:");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  t.host.press(keys::kDown);  // one past the bottom: the grid moves one row up
  EXPECT_EQ(t.row(3).substr(0, 4), "2   ");
  EXPECT_EQ(t.row(23).substr(0, 4), "22  ");
  EXPECT_EQ(t.reverse(23).substr(4, 9), "RRRRRRRRR");
  EXPECT_EQ(t.reverse(22).substr(4, 9), ".........");
  // The pointer goes from row 22 to 22 + 21 = 43 and stays on the bottom screen row.
  t.host.press(keys::kPageDown);  // a screenful, the pointer keeps its place
  EXPECT_EQ(t.row(0).substr(0, 4), "A43:");
  EXPECT_EQ(t.row(23).substr(0, 4), "43  ");
  // Eight columns of nine cells fit beside the margin of four. With J as the last one on the
  // right, the first one shown is C.
  for (int i = 0; i < 9; ++i) t.host.press(keys::kRight);
  EXPECT_EQ(t.row(0).substr(0, 4), "J43:");
  EXPECT_EQ(t.row(2).substr(0, 13), "        C    ");
  t.host.press(keys::kHome);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");
  EXPECT_EQ(t.row(2).substr(0, 13), "        A    ");
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.reverse(3).substr(4, 9), "RRRRRRRRR");
}

TEST(TabulanePointer, ScrollingOneRowUsesTheScrollServices) {
  Tabulane t;
  // Static, because a lambda that becomes a plain function pointer cannot capture locals. It is
  // cleared since it outlives a single run of the test.
  static std::vector<int> scrolls;
  scrolls.clear();
  auto& v = t.host.vars();
  v.TDUP = reinterpret_cast<AnyRoutine>(
      +[](HostContext c, int16_t p, uint16_t n, const uint8_t* s, uint16_t value) -> uint16_t {
        scrolls.push_back(+1);
        // The call is passed on to the host's own service, so the screen really scrolls and its
        // rows can be checked at the end.
        return tabulane::DisplayServices::TDUP(c, p, n, s, value);
      });
  v.TDDOWN = reinterpret_cast<AnyRoutine>(
      +[](HostContext c, int16_t p, uint16_t n, const uint8_t* s, uint16_t value) -> uint16_t {
        scrolls.push_back(-1);
        // The region is the grid: it starts at byte 480, the first column of screen row 3, is a
        // full row of 160 bytes wide and 21 rows high.
        EXPECT_EQ(p, 3 * 160);
        EXPECT_EQ(n, 160);
        EXPECT_EQ(value, 21);
        return tabulane::DisplayServices::TDDOWN(c, p, n, s, value);
      });
  // Only the last of the 21 steps leaves the window. On the way back the first 20 bring the
  // pointer to the top of the grid and the last one scrolls, hence one scroll each way.
  for (int i = 0; i < 21; ++i) t.host.press(keys::kDown);
  for (int i = 0; i < 21; ++i) t.host.press(keys::kUp);
  EXPECT_EQ(scrolls, (std::vector<int>{+1, -1}));
  EXPECT_EQ(t.row(3).substr(0, 4), "1   ");
  EXPECT_EQ(t.row(4).substr(0, 4), "2   ");
}

TEST(TabulanePointer, LongLabelsSpillIntoEmptyCellsToTheRight) {
  Tabulane t;
  t.kb.type("A label longer than one column");
  t.kb.type(keys::kDown);
  t.kb.type("Second label here");
  t.kb.type(keys::kRight);
  t.run("1\r");
  EXPECT_EQ(t.row(3).substr(4, 30), "A label longer than one column");
  // B2 is filled, so the label in A2 loses everything after its nine cells; it is cut on the
  // screen only.
  EXPECT_EQ(t.row(4).substr(4, 18), "Second la       1 ");  // cut where B2 begins
}

TEST(TabulaneScreen, LayoutScalesWithTheScreenSize) {
  HostOptions options;
  options.rows = 26;
  options.cols = 81;
  Tabulane t(options);
  t.run("x\r");
  // The mode indicator sits against the right edge, at 81 - 7 = 74.
  EXPECT_EQ(t.row(0), placed("A1: 'x", 0, 81).replace(74, 7, " READY "));
  EXPECT_EQ(t.row(2).substr(0, 9), "        A");
  EXPECT_EQ(t.row(24).substr(0, 4), "22  ");  // the last grid row
  EXPECT_EQ(t.host.window_record().bottom_row, 24);
  EXPECT_EQ(t.host.vars().NCHARS, 26 * 81);
  // Each of the 26 rows is followed by one line end, hence 82 characters a row.
  EXPECT_EQ(t.host.screen_text().size(), 26u * 82u);
  // Four rows or 12 columns are too few. 200 by 200 cells would need 80000 bytes, more than the
  // signed 16-bit positions of the display services can reach.
  EXPECT_THROW(Tabulane(screen(4, 80)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(25, 12)), std::invalid_argument);
  EXPECT_THROW(Tabulane(screen(200, 200)), std::invalid_argument);
}

// ==========================================================================================
// The command menu and worksheet files

TEST(TabulaneMenu, ChoicesShowOnRowOneAndEscapeGoesBackOneLevel) {
  Tabulane t;
  std::vector<std::string> panels;
  // Row 1 is recorded at each sync, which gives the menus in the order in which the user would see
  // them. The first menu is expected at index 1, not 0.
  t.host.set_video_sync_listener([&] { panels.push_back(t.row(1)); });
  t.kb.type("/F");
  t.kb.type(keys::kEscape);
  t.kb.type(keys::kEscape);
  t.run();
  ASSERT_GE(panels.size(), 3u);
  EXPECT_EQ(panels[1].substr(0, 21), "Worksheet  File  Quit");
  EXPECT_EQ(panels[2].substr(0, 14), "Save  Retrieve");
  EXPECT_EQ(panels[3].substr(0, 21), "Worksheet  File  Quit");
  EXPECT_EQ(t.host.mode(), Mode::ready);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
}

TEST(TabulaneMenu, EscapeFromAQuestionOrPromptGoesBackToItsMenu) {
  const std::pair<const char*, const char*> cases[] = {
      {"/WE", "Worksheet  File  Quit"},  // the Erase question: back to Worksheet's menu...
      {"/W", "Worksheet  File  Quit"},   // ...and from there to the top
      {"/FS", "Save  Retrieve"},         // the name prompt
      {"/FR", "Save  Retrieve"},        {"/Q", "Worksheet  File  Quit"},
  };
  for (const auto& [keys_before, shown_after] : cases) {
    SCOPED_TRACE(keys_before);
    Tabulane t;
    t.kb.type(keys_before);
    t.kb.type(keys::kEscape);
    // From the Erase question the first Escape reaches the Worksheet menu, and a second is needed
    // to get to the top.
    if (std::string_view(keys_before) == "/WE") t.kb.type(keys::kEscape);
    t.run();  // the keys run out with the menu waiting
    EXPECT_EQ(t.host.mode(), Mode::menu);
    EXPECT_EQ(t.row(1).substr(0, std::string_view(shown_after).size()), shown_after);
  }
  // The Replace question goes back to the name, which may then change.
  Tabulane t;
  // The file must exist beforehand, for only then does saving under OLD ask whether to replace it.
  std::ofstream(t.dir.path / "OLD.WKS") << "TABULANE WORKSHEET 1\n";
  t.kb.type("x\r/FSold\r");
  t.kb.type(keys::kEscape);
  t.run("\bnew\r");  // the first key after the offer replaces it whole
  EXPECT_STREQ(t.host.vars().LASTFILE, "NEW.WKS");
  EXPECT_TRUE(fs::exists(t.dir.path / "NEW.WKS"));
}

TEST(TabulaneMenu, ArrowsAndReturnChooseAndMenuKeysComeThroughVectorEntryFive) {
  Tabulane t;
  // The three statics serve the reader below, which is a plain function pointer and cannot capture
  // anything.
  static int menu_reads = 0;
  static Host* host = nullptr;
  static TestKeyboard* keyboard = nullptr;
  menu_reads = 0;
  host = &t.host;
  keyboard = &t.kb;
  // Only the menu's reader is replaced. The '/' still comes through KBREAD and is not counted, so
  // the four reads are two arrows, Return and Y.
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        EXPECT_EQ(context, host);
        ++menu_reads;
        return keyboard->read();
      });
  t.kb.type("/");
  t.kb.type(keys::kRight);
  t.kb.type(keys::kRight);
  t.kb.type(keys::kReturn);  // Quit
  t.kb.type("Y");
  t.kb.type("never read");
  t.run();
  EXPECT_TRUE(t.host.quit_requested());
  EXPECT_EQ(menu_reads, 4);
  // The ten characters of "never read" are still queued: the main loop ends at once when quitting
  // is confirmed.
  EXPECT_EQ(t.kb.left(), 10u);
}

TEST(TabulaneMenu, QuitNoGoesOnAndAnUnknownLetterBeeps) {
  Tabulane t;
  // N leaves the menu, so the second '/' opens it afresh. The X beeps and the menu keeps waiting,
  // which is why an Escape follows before the number can be typed.
  t.run("/QN/X");
  t.kb.type(keys::kEscape);
  t.run("1\r");
  EXPECT_FALSE(t.host.quit_requested());
  EXPECT_EQ(t.host.beep_count(), 1);
  EXPECT_NE(t.host.worksheet().cell(0, 0), nullptr);
}

TEST(TabulaneMenu, WorksheetEraseClearsAfterYes) {
  Tabulane t;
  // The N at the end answers the question, and the entry must survive it.
  t.run("abc\r/WEN");
  EXPECT_NE(t.host.worksheet().cell(0, 0), nullptr);
  std::vector<std::string> panels;
  t.host.set_video_sync_listener([&] { panels.push_back(t.row(1)); });
  t.run("/WEY");
  EXPECT_EQ(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.vars().NROWS, 1);
  EXPECT_EQ(t.row(3).substr(4, 9), "         ");
  bool asked = false;
  // The question is searched for in all recorded panels, because the screen no longer shows it
  // once Y is given.
  for (const auto& p : panels)
    asked |= p.rfind("Worksheet changes not saved. Erase anyway? No", 0) == 0;
  EXPECT_TRUE(asked);
}

TEST(TabulaneFiles, SaveThenRetrieveRoundTrip) {
  Tabulane t;
  t.kb.type("Sales");
  t.kb.type(keys::kDown);
  t.kb.type("12.5");
  t.kb.type(keys::kDown);
  t.kb.type("+A2*2\r");
  t.run("/FSbudget\r");
  EXPECT_STREQ(t.host.vars().LASTFILE, "BUDGET.WKS");
  EXPECT_TRUE(fs::exists(t.dir.path / "BUDGET.WKS"));
  EXPECT_FALSE(t.host.worksheet().changed());
  EXPECT_EQ(t.row(24).substr(0, 11), "BUDGET.WKS ");

  t.run("/WEY");
  ASSERT_EQ(t.host.worksheet().cell_count(), 0u);
  // Return alone accepts the name on offer.
  t.run("/FR\r");  // the default name is the last file
  ASSERT_EQ(t.host.worksheet().cell_count(), 3u);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'Sales");
  EXPECT_EQ(t.host.worksheet().cell(0, 2)->entry, "+A2*2");
  // Proves that formulas are saved as formulas and computed again after loading: 12.5 * 2 = 25.
  EXPECT_EQ(t.row(5).substr(4, 9), "      25 ");
  EXPECT_EQ(t.host.vars().NROWS, 3);
  EXPECT_EQ(t.host.mode(), Mode::ready);

  // Saving again over the file asks first.
  t.run("x\r/FS\rC");
  t.run("/FS\rR");
  // A separate sheet reads the file, so the check does not depend on what the host still has in
  // memory. load() returns something only when it fails.
  tabulane::Worksheet reread;
  std::ifstream file(t.dir.path / "BUDGET.WKS");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(reread.load(text.str()));
  EXPECT_EQ(reread.cell(0, 0)->entry, "'x");
}

TEST(TabulaneFiles, RetrieveOfAMissingFileIsFileNotFound) {
  Tabulane t;
  t.run("/FRnothere\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.error_message(), "File not found");
  EXPECT_EQ(t.host.beep_count(), 1);
  // A failed retrieve does not become the last file, so it is not offered as the next default
  // name.
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
}

TEST(TabulaneFiles, NamesThatAreNotPlainDosNamesAreRefused) {
  // Each name breaks a single rule, among them no path, no drive, at most eight characters and an
  // extension of at most three, one dot, no wildcard, no blank, and neither part empty around a
  // dot.
  const char* names[] = {"../ESCAPE", "..",    "sub/NAME",  "sub\\NAME", "C:NAME", "NINECHARS",
                         "A.B.C",     "*.WKS", "NAME.WKSX", "NA ME",     "NAME.",  ".WKS"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Tabulane t;
    t.kb.type("x\r/FS");
    t.kb.type(name);
    t.run("\r");
    EXPECT_EQ(t.host.error_message(), "Invalid file name");
    EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
    EXPECT_TRUE(fs::is_empty(t.dir.path));
    // The first name points one directory up, so the parent directory is checked too, not only the
    // host's own.
    EXPECT_FALSE(fs::exists(t.dir.path.parent_path() / "ESCAPE.WKS"));
  }
  // Names are turned into capitals, and the default extension is added only where none was typed.
  // 12345678.123 uses the full length allowed for both parts.
  const std::pair<const char*, const char*> plain[] = {{"budget", "BUDGET.WKS"},
                                                       {"a.b", "A.B"},
                                                       {"x_1-$", "X_1-$.WKS"},
                                                       {"12345678.123", "12345678.123"}};
  for (const auto& [in, out] : plain) EXPECT_EQ(tabulane::plain_file_name(in, "WKS"), out);
}

TEST(TabulaneFiles, DeviceNamesAreNoFiles) {
  Tabulane t;
  // A device name keeps its meaning with any extension, so this is the null device and not a file
  // called NUL.QZ1.
  t.run("x\r/FSnul.qz1\r");  // the null device: saved, and nothing written
  EXPECT_STREQ(t.host.vars().LASTFILE, "NUL.QZ1");
  EXPECT_FALSE(t.host.worksheet().changed());
  EXPECT_TRUE(fs::is_empty(t.dir.path));
  t.run("/FR\r");
  EXPECT_EQ(t.host.error_message(), "File not found");
  // The blank in front only clears the error left by the step before; the '/' after it then opens
  // the menu.
  t.run(" /FScon\r");
  EXPECT_EQ(t.host.error_message(), "Invalid file name");
  EXPECT_TRUE(fs::is_empty(t.dir.path));
  EXPECT_TRUE(tabulane::is_device_name("lpt1.wks"));
  // NULL merely begins like a device name; the whole part before the dot has to match.
  EXPECT_FALSE(tabulane::is_device_name("NULL.WKS"));
}

TEST(TabulaneFiles, RetrieveAsksAboutUnsavedChangesUnlessAlreadyAgreed) {
  Tabulane t;
  t.run("one\r/FSkeep\r");
  t.run("two\r");  // changed since the save
  t.run("/FRN");   // No: nothing retrieved
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'two");
  t.run("/FRYkeep\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'one");
  t.run("three\r");
  t.host.vars().TDFLAG = 0xFF;  // the user agreed the worksheet may be lost
  // No answer is typed here: with TDFLAG set the question is skipped and the k is already the
  // first letter of the name.
  t.run("/FRkeep\r");
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'one");
}

TEST(TabulaneFiles, AutonameOffersANameOnlyWhenSet) {
  for (const uint8_t autoname : {uint8_t{0}, uint8_t{1}}) {
    Tabulane t;
    t.host.vars().AUTONAME = autoname;
    // Return takes whatever name is offered. With AUTONAME at 0 nothing is offered, and the empty
    // name is refused.
    t.run("x\r/FS\r");
    if (autoname) {
      EXPECT_STREQ(t.host.vars().LASTFILE, "FILE0001.WKS");
    } else {
      EXPECT_EQ(t.host.error_message(), "Invalid file name");  // an empty name
    }
  }
}

TEST(TabulaneFiles, AFileThatIsNotAWorksheetIsRefusedAndNothingIsLost) {
  Tabulane t;
  std::ofstream(t.dir.path / "JUNK.WKS") << "hello\n";
  // Y agrees to lose the unsaved entry, yet it is kept, since the file is rejected before the
  // sheet is replaced.
  t.run("keep\r/FRYjunk\r");
  EXPECT_EQ(t.host.mode(), Mode::error);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'keep");
  tabulane::Worksheet sheet;
  // In order: no header, a wrong one, an address without an entry, a column past the last one, a
  // formula that breaks off, and a label without its prefix. load() reports an error for each.
  const char* bad[] = {"",
                       "hello\n",
                       "TABULANE WORKSHEET 1\nA1\n",
                       "TABULANE WORKSHEET 1\nZZ9 1\n",
                       "TABULANE WORKSHEET 1\nA1 1+\n",
                       "TABULANE WORKSHEET 1\nA1 x\n"};
  for (const char* text : bad) EXPECT_TRUE(sheet.load(text)) << text;
}

// ==========================================================================================
// What the host does for a tutorial: starting it, its notices, ABORT, quitting

TEST(TabulaneTutorial, F10WithoutAModuleSaysSoAndBeeps) {
  Tabulane t;
  t.host.press(keys::kTutorial);
  EXPECT_EQ(t.row(1).substr(0, 26), "No tutorial module loaded ");
  EXPECT_EQ(t.host.beep_count(), 1);
  // The message stays until the next key and is then wiped from the row.
  t.host.press(keys::kRight);
  EXPECT_EQ(t.row(1), std::string(80, ' '));
}

TEST(TabulaneTutorial, F10InvokesEntryTwo) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  t.host.press(keys::kTutorial);
  // Exactly one entry is called, and INIT does not appear because it is not recorded.
  EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_INVOKE});
}

// A tutorial as the host sees it running: its KBREAD vector no longer holds the host's
// reader. Every entry call is recorded, with ERRNUM for entry 7.
struct RunningTutorial {
  // Any routine other than the host's own in KBREAD makes the host regard a tutorial as running.
  // The one installed here reads the same test keyboard, so typing works as usual. The object must
  // stay where it is, since on_entry holds its address.
  RunningTutorial(HostOptions options = {}) : t(options) {
    fake::set_names();
    descriptor = fake::descriptor();
    t.host.bind_module(descriptor);
    keyboard = &t.kb;
    t.host.vars().KBREAD =
        reinterpret_cast<AnyRoutine>(+[](HostContext) -> KeyWords { return keyboard->read(); });
    fake::on_entry = [this](int entry, HostContext) {
      // ERRNUM is read during the call, as a module would read it; the host might change it
      // afterwards. Entries other than the error notice are recorded as -1.
      errnums.push_back(entry == tutor_abi::ENTRY_ERROR_NOTICE ? t.host.vars().ERRNUM : -1);
    };
  }
  Tabulane t;
  tutor_abi::ModuleDescriptor descriptor;
  std::vector<int> errnums;
  // Static, because the replacement reader is a plain function pointer; the constructor aims it at
  // the keyboard of the latest object.
  static inline TestKeyboard* keyboard = nullptr;
};

TEST(TabulaneTutorial, HostErrorsAreNoticedToARunningTutorial) {
  {
    HostOptions options;
    options.cell_room = 1;
    RunningTutorial r(options);
    ASSERT_TRUE(r.t.host.tutorial_running());
    // A value set beforehand: finding 0 in the notice proves that the host stored the number for
    // this error and did not simply leave the variable alone.
    r.t.host.vars().ERRNUM = 99;
    r.t.kb.type("a");
    r.t.kb.type(keys::kDown);
    r.t.run("b\r");
    EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_ERROR_NOTICE});
    EXPECT_EQ(r.errnums, std::vector<int>{0});
  }
  {
    RunningTutorial r;
    r.t.run("/FRmissing\r");
    EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_ERROR_NOTICE});
    EXPECT_EQ(r.errnums, std::vector<int>{10});
  }
  {
    // Not running: no notice.
    Tabulane t;
    fake::set_names();
    auto descriptor = fake::descriptor();
    t.host.bind_module(descriptor);
    t.run("/FRmissing\r");
    EXPECT_TRUE(fake::calls.empty());
  }
}

TEST(TabulaneTutorial, QuitWhileRunningTerminatesTheTutorialFirst) {
  RunningTutorial r;
  bool running_at_terminate = false;
  // Replaces the recorder of the constructor, so errnums stays empty here. It notes whether the
  // hooks were still in place at the time of the call.
  fake::on_entry = [&](int, HostContext) { running_at_terminate = r.t.host.tutorial_running(); };
  r.t.run("/QY");
  EXPECT_EQ(fake::calls, std::vector<int>{tutor_abi::ENTRY_TERMINATE});
  EXPECT_TRUE(running_at_terminate);
  EXPECT_TRUE(r.t.host.quit_requested());
}

TEST(TabulaneTutorial, AbortReturnsToCallEntryOrTheMainLoopAndTheHostRedraws) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  bool after_abort = false;
  fake::on_entry = [&](int, HostContext context) {
    // The module draws over the screen, then ends the call chain.
    fake::routine<tutor_abi::EraseRoutine>(tutor_abi::IMP_ERASE)(context, 0, 25);
    // ABORT does not come back to its caller, so the next statement must never run. Control
    // returns from call_entry() as if the entry had ended normally.
    fake::routine<tutor_abi::AbortRoutine>(tutor_abi::IMP_ABORT)(context);
    after_abort = true;
  };
  t.host.call_entry(tutor_abi::ENTRY_INVOKE);
  EXPECT_FALSE(after_abort);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");  // redrawn
  EXPECT_EQ(t.row(2).substr(0, 9), "        A");

  // From inside a key read of the menu: the menu is abandoned and the main loop goes on
  // with the next key.
  static int reads = 0;
  static TestKeyboard* keyboard = nullptr;
  reads = 0;
  keyboard = &t.kb;
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        // The '/' is read by the main loop, the W is the first read here, and the second read, for
        // the Worksheet menu, aborts before it takes a key. The x is therefore still queued and
        // becomes an entry in A1.
        if (++reads == 2) fake::routine<tutor_abi::AbortRoutine>(tutor_abi::IMP_ABORT)(context);
        return keyboard->read();
      });
  t.run("/Wx\r");
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(t.host.mode(), Mode::ready);
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'x");
}

TEST(TabulaneTutorial, ClearEndsTheMenuInProgress) {
  Tabulane t;
  fake::set_names();
  auto descriptor = fake::descriptor();
  t.host.bind_module(descriptor);
  static TestKeyboard* keyboard = nullptr;
  keyboard = &t.kb;
  t.host.vars().VECTOR[tutor_abi::kVectorKeyReader] =
      reinterpret_cast<AnyRoutine>(+[](HostContext context) -> KeyWords {
        const KeyWords key = keyboard->read();
        // CLEAR is called while the menu waits for its key. The F is still returned, but the menu
        // has ended and does not act on it, so S and x are typed into the sheet.
        if (key.key == 'F') fake::routine<tutor_abi::VoidRoutine>(tutor_abi::IMP_CLEAR)(context);
        return key;
      });
  t.run("/FSx\r");
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);  // nothing saved
  EXPECT_EQ(t.host.mode(), Mode::ready);
  ASSERT_NE(t.host.worksheet().cell(0, 0), nullptr);  // the keys after went to the sheet
  EXPECT_EQ(t.host.worksheet().cell(0, 0)->entry, "'Sx");
}

TEST(TabulaneTutorial, ExitEndsTheMainLoop) {
  Tabulane t;
  t.bind_all();
  t.kb.type("ab");
  // Called before the loop starts: run() then returns without reading either of the two keys.
  t.bound<tutor_abi::VoidRoutine>(tutor_abi::IMP_EXIT)(&t.host);
  t.host.run();
  EXPECT_EQ(t.kb.left(), 2u);
}

TEST(TabulaneTutorial, TheLinkedModuleStartsAndLeavesAtTheDiskPrompt) {
  HostOptions options;
  TempDir lessons;
  options.system_dir = lessons.path.string();
  Tabulane t(options);
  tutor::reload_module();
  t.host.bind_module(MODULE_DESCRIPTOR);
  t.host.vars().AUTONAME = 1;
  std::string prompt_row;
  t.host.set_video_sync_listener([&] {
    // Recording only while the tutorial runs keeps the host's own redraw at the end from
    // overwriting the prompt.
    if (t.host.tutorial_running()) prompt_row = t.row(23);
  });
  // The Escape has to be waiting already, because press() returns only when the tutorial is over.
  t.kb.type(keys::kEscape);
  t.host.press(keys::kTutorial);
  EXPECT_NE(prompt_row.find("Then press [RETURN] to continue."), std::string::npos) << prompt_row;
  EXPECT_FALSE(t.host.tutorial_running());
  // The tutorial must hand the variable back as it found it, and an unchanged LASTFILE shows that
  // it left no file name behind.
  EXPECT_EQ(t.host.vars().AUTONAME, 1);
  EXPECT_EQ(t.host.vars().LASTFILE[0], 0);
  EXPECT_EQ(t.row(0).substr(0, 3), "A1:");  // the host's screen is back
}

}  // namespace
