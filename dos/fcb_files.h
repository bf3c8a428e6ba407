// The file rules both DOS machines share: how an FCB names a file, which names DOS allows,
// how a name is found in a directory, and the open, close and sequential-read services
// over the files a machine can find. A machine supplies the finding and the reading of
// bytes (FcbMachine's two hooks); everything an FCB sees is decided here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {

inline constexpr uint8_t kLastDrive = 25;  // Z

// Whether DOS allows the byte in a file name or extension. Refused: control characters,
// the blank, bytes from 0x7F on (host file names are not in the DOS code page, so such a
// name could never be matched faithfully), and . / \ * ? " : ; , = + < > | [ ].
bool is_file_name_char(uint8_t c);

// The file an FCB names, as "NAME.EXT" (or "NAME" with a blank extension) in upper case,
// trailing blanks trimmed; nullopt when the name is empty or holds a byte DOS refuses.
std::optional<std::string> fcb_file_name(const uint8_t* fcb);

// The same form from a written name such as "tutor_00.lsn": 1 to 8 name characters, an
// optional '.' and 0 to 3 extension characters; nullopt when DOS would not allow it.
std::optional<std::string> dos_file_name(std::string_view name83);

// Whether two names are equal but for the case of ASCII letters.
bool same_file_name(std::string_view a, std::string_view b);

// A regular file open for reading, closed with the last copy of its handle. Opened without
// blocking, so a pipe that happens to carry the name cannot hang the caller; anything but a
// regular file is refused.
class DiskFile {
 public:
  // Null when `path` cannot be opened or is not a regular file.
  static std::shared_ptr<const DiskFile> open(const std::filesystem::path& path);
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  uint64_t size_bytes() const { return size_bytes_; }
  // Whether `path` still names this file, unchanged since it was opened (same file, size
  // and modification time): then what was read from it holds.
  bool still_at(const std::filesystem::path& path) const;
  // Up to out.size() bytes from `offset`: bytes read (0 at the end of the file), or nullopt
  // when the file cannot be read. Reads go to the file a chunk at a time: a record read
  // after the one before it is usually a copy. A chunk whose read found the end of the
  // file also answers for that end (a short last record, then 0): a file of up to one
  // chunk is read once, and reads as it was then.
  std::optional<size_t> read_at(uint64_t offset, std::span<uint8_t> out) const;

 private:
  static constexpr size_t kChunkBytes = 8192;

  struct Identity {
    uint64_t device, inode, size_bytes;
    int64_t modified_ns;
    bool operator==(const Identity&) const = default;
  };
  DiskFile(int fd, Identity identity)
      : fd_(fd), size_bytes_(identity.size_bytes), identity_(identity) {}
  std::optional<size_t> read_through(uint64_t offset, std::span<uint8_t> out) const;

  int fd_;
  uint64_t size_bytes_;
  Identity identity_;
  // The chunk last read: chunk_bytes_ bytes of the file from chunk_offset_, the rest of
  // the file when chunk_ends_file_ (its read found the end).
  mutable std::unique_ptr<uint8_t[]> chunk_;
  mutable uint64_t chunk_offset_ = 0;
  mutable size_t chunk_bytes_ = 0;
  mutable bool chunk_ends_file_ = false;
};

// An open file as the FCB services keep it.
struct OpenFile {
  std::string name;  // the DOS name, upper case: "TUTOR_00.LSN"
  // Where it was found; empty for a file the machine holds in memory, and for one a
  // machine opens again from its own handle (read through `disk` alone).
  std::filesystem::path disk_path;
  uint32_t size_bytes = 0;  // at open, for the FCB's file size field
  // The file as it was opened, for a machine that reads through it rather than by name.
  std::shared_ptr<const DiskFile> disk;
};

// The regular file in `directory` whose name matches `name` without regard to case. When
// several match (a case-sensitive file system), the first in name order that is a regular
// file opens: the upper-case spelling sorts first, so it is tried by name before the
// directory is listed. nullopt when none can be opened. The file comes back open.
std::optional<OpenFile> find_disk_file(const std::filesystem::path& directory,
                                       const std::string& name);

// Reads up to out.size() bytes of the file at `path` from `offset`, opening it afresh, so
// a file that has vanished or been replaced is seen at once. Bytes read (0 at the end of
// the file), or nullopt when the file cannot be read.
std::optional<size_t> read_disk_bytes(const std::filesystem::path& path, uint64_t offset,
                                      std::span<uint8_t> out);

// `path` taken relative to `base` (when relative) and normalised, if it names an existing
// directory; nullopt otherwise. An empty path names nothing.
std::optional<std::filesystem::path> existing_directory(const std::filesystem::path& base,
                                                        const std::string& path);

// The FCB services, the transfer address and the current drive, over the files a machine
// finds. An open file is remembered through a handle kept in the FCB's reserved bytes:
// a handle number that this machine never gives out twice (bytes 24 to 27) and a tag that
// names the machine (bytes 28 to 31), so a stale, copied-from-elsewhere or uninitialised
// FCB is never taken for an open one. Records are always 128 bytes, whatever the FCB's
// record size field says: the transfer area is 128 bytes.
class FcbMachine : public DosMachine {
 public:
  FcbMachine(const FcbMachine&) = delete;
  FcbMachine& operator=(const FcbMachine&) = delete;

  // The FCB's drive byte (0 = current) must name the current drive: the machine has one
  // directory, the current drive's. Opening an FCB that is already open releases its old
  // handle once the new open succeeds.
  uint8_t open_file(uint8_t* fcb) override;
  uint8_t close_file(uint8_t* fcb) override;
  // kReadOk, kReadPartial, kReadEndOfFile (also: not open, unreadable, vanished, or an
  // injected fault), or kReadNoTransferArea. Only a record read advances the FCB.
  uint8_t read_sequential(uint8_t* fcb) override;
  void set_transfer_address(void* area) override { transfer_area_ = area; }
  void* transfer_address() const override { return transfer_area_; }
  uint8_t current_drive() const override { return drive_; }
  // A drive beyond Z is ignored, as DOS does.
  void select_drive(uint8_t drive) override;

  // Files open now, through any FCB.
  int open_files() const { return static_cast<int>(open_.size()); }

 protected:
  // REQUIRES: drive <= kLastDrive (else std::invalid_argument).
  explicit FcbMachine(uint8_t drive);

  // The file `name` (a valid DOS name, upper case) in the current directory, or nullopt.
  virtual std::optional<OpenFile> find_file(const std::string& name) = 0;
  // Reads up to 128 bytes of record `record_number` (0-based, from the start of the file)
  // into `out`: bytes read, 0 at the end of the file, nullopt when it cannot be read.
  virtual std::optional<size_t> read_record(const OpenFile& file, uint32_t record_number,
                                            std::span<uint8_t, kFcbRecordBytes> out) = 0;

 private:
  const OpenFile* open_file_of(const uint8_t* fcb) const;

  uint8_t drive_;
  void* transfer_area_ = nullptr;
  uint32_t tag_;
  uint32_t next_handle_ = 1;
  std::map<uint32_t, OpenFile> open_;
};

}  // namespace dos
