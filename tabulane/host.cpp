#include "tabulane/host.h"

#include <dlfcn.h>
#include <algorithm>

#include <cstring>
#include <string>

#include "host/boundary.h"
#include "tabulane/module_file_check.h"
#include "text/keys.h"

namespace tabulane {

using tutor_abi::KeyReader;
using tutor_abi::KeyWords;

void bind_import_table(Host& host, tutor_abi::ImportTable& table);  // binding.cpp

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::ready:
      return "READY";
    case Mode::label:
      return "LABEL";
    case Mode::value:
      return "VALUE";
    case Mode::menu:
      return "MENU";
    case Mode::error:
      return "ERROR";
    case Mode::edit:
      return "EDIT";
    case Mode::point:
      return "POINT";
    case Mode::help:
      return "HELP";
  }
  return "";
}

namespace {

constexpr int kMinRows = 5;       // cell line, panel, column letters, one grid row, status
constexpr int kMinColumns = 13;   // the row-number margin and one worksheet column
constexpr int kMaxCells = 16383;  // every byte offset fits a signed 16-bit position

bool fixed_bytes_ok(const tutor_abi::ModuleDescriptor& descriptor) {
  return descriptor.fixed_byte == 0x01 && descriptor.fixed_word == 0x0223 &&
         descriptor.zero_bytes[0] == 0 && descriptor.zero_bytes[1] == 0 &&
         descriptor.zero_bytes[2] == 0;
}

}  // namespace

Host::Host(HostOptions options, Keyboard& keyboard, dos::DosMachine& dos)
    : options_(std::move(options)), keyboard_(keyboard), dos_(dos) {
  const int rows = options_.rows, cols = options_.cols;
  if (rows < kMinRows || cols < kMinColumns || rows * cols > kMaxCells) {
    throw std::invalid_argument("screen of " + std::to_string(rows) + " rows and " +
                                std::to_string(cols) + " columns: need at least " +
                                std::to_string(kMinRows) + " x " + std::to_string(kMinColumns) +
                                " and at most " + std::to_string(kMaxCells) + " cells");
  }
  if (options_.system_dir.size() >= kSysDirSize) {
    throw std::invalid_argument("system directory name longer than " +
                                std::to_string(kSysDirSize - 1) + " characters");
  }
  vars_.NSROWS = static_cast<int16_t>(rows);
  vars_.NSCOLS = static_cast<int16_t>(cols);
  vars_.NCHARS = static_cast<int16_t>(rows * cols);
  std::memcpy(vars_.SYS_DIR, options_.system_dir.c_str(), options_.system_dir.size() + 1);
  if (options_.data_dir.empty()) options_.data_dir = dos_.current_directory();
  if (options_.recovery_copies) recovery_.enable(options_.data_dir);
  startup_hint_ = options_.startup_hint;
  window_.top_row = 3;
  window_.bottom_row = static_cast<int16_t>(rows - 2);
  window_.status_row = static_cast<int16_t>(rows - 1);
  vars_.W1 = &window_;

  // The menu's key reader and poller are the host's own keyboard routines.
  routine_table_[4] = own_vector_routine(V_KBWAIT);
  routine_table_[tutor_abi::kVectorKeyReader] = own_vector_routine(V_KBREAD);
  vars_.VECTOR = routine_table_.data();
  for (int i = 0; i < kVectorCount; ++i) vars_.vector(i) = own_vector_routine(i);

  driver_table_[2] = options_.graphics_driver ? 1 : 0;
  driver_table_[14] = options_.comm_driver ? 1 : 0;

  screen_.clear();
  panel_.set_row_above_grid([this] { grid_.draw_column_header(); });
  grid_.set_pointer_moved([this] { draw_cell_line(); });
  panel_.set_help(
      [this](const std::string& title, const std::string& text) { show_help(title, text); });
  panel_.clear();

  watch_long_work(worksheet_);
  dos::install(&dos_);
  dos_.set_transfer_address(vars_.IOBUF);
  sync_worksheet_extent();
  full_redisplay();
  place_host_cursor();
}

