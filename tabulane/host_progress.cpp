// Long work keeps the user informed and in control: once a load, a recalculation or a sort
// has kept the user waiting half a second since the last key, a progress line stands on the
// panel ("Recalculating... 40%"), and a [CONTROL]-c typed meanwhile stops it at once. The
// worksheet calls back every few hundred cells; this decides what to show and when.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "tabulane/host.h"

namespace tabulane {

namespace {

std::string_view work_name(Worksheet::Work work) {
  switch (work) {
    case Worksheet::Work::load:
      return "Loading";
    case Worksheet::Work::recalculation:
      return "Recalculating";
    case Worksheet::Work::sort:
      return "Sorting";
  }
  return "Working";
}

}  // namespace

int64_t Host::work_clock_ms() const {
  if (options_.clock_milliseconds) return options_.clock_milliseconds();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Host::watch_long_work(Worksheet& sheet) {
  sheet.set_progress([this](Worksheet::Work work, size_t done, size_t total) {
    return long_work_goes_on(work, done, total);
  });
}

bool Host::long_work_goes_on(Worksheet::Work work, size_t done, size_t total) {
  if (options_.show_progress) {
    const int64_t now = work_clock_ms();
    // The wait is counted from the first call after a key: the worksheet calls back after
    // its first few hundred cells, a moment after the key.
    if (panel_.keys_read() != work_keys_read_) {
      work_keys_read_ = panel_.keys_read();
      work_since_ms_ = now;
      progress_drawn_ms_ = -1;
    }
    const bool due = progress_drawn_ms_ < 0 ? now - work_since_ms_ >= kProgressDelayMs
                                            : now - progress_drawn_ms_ >= kProgressRedrawMs;
    if (due) {
      const size_t percent = total == 0 ? 0 : std::min<size_t>(100, done * 100 / total);
      panel_.show_progress(std::string(work_name(work)) + "... " + std::to_string(percent) + "%");
      screen_.video_sync();
      progress_drawn_ms_ = now;
    }
  }
  return !keyboard_.work_interrupted();
}

}  // namespace tabulane
