// Tabulane: a small text-mode worksheet program that loads the tutorial module, binds its
// import table by name, calls its entries and really does what the lessons type.
//
// The host's data context is the Host object itself: every routine bound to an import name
// receives it as its HostContext. All of the host's own screen output goes through its
// hookable display vectors (vars().TDCHAR ... vars().TDRIGHT), and its main loop reads keys
// through vars().KBREAD, so a module that swaps its hooks into those places sees
// everything. See display_services.h for what each display service does with its
// arguments and docs/keys.md for the keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dos/dos.h"
#include "host/abi.h"
#include "tabulane/chart.h"
#include "tabulane/commands/commands.h"
#include "tabulane/entry/entry_editor.h"
#include "tabulane/file_store.h"
#include "tabulane/grid/grid_view.h"
#include "tabulane/keyboard.h"
#include "tabulane/options.h"
#include "tabulane/panel/panel.h"
#include "tabulane/recovery.h"
#include "tabulane/screen/screen.h"
#include "tabulane/sheet/worksheet.h"
#include "tabulane/variables.h"

namespace tabulane {

// A module that cannot be loaded or bound; the text says what and, for a file, where.
struct LoadError : std::runtime_error {
  using runtime_error::runtime_error;
};

// What the host's ABORT throws: it unwinds the current call chain (through module code,
// which is exception-neutral) to the host's top level, which is call_entry() or the main
// loop. Nothing outside the host catches it.
struct AbortToTopLevel {};

// The host's modes; the mode indicator shows mode_name().
enum class Mode { ready, label, value, menu, error, edit, point, help };

const char* mode_name(Mode mode);

// The keys that move the cell pointer (and, while pointing, the pointer of POINT mode):
// the arrows, PGUP, PGDN, HOME, END and TAB.
bool moves_pointer(uint16_t key);

// A file holds what typing and rewritten references make of that (worksheet.h).
static_assert(kLongestEntry * 10 <= Worksheet::kLongestEntryInFile);

class Host : private CommandHost {
 public:
  // Sets up the screen, variables and vectors, installs `dos` as the process's DOS and
  // points its transfer address at IOBUF, and draws the empty worksheet. Throws
  // std::invalid_argument for a screen size outside the limits above or a system_dir
  // longer than SYS_DIR holds.
  Host(HostOptions options, Keyboard& keyboard, dos::DosMachine& dos);
  // Unloads a module file it loaded; removes its DOS if still installed.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Module: calls INIT with this host's context, then binds every import entry by name, in
  // place. Throws LoadError for wrong fixed bytes, a missing INIT or import table, a second
  // module, or a name the host does not know; then no entry has been changed.
  void bind_module(tutor_abi::ModuleDescriptor& descriptor);
  // Loads a module file, finds its exported MODULE_DESCRIPTOR, checks its fixed bytes and
  // binds it. Throws LoadError naming the file and what is wrong.
  void load_module_file(const std::string& path);
  bool module_loaded() const { return descriptor_ != nullptr; }

  // Calls entry `index` (0 to 19) of the bound module with this host's context. An ABORT
  // inside ends the call here; the host then redisplays fully. REQUIRES: a module is bound.
  void call_entry(int index);
  // True while the host's KBREAD vector no longer holds its own key reader.
  bool tutorial_running() const override;

  // Main loop: reads keys through the KBREAD vector and acts on them until the user quits
  // (Quit Yes, or the EXIT routine) or the keyboard's input is used up (EndOfInput, also
  // from inside a command or the tutorial, ends it). Calls VIDEO_SYNC before each read.
  void run();
  // Acts on one key as the main loop would. A command it starts (the menu, the tutorial)
  // reads its further keys from the keyboard; EndOfInput from there propagates.
  void press(uint16_t key);
  bool quit_requested() const { return quit_; }

  // Recovery copies (HostOptions::recovery_copies). The first run() or press() offers a
  // copy an earlier run left; after each key run() keeps the copy up to date, and a front
  // end may call keep_recovery_copy() while idle too. write_recovery_copy() writes it at
  // once: for a run ended by a signal, called outside the handler once run() returned.
  void offer_recovery();
  void keep_recovery_copy();
  void write_recovery_copy();
  // At the end of a run: what to tell the user when the unsaved changes are in no recovery
  // copy (the last could not be written), or nullopt. While a copy fails the status line
  // says so (kNoRecoveryCopy and why).
  std::optional<std::string> unsaved_work_not_kept() const;
  static constexpr std::string_view kNoRecoveryCopy = "No recovery copy: ";