Host::~Host() {
  if (module_handle_) dlclose(module_handle_);
  if (dos::installed() == &dos_) dos::install(nullptr);
}

void Host::bind_module(tutor_abi::ModuleDescriptor& descriptor) {
  if (descriptor_) throw LoadError("a module is already loaded");
  if (!fixed_bytes_ok(descriptor)) {
    throw LoadError("not a module descriptor: its fixed leading bytes differ");
  }
  const auto init = descriptor.entry_table[tutor_abi::ENTRY_INIT];
  if (!init) throw LoadError("the module has no INIT entry");
  auto* table = static_cast<tutor_abi::ImportTable*>(init(this));
  if (!table) throw LoadError("the module's INIT returned no import table");
  bind_import_table(*this, *table);
  descriptor_ = &descriptor;
}

void Host::load_module_file(const std::string& path) {
  if (descriptor_) throw LoadError(path + ": a module is already loaded");
  // A name without a folder is a file in the current directory, as every file the user
  // names is; dlopen would look for it in the system's library folders instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // The loader would map a file cut short and die on its missing pages: looked at first.
  if (const auto problem = module_file_problem(file)) throw LoadError(path + ": " + *problem);
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlopen's reason starts with the file's name itself.
    const char* reason = dlerror();
    const std::string why = reason ? reason : "unknown reason";
    throw LoadError(why.starts_with(file) ? why : path + ": cannot load: " + why);
  }
  auto* descriptor =
      static_cast<tutor_abi::ModuleDescriptor*>(dlsym(handle, tutor_abi::kDescriptorSymbol));
  try {
    if (!descriptor) {
      throw LoadError(std::string("has no ") + tutor_abi::kDescriptorSymbol);
    }
    bind_module(*descriptor);
  } catch (const LoadError& error) {
    dlclose(handle);
    throw LoadError(path + ": " + error.what());
  }
  module_handle_ = handle;
}

void Host::call_entry(int index) {
  if (!descriptor_ || index < 0 || index >= tutor_abi::kEntryCount) return;
  const auto entry = descriptor_->entry_table[index];
  if (!entry) return;
  try {
    entry(this);
  } catch (const AbortToTopLevel&) {
    recover_from_abort();
  }
}

bool Host::tutorial_running() const {
  return vars_.KBREAD != own_vector_routine(V_KBREAD);
}

// --- keys --------------------------------------------------------------------------------

void Host::run() {
  try {
    offer_recovery();
  } catch (const AbortToTopLevel&) {
    recover_from_abort();
  } catch (const EndOfInput&) {
    return;
  }
  while (!quit_) {
    try {
      const KeyWords key = panel_.read_key();
      act(key.key);
    } catch (const AbortToTopLevel&) {
      recover_from_abort();
    } catch (const EndOfInput&) {
      return;
    }
    keep_recovery_copy();
  }
  recovery_.discard();  // a clean quit
}

void Host::press(uint16_t key) {
  offer_recovery();
  try {
    act(key);
  } catch (const AbortToTopLevel&) {
    recover_from_abort();
  }
}

void Host::recover_from_abort() {
  // The ABORT itself abandoned the command in progress: a request to abandon it is spent.
  vars_.ABORT_FLAG = 0;
  reset_to_ready();
  full_redisplay();
  place_host_cursor();
}

void Host::reset_to_ready() {
  grid_.clear_pointed();
  entry_.drop_anchor();
  panel_.forget_description();
  panel_.end_command();
  entry_.clear();
  vars_.EDIT_MODE = 0;
  error_message_.clear();
  set_mode(Mode::ready);
  panel_.set_text("");
}

