// The DOS of a real run: files from a directory on disk and the system clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "dos/fcb_files.h"

namespace dos {

// Lesson files come from the current directory, a host path the machine keeps itself: it
// never changes the process's working directory, so several machines can coexist. The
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

  // Local time. Called again within the hundredth of its previous reading, it sleeps
  // until the next hundredth begins and reads then; a first reading returns at once.
  TimeOfDay time_of_day() override;

 protected:
  std::optional<OpenFile> find_file(const std::string& name) override;
  std::optional<size_t> read_record(const OpenFile& file, uint32_t record_number,
                                    std::span<uint8_t, kRecordBytes> out) override;

 private:
  using Hundredths = std::chrono::duration<int64_t, std::centi>;

  std::filesystem::path directory_;
  std::optional<std::chrono::time_point<std::chrono::system_clock, Hundredths>> last_reading_;
};

}  // namespace dos
