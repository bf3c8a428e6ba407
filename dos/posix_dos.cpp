#include "dos/posix_dos.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace dos {

PosixDos::PosixDos(std::string directory, uint8_t drive) : FcbMachine(drive) {
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (error)
    throw std::invalid_argument("the working directory cannot be read: " + error.message());
  const std::optional<std::filesystem::path> found =
      existing_directory(working, directory.empty() ? working.string() : directory);
  if (!found) {
    throw std::invalid_argument("DOS directory '" + directory + "' is not an existing directory");
  }
  directory_ = *found;
}

bool PosixDos::set_current_directory(const std::string& path) {
  const std::optional<std::filesystem::path> found = existing_directory(directory_, path);
  if (!found) return false;
  // The tutorial moves to its lessons folder before every open: a move to where it already
  // is keeps the kept files (the watch, or their stat, still vouches for them).
  if (*found == directory_) return true;
  directory_ = *found;
  opened_.clear();  // kept by name: names in another directory are other files
  watch_.stop();
  return true;
}

std::optional<OpenFile> PosixDos::find_file(const std::string& name) {
  const DirectoryWatch::State watch = watch_.state();
  if (watch == DirectoryWatch::State::kChanged) {
    opened_.clear();
    watch_.stop();
  }
  const auto cached = opened_.find(name);
  if (cached != opened_.end()) {
    const KeptFile& kept = cached->second;
    if (watch == DirectoryWatch::State::kQuiet || kept.file->still_at(kept.path)) {
      // Read through `disk` alone: the path is not copied (a copy allocates its parts).
      return OpenFile{name, {}, static_cast<uint32_t>(kept.file->size_bytes()), kept.file};
    }
    opened_.erase(cached);
  }
  // Watching from before the open, so that whatever happens after it is seen.
  if (!watch_.active()) watch_.start(directory_);
  std::optional<OpenFile> found = find_disk_file(directory_, name);
  // Only the upper-case spelling is kept: a name found by listing is searched for again.
  if (found && found->disk_path.filename() == name) {
    if (opened_.size() >= kCachedFiles) opened_.clear();
    watch_.add_file(found->disk_path);
    opened_.emplace(name, KeptFile{found->disk_path, found->disk});
  }
  return found;
}

std::optional<size_t> PosixDos::read_record(const OpenFile& file, uint32_t record_number,
                                            std::span<uint8_t, kFcbRecordBytes> out) {
  if (!file.disk) return std::nullopt;
  return file.disk->read_at(uint64_t{record_number} * kFcbRecordBytes, out);
}

TimeOfDay PosixDos::time_of_day() {
  if (clock_listener_) clock_listener_();
  using std::chrono::system_clock;
  constexpr Hundredths kHundredth{1};
  Steady::time_point now = Steady::now();
  int64_t reading;
  if (!counting_ || now - last_return_ > kPollGap) {
    // A new run of readings: its first hundredth begins now. A clock set back reads at once.
    counting_ = true;
    slept_ = false;
    origin_ = now;
    origin_hundredths_ =
        std::chrono::floor<Hundredths>(system_clock::now().time_since_epoch()).count();
    reading = origin_hundredths_;
  } else {
    const auto counted = [&] {
      return origin_hundredths_ + std::chrono::floor<Hundredths>(now - origin_).count();
    };
    reading = counted();
    // The reading after one that slept returns at once, still in that hundredth: it may
    // be the start of a pause that follows the one that just ended, which must begin where
    // its predecessor ended, not a hundredth later.
    const bool wait = reading <= last_reading_ && !slept_;
    slept_ = false;
    if (wait) {
      // To the next whole tenth since the last reading that did not wait: a wait of whole
      // tenths from that reading ends on the wake-up, and a poll wakes ten times a second.
      const int64_t since = last_reading_ + 1 - base_reading_;
      const int64_t target = base_reading_ + (since + kPollStep - 1) / kPollStep * kPollStep;
      const Steady::time_point until = origin_ + (target - origin_hundredths_) * kHundredth;
      if (sleeper_) {
        sleeper_(until);
      } else {
        std::this_thread::sleep_until(until);
      }
      now = Steady::now();
      reading = std::max(counted(), target);
      slept_ = true;
    }
  }
  if (!slept_) base_reading_ = reading;
  last_reading_ = reading;
  last_return_ = Steady::now();
  return local_time(reading);
}

TimeOfDay PosixDos::local_time(int64_t hundredths_since_epoch) {
  const std::time_t seconds = static_cast<std::time_t>(hundredths_since_epoch / 100);
  if (seconds != local_second_) {
    local_second_ = seconds;
    if (!localtime_r(&seconds, &local_)) gmtime_r(&seconds, &local_);
  }
  return {static_cast<uint8_t>(local_.tm_hour), static_cast<uint8_t>(local_.tm_min),
          static_cast<uint8_t>(local_.tm_sec > 59 ? 59 : local_.tm_sec),  // a leap second
          static_cast<uint8_t>(hundredths_since_epoch % 100)};
}

}  // namespace dos