void Host::act(uint16_t key) {
  if (!startup_hint_.empty()) {
    startup_hint_.clear();  // its work is done once the user has begun
    draw_status_line();
  }
  // [END] waits for an arrow or [HOME]; any other key ends the wait.
  if (end_pending_ && !moves_pointer(key)) {
    end_pending_ = false;
    draw_status_line();
  }
  // A parse error's reason shows until the next key.
  if (mode_ == Mode::edit && panel_.describing()) panel_.end_description();
  switch (mode_) {
    case Mode::label:
    case Mode::value:
      if (key == keys::kHelp) {
        help_for_mode();
      } else if (key == keys::function_key(4)) {
        if (!entry_.cycle_reference_marks(false)) screen_.beep();
        show_entry();
      } else if (key == keys::function_key(3)) {
        type_range_name(false);
      } else if (key == keys::function_key(2)) {
        // EDIT the entry being typed: the cursor keys move in it from its end.
        entry_.edit_from_end();
        set_mode(Mode::edit);
      } else if (entry_wants_pointer() && (key == keys::kUp || key == keys::kDown ||
                                           key == keys::kLeft || key == keys::kRight)) {
        start_point(key);
      } else {
        act_entry(key);
      }
      break;
    case Mode::edit:
      if (key == keys::kHelp) {
        help_for_mode();
      } else if (key == keys::function_key(4)) {
        if (!entry_.cycle_reference_marks(true)) screen_.beep();
        show_entry();
      } else if (key == keys::function_key(3)) {
        type_range_name(true);
      } else {
        act_edit(key);
      }
      break;
    case Mode::point:
      if (key == keys::kHelp) {
        help_for_mode();
      } else {
        act_point(key);
      }
      break;
    case Mode::error:
      clear_error();
      break;
    default:
      act_ready(key);
      break;
  }
  // Something asked for the command in progress to be abandoned.
  if (vars_.ABORT_FLAG) {
    vars_.ABORT_FLAG = 0;
    if (mode_ != Mode::ready && mode_ != Mode::error) reset_to_ready();
  }
  if (!quit_) place_host_cursor();
}

void Host::act_ready(uint16_t key) {
  if (key == keys::kZoom) {
    toggle_zoom();
    return;
  }
  // Zoomed, the pointer moves over the whole screen; anything else needs the panel back.
  if (zoomed_ && !(key == keys::kTab || (key >= keys::kUp && key <= keys::kEnd))) toggle_zoom();
  if (panel_.starts_with_text()) panel_.set_text("");  // an old notice goes
  if (key == keys::kHelp) {
    help_for_mode();
  } else if (key == keys::function_key(2)) {
    start_edit();
  } else if (key == keys::function_key(5)) {
    go_to();
  } else if (key == keys::function_key(9)) {
    recalculate_now();
  } else if (key == keys::kServices) {
    run_menu();
  } else if (key == keys::kTutorial) {
    start_tutorial();
  } else if (key == keys::kDelete) {
    worksheet_.erase_cell(grid_.pointer_column(), grid_.pointer_row());
    show_sheet_change();  // the status line too: the cell may have closed the last circle
  } else if (key >= 0x20 && key <= 0xFF) {
    entry_.start(static_cast<char>(key));
    vars_.EDIT_MODE = 0xFF;
    set_mode(Worksheet::starts_value(static_cast<char>(key)) ? Mode::value : Mode::label);
    show_entry();
  } else {
    movement(key);
  }
}

bool moves_pointer(uint16_t key) {
  switch (key) {
    case keys::kUp:
    case keys::kDown:
    case keys::kLeft:
    case keys::kRight:
    case keys::kPageUp:
    case keys::kPageDown:
    case keys::kHome:
    case keys::kEnd:
    case keys::kTab:
      return true;
    default:
      return false;
  }
}

