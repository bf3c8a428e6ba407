// The DOS services the tutorial module calls: file-control-block file access, the disk
// transfer address, the current drive and the time of day. One DOS serves the whole
// process, as on the machine it models: a host installs a DosMachine (dos/posix_dos.h for
// real files and the system clock, dos/virtual_dos.h for tests and headless runs) and the
// free functions below, which the module calls, dispatch to it.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// Byte offsets in a standard (37-byte) file control block.
inline constexpr int kFcbDrive = 0;          // 0 default; open replaces it with 1 = A, 2 = B...
inline constexpr int kFcbName = 1;           // 8 characters, blank padded
inline constexpr int kFcbExtension = 9;      // 3 characters, blank padded
inline constexpr int kFcbCurrentBlock = 12;  // 16-bit
inline constexpr int kFcbRecordSize = 14;    // 16-bit
inline constexpr int kFcbFileSize = 16;      // 32-bit, set by open
inline constexpr int kFcbReserved = 24;      // 8 bytes the DOS layer keeps for itself
inline constexpr int kFcbCurrentRecord = 32;
inline constexpr int kFcbBytes = 37;

// The sequential read (function 0x14) moves records of this many bytes into the transfer
// area, whatever the FCB's record size field says; the last one is padded with zeros.
inline constexpr int kFcbRecordBytes = 128;

// Results of the sequential read (function 0x14).
inline constexpr uint8_t kReadOk = 0;
inline constexpr uint8_t kReadEndOfFile = 1;
inline constexpr uint8_t kReadNoTransferArea = 2;  // no transfer area set: nothing read
inline constexpr uint8_t kReadPartial = 3;         // last record, padded with zeros
// Results of open (0x0F) and close (0x10).
inline constexpr uint8_t kFcbOk = 0x00;
inline constexpr uint8_t kFcbFailed = 0xFF;

struct TimeOfDay {
  uint8_t hour;        // 0 to 23
  uint8_t minute;      // 0 to 59
  uint8_t second;      // 0 to 59
  uint8_t hundredths;  // 0 to 99

  bool operator==(const TimeOfDay&) const = default;
};

// One DOS. Implementations keep the files open through an FCB in its reserved bytes, so an
// FCB is all a caller holds.
class DosMachine {
 public:
  virtual ~DosMachine() = default;

  // 0x0F: opens the file the FCB names on its drive (0 = current) in the current directory,
  // matching the 8.3 name without regard to case. A name DOS would not allow (path
  // separators, '.', wildcards, control characters, blanks inside the name, the other
  // characters DOS forbids) never opens.
  virtual uint8_t open_file(uint8_t* fcb) = 0;
  // 0x10.
  virtual uint8_t close_file(uint8_t* fcb) = 0;
  // 0x14: reads the record at the FCB's current block and record into the transfer area
  // (128 bytes) and advances them.
  virtual uint8_t read_sequential(uint8_t* fcb) = 0;
  // 0x1A.
  virtual void set_transfer_address(void* area) = 0;
  virtual void* transfer_address() const = 0;
  // 0x19: 0 = A.
  virtual uint8_t current_drive() const = 0;
  // 0x0E.
  virtual void select_drive(uint8_t drive) = 0;
  // 0x3B and 0x47: the current directory, as a host path. A host's system directory and
  // its disk state are made of these and the drive.
  virtual bool set_current_directory(const std::string& path) = 0;
  virtual std::string current_directory() const = 0;
  // 0x2C.
  virtual TimeOfDay time_of_day() = 0;
};

// Installs the process's DOS; null removes it. The caller keeps it alive while installed.
void install(DosMachine* machine);
DosMachine* installed();

// The services as the module calls them, on the installed DOS. REQUIRES: one is installed.
uint8_t open_file(uint8_t* fcb);
uint8_t close_file(uint8_t* fcb);
uint8_t read_sequential(uint8_t* fcb);
void set_transfer_address(void* area);
uint8_t current_drive();
TimeOfDay time_of_day();

}  // namespace dos