  // Screen: NSROWS lines of NSCOLS characters (UTF-8 from code page 437), each ending in
  // '\n'; and the same shape with 'R' for a reverse-video cell (attribute 0x70), '.' else.
  // The screen itself is screen() (tabulane/screen/screen.h); these are its views.
  std::string screen_text() const { return screen_.screen_text(); }
  std::string attribute_map() const { return screen_.attribute_map(); }
  std::string row_text(int row) const { return screen_.row_text(row); }  // without the '\n'
  const std::vector<uint8_t>& video() const { return screen_.video(); }
  int rows() const { return vars_.NSROWS; }
  int cols() const { return vars_.NSCOLS; }
  // The visible text cursor (moved by TDCURSOR), and whether CURON/CUROFF show it.
  int cursor_row() const { return screen_.cursor_row(); }
  int cursor_column() const { return screen_.cursor_column(); }
  bool cursor_visible() const { return screen_.cursor_visible(); }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  int beep_count() const { return screen_.beep_count(); }
  // Keys read so far through the KBREAD vector and the menu's key reader: the keys the
  // host acted on, typed or fed by the tutorial.
  int64_t keys_read() const { return panel_.keys_read(); }
  int video_syncs() const { return screen_.video_syncs(); }
  // Called on every VIDEO_SYNC, so a front end can show the screen.
  void set_video_sync_listener(std::function<void()> listener) {
    screen_.set_video_sync_listener(std::move(listener));
  }
  // Called after every VDUMPE, the dump of a ready text block (the tutorial shows each page
  // of its window this way), with the block's first cell and its length in cells (0 for
  // an empty page).
  void set_text_dump_listener(std::function<void(int cell, int length)> listener) {
    screen_.set_text_dump_listener(std::move(listener));
  }

  HostVariables& vars() { return vars_; }
  const HostVariables& vars() const { return vars_; }
  Worksheet& worksheet() { return worksheet_; }
  const Worksheet& worksheet() const { return worksheet_; }
  const HostOptions& options() const { return options_; }
  Mode mode() const { return mode_; }
  // The cell pointer's worksheet column and row.
  int pointer_column() const { return grid_.pointer_column(); }
  int pointer_row() const { return grid_.pointer_row(); }
  // The message a host error shows on row 1 while the mode is ERROR; empty otherwise.
  const std::string& error_message() const { return error_message_; }
  bool mark_active() const { return mark_active_; }
  // The range being pointed at (POINT mode), shown in reverse video; nullopt otherwise.
  const std::optional<Range>& pointed_range() const { return grid_.pointed(); }
  bool zoomed() const { return zoomed_; }
  const WindowRecord& window_record() const { return window_; }
  // The host routine table VECTOR points at: entry 5 (tutor_abi::kVectorKeyReader) is the
  // key reader the command menu reads through, entry 4 the key poller; the rest are null.
  const std::array<tutor_abi::AnyRoutine, kRoutineTableSize>& routine_table() const {
    return routine_table_;
  }

  // The host's own routine for each hookable vector, in import order (KBREAD ...
  // TDRIGHT): what the vectors hold while no module has hooked them.
  static tutor_abi::AnyRoutine own_vector_routine(int vector_index);

 private:
  friend struct HostRoutines;
  friend struct Binding;

  // --- the worksheet window and the panel rows, drawn on the screen (host_screen.cpp) ---
  void redisplay_all();
  void draw_cell_line();       // row 0: address, contents, mode indicator
  void draw_mode_indicator();  // row 0, right end
  void draw_status_line();
  void draw_lock_indicators();
  // The entry being typed or edited on the panel, scrolled so that its cursor is on the
  // screen: an entry may be longer than the screen is wide.
  void show_entry();
  void full_redisplay();   // after an ABORT or an entry's return
  void display_marked();   // DISPLAY's work
  void show_indicators();  // DSPIND's work
  // After a key: the cursor at the end of the entry being typed, else at the pointer.
  // Routines a module calls never move it, so its CURSX and CURSY stay its own.
  void place_host_cursor();
  void recover_from_abort();

  // --- keys and modes (host.cpp) ---
  void act(uint16_t key);
  void act_ready(uint16_t key);
  void act_entry(uint16_t key);
  bool store_entry();  // false: stays in edit (bad value, or memory full shown)
  void cancel_entry();
  void host_error(const std::string& message, std::optional<uint16_t> notice_errnum);
  void clear_error();
  void set_mode(Mode mode);
  void start_tutorial();
  void reset_to_ready();  // ends whatever command or entry was in progress
  void sync_worksheet_extent();
  void movement(uint16_t key);

  // --- the command menu and what the host does for its commands (host_commands.cpp) ---
  void run_menu();
  // CommandHost (tabulane/commands/context.h)
  std::optional<Range> prompt_range(const std::string& prompt, const Range& offered,
                                    bool anchored) override;  // host_point.cpp
  std::optional<Range> prompt_range_here(const std::string& prompt) override;
  CellRef pointer() const override { return grid_.pointer(); }
  void show_error(const std::string& message, std::optional<uint16_t> notice_errnum) override {
    host_error(message, notice_errnum);
  }
  bool error_shown() const override { return mode_ == Mode::error; }
  void show_sheet_change() override;
  void show_new_worksheet() override;
  void refit_window() override { grid_.move_pointer(grid_.pointer_column(), grid_.pointer_row()); }
  void show_status_line() override { draw_status_line(); }
  void show_page(const std::string& title, const std::vector<std::string>& lines) override;
  void show_picture(const std::vector<std::string>& lines) override;
  void draw_over_grid(const std::vector<std::string>& lines) override;
  bool with_sheet_view(const std::function<void()>& view,
                       const std::function<bool()>& level) override;
  WorksheetFolders file_folders() const override;
  std::optional<KeepUsersFiles> keep_users_files() const override;
  void note_written(const SaveTarget& target) override;
  void set_failed_save(std::string why) override { failed_save_ = std::move(why); }
  void discard_recovery_copy() override { recovery_.discard(); }
  void watch_long_work(Worksheet& sheet) override;
  void quit() override;
  std::optional<Range> parse_range(std::string_view text) const;
  Range pointing_range() const;  // the cell or the anchored range pointed at now
  void recalculate_now();        // F9 [CALC]

