// A real Tabulane with the linked tutorial module bound, on the deterministic DOS and a
// scripted keyboard: the fixture the module's tests run against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dos/virtual_dos.h"
#include "hooks/hook_table.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/host.h"
#include "tests/support/screen_text.h"

namespace testing_support {

struct TutorHost {
  explicit TutorHost(const std::string& script = "", tabulane::HostOptions options = {},
                     const std::string& lessons_dir = "")
      : keyboard(tabulane::parse_key_script(script)), dos(lessons_dir, 2) {
    if (options.system_dir.empty()) options.system_dir = lessons_dir;
    tutor::reload_module();
    host = std::make_unique<tabulane::Host>(options, keyboard, dos);
    host->bind_module(MODULE_DESCRIPTOR);
    host->set_video_sync_listener([this] {
      std::string screen;
      for (int r = 0; r < host->rows(); ++r) screen += chars(r) + '\n';
      if (synced_screens.empty() || synced_screens.back() != screen)
        synced_screens.push_back(std::move(screen));
    });
  }

  // Whether the screen showed `text` on `row` at some screen update.
  bool ever_showed(int row, const std::string& text) const {
    const size_t width = static_cast<size_t>(host->cols()) + 1;
    for (const std::string& screen : synced_screens)
      if (screen.substr(row * width, width).find(text) != std::string::npos) return true;
    return false;
  }

  // Installs the hooks and sets the window geometry as a started tutorial has it: the
  // window's bottom border on row rows - 2, its top border on top_row. The filter is off,
  // as it is whenever the tutorial itself draws.
  void start_window(int top_row) {
    tutor::SWAP_HOOKS();
    auto& s = tutor::state;
    s.FILTER_OFF = tutor::kOn;
    s.SCREEN_COLS = host->cols();
    s.LAST_COL = static_cast<int16_t>(host->cols() - 1);
    s.ORIG_ROWS = static_cast<int16_t>(host->rows());
    s.ORIG_CELLS = static_cast<int16_t>(host->rows() * host->cols());
    s.BORDER_ROW = static_cast<int16_t>(host->rows() - 2);
    s.TOP_ROW = static_cast<int16_t>(top_row);
  }

  std::string row(int r) const { return host->row_text(r); }
  std::string chars(int r) const { return screen_chars(*host, r); }
  std::string reverse(int r) const { return reverse_map(*host, r); }

  tabulane::ScriptedKeyboard keyboard;
  dos::VirtualDos dos;
  std::unique_ptr<tabulane::Host> host;
  std::vector<std::string> synced_screens;  // each distinct screen at a VIDEO_SYNC
};

}  // namespace testing_support
