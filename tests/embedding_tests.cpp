// A host of its own, written from docs/embedding.md and the public headers alone, loads the
// module file and plays the start of the course's first lesson. It keeps that page honest:
// a change to the documented contract (descriptor, binding by name, the entries, the
// vectors and their display services, the DOS the module reads through) fails here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/virtual_dos.h"
#include "host/abi.h"
#include "host/boundary.h"

namespace {

using namespace tutor_abi;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kRowBytes = kColumns * 2;
constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kReverse = 0x70;

// Thrown by the key reader when the script runs out, and by ABORT: both leave the module
// for the test's top level, which the module allows of any call into its host.
struct LeaveToTopLevel {};

// Everything the host owns. The module hands this back as the context of every call.
struct MiniHost {
  uint8_t video[kRows * kRowBytes] = {};
  int column = 0;
  int row = 0;
  uint8_t attribute = kNormal;
  std::deque<uint16_t> keys;                    // what the user types
  std::vector<uint16_t> keys_seen;              // what the host's main loop was handed
  std::vector<std::string> screens_after_keys;  // and the screen once it carried each out
  int empty_polls = 0;
  int aborts = 0;
  bool abort_returns = false;
  std::string saved_directory;
  uint8_t saved_drive = 0;

  // The host's variables, bound by address.
  uint8_t abort_flag = 0, modes = 0, redraw = 0, ipc_active = 0, dsphead_mode = 0;
  uint8_t gdmode = 0, gdswap = 0, tdflag = 0, ipc_buffer[128] = {}, nvideo = kNormal;
  uint8_t ivideo = kReverse, edit_mode = 0, autoname = 0;
  int16_t nsrows = kRows, nscols = kColumns, nchars = kRows * kColumns;
  uint16_t ncols = 1, nrows = 1, cursy = 0, cursx = 0, errnum = 0, markx = 0, marky = 0;
  uint16_t disp_flag = 0, bcrange = 0, bccol = 0, bcrow = 0;
  uint8_t iobuf[kIobufSize] = {};
  char lastfile[kLastfileSize] = {};
  std::string sys_dir;
  uint8_t window_record[16] = {};
  WindowRecordPointer w1 = window_record;
  uint8_t driver_table[16] = {};
  AnyRoutine vector_table[kVectorKeyReader + 1] = {};
  RoutineTablePointer vector = vector_table;

  // The 15 vectors KBREAD ... TDRIGHT, in table order.
  AnyRoutine vectors[IMP_TDRIGHT - IMP_KBREAD + 1] = {};

  MiniHost() = default;
  MiniHost(const MiniHost&) = delete;  // W1 and VECTOR point into the object

  template <class Routine>
  Routine through(ImportIndex index) const {
    return reinterpret_cast<Routine>(vectors[index - IMP_KBREAD]);
  }
  uint16_t display(ImportIndex service, int position, int count, const uint8_t* source,
                   uint16_t value) {
    return through<DisplayService>(service)(this, static_cast<int16_t>(position),
                                            static_cast<uint16_t>(count), source, value);
  }

