/*
 * Serves FcbMachine's file and clock calls from a map of byte vectors, a current directory on disk
 * and a time held as separate fields. A lookup tries memory before disk, and leaves the disk path
 * empty for a memory file, which is how the later record read picks its source. Names for new
 * files and read faults pass one check first, so both tables hold the form dos_file_name returns.
 */
#include "dos/virtual_dos.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dos {

namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

std::string checked_name(const std::string& name83) {
  const std::optional<std::string> name = dos_file_name(name83);
  if (!name) throw std::invalid_argument("'" + name83 + "' is not a DOS file name");
  return *name;
}

}  // namespace

VirtualDos::VirtualDos(std::string directory, uint8_t drive) : FcbMachine(drive) {
  if (!set_current_directory(directory)) {
    throw std::invalid_argument("DOS directory '" + directory + "' is not an existing directory");
  }
}

void VirtualDos::add_file(const std::string& name83, std::vector<uint8_t> bytes) {
  std::string name = checked_name(name83);
  // find_file reports the size in 32 bits, so a longer vector would show a truncated length.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument("'" + name83 + "' is too large for a DOS file");
  }
  memory_files_[std::move(name)] = std::move(bytes);
}

void VirtualDos::fail_read_at(const std::string& name83, int record_number) {
  // Tested before the cast below, which would turn -1 into record 4294967295.
  if (record_number < 0) {
    throw std::invalid_argument("record number " + std::to_string(record_number) + " of '" +
                                name83 + "' is negative");
  }
  faults_.emplace(checked_name(name83), static_cast<uint32_t>(record_number));
}

bool VirtualDos::set_current_directory(const std::string& path) {
  if (path.empty()) {
    directory_.clear();
    return true;
  }
  const std::optional<std::filesystem::path> found = existing_directory(directory_, path);
  if (!found) return false;
  directory_ = *found;
  return true;
}

std::optional<OpenFile> VirtualDos::find_file(const std::string& name) {
  const auto in_memory = memory_files_.find(name);
  if (in_memory != memory_files_.end()) {
    return OpenFile{name, {}, static_cast<uint32_t>(in_memory->second.size()), nullptr};
  }
  return find_disk_file(directory_, name);
}

std::optional<size_t> VirtualDos::read_record(const OpenFile& file, uint32_t record_number,
                                              std::span<uint8_t, kFcbRecordBytes> out) {
  // Comes before the source is chosen, so a fault hits memory and disk files alike.
  if (faults_.count({file.name, record_number})) return std::nullopt;
  // Widened before multiplying: in 32 bits a high record number could wrap to a low offset.
  const uint64_t offset = uint64_t{record_number} * kFcbRecordBytes;
  if (!file.disk_path.empty()) return read_disk_bytes(file.disk_path, offset, out);

  const auto in_memory = memory_files_.find(file.name);
  if (in_memory == memory_files_.end()) return std::nullopt;
  const std::vector<uint8_t>& bytes = in_memory->second;
  // Also keeps the unsigned subtraction below from wrapping.
  if (offset >= bytes.size()) return 0;
  const size_t count = std::min<size_t>(out.size(), bytes.size() - offset);
  std::memcpy(out.data(), bytes.data() + offset, count);
  return count;
}

// A pause polls the clock hundreds of times a second of virtual time, so the time is kept
// as the fields it is read as and moved on with carries, not divided out at every reading.
TimeOfDay VirtualDos::time_of_day() {
  // Copied before the carries run: 10:59:59.99 is returned as such and leaves 11:00:00.00 behind.
  const TimeOfDay now = now_;
  ++time_reads_;
  if (++now_.hundredths < 100) return now;
  now_.hundredths = 0;
  if (++now_.second < 60) return now;
  now_.second = 0;
  if (++now_.minute < 60) return now;
  now_.minute = 0;
  if (++now_.hour < 24) return now;
  now_.hour = 0;
  return now;
}

void VirtualDos::set_time(TimeOfDay time) {
  // 9:60:00.05 makes 3600005 hundredths, which divide back into 10:00:00.05; the remainder by a
  // day turns 23:60:00.00 into 00:00:00.00.
  const uint32_t t =
      (((time.hour * 60u + time.minute) * 60u + time.second) * 100u + time.hundredths) %
      kHundredthsPerDay;
  now_ = {static_cast<uint8_t>(t / 360000), static_cast<uint8_t>(t / 6000 % 60),
          static_cast<uint8_t>(t / 100 % 60), static_cast<uint8_t>(t % 100)};
}

}  // namespace dos
