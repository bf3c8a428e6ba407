// The browser front end: Tabulane's screen drawn into the page's xterm.js terminal and its
// keys taken from there, in a WebAssembly program (the browser edition, built with
// Emscripten). The page's script (frontend/web/tabulane-page.js) holds the terminal; the
// program waits for keys and pauses without blocking the page (Asyncify), so the page
// keeps drawing and taking keys while Tabulane waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tabulane/frontend/screen_image.h"
#include "tabulane/frontend/screen_painter.h"
#include "tabulane/keyboard.h"

namespace tabulane {

class Host;

// The page's terminal. Changes noted at every VIDEO_SYNC are painted when the program is
// about to wait (for a key, or on the clock during a pause): once per wait.
class BrowserScreen {
 public:
  // The page reaches the screen and the keyboard of the program's one session.
  BrowserScreen();

  // `beeps`: the host's beeps so far; the page rings its bell once for those that are new.
  void note_change(const ScreenImage& image, int beeps);
  // Paints the noted change, if any. Before that, a worksheet folder whose files changed
  // since the last look is written to the browser's storage.
  void flush();
  // Shown in place of the status line until cleared (an empty text): what the host's
  // status line cannot know, such as a save the browser's storage did not take.
  void set_notice(std::string text);

  // The folder kept in the browser's storage, looked at before every paint.
  void set_kept_folder(std::filesystem::path folder) { kept_folder_ = std::move(folder); }
  // The page's storage answered the last sync: empty, or why it failed.
  void storage_synced(const std::string& failure);

 private:
  void paint();
  std::string folder_fingerprint() const;

  ScreenPainter painter_;
  std::optional<ScreenImage> last_;
  bool pending_ = false;
  int beeps_ = 0, rung_ = 0;
  std::string notice_;
  std::vector<uint8_t> noticed_video_;  // the video buffer with the notice over its status line
  std::filesystem::path kept_folder_;
  std::string kept_fingerprint_;  // the folder as last handed to the storage
  bool syncing_ = false;
  bool sync_again_ = false;  // the folder changed while a sync was under way
};

// Keys typed into the page, as Tabulane key words. A read waits for one; polls that keep
// finding nothing wait on the page too, waking as soon as a key comes, so an idle prompt
// leaves the page's processor alone. Both paint the noted screen first.
class BrowserKeyboard : public Keyboard {
 public:
  explicit BrowserKeyboard(BrowserScreen& screen);
  tutor_abi::KeyWords read() override;
  tutor_abi::KeyWords poll() override;

  // What the page's terminal sent for a key (or a paste): its keys join the queue.
  void type(std::string_view terminal_input);
  // Waits the program began for the user, one more each time a key was taken before it.
  int64_t waits() const { return waits_; }
  // Done after every wait on the page, in the program's own turn: work the page asked for
  // while the program waited (a file to open), which may write files and call the page.
  void set_after_wait_action(std::function<void()> action) { after_wait_ = std::move(action); }

 private:
  // Waits for a key up to timeout_ms (negative: as long as it takes), the page running.
  void wait_on_page(int timeout_ms);

  BrowserScreen& screen_;
  std::function<void()> after_wait_;
  std::deque<uint16_t> typed_;
  int64_t waits_ = 0;
  bool taken_since_wait_ = true;
  std::optional<std::chrono::steady_clock::time_point> empty_since_;  // first empty poll
  // As the terminal keyboard: polls that found nothing this long are an idle wait.
  static constexpr std::chrono::milliseconds kBusyPollSpell{20};
  static constexpr std::chrono::milliseconds kShowAfterEmptyPolls{2};
  static constexpr int kIdleWaitMs = 50;
  static constexpr int kReadWakeMs = 1000;  // a read wakes this often for its idle work
};

// How the tutorial's pauses wait in the browser: on the page's timers, never waking early,
// and how late each wake-up was, for the figures.
void sleep_on_page_until(std::chrono::steady_clock::time_point until);
struct PauseLateness {
  int64_t sleeps = 0;
  double total_ms = 0, max_ms = 0;
};
const PauseLateness& pause_lateness();

}  // namespace tabulane
