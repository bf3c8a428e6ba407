/*
 * Carries out the calls that reach the host through its import names, by turning an untyped
 * context back into the Host and passing the work to its screen, panel, grid, keyboard or DOS
 * state. Little is kept here: what must outlast a call, such as the mark, the saved drive and
 * directory or the quit flag, lives in the Host. Some calls depend on earlier ones: DSK_RESTORE
 * needs a DSK_SAVE before it, and DISPLAY draws only what REDRAW and DISP_FLAG ask for.
 */
#include "tabulane/host_routines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "tabulane/variables.h"
#include "tabulane/files.h"
#include "tabulane/host.h"
#include "text/keys.h"

namespace tabulane {

namespace {

// Nothing checks the cast: the context must be the pointer to a live Host, never null.
Host& host_of(tutor_abi::HostContext context) {
  return *static_cast<Host*>(context);
}

// Tests two spans of key codes, so it relies on the order of the codes in text/keys.h: a key added
// inside a span is accepted with no change here.
bool is_tabulane_key(uint16_t key) {
  return (key >= keys::kUp && key <= keys::kDelete) || (key >= keys::kF1 && key <= keys::kZoom);
}

}  // namespace

void HostRoutines::ABORT(Context) {
  throw AbortToTopLevel{};
}

void HostRoutines::BEEP(Context context) {
  host_of(context).screen_.beep();
}

void HostRoutines::CLEAR(Context context) {
  Host& host = host_of(context);
  host.panel_.cancel_command();
  // An entry is cancelled only while EDIT_MODE is set; the ready mode and the empty panel text
  // follow in either case.
  if (host.vars_.EDIT_MODE) host.cancel_entry();
  host.error_message_.clear();
  host.set_mode(Mode::ready);
  host.panel_.set_text("");
}

// The tutorial draws its frame one CONOUT a cell, so this path is kept short: the cell goes
// through the TDCHAR vector (a filter may sit there) and the cursor moves on inline.
void HostRoutines::CONOUT(Context context, uint8_t code) {
  host_of(context).screen_.put_at_cursor(code);
}

const uint8_t* HostRoutines::DRIVER_TABLE(Context context) {
  return host_of(context).driver_table_.data();
}

void HostRoutines::DSK_SAVE(Context context) {
  Host& host = host_of(context);
  // A second save before a restore replaces the first.
  host.saved_disk_ = Host::DiskState{host.dos_.current_drive(), host.dos_.current_directory()};
}

void HostRoutines::DSK_RESTORE(Context context) {
  Host& host = host_of(context);
  if (!host.saved_disk_) return;
  // The drive goes first: the saved directory was read while that drive was the current one.
  host.dos_.select_drive(host.saved_disk_->drive);
  host.dos_.set_current_directory(host.saved_disk_->directory);
  // Emptied, so that a second restore without a new save changes nothing.
  host.saved_disk_.reset();
}

// Works on the code alone, whatever the locale: 'a' (0x61) becomes 0x41, and codes above 'z' come
// back unchanged.
uint8_t HostRoutines::TOUPPER(Context, uint8_t character) {
  return (character >= 'a' && character <= 'z') ? static_cast<uint8_t>(character - 0x20)
                                                : character;
}

// Only sets a flag, so the caller runs on, unlike ABORT, which does not return.
void HostRoutines::EXIT(Context context) {
  host_of(context).quit_ = true;
}

// Key 0 is refused, and below 0x20 all but four editing keys. Codes 0x20 to 0xFF pass both tests
// and are accepted; from 0x100 up is_tabulane_key() decides.
bool HostRoutines::KEYMAP(Context, uint16_t key, uint16_t) {
  if (key == 0) return true;
  if (key < 0x20) {
    return !(key == keys::kBackspace || key == keys::kTab || key == keys::kReturn ||
             key == keys::kEscape);
  }
  if (key >= 0x100) return !is_tabulane_key(key);
  return false;
}

void HostRoutines::DSPIND(Context context) {
  host_of(context).show_indicators();
}

void HostRoutines::DSPBOTTOM(Context context, void* window_record) {
  Host& host = host_of(context);
  // The record is only compared by address, never read; one that is not this host's window draws
  // nothing.
  if (window_record != &host.window_) return;
  host.draw_status_line();
}

void HostRoutines::MESSAGEE(Context context, const char* text) {
  if (!text) return;
  host_of(context).screen_.write_at_cursor(reinterpret_cast<const uint8_t*>(text),
                                           static_cast<int>(std::strlen(text)));
}

void HostRoutines::REVERSE(Context context) {
  Host& host = host_of(context);
  host.screen_.set_attribute(host.vars_.IVIDEO);
}

void HostRoutines::NORMAL(Context context) {
  Host& host = host_of(context);
  host.screen_.set_attribute(host.vars_.NVIDEO);
}

void HostRoutines::RVIDEO(Context context, int16_t cell, int16_t count) {
  if (count <= 0) return;
  Host& host = host_of(context);
  // A cell takes two bytes, hence the doubling: cell 80 with count 10 gives offset 160 and length
  // 20. No cell data goes along, only the attribute.
  host.screen_.call_display(V_TDATTRSET, cell * 2, count * 2, nullptr, host.vars_.IVIDEO);
}

void HostRoutines::DISPLAY(Context context) {
  host_of(context).display_marked();
}

// Draws the pointer at the given cell without moving it, as HOME does; `range` is only tested for
// zero.
void HostRoutines::DSPBCUR(Context context, uint16_t range, uint16_t column, uint16_t row) {
  Host& host = host_of(context);
  if (range == 0) return;
  host.grid_.draw_pointer(column, row);
}

void HostRoutines::VIDEO_SYNC(Context context) {
  host_of(context).screen_.video_sync();
}

void HostRoutines::VDUMPE(Context context, const uint8_t* bytes, int16_t length, int16_t cell) {
  host_of(context).screen_.dump_block(bytes, length, cell);
}

void HostRoutines::ERASEN(Context context, int16_t count) {
  host_of(context).screen_.erase_at_cursor(count);
}

void HostRoutines::ERASE(Context context, int16_t first_row, int16_t row_count) {
  host_of(context).screen_.erase_rows(first_row, row_count);
}

// Null when the worksheet has no such cell, a case draw_cell_line() tests for as well.
const void* HostRoutines::CELLADDR(Context context, int16_t column, int16_t row) {
  return host_of(context).worksheet_.cell(column, row);
}

// Asks the keyboard itself, not vars_.MODES, which holds the state as of the last
// show_indicators().
uint8_t HostRoutines::GETMODES(Context context) {
  return host_of(context).keyboard_.lock_state();
}

void HostRoutines::HOME(Context context) {
  host_of(context).grid_.move_pointer(0, 0);
}

bool HostRoutines::SEARCH_FILE(Context context, const char* name) {
  if (!name) return false;
  const auto file_name = plain_file_name(name, "");
  // A name that is not a plain file name, or that names a device, counts as not found before the
  // directory is searched.
  if (!file_name || is_device_name(*file_name)) return false;
  return find_file(host_of(context).dos_.current_directory(), *file_name).has_value();
}

void HostRoutines::SETCUR(Context context, int16_t column, int16_t row) {
  host_of(context).screen_.set_cursor(column, row);
}

void HostRoutines::SETDSK(Context context, const char* directory) {
  if (!directory) return;
  Host& host = host_of(context);
  std::string path(directory);
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    // The letter becomes a number from 0: "b:\WORK" selects drive 1 and leaves "\WORK" as the
    // path.
    host.dos_.select_drive(
        static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(path[0])) - 'A'));
    path.erase(0, 2);
  }
  // "B:" alone leaves nothing here, so only the drive changes.
  if (!path.empty()) host.dos_.set_current_directory(path);
}