  std::string row_text(int r) const {
    std::string text;
    for (int c = 0; c < kColumns; ++c) text += static_cast<char>(video[r * kRowBytes + c * 2]);
    return text;
  }
  std::string screen() const {
    std::string text;
    for (int r = 0; r < kRows; ++r) text += row_text(r) + "\n";
    return text;
  }
};

MiniHost& of(HostContext context) {
  return *static_cast<MiniHost*>(context);
}

// The display services: this host's own meaning for each, as the module only passes
// them on after its filter. Writes copy buffer-shaped bytes; fills and attributes take
// `value`.
uint16_t write_bytes(HostContext c, int16_t position, uint16_t count, const uint8_t* source,
                     uint16_t) {
  MiniHost& h = of(c);
  if (position < 0 || position + count > static_cast<int>(sizeof h.video)) return 0;
  std::memcpy(h.video + position, source, count);
  return count;
}
uint16_t set_attributes(HostContext c, int16_t position, uint16_t count, const uint8_t*,
                        uint16_t value) {
  MiniHost& h = of(c);
  for (int i = position + 1; i < position + count && i < static_cast<int>(sizeof h.video); i += 2)
    h.video[i] = static_cast<uint8_t>(value);
  return count;
}
uint16_t fill(HostContext c, int16_t position, uint16_t count, const uint8_t*, uint16_t value) {
  MiniHost& h = of(c);
  for (int i = position; i + 1 < position + count && i + 1 < static_cast<int>(sizeof h.video);
       i += 2) {
    h.video[i] = static_cast<uint8_t>(value);
    h.video[i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return count;
}
uint16_t ignore_service(HostContext, int16_t, uint16_t, const uint8_t*, uint16_t) {
  return 0;
}

// The user's keys, from the script. A key "arrives" only once the module has looked and
// found none for a while: it drains keys typed ahead at each prompt and reads a key during
// a pause as the user's, as a real keyboard's would be. When the script has run out and
// the module keeps waiting, the test is over.
constexpr int kPollsBeforeAKey = 2000;
constexpr int kPollsBeforeTheEnd = 20000;

KeyWords peek_key(HostContext c) {
  MiniHost& h = of(c);
  if (!h.keys.empty() && h.empty_polls >= kPollsBeforeAKey) return {h.keys.front(), 0};
  if (++h.empty_polls > kPollsBeforeTheEnd) throw LeaveToTopLevel{};
  return {kNoKey, kNoKey};
}
KeyWords read_key(HostContext c) {
  MiniHost& h = of(c);
  while (peek_key(c).key == kNoKey) {
  }
  h.empty_polls = 0;
  const uint16_t key = h.keys.front();
  h.keys.pop_front();
  return {key, 0};
}

// The screen routines draw through the display vectors, so the module's filter sees them.
uint8_t frame_piece(uint8_t code) {
  static const char kPieces[] = "?+-+|+-+|";  // codes 1 to 8: corners, edges, sides
  return code >= 1 && code <= 8 ? static_cast<uint8_t>(kPieces[code]) : code;
}
void put_cell(MiniHost& h, int cell, uint8_t character) {
  const uint8_t bytes[2] = {frame_piece(character), h.attribute};
  h.display(IMP_TDWRITE, cell * 2, 2, bytes, 0);
}
void conout(HostContext c, uint8_t code) {
  MiniHost& h = of(c);
  put_cell(h, h.row * kColumns + h.column, code);
  if (++h.column == kColumns) h.column = 0, h.row = (h.row + 1) % kRows;
}
void messagee(HostContext c, const char* text) {
  while (*text != 0) conout(c, static_cast<uint8_t>(*text++));
}
void setcur(HostContext c, int16_t column, int16_t row) {
  of(c).column = column;
  of(c).row = row;
}
void vdumpe(HostContext c, const uint8_t* bytes, int16_t length, int16_t cell) {
  for (int i = 0; i < length; ++i) put_cell(of(c), cell + i, bytes[i]);
}
void erase(HostContext c, int16_t first_row, int16_t row_count) {
  MiniHost& h = of(c);
  for (int r = first_row; r < first_row + row_count && r < kRows; ++r)
    h.display(IMP_TDFILL, r * kRowBytes, kRowBytes, nullptr, kNormal << 8 | ' ');
}
void erasen(HostContext c, int16_t count) {
  MiniHost& h = of(c);
  h.display(IMP_TDFILL, (h.row * kColumns + h.column) * 2, count * 2, nullptr,
            h.attribute << 8 | ' ');
}
void rvideo(HostContext c, int16_t cell, int16_t count) {
  of(c).display(IMP_TDATTR, cell * 2, count * 2, nullptr, kReverse);
}
void reverse(HostContext c) {
  of(c).attribute = kReverse;
}
void normal(HostContext c) {
  of(c).attribute = kNormal;
}
// DISPLAY with REDRAW set draws the grid rows, 2 to the row above the status line, as
// '#' cells; the module keeps that out of its window.
void display(HostContext c) {
  MiniHost& h = of(c);
  if (h.redraw == 0) return;
  h.redraw = 0;
  uint8_t grid_row[kRowBytes];
  for (int i = 0; i < kRowBytes; i += 2) grid_row[i] = '#', grid_row[i + 1] = kNormal;
  for (int r = 2; r < kRows - 1; ++r) h.display(IMP_TDWRITE, r * kRowBytes, kRowBytes, grid_row, 0);
}
void abort_routine(HostContext c) {
  ++of(c).aborts;
  if (!of(c).abort_returns) throw LeaveToTopLevel{};
}
uint8_t to_upper(HostContext, uint8_t character) {
  return character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 32) : character;
}
const uint8_t* driver_table(HostContext c) {
  return of(c).driver_table;
}
void set_disk(HostContext, const char* directory) {
  dos::installed()->set_current_directory(directory);
}
void save_disk(HostContext c) {
  of(c).saved_directory = dos::installed()->current_directory();
  of(c).saved_drive = dos::installed()->current_drive();
}
void restore_disk(HostContext c) {
  dos::installed()->select_drive(of(c).saved_drive);
  dos::installed()->set_current_directory(of(c).saved_directory);
}
void root_stub(HostContext c, uint16_t range, uint16_t column, uint16_t row,
               void* const* inline_entry) {
  reinterpret_cast<DspbcurRoutine> (*inline_entry)(c, range, column, row);
}

// Every routine not above does nothing and answers zero (no key refused, no cell...).
template <class Routine>
struct DoNothing;
template <class Result, class... Arguments>
struct DoNothing<Result (*)(Arguments...)> {
  static Result call(Arguments...) {
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
};

// The address bound for each name, from this host's routines, variables and vectors.
template <int I>
void* default_routine() {
  if constexpr (ImportInfo<I>::kKind == ImportKind::routine)
    return reinterpret_cast<void*>(&DoNothing<typename ImportInfo<I>::Type>::call);
  else
    return nullptr;  // every variable and vector is bound below
}
template <size_t... I>
std::vector<void*> default_routines(std::index_sequence<I...>) {
  return {default_routine<I>()...};
}

std::vector<std::pair<std::string, void*>> bindings(MiniHost& h) {
  std::vector<std::pair<std::string, void*>> rows;
  const std::vector<void*> nothing = default_routines(std::make_index_sequence<kImportCount>{});
  for (int i = 0; i < kImportCount; ++i) rows.emplace_back(kImportNames[i], nothing[i]);
  auto bind = [&rows](ImportIndex index, void* address) { rows[index].second = address; };
  auto routine = [&bind](ImportIndex index, auto* function) {
    bind(index, reinterpret_cast<void*>(function));
  };
  routine(IMP_ABORT, &abort_routine);
  routine(IMP_CONOUT, &conout);
  routine(IMP_MESSAGEE, &messagee);
  routine(IMP_SETCUR, &setcur);
  routine(IMP_VDUMPE, &vdumpe);
  routine(IMP_ERASE, &erase);
  routine(IMP_ERASEN, &erasen);
  routine(IMP_RVIDEO, &rvideo);
  routine(IMP_REVERSE, &reverse);
  routine(IMP_NORMAL, &normal);
  routine(IMP_DISPLAY, &display);
  routine(IMP_TOUPPER, &to_upper);
  routine(IMP_DRIVER_TABLE, &driver_table);
  routine(IMP_SETDSK, &set_disk);
  routine(IMP_DSK_SAVE, &save_disk);
  routine(IMP_DSK_RESTORE, &restore_disk);
  routine(IMP_ROOT_STUB, &root_stub);
  routine(IMP_KBD_INPUT, &read_key);
  routine(IMP_KBD_STATUS, &peek_key);
  bind(IMP_ABORT_FLAG, &h.abort_flag);
  bind(IMP_NSROWS, &h.nsrows);
  bind(IMP_NSCOLS, &h.nscols);
  bind(IMP_NCHARS, &h.nchars);
  bind(IMP_NCOLS, &h.ncols);
  bind(IMP_NROWS, &h.nrows);
  bind(IMP_MODES, &h.modes);
  bind(IMP_IOBUF, h.iobuf);
  bind(IMP_CURSY, &h.cursy);
  bind(IMP_CURSX, &h.cursx);
  bind(IMP_REDRAW, &h.redraw);
  bind(IMP_ERRNUM, &h.errnum);
  bind(IMP_IPC_ACTIVE, &h.ipc_active);
  bind(IMP_LASTFILE, h.lastfile);
  bind(IMP_DSPHEAD_MODE, &h.dsphead_mode);
  bind(IMP_GDMODE, &h.gdmode);
  bind(IMP_GDSWAP, &h.gdswap);
  bind(IMP_MARKX, &h.markx);
  bind(IMP_MARKY, &h.marky);
  bind(IMP_DISP_FLAG, &h.disp_flag);
  bind(IMP_SYS_DIR, h.sys_dir.data());
  bind(IMP_TDFLAG, &h.tdflag);
  bind(IMP_W1, &h.w1);
  bind(IMP_VECTOR, &h.vector);
  bind(IMP_IPC_BUFFER, h.ipc_buffer);
  bind(IMP_NVIDEO, &h.nvideo);
  bind(IMP_IVIDEO, &h.ivideo);
  bind(IMP_EDIT_MODE, &h.edit_mode);
  bind(IMP_BCRANGE, &h.bcrange);
  bind(IMP_BCCOL, &h.bccol);
  bind(IMP_BCROW, &h.bcrow);
  bind(IMP_AUTONAME, &h.autoname);
  for (int i = IMP_KBREAD; i <= IMP_TDRIGHT; ++i) bind(ImportIndex(i), &h.vectors[i - IMP_KBREAD]);
  return rows;
}

void install_services(MiniHost& h) {
  auto set = [&h](ImportIndex index, auto* function) {
    h.vectors[index - IMP_KBREAD] = reinterpret_cast<AnyRoutine>(function);
  };
  set(IMP_KBREAD, &read_key);
  set(IMP_KBWAIT, &peek_key);
  for (ImportIndex write : {IMP_TDCHAR, IMP_TDWRITE, IMP_TDWRITEA}) set(write, &write_bytes);
  set(IMP_TDFILL, &fill);
  for (ImportIndex attribute : {IMP_TDATTR, IMP_TDATTRSET, IMP_ATTRCLR, IMP_TDATTRCOMP})
    set(attribute, &set_attributes);
  for (ImportIndex other : {IMP_TDCURSOR, IMP_TDUP, IMP_TDDOWN, IMP_TDLEFT, IMP_TDRIGHT})
    set(other, &ignore_service);
  h.vector_table[kVectorKeyReader] = reinterpret_cast<AnyRoutine>(&read_key);
}

class EmbeddingTest : public testing::Test {
 protected:
  void SetUp() override {
    dos::install(&dos_);
    host_.sys_dir = std::string(TUTOR_BIN_DIR) + "/lessons";
    install_services(host_);
    erase(&host_, 0, kRows);
    module_ = dlopen((std::string(TUTOR_BIN_DIR) + "/tutor.mod").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    descriptor_ = static_cast<const ModuleDescriptor*>(dlsym(module_, kDescriptorSymbol));
    ASSERT_NE(descriptor_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (module_ != nullptr) dlclose(module_);
    dos::install(nullptr);
  }

  void* call(EntryIndex entry) {
    const EntryRoutine routine = descriptor_->entry_table[entry];
    return routine(&host_);
  }

  // INIT, then every name looked up before any entry is written; false naming the first
  // unknown name.
  bool bind(const std::vector<std::pair<std::string, void*>>& rows, std::string* unknown) {
    auto* table = static_cast<ImportTable*>(call(ENTRY_INIT));
    if (table->terminator != kImportTerminator) {
      *unknown = "(a table of another length)";
      return false;
    }
    std::vector<void*> addresses;
    for (int i = 0; i < kImportCount; ++i) {
      const std::string name = static_cast<const char*>(table->entry[i]);
      void* address = nullptr;
      for (const auto& [known, bound] : rows)
        if (known == name) address = bound;
      if (address == nullptr) {
        *unknown = name;
        return false;
      }
      addresses.push_back(address);
    }
    for (size_t i = 0; i < addresses.size(); ++i) table->entry[i] = addresses[i];
    return true;
  }
  void bind_all() {
    std::string unknown;
    ASSERT_TRUE(bind(bindings(host_), &unknown)) << "unknown host name " << unknown;
  }

  // The host's main loop: keys through the KBREAD vector until the script runs out. Each
  // key is "carried out" by a redisplay, as a worksheet host's entries redraw its grid.
  void run(EntryIndex entry) {
    try {
      call(entry);
      for (;;) {
        host_.keys_seen.push_back(host_.through<KeyReader>(IMP_KBREAD)(&host_).key);
        host_.redraw = kRedrawAll;
        display(&host_);
        host_.screens_after_keys.push_back(host_.screen());
      }
    } catch (const LeaveToTopLevel&) {
    }
  }
  void type(std::initializer_list<uint16_t> keys) { host_.keys.insert(host_.keys.end(), keys); }

  dos::VirtualDos dos_;
  MiniHost host_;
  void* module_ = nullptr;
  const ModuleDescriptor* descriptor_ = nullptr;
};

TEST_F(EmbeddingTest, DescriptorAndImportTableAreAsDocumented) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(descriptor_);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{1, 0x23, 2, 0, 0, 0}));
  auto* table = static_cast<ImportTable*>(call(ENTRY_INIT));
  ImportTable* const stored = descriptor_->import_table;  // packed: read by value
  ASSERT_EQ(table, stored);
  for (int i = 0; i < kImportCount; ++i)
    EXPECT_STREQ(static_cast<const char*>(table->entry[i]), kImportNames[i]) << i;
  EXPECT_EQ(table->terminator, kImportTerminator);
}

TEST_F(EmbeddingTest, EntriesWithoutATaskOnlyReturn) {
  bind_all();
  const std::string blank = host_.screen();
  for (int entry = 3; entry < kEntryCount; ++entry) {
    if (entry == ENTRY_ERROR_NOTICE) continue;
    EXPECT_EQ(call(EntryIndex(entry)), nullptr) << entry;
  }
  host_.errnum = kErrorFileNotFound;
  for (EntryIndex entry : {ENTRY_TERMINATE, ENTRY_ERROR_NOTICE}) EXPECT_EQ(call(entry), nullptr);
  EXPECT_EQ(host_.screen(), blank) << "nothing to end or report before INVOKE";
}

// The user starts the tutorial again while it runs: it says it is running and, at
// [ESCAPE], goes on with its hooks still in.
TEST_F(EmbeddingTest, ASecondInvokeIsRefused) {
  bind_all();
  const AnyRoutine own_kbread = host_.vectors[0];
  type({'A', '1'});
  run(ENTRY_INVOKE);
  const AnyRoutine hook = host_.vectors[0];
  ASSERT_NE(hook, own_kbread);
  type({key::kEscape});
  run(ENTRY_INVOKE);
  EXPECT_TRUE(host_.keys.empty()) << "the refusal waited for its key";
  EXPECT_EQ(host_.vectors[0], hook);
  EXPECT_EQ(host_.aborts, 0);
}

TEST_F(EmbeddingTest, TheFirstLessonShowsItsWindowAndPageInTheHostsBuffer) {
  bind_all();
  type({'A', '1', ' '});  // topic A, lesson 1, then [SPACE] as its second page asks
  run(ENTRY_INVOKE);
  const std::string screen = host_.screen();
  EXPECT_EQ(host_.row_text(12), "+" + std::string(78, '-') + "+") << screen;
  EXPECT_EQ(host_.row_text(13).substr(0, 24), "| Lesson A1   The screen") << screen;
  EXPECT_NE(host_.row_text(14).find("| Welcome!"), std::string::npos) << screen;
  EXPECT_NE(host_.row_text(23).find("Press [SPACE] for the next step"), std::string::npos)
      << screen;
  EXPECT_NE(host_.row_text(23).find(" 1/5 "), std::string::npos) << screen;
  EXPECT_EQ(host_.row_text(11), std::string(kColumns, '#')) << "the host's grid above it";

  // While the lesson typed, the host's redraws reached its grid but not the window.
  ASSERT_FALSE(host_.screens_after_keys.empty());
  const std::string& typing = host_.screens_after_keys.back();
  auto typing_row = [&typing](int r) { return typing.substr(r * (kColumns + 1), kColumns); };
  EXPECT_EQ(typing_row(11), std::string(kColumns, '#')) << typing;
  EXPECT_EQ(typing_row(13).substr(0, 24), "| Lesson A1   The screen") << typing;
  EXPECT_EQ(typing_row(23).substr(0, 2), "+-") << typing;
  // The lesson's keys reached the host's main loop through the KBREAD vector.
  const std::vector<uint16_t> tail(host_.keys_seen.end() - 4, host_.keys_seen.end());
  EXPECT_EQ(tail, (std::vector<uint16_t>{'/', 'W', 'E', 'Y'}));
}

// While the tutorial runs its hooks hold the host's 15 vectors and VECTOR entry 5; however
// it ends, they are the host's own routines again.
struct Leaving {
  const char* how;
  std::vector<uint16_t> keys;
  bool abort_returns;
  bool terminate;
  int aborts;
  int16_t screen_columns = kColumns;
};

class EmbeddingLeaveTest : public EmbeddingTest, public testing::WithParamInterface<Leaving> {};

TEST_P(EmbeddingLeaveTest, PutsTheHostsRoutinesBack) {
  const Leaving& c = GetParam();
  bind_all();
  std::vector<AnyRoutine> own(std::begin(host_.vectors), std::end(host_.vectors));
  own.push_back(host_.vector_table[kVectorKeyReader]);
  host_.abort_returns = c.abort_returns;
  host_.nscols = c.screen_columns;
  host_.keys.assign(c.keys.begin(), c.keys.end());
  run(ENTRY_INVOKE);
  if (c.terminate) {
    EXPECT_NE(host_.vectors[0], own[0]) << "the hooks are in";
    call(ENTRY_TERMINATE);
  }
  EXPECT_EQ(host_.aborts, c.aborts) << host_.screen();
  for (int i = 0; i <= IMP_TDRIGHT - IMP_KBREAD; ++i)
    EXPECT_EQ(host_.vectors[i], own[i]) << kImportNames[IMP_KBREAD + i];
  EXPECT_EQ(host_.vector_table[kVectorKeyReader], own.back()) << "VECTOR entry 5";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EmbeddingLeaveTest,
    testing::Values(Leaving{"main menu H, ABORT leaves", {'H'}, false, false, 1},
                    Leaving{"main menu H, ABORT returns", {'H'}, true, false, 1},
                    Leaving{"H after a lesson, ABORT leaves",
                            {'A', '1', ' ', key::kEscape, key::kEscape, 'H'},
                            false,
                            false,
                            1},
                    Leaving{"H after a lesson, ABORT returns",
                            {'A', '1', ' ', key::kEscape, key::kEscape, 'H'},
                            true,
                            false,
                            1},
                    Leaving{"TERMINATE in a lesson", {'A', '1'}, false, true, 0},
                    Leaving{"a screen too wide is refused", {key::kEscape}, false, false, 0, 132}),
    [](const testing::TestParamInfo<Leaving>& info) {
      std::string name;
      for (const char* p = info.param.how; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// A host refuses a module that asks for a name it does not know; it can do so before it
// writes an entry, because the table still holds every name.
TEST_F(EmbeddingTest, AnUnknownNameIsFoundBeforeAnythingIsBound) {
  auto rows = bindings(host_);
  rows[IMP_AUTONAME].first = "SOMETHING_ELSE";
  std::string unknown;
  EXPECT_FALSE(bind(rows, &unknown));
  EXPECT_EQ(unknown, "AUTONAME");
  std::string unknown_again;
  EXPECT_TRUE(bind(bindings(host_), &unknown_again)) << unknown_again;
}

}  // namespace
