// Recovery copies of unsaved changes (tabulane/recovery.h): offered at the first key, kept up
// to date after each, and never written while the tutorial runs.
#include <cstring>
#include <ctime>
#include <string>

#include "storage/safe_file.h"
#include "tabulane/file_store.h"
#include "tabulane/host.h"

namespace tabulane {

namespace {

constexpr int kNotChosen = Panel::kNotChosen;

}  // namespace

void Host::offer_recovery() {
  if (recovery_offered_ || !recovery_.enabled()) return;
  recovery_offered_ = true;
  const auto copy = find_recovery_copy(options_.data_dir);
  if (!copy) return;
  set_mode(Mode::menu);
  const int choice = panel_.choose({"No", "Yes"}, recovery_question(*copy));
  panel_.end_description();
  if (panel_.cancelled() || choice == kNotChosen) {
    panel_.set_text("");  // undecided: the copy stays for the next start
  } else if (choice == 0) {
    storage::remove_file_in_folder(options_.data_dir, copy->file_name);
    panel_.set_text("");
  } else if (retrieve_recovery_copy(*copy)) {
    return;
  }
  panel_.forget_cancel();
  set_mode(Mode::ready);
  grid_.show_pointer();
}

// The copy becomes the worksheet, still unsaved, under the name it had; a copy that does
// not load is left where it is and the worksheet stays empty.
bool Host::retrieve_recovery_copy(const RecoveryCopy& copy) {
  std::string text;
  Worksheet loaded;
  watch_long_work(loaded);
  std::optional<std::string> problem =
      storage::read_file_in_folder(options_.data_dir, copy.file_name, kMaxWorksheetFileBytes, text);
  if (!problem) problem = cut_short(text);
  if (!problem) problem = loaded.load(text, options_.cell_room);
  if (problem) {
    panel_.forget_cancel();
    host_error("Recovery copy not retrieved: " + *problem, std::nullopt);
    return true;
  }
  worksheet_ = std::move(loaded);
  worksheet_.mark_changed();
  std::snprintf(vars_.LASTFILE, sizeof vars_.LASTFILE, "%s", copy.worksheet_name.c_str());
  recovery_.adopt(copy);
  panel_.forget_cancel();
  show_new_worksheet();
  draw_status_line();
  return true;
}

// While the tutorial runs, the worksheet is its practice (the user agreed to lose the
// one before): no copy is written or removed then.
void Host::keep_recovery_copy() {
  if (!recovery_.enabled() || tutorial_running()) return;
  const int64_t now =
      options_.clock_seconds ? options_.clock_seconds() : static_cast<int64_t>(std::time(nullptr));
  const std::optional<std::string> failure_before = recovery_.failure();
  recovery_.keep(worksheet_,
                 std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)), now);
  // A copy that starts or stops failing is told at once, while idle too.
  if (recovery_.failure() != failure_before) {
    draw_status_line();
    screen_.video_sync();
  }
}

std::optional<std::string> Host::unsaved_work_not_kept() const {
  if (!recovery_.enabled() || !recovery_.failure() || !worksheet_.changed() || tutorial_running()) {
    return std::nullopt;
  }
  return "unsaved changes are lost: no recovery copy could be written in " +
         recovery_.folder().string() + " (" + *recovery_.failure() + ")";
}

void Host::write_recovery_copy() {
  if (tutorial_running()) return;
  recovery_.write_now(worksheet_,
                      std::string(vars_.LASTFILE, strnlen(vars_.LASTFILE, sizeof vars_.LASTFILE)));
}

}  // namespace tabulane
