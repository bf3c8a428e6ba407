// The deterministic DOS for tests and headless runs: files from a directory on disk and
// from memory, reads that fail where a test says, and a clock that moves only when read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/fcb_files.h"

namespace dos {

// The same file rules as the real machine. In-memory files belong to no directory: they
// are found in whatever directory is current, before the files on disk there. A disk file
// is read anew by name at every record, so a file removed or replaced while open is seen
// at once.
class VirtualDos : public FcbMachine {
 public:
  // `directory`: the disk directory whose files it offers, relative to the working
  // directory; empty for none (in-memory files only). `drive`: the current drive, 0 = A.
  // Throws std::invalid_argument when the directory does not exist or the drive is
  // beyond Z.
  explicit VirtualDos(std::string directory = "", uint8_t drive = 2);

  // Adds or replaces an in-memory file; an FCB that has it open reads the new bytes from
  // its current record on. Throws std::invalid_argument when `name83` ("TUTOR_00.LSN",
  // any case) is not a name DOS allows.
  void add_file(const std::string& name83, std::vector<uint8_t> bytes);
  // From now on the sequential read of record `record_number` (0-based, from the start of
  // the file) of file `name83`, in memory or on disk, fails with kReadEndOfFile and reads
  // nothing. Throws std::invalid_argument for a name DOS does not allow or a negative
  // record number.
  void fail_read_at(const std::string& name83, int record_number);
  void clear_read_faults() { faults_.clear(); }

  // Empty: no disk directory, in-memory files only. Otherwise an existing directory
  // (relative to the current one when there is one); false, and nothing changes, if not.
  bool set_current_directory(const std::string& path) override;
  std::string current_directory() const override { return directory_.string(); }

  // The virtual time, then moves it on by one hundredth (23:59:59.99 is followed by
  // 00:00:00.00). Starts at 10:00:00.00.
  TimeOfDay time_of_day() override;
  // Fields beyond their range carry into the next (a minute of 60 is the next hour's 0).
  void set_time(TimeOfDay time);
  TimeOfDay peek_time() const { return now_; }
  // Calls of time_of_day so far.
  int time_reads() const { return time_reads_; }

 protected:
  std::optional<OpenFile> find_file(const std::string& name) override;
  std::optional<size_t> read_record(const OpenFile& file, uint32_t record_number,
                                    std::span<uint8_t, kFcbRecordBytes> out) override;

 private:
  std::filesystem::path directory_;                           // empty: none
  std::map<std::string, std::vector<uint8_t>> memory_files_;  // by upper-case DOS name
  std::set<std::pair<std::string, uint32_t>> faults_;
  TimeOfDay now_{10, 0, 0, 0};  // every field in its range
  int time_reads_ = 0;
};

}  // namespace dos
