// What a menu command works with: the parts it uses directly (the worksheet, the panel, the
// screen, the bound variables, the options) and, for what only the host that owns the grid,
// the modes and the disk state can do, the CommandHost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tabulane/file_store.h"
#include "tabulane/options.h"
#include "tabulane/panel/panel.h"
#include "tabulane/screen/screen.h"
#include "tabulane/sheet/worksheet.h"
#include "tabulane/variables.h"

namespace tabulane {

// The host's side of the commands. The host implements it; a command calls it.
class CommandHost {
 public:
  // --- pointing at the grid ---
  // Asks for a range: offers `offered` (RETURN takes it), a typed address, range or name
  // replaces it, arrows point from the pointer and '.' anchors. nullopt: [ESCAPE].
  virtual std::optional<Range> prompt_range(const std::string& prompt, const Range& offered,
                                            bool anchored) = 0;
  // A range prompt offering the cell under the pointer.
  virtual std::optional<Range> prompt_range_here(const std::string& prompt) = 0;
  virtual CellRef pointer() const = 0;

  // --- what the screen shows ---
  // An error on row 1 (ERROR mode, a beep); with `notice_errnum`, the tutorial hears of it.
  virtual void show_error(const std::string& message, std::optional<uint16_t> notice_errnum) = 0;
  virtual bool error_shown() const = 0;
  // After a change to the worksheet: the grid, the pointer, the cell line, the status line.
  virtual void show_sheet_change() = 0;
  // After the worksheet was replaced: back to A1 in READY mode, the grid drawn anew.
  virtual void show_new_worksheet() = 0;
  // The window again after a column changed width: the pointer's column stays in it.
  virtual void refit_window() = 0;
  virtual void show_status_line() = 0;
  // A page of `lines` under `title` over the whole screen; any key puts the screen back.
  virtual void show_page(const std::string& title, const std::vector<std::string>& lines) = 0;
  // `lines` as they are over the whole screen (a chart) until a key.
  virtual void show_picture(const std::vector<std::string>& lines) = 0;
  // `lines` over the grid's rows, one a row (a settings sheet).
  virtual void draw_over_grid(const std::vector<std::string>& lines) = 0;
  // Runs `level` with `view` drawn over the grid (a settings sheet), and drawn again by a
  // full DISPLAY, until it ends; then the grid again. Returns what `level` returned.
  virtual bool with_sheet_view(const std::function<void()>& view,
                               const std::function<bool()>& level) = 0;

  // --- files ---
  virtual WorksheetFolders file_folders() const = 0;
  // What the file store keeps before a replace or an erase (file_store.h).
  virtual std::optional<KeepUsersFiles> keep_users_files() const = 0;
  // A file this run wrote: the tutorial may replace or erase it without keeping it first.
  virtual void note_written(const SaveTarget& target) = 0;
  // What stands on the status line in place of the worksheet's name (why its last save
  // failed); empty: the name.
  virtual void set_failed_save(std::string why) = 0;
  virtual void discard_recovery_copy() = 0;
  // Long work of `sheet` (a load into a worksheet of its own) reports its progress to the
  // host, which shows it and stops the work when the user asks (tabulane/host_progress.cpp).
  virtual void watch_long_work(Worksheet& sheet) = 0;

  // --- the program ---
  virtual bool tutorial_running() const = 0;
  // Ends the tutorial if it runs, then the program after the current key.
  virtual void quit() = 0;

 protected:
  ~CommandHost() = default;
};

struct CommandContext {
  Worksheet& sheet;
  Panel& panel;
  Screen& screen;
  HostVariables& vars;
  const HostOptions& options;
  const WindowRecord& window;
  CommandHost& host;
};

}  // namespace tabulane
