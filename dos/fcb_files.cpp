#include "dos/fcb_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace dos {

namespace {

constexpr int kNameChars = 8;
constexpr int kExtensionChars = 3;
constexpr uint8_t kBlank = 0x20;
// The FCB's current block is 16-bit: records from here on cannot be reached.
constexpr uint32_t kReachableRecords = 0x10000u * kFcbRecordBytes;

// FCB numbers are stored low byte first whatever the host's own order: bytes 34 12 (hex) load as
// 0x1234.
uint16_t load_word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t load_dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void store_word(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
void store_dword(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Appends a blank-padded FCB field, trimmed, upper case; false if it holds a refused byte.
bool append_field(const uint8_t* field, int width, std::string& out) {
  // Only trailing blanks are padding. A blank further in, as in "AB C", stays within the length
  // and is refused below.
  int length = width;
  while (length > 0 && field[length - 1] == kBlank) --length;
  for (int i = 0; i < length; ++i) {
    if (!is_file_name_char(field[i])) return false;
    out += upper(static_cast<char>(field[i]));
  }
  return true;
}

bool valid_part(std::string_view part, size_t min_chars, size_t max_chars) {
  if (part.size() < min_chars || part.size() > max_chars) return false;
  return std::all_of(part.begin(), part.end(),
                     [](char c) { return is_file_name_char(static_cast<uint8_t>(c)); });
}

// Tags start away from zero so that an FCB whose reserved bytes are zero is never open.
std::atomic<uint32_t> next_machine_tag{0x00D05001u};

}  // namespace

namespace {
// What tells one state of a file from another: a replaced file normally differs in inode, an
// edited one in size or modification time (in nanoseconds).
auto identity_of(const struct stat& info) {
  return std::tuple{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                    static_cast<uint64_t>(info.st_size),
                    int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}
}  // namespace

std::shared_ptr<const DiskFile> DiskFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path turns out to be a pipe; the
  // check below then rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Asking the descriptor, not the path, ties the recorded identity to the file really opened,
  // even if the path is renamed over meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const auto [device, inode, size, modified] = identity_of(info);
  return std::shared_ptr<const DiskFile>(new DiskFile(fd, {device, inode, size, modified}));
}

// False as well when the path is gone or no longer names a regular file.
bool DiskFile::still_at(const std::filesystem::path& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto [device, inode, size, modified] = identity_of(info);
  return identity_ == Identity{device, inode, size, modified};
}

DiskFile::~DiskFile() {
  ::close(fd_);
}

std::optional<size_t> DiskFile::read_at(uint64_t offset, std::span<uint8_t> out) const {
  if (out.empty()) return 0;  // an empty span may have no storage to copy into
  if (out.size() > kChunkBytes) return read_through(offset, out);
  // The chunk answers for its own bytes and, when its read found the end of the file, for
  // everything after them: a small file is read once, its last record and the end of the
  // file included.
  const bool cached = chunk_ && offset >= chunk_offset_ &&
                      (chunk_ends_file_ || offset + out.size() <= chunk_offset_ + chunk_bytes_);
  if (!cached) {
    // Left uninitialised, as every byte read is written first (older libraries have no
    // make_unique_for_overwrite).
    if (!chunk_) chunk_.reset(new uint8_t[kChunkBytes]);
    // Up to the size at open, and a record more: a file that grew since is read to its new
    // end, and a read that comes back short has found the end.
    const uint64_t wanted = std::max<uint64_t>(
        out.size(), size_bytes_ + kFcbRecordBytes - std::min(offset, size_bytes_));
    const size_t asked = static_cast<size_t>(std::min<uint64_t>(wanted, kChunkBytes));
    const std::optional<size_t> got = read_through(offset, {chunk_.get(), asked});
    if (!got) {
      chunk_bytes_ = 0;
      chunk_ends_file_ = false;
      return std::nullopt;
    }
    chunk_offset_ = offset;
    chunk_bytes_ = *got;
    chunk_ends_file_ = *got < asked;
  }
  const uint64_t chunk_end = chunk_offset_ + chunk_bytes_;
  if (offset >= chunk_end) return 0;  // past the end the chunk's read found
  const size_t n = std::min(out.size(), static_cast<size_t>(chunk_end - offset));
  std::memcpy(out.data(), chunk_.get() + (offset - chunk_offset_), n);
  return n;
}

std::optional<size_t> DiskFile::read_through(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<size_t>(got);
    // A short read that reaches the size the file had at its open is its end: asking
    // again would only find nothing.
    if (done < out.size() && offset + done >= size_bytes_) break;
  }
  return done;
}

// The dot is refused too, so callers must split off the extension before checking.
bool is_file_name_char(uint8_t c) {
  if (c <= kBlank || c >= 0x7F) return false;
  return std::strchr(".\"/\\[]:;|=,+*?<>", c) == nullptr;
}

// "TUTOR_A1" and "LSN" give "TUTOR_A1.LSN"; a blank extension gives no dot, and a blank name gives
// nothing.
std::optional<std::string> fcb_file_name(const uint8_t* fcb) {
  std::string name;
  if (!append_field(fcb + kFcbName, kNameChars, name) || name.empty()) return std::nullopt;
  std::string extension;
  if (!append_field(fcb + kFcbExtension, kExtensionChars, extension)) return std::nullopt;
  if (!extension.empty()) name += "." + extension;
  return name;
}

// Splits at the first dot, so "a.b.c" fails on the dot left in "b.c", while "name." is accepted
// and becomes "NAME".
std::optional<std::string> dos_file_name(std::string_view name83) {
  const size_t dot = name83.find('.');
  const std::string_view name = name83.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name83.substr(dot + 1);
  if (!valid_part(name, 1, kNameChars) || !valid_part(extension, 0, kExtensionChars)) {
    return std::nullopt;
  }
  std::string result;
  for (char c : name) result += upper(c);
  if (!extension.empty()) result += '.';
  for (char c : extension) result += upper(c);
  return result;
}

bool same_file_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

namespace {

// The file at `path` as an open DOS file, if it is a regular file DOS can give a size.
std::optional<OpenFile> open_disk_file(const std::filesystem::path& path, const std::string& name) {
  // Checked before opening: opening a device or a pipe can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::shared_ptr<const DiskFile> file = DiskFile::open(path);
  // The FCB's size field has 32 bits: a file of 4 GiB or more counts as not found.
  if (!file || file->size_bytes() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // Braced arguments are evaluated left to right, so the size is read before the pointer is moved
  // away.
  return OpenFile{name, path, static_cast<uint32_t>(file->size_bytes()), std::move(file)};
}

}  // namespace

std::optional<OpenFile> find_disk_file(const std::filesystem::path& directory,
                                       const std::string& name) {
  // An empty directory joined with the name would be looked up in the process's own working
  // directory.
  if (directory.empty()) return std::nullopt;
  // `name` is upper case, the spelling that sorts first: when it exists as a regular file
  // the listing below would pick it anyway.
  if (std::optional<OpenFile> exact = open_disk_file(directory / name, name)) return exact;
  std::error_code error;
  std::vector<std::string> matches;
  // A listing error ends the loop, but the matches gathered so far are still tried.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string entry_name = entry->path().filename().string();
    if (entry_name != name && same_file_name(entry_name, name)) {
      matches.push_back(std::move(entry_name));
    }
  }
  std::sort(matches.begin(), matches.end());  // the upper-case spelling sorts first
  for (const std::string& match : matches) {
    // A match that is a directory or cannot be opened is passed over for the next spelling.
    if (std::optional<OpenFile> file = open_disk_file(directory / match, name)) return file;
  }
  return std::nullopt;
}

// Opens and closes the file on each call, so no chunk is kept between calls.
std::optional<size_t> read_disk_bytes(const std::filesystem::path& path, uint64_t offset,
                                      std::span<uint8_t> out) {
  const std::shared_ptr<const DiskFile> file = DiskFile::open(path);
  if (!file) return std::nullopt;
  return file->read_at(offset, out);
}

std::optional<std::filesystem::path> existing_directory(const std::filesystem::path& base,
                                                        const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::path result(path);
  if (result.is_relative()) {
    result = base.empty() ? std::filesystem::absolute(result, error) : base / result;
    if (error) return std::nullopt;
  }
  // Resolves "." and ".." in the text alone, without following symbolic links.
  result = result.lexically_normal();
  // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b". The root has no relative
  // part and stays as it is.
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  if (!std::filesystem::is_directory(result, error)) return std::nullopt;
  return result;
}

// Each machine takes its own tag, so an FCB opened on one is not taken as open on another.
FcbMachine::FcbMachine(uint8_t drive) : drive_(drive), tag_(next_machine_tag++) {
  if (drive > kLastDrive) {
    throw std::invalid_argument("DOS drive number " + std::to_string(drive) +
                                " is beyond Z (0 = A ... 25 = Z)");
  }
}

// A number beyond Z is ignored and the current drive stays.
void FcbMachine::select_drive(uint8_t drive) {
  if (drive <= kLastDrive) drive_ = drive;
}

// The reserved bytes hold the handle in the first four and the tag in the last four. A copied FCB
// reaches the same open file, and closing either one closes it for both.
const OpenFile* FcbMachine::open_file_of(const uint8_t* fcb) const {
  if (load_dword(fcb + kFcbReserved + 4) != tag_) return nullptr;
  const auto found = open_.find(load_dword(fcb + kFcbReserved));
  return found == open_.end() ? nullptr : &found->second;
}

uint8_t FcbMachine::open_file(uint8_t* fcb) {
  const uint8_t drive_byte = fcb[kFcbDrive];
  if (drive_byte != 0 && drive_byte != drive_ + 1) return kFcbFailed;
  const std::optional<std::string> name = fcb_file_name(fcb);
  if (!name) return kFcbFailed;
  std::optional<OpenFile> file = find_file(*name);
  if (!file || next_handle_ == 0) return kFcbFailed;  // handle numbers used up: never reused

  if (open_file_of(fcb)) open_.erase(load_dword(fcb + kFcbReserved));
  const uint32_t handle = next_handle_++;
  fcb[kFcbDrive] = static_cast<uint8_t>(drive_ + 1);
  store_word(fcb + kFcbCurrentBlock, 0);
  store_word(fcb + kFcbRecordSize, kFcbRecordBytes);
  store_dword(fcb + kFcbFileSize, file->size_bytes);
  store_dword(fcb + kFcbReserved, handle);
  store_dword(fcb + kFcbReserved + 4, tag_);
  fcb[kFcbCurrentRecord] = 0;
  open_.emplace(handle, std::move(*file));
  return kFcbOk;
}

uint8_t FcbMachine::close_file(uint8_t* fcb) {
  if (!open_file_of(fcb)) return kFcbFailed;
  open_.erase(load_dword(fcb + kFcbReserved));
  // With handle and tag cleared, a second close or a later read finds no open file.
  std::memset(fcb + kFcbReserved, 0, 8);
  return kFcbOk;
}

uint8_t FcbMachine::read_sequential(uint8_t* fcb) {
  const OpenFile* file = open_file_of(fcb);
  if (!file) return kReadEndOfFile;
  if (!transfer_area_) return kReadNoTransferArea;
  uint32_t record_number =
      static_cast<uint32_t>(load_word(fcb + kFcbCurrentBlock)) * kFcbRecordBytes +
      fcb[kFcbCurrentRecord];
  if (record_number >= kReachableRecords) return kReadEndOfFile;

  std::array<uint8_t, kFcbRecordBytes> record{};  // zeros pad a partial last record
  const std::optional<size_t> got = read_record(*file, record_number, record);
  if (!got || *got == 0) return kReadEndOfFile;
  std::memcpy(transfer_area_, record.data(), record.size());

  ++record_number;
  // The last reachable record leaves block 0xFFFF, record 128: the next read ends the file.
  const uint32_t block = std::min<uint32_t>(record_number / kFcbRecordBytes, 0xFFFF);
  store_word(fcb + kFcbCurrentBlock, static_cast<uint16_t>(block));
  fcb[kFcbCurrentRecord] = static_cast<uint8_t>(record_number - block * kFcbRecordBytes);
  return *got == kFcbRecordBytes ? kReadOk : kReadPartial;
}

}  // namespace dos
