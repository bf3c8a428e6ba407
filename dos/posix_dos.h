// The DOS of a real run: files from a directory on disk and the system clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dos/directory_watch.h"
#include "dos/fcb_files.h"

namespace dos {

// Lesson files come from the current directory, a host path the machine keeps itself: it
// never changes the process's working directory, so several machines can coexist. A file
// stays open from open to close: its records are read through that one descriptor, and it
// is kept for the next open of the same name while it is there unchanged. The
// time of day is the local time; a caller polling it in a loop sleeps rather than spins.
class PosixDos : public FcbMachine {
 public:
  // `directory`: the current directory, relative to the working directory; empty for the
  // working directory itself. `drive`: the current drive, 0 = A.
  // Throws std::invalid_argument when the directory does not exist or the drive is
  // beyond Z.
  explicit PosixDos(std::string directory = "", uint8_t drive = 2);

  // A relative path is taken from the current directory. False, and nothing changes, when
  // the path does not name an existing directory.
  bool set_current_directory(const std::string& path) override;
  std::string current_directory() const override { return directory_.string(); }

  // Local time, to the hundredth. A reading after a quiet spell (more than kPollGap since
  // the last one) returns at once and starts a new hundredth there and then: a wait
  // measured from it in whole hundredths is never short. Readings in quick succession (a
  // caller polling) count hundredths on from it by the steady clock. One that finds the
  // clock still in the hundredth of the previous reading sleeps, unless the previous
  // reading slept, until a whole number of tenths has passed since the last reading that
  // did not sleep, and reads then: a pause (whole tenths) ends on a wake-up, polls wake ten
  // times a second, and a pause that follows another at once starts where the other ended.
  TimeOfDay time_of_day() override;
  static constexpr std::chrono::microseconds kPollGap{1000};

  // Called at every time-of-day reading, before the clock is read: a reader of the clock
  // is about to wait on it, so a front end shows its screen there.
  void set_clock_listener(std::function<void()> listener) { clock_listener_ = std::move(listener); }

  // How a reading waits for its time: by default the thread sleeps until then. A front end
  // that must not block (the browser's page) waits its own way; it returns no earlier.
  using Sleeper = std::function<void(std::chrono::steady_clock::time_point until)>;
  void set_sleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

 protected:
  std::optional<OpenFile> find_file(const std::string& name) override;
  std::optional<size_t> read_record(const OpenFile& file, uint32_t record_number,
                                    std::span<uint8_t, kFcbRecordBytes> out) override;

 private:
  using Hundredths = std::chrono::duration<int64_t, std::centi>;
  using Steady = std::chrono::steady_clock;

  TimeOfDay local_time(int64_t hundredths_since_epoch);

  std::filesystem::path directory_;
  // Files opened before, by name: one still there unchanged opens again without a
  // directory search or a new descriptor. Bounded: cleared when it grows past kCachedFiles.
  static constexpr size_t kCachedFiles = 32;
  struct KeptFile {
    std::filesystem::path path;
    std::shared_ptr<const DiskFile> file;
  };
  std::map<std::string, KeptFile, std::less<>> opened_;  // by DOS name, in directory_
  // While it has seen nothing happen in directory_, every kept file is as it was kept;
  // without a watch each one is checked by a stat of its path.
  DirectoryWatch watch_;
  std::function<void()> clock_listener_;
  Sleeper sleeper_;
  // The hundredths of a run of readings: `origin_hundredths` (since the epoch, system
  // clock) began at `origin` on the steady clock.
  bool counting_ = false;
  Steady::time_point origin_;
  int64_t origin_hundredths_ = 0;
  int64_t last_reading_ = 0;                // hundredths since the epoch
  bool slept_ = false;                      // the last reading waited
  int64_t base_reading_ = 0;                // the last reading that did not wait
  static constexpr int64_t kPollStep = 10;  // hundredths: a wait lasts whole tenths
  Steady::time_point last_return_;
  // localtime_r of the last whole second converted.
  std::time_t local_second_ = -1;
  std::tm local_{};
};

}  // namespace dos
