#include "tabulane/frontend/browser.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "tabulane/frontend/terminal_input.h"
#include "text/cp437.h"

// The page's side (tabulane-page.js): window.tabulanePage.
// clang-format off
EM_JS(void, page_write, (const char* text), {
  tabulanePage.write(UTF8ToString(text));
});
EM_ASYNC_JS(void, page_wait_for_key, (int timeout_ms, double wait_number), {
  await tabulanePage.waitForKey(timeout_ms, wait_number);
});
EM_ASYNC_JS(void, page_sleep, (double ms), {
  await new Promise((resolve) => setTimeout(resolve, ms));
});
EM_ASYNC_JS(void, page_yield, (), {
  await tabulanePage.yieldOnce();
});
EM_JS(void, page_deliver, (), {
  tabulanePage.deliver();
});
EM_JS(void, page_sync_storage, (), {
  tabulanePage.syncStorage();
});
// clang-format on

namespace tabulane {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

BrowserScreen* g_screen = nullptr;
BrowserKeyboard* g_keyboard = nullptr;
PauseLateness g_lateness;

}  // namespace

// --- the screen ---

BrowserScreen::BrowserScreen() : painter_(terminal_look_sgr) {
  g_screen = this;
}

void BrowserScreen::note_change(const ScreenImage& image, int beeps) {
  last_ = image;
  beeps_ = beeps;
  pending_ = true;
}

void BrowserScreen::flush() {
  if (!kept_folder_.empty()) {
    const std::string now = folder_fingerprint();
    if (now != kept_fingerprint_) {
      kept_fingerprint_ = now;
      if (syncing_) {
        sync_again_ = true;
      } else {
        syncing_ = true;
        page_sync_storage();
      }
    }
  }
  if (pending_) paint();
}

void BrowserScreen::paint() {
  pending_ = false;
  if (!last_ || !last_->video) return;
  ScreenImage image = *last_;
  if (!notice_.empty() && image.rows > 0) {
    // The notice in reverse video over the status line, the rest of the screen as it is.
    noticed_video_ = *image.video;
    const size_t row = static_cast<size_t>(image.rows - 1) * image.cols * 2;
    for (int col = 0; col < image.cols && row + col * 2 + 1 < noticed_video_.size(); ++col) {
      const size_t at = row + static_cast<size_t>(col) * 2;
      noticed_video_[at] = col < static_cast<int>(notice_.size())
                               ? static_cast<uint8_t>(notice_[static_cast<size_t>(col)])
                               : ' ';
      noticed_video_[at + 1] = 0x70;
    }
    image.video = &noticed_video_;
  }
  std::string text = painter_.paint(image);
  if (beeps_ > rung_) text += '\a';
  rung_ = beeps_;
  if (!text.empty()) page_write(text.c_str());
}

void BrowserScreen::set_notice(std::string text) {
  if (text == notice_) return;
  notice_ = std::move(text);
  pending_ = true;
}

void BrowserScreen::storage_synced(const std::string& failure) {
  syncing_ = false;
  set_notice(failure.empty() ? "" : "Not kept in the browser's storage: " + failure);
  if (sync_again_) {
    sync_again_ = false;
    syncing_ = true;
    page_sync_storage();
  }
  paint();  // the page waits: what it shows changes now
}

// Names, file numbers, sizes and modification times of the folder's files: a save, an
// erase or a recovery copy changes it. The safe writer puts every file in place by a
// rename, so a rewrite has a new file number even where size and time stay the same (a
// recovery copy rewritten within the clock's tick). A few files in the page's memory:
// cheap to list at every wait.
std::string BrowserScreen::folder_fingerprint() const {
  std::string fingerprint;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kept_folder_, error)) {
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) != 0) continue;
    fingerprint += entry.path().filename().string();
    for (const long long field :
         {static_cast<long long>(status.st_ino), static_cast<long long>(status.st_size),
          static_cast<long long>(status.st_mtim.tv_sec),
          static_cast<long long>(status.st_mtim.tv_nsec)}) {
      fingerprint += '\0' + std::to_string(field);
    }
    fingerprint += '\n';
  }
  return fingerprint;
}

// --- the keyboard ---

BrowserKeyboard::BrowserKeyboard(BrowserScreen& screen) : screen_(screen) {
  g_keyboard = this;
}

