#include "tabulane/recovery.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "storage/safe_file.h"
#include "tabulane/files.h"
#include "tabulane/sheet/worksheet.h"

namespace tabulane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".recover";
constexpr std::string_view kUnnamed = "NONAME";

// A file time on the system clock: exactly where the library converts file times, else by
// the two clocks' distance now (older libraries' file clock has no to_sys).
template <typename FileClock>
std::chrono::system_clock::time_point system_time_of(typename FileClock::time_point when) {
  using std::chrono::system_clock;
  if constexpr (requires { FileClock::to_sys(when); }) {
    return std::chrono::time_point_cast<system_clock::duration>(FileClock::to_sys(when));
  } else {
    return system_clock::now() +
           std::chrono::duration_cast<system_clock::duration>(when - FileClock::now());
  }
}

std::string local_hour_minute(fs::file_time_type when) {
  const auto system_time = system_time_of<fs::file_time_type::clock>(when);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system_time);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return "--:--";
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

}  // namespace

std::string recovery_file_name(std::string_view worksheet_name) {
  return "." + std::string(worksheet_name.empty() ? kUnnamed : worksheet_name) +
         std::string(kSuffix);
}

std::optional<RecoveryCopy> find_recovery_copy(const fs::path& folder) {
  std::optional<RecoveryCopy> newest;
  fs::file_time_type newest_time{};
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // At least one character must stand between the dot and the suffix. For ".HOUSE.WKS.recover",
    // 18 characters, the substr below takes 18 - 1 - 8 = 9 from index 1: "HOUSE.WKS".
    if (name.size() <= 1 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix)) continue;
    std::error_code status_error;
    // is_regular_file follows links, so a link to a plain file has to be ruled out separately.
    if (it->is_symlink(status_error) || !it->is_regular_file(status_error)) continue;
    const fs::file_time_type written = it->last_write_time(status_error);
    if (status_error || (newest && written <= newest_time)) continue;
    std::string worksheet = name.substr(1, name.size() - 1 - kSuffix.size());
    if (worksheet == kUnnamed) {
      worksheet.clear();
    } else if (plain_file_name(worksheet, "") != worksheet) {
      continue;  // not a name this program writes: not a copy of ours
    }
    newest = RecoveryCopy{worksheet, name, local_hour_minute(written)};
    newest_time = written;
  }
  return newest;
}

std::string recovery_question(const RecoveryCopy& copy) {
  const std::string what =
      copy.worksheet_name.empty() ? "an unnamed worksheet" : copy.worksheet_name;
  return "A recovery copy of " + what + " from " + copy.written_at + " exists. Retrieve it? ";
}

void RecoveryKeeper::keep(const Worksheet& sheet, const std::string& worksheet_name,
                          int64_t now_seconds) {
  if (!enabled()) return;
  // discard also resets the timer, so the first change after a save is copied at the next call,
  // without a minute's wait.
  if (!sheet.changed()) {
    discard();
    return;
  }
  if (last_write_seconds_ && now_seconds - *last_write_seconds_ < kIntervalSeconds) return;
  write(sheet, worksheet_name);
  // Set even when write failed or found the text unchanged, so serializing and writing are tried
  // at most once per interval.
  last_write_seconds_ = now_seconds;
}

void RecoveryKeeper::write_now(const Worksheet& sheet, const std::string& worksheet_name) {
  if (!enabled() || !sheet.changed()) return;
  write(sheet, worksheet_name);
}

void RecoveryKeeper::write(const Worksheet& sheet, const std::string& worksheet_name) {
  std::string text = sheet.serialize();
  if (copy_of_ && *copy_of_ == worksheet_name && text == written_text_) return;
  // A copy under another name (the worksheet was renamed by a save elsewhere) goes.
  if (copy_of_ && *copy_of_ != worksheet_name) discard();
  // A copy that cannot be written (a full disk, a read-only folder) must not stop the
  // user's work: the host tells the user, and the next attempt comes a minute later.
  if (auto failure =
          storage::write_file_safely(folder_, recovery_file_name(worksheet_name), text)) {
    failure_ = std::move(failure);
    return;
  }
  failure_.reset();
  copy_of_ = worksheet_name;
  written_text_ = std::move(text);
}

void RecoveryKeeper::discard() {
  if (copy_of_) storage::remove_file_in_folder(folder_, recovery_file_name(*copy_of_));
  copy_of_.reset();
  written_text_.clear();
  last_write_seconds_.reset();
  failure_.reset();
}

void RecoveryKeeper::adopt(const RecoveryCopy& copy) {
  copy_of_ = copy.worksheet_name;
  // The adopted file's text is not known here, so nothing is remembered that could make write skip
  // its first copy.
  written_text_.clear();
}

}  // namespace tabulane