void HostRoutines::CURON(Context context) {
  host_of(context).screen_.set_cursor_visible(true);
}

void HostRoutines::CUROFF(Context context) {
  host_of(context).screen_.set_cursor_visible(false);
}

// Tabulane always lets the mark go (a host may refuse, which the tutorial's output filter
// heeds: its own tests bind a host that does).
bool HostRoutines::MARK_OFF(Context context) {
  // MARKX and MARKY keep their last values; only the flag goes.
  host_of(context).mark_active_ = false;
  return false;
}

// Marks the cell under the pointer. Host::act_point() calls this when '.' anchors a range, while
// prompt_range() sets the same variables from its own anchor, which may lie elsewhere.
void HostRoutines::MARKON(Context context) {
  Host& host = host_of(context);
  host.mark_active_ = true;
  host.vars_.MARKX = static_cast<uint16_t>(host.grid_.pointer_column());
  host.vars_.MARKY = static_cast<uint16_t>(host.grid_.pointer_row());
}

tutor_abi::KeyWords HostRoutines::KBD_INPUT(Context context) {
  return host_of(context).keyboard_.read();
}

tutor_abi::KeyWords HostRoutines::KBD_STATUS(Context context) {
  return host_of(context).keyboard_.poll();
}

void HostRoutines::PANEL_PUSH(Context context) {
  host_of(context).panel_.push();
}

void HostRoutines::PANEL_POP(Context context) {
  host_of(context).panel_.pop();
}

void HostRoutines::ROOT_STUB(Context context, uint16_t range, uint16_t column, uint16_t row,
                             void* const* inline_entry) {
  if (!inline_entry || !*inline_entry) return;
  // The entry is read through its slot at each call, so a routine put there later is the one that
  // runs. It must have the DspbcurRoutine signature, as the cast cannot check it.
  reinterpret_cast<tutor_abi::DspbcurRoutine> (*inline_entry)(context, range, column, row);
}

// The same read as KBD_INPUT, but a separate routine: a change to one does not reach the other.
tutor_abi::KeyWords HostRoutines::read_key(Context context) {
  return host_of(context).keyboard_.read();
}

tutor_abi::KeyWords HostRoutines::wait_key(Context context) {
  return host_of(context).keyboard_.poll();
}

}  // namespace tabulane
