#include "dos/posix_dos.h"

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
  directory_ = *found;
  return true;
}

std::optional<OpenFile> PosixDos::find_file(const std::string& name) {
  return find_disk_file(directory_, name);
}

std::optional<size_t> PosixDos::read_record(const OpenFile& file, uint32_t record_number,
                                            std::span<uint8_t, kRecordBytes> out) {
  return read_disk_bytes(file.disk_path, uint64_t{record_number} * kRecordBytes, out);
}

TimeOfDay PosixDos::time_of_day() {
  using std::chrono::system_clock;
  system_clock::time_point now = system_clock::now();
  auto reading = std::chrono::floor<Hundredths>(now);
  // Only the same hundredth waits: a clock set back reads at once.
  while (last_reading_ && reading == *last_reading_) {
    std::this_thread::sleep_for(*last_reading_ + Hundredths{1} - now);
    now = system_clock::now();
    reading = std::chrono::floor<Hundredths>(now);
  }
  last_reading_ = reading;

  const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(reading);
  const std::time_t seconds = system_clock::to_time_t(whole_seconds);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) gmtime_r(&seconds, &local);
  return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),  // a leap second
          static_cast<uint8_t>((reading - whole_seconds).count())};
}

}  // namespace dos