void BrowserKeyboard::type(std::string_view terminal_input) {
  for (const uint16_t key : keys_of_terminal_input(terminal_input)) typed_.push_back(key);
}

void BrowserKeyboard::wait_on_page(int timeout_ms) {
  screen_.flush();
  if (taken_since_wait_) {
    ++waits_;
    taken_since_wait_ = false;
  }
  page_wait_for_key(timeout_ms, static_cast<double>(waits_));
  page_deliver();  // keys typed meanwhile, the storage's answers, a file offered
  if (after_wait_) after_wait_();
}

tutor_abi::KeyWords BrowserKeyboard::read() {
  empty_since_.reset();
  while (typed_.empty()) {
    wait_on_page(kReadWakeMs);
    if (typed_.empty()) run_idle_action();
  }
  const uint16_t key = typed_.front();
  typed_.pop_front();
  taken_since_wait_ = true;
  return {key, key};
}

tutor_abi::KeyWords BrowserKeyboard::poll() {
  if (typed_.empty()) {
    // As on the terminal: a short spell of polls looks and goes; after it each poll waits
    // on the page for a key (returning as soon as one comes). The screen is shown once
    // polls have found nothing for a moment (a prompt drains typed-ahead keys first).
    const auto now = Steady::now();
    if (!empty_since_) empty_since_ = now;
    const bool idle = now - *empty_since_ >= kBusyPollSpell;
    if (now - *empty_since_ >= kShowAfterEmptyPolls) screen_.flush();
    if (idle) {
      wait_on_page(kIdleWaitMs);
      if (typed_.empty()) run_idle_action();
    }
  }
  if (typed_.empty()) return {tutor_abi::kNoKey, tutor_abi::kNoKey};
  empty_since_.reset();
  taken_since_wait_ = true;  // a poll that sees the key answers the wait
  return {typed_.front(), typed_.front()};
}

// --- pauses ---

void sleep_on_page_until(Steady::time_point until) {
  // The page's timers fire a few milliseconds late, now and then ten: the timer wakes the
  // program that much before the end, and the rest is waited by giving the page one turn
  // at a time (no timer's delay), until the steady clock says the time has come. So a
  // pause is never early and hardly late.
  constexpr double kTimerSlackMs = 12;
  for (Steady::time_point now = Steady::now(); now < until; now = Steady::now()) {
    const std::chrono::duration<double, std::milli> left = until - now;
    if (left.count() > kTimerSlackMs) {
      page_sleep(std::floor(left.count() - kTimerSlackMs));
    } else {
      page_yield();
    }
    page_deliver();
  }
  const std::chrono::duration<double, std::milli> late = Steady::now() - until;
  ++g_lateness.sleeps;
  g_lateness.total_ms += late.count();
  g_lateness.max_ms = std::max(g_lateness.max_ms, late.count());
}

const PauseLateness& pause_lateness() {
  return g_lateness;
}

}  // namespace tabulane

// --- what the page calls ---

extern "C" {

// Keys typed into the terminal, as it sent them (UTF-8 and escape sequences).
EMSCRIPTEN_KEEPALIVE void tabulane_type(const char* terminal_input) {
  if (tabulane::g_keyboard) tabulane::g_keyboard->type(terminal_input);
}

// The browser's storage has the worksheet folder (`failure` empty), or could not take it.
EMSCRIPTEN_KEEPALIVE void tabulane_storage_synced(const char* failure) {
  if (tabulane::g_screen) tabulane::g_screen->storage_synced(failure ? failure : "");
}

// How late the pauses woke, for the figures: sleeps, mean and largest lateness in ms.
EMSCRIPTEN_KEEPALIVE double tabulane_pause_sleeps() {
  return static_cast<double>(tabulane::pause_lateness().sleeps);
}
EMSCRIPTEN_KEEPALIVE double tabulane_pause_late_mean_ms() {
  const auto& late = tabulane::pause_lateness();
  return late.sleeps ? late.total_ms / static_cast<double>(late.sleeps) : 0;
}
EMSCRIPTEN_KEEPALIVE double tabulane_pause_late_max_ms() {
  return tabulane::pause_lateness().max_ms;
}

}  // extern "C"