  // --- F1 help, F2 edit, F5 goto, zoom (host_keys.cpp) ---
  // A help screen for `topic` over the whole screen; any key puts the screen back.
  void show_help(const std::string& title, const std::string& text);
  void help_for_mode();
  void start_edit();
  void act_edit(uint16_t key);
  void go_to();
  void toggle_zoom();
  void apply_layout();
  void act_point(uint16_t key);
  void start_point(uint16_t key);
  void finish_point();
  bool entry_wants_pointer() const;

  HostOptions options_;
  Keyboard& keyboard_;
  dos::DosMachine& dos_;
  HostVariables vars_;
  WindowRecord window_;
  std::array<tutor_abi::AnyRoutine, kRoutineTableSize> routine_table_{};
  std::array<uint8_t, 16> driver_table_{};

  Screen screen_{vars_, this};
  bool quit_ = false;
  Panel panel_{vars_, screen_, window_, quit_};
  // The cells of the host's own text rows (cell line, indicators, column letters, status
  // line): storage kept from call to call.
  std::vector<uint8_t> line_cells_;

  Worksheet worksheet_;
  bool zoomed_ = false;
  GridView grid_{worksheet_, screen_, panel_, vars_, window_, zoomed_};
  Mode mode_ = Mode::ready;
  EntryEditor entry_;                // the entry being typed, and what POINT mode points from
  Mode entry_mode_ = Mode::value;    // POINT mode: the mode to go back to
  std::optional<Range> last_range_;  // offered again by the next range prompt
  // What stands on the screen in place of the worksheet, drawn again by a full DISPLAY
  // (the tutorial asks for one when its window changes): a page or chart over the whole
  // screen, or a menu level's settings sheet over the grid. Empty: the worksheet.
  std::function<void()> full_screen_view_;
  // A chart stands over the whole screen: the mode indicator is not drawn into it.
  bool picture_shown_ = false;
  // [END] was pressed: the next arrow goes to the edge of a block ([HOME]: the last cell).
  bool end_pending_ = false;
  // F3 in an entry: the range names to choose from; the one chosen goes where typing goes.
  void type_range_name(bool editing);
  std::function<void()> sheet_view_;
  // Sets a view for as long as it stands on the screen, and puts the outer one back.
  class ViewShown {
   public:
    ViewShown(std::function<void()>& slot, std::function<void()> view)
        : slot_(slot), outer_(std::exchange(slot, std::move(view))) {}
    ~ViewShown() { slot_ = std::move(outer_); }
    ViewShown(const ViewShown&) = delete;
    ViewShown& operator=(const ViewShown&) = delete;

   private:
    std::function<void()>& slot_;
    std::function<void()> outer_;
  };

  std::string error_message_;
  bool retrieve_recovery_copy(const RecoveryCopy& copy);

  // Long work (tabulane/host_progress.cpp): `sheet` reports its progress to the host,
  // which shows it and stops the work when the keyboard says the user asked.
  bool long_work_goes_on(Worksheet::Work work, size_t done, size_t total);
  int64_t work_clock_ms() const;
  static constexpr int64_t kProgressDelayMs = 500;   // waited since the last key
  static constexpr int64_t kProgressRedrawMs = 100;  // the line is drawn no oftener
  int64_t work_keys_read_ = -1;                      // the key count when the work was first seen
  int64_t work_since_ms_ = 0;                        // when that was
  int64_t progress_drawn_ms_ = -1;  // when the line was last drawn for this work; -1: not yet
  RecoveryKeeper recovery_;
  bool recovery_offered_ = false;
  // The files this run saved or printed (full paths): the tutorial may replace or erase
  // them without keeping them first (file_store.h, KeepUsersFiles).
  std::set<std::filesystem::path> written_by_this_run_;
  // Why the last save of this worksheet failed (or the caution of one that took place but
  // may not survive a power loss), shown on the status line in place of its name until it
  // is saved, retrieved or erased: the error message goes with the next key, and a key the
  // tutorial types must not leave "saved" standing where nothing was.
  std::string failed_save_;
  // HostOptions::startup_hint until the first key, on the status line in place of the name.
  std::string startup_hint_;
  bool mark_active_ = false;
  struct DiskState {
    uint8_t drive;
    std::string directory;
  };
  std::optional<DiskState> saved_disk_;

  tutor_abi::ModuleDescriptor* descriptor_ = nullptr;
  void* module_handle_ = nullptr;  // from dlopen, when loaded from a file
};

}  // namespace tabulane