void Host::movement(uint16_t key) {
  if (key == keys::kEnd) {
    end_pending_ = !end_pending_;  // a second [END] takes the first back
    draw_status_line();
    return;
  }
  const bool after_end = end_pending_;
  if (after_end) {
    end_pending_ = false;
    draw_status_line();
  }
  int column = grid_.pointer_column(), row = grid_.pointer_row();
  const int page = grid_.rows_shown();
  // After [END], an arrow goes to the edge of the block of filled cells it points along.
  const auto jump = [&](int columns, int rows) {
    const CellRef edge = worksheet_.edge_of_block({column, row}, columns, rows);
    column = edge.column;
    row = edge.row;
  };
  switch (key) {
    case keys::kUp:
      after_end ? jump(0, -1) : void(--row);
      break;
    case keys::kDown:
      after_end ? jump(0, 1) : void(++row);
      break;
    case keys::kLeft:
      after_end ? jump(-1, 0) : void(--column);
      break;
    case keys::kRight:
    case keys::kTab:
      after_end ? jump(1, 0) : void(++column);
      break;
    case keys::kPageDown:
      row += page;
      break;
    case keys::kPageUp:
      row -= page;
      break;
    case keys::kHome:
      if (after_end) {  // [END] [HOME]: the last row and column in use
        column = worksheet_.extent_columns() - 1;
        row = worksheet_.extent_rows() - 1;
      } else {
        column = row = 0;
      }
      break;
    default:
      return;  // keys with no use here are ignored
  }
  // At an edge of the worksheet (row 1, column A, column IV, row 8192) a move past it
  // beeps: the pointer cannot go on.
  const int stays_column = std::clamp(column, 0, Worksheet::kMaxColumns - 1);
  const int stays_row = std::clamp(row, 0, Worksheet::kMaxRows - 1);
  if ((stays_column != column || stays_row != row) && stays_column == grid_.pointer_column() &&
      stays_row == grid_.pointer_row()) {
    screen_.beep();
  }
  grid_.move_pointer(column, row);
}

void Host::act_entry(uint16_t key) {
  if (moves_pointer(key)) {
    if (store_entry()) movement(key);
    return;
  }
  switch (key) {
    case keys::kEscape:
      cancel_entry();
      return;
    case keys::kReturn:
      store_entry();
      return;
    default:
      break;
  }
  switch (entry_.type(key)) {
    case EntryChange::refused:
      screen_.beep();
      show_entry();
      break;
    case EntryChange::changed:
      show_entry();
      break;
    case EntryChange::not_editing:
      break;
  }
}

bool Host::store_entry() {
  switch (worksheet_.store(grid_.pointer_column(), grid_.pointer_row(), entry_.text(),
                           options_.cell_room)) {
    case Worksheet::StoreResult::bad_value: {
      // The entry stays to be put right: EDIT mode, the cursor where the parse stopped and
      // the reason on the line under the panel.
      const ParseError& error = worksheet_.parse_error();
      screen_.beep();
      entry_.edit_at(error.position);
      set_mode(Mode::edit);
      show_entry();
      panel_.set_description(error.reason);
      return false;
    }
    case Worksheet::StoreResult::full:
      entry_.clear();
      vars_.EDIT_MODE = 0;
      host_error("Memory full", tutor_abi::kErrorMemoryFull);
      return false;
    case Worksheet::StoreResult::stored:
      break;
  }
  entry_.clear();
  vars_.EDIT_MODE = 0;
  set_mode(Mode::ready);
  panel_.set_text("");
  panel_.end_description();
  show_sheet_change();
  return true;
}

void Host::cancel_entry() {
  grid_.clear_pointed();
  panel_.end_description();
  const bool overtype_shown = mode_ == Mode::edit && entry_.overtype();
  entry_.clear();
  vars_.EDIT_MODE = 0;
  set_mode(Mode::ready);
  panel_.set_text("");
  if (overtype_shown) draw_status_line();  // OVR goes with the edit
}

void Host::host_error(const std::string& message, std::optional<uint16_t> notice_errnum) {
  screen_.beep();
  error_message_ = message;
  set_mode(Mode::error);
  panel_.set_text(message);
  if (notice_errnum && tutorial_running()) {
    vars_.ERRNUM = *notice_errnum;
    call_entry(tutor_abi::ENTRY_ERROR_NOTICE);
  }
}

void Host::clear_error() {
  error_message_.clear();
  set_mode(Mode::ready);
  panel_.set_text("");
}

void Host::set_mode(Mode mode) {
  mode_ = mode;
  draw_mode_indicator();
}

void Host::start_tutorial() {
  if (!module_loaded()) {
    panel_.set_text("No tutorial module loaded");
    screen_.beep();
    return;
  }
  call_entry(tutor_abi::ENTRY_INVOKE);
}

void Host::sync_worksheet_extent() {
  vars_.NCOLS = worksheet_.extent_columns();
  vars_.NROWS = worksheet_.extent_rows();
}

}  // namespace tabulane
