// The DOS layer: the FCB file services over in-memory and disk files, the names they refuse,
// injected read faults, the virtual clock and the real machine in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/fcb_files.h"
#include "dos/posix_dos.h"
#include "dos/virtual_dos.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace dos {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the type's own
// namespace for a failed comparison to show a time and not raw bytes. The fields are widened to
// int because a byte-sized one would print as a character. Nothing is zero padded: five hundredths
// past ten prints as 10:0:0.5.
void PrintTo(const TimeOfDay& t, std::ostream* out) {
  *out << int{t.hour} << ':' << int{t.minute} << ':' << int{t.second} << '.' << int{t.hundredths};
}
}  // namespace dos

namespace {

namespace fs = std::filesystem;
using dos::kFcbRecordBytes;
using Fcb = std::array<uint8_t, dos::kFcbBytes>;

// Builds an unopened FCB: zero everywhere but the drive and the blank-padded name fields. The text
// goes in exactly as given, with no upper-casing or checking, so bad names reach the machine under
// test. Drive 0 stands for the current drive.
Fcb make_fcb(std::string_view name, std::string_view extension, uint8_t drive = 0) {
  Fcb fcb{};
  fcb[dos::kFcbDrive] = drive;
  // The 11 bytes are the 8 of the name and the 3 of the extension. They must be blanked before the
  // copies, so that "F" becomes F and seven blanks.
  std::memset(fcb.data() + dos::kFcbName, ' ', 11);
  // Longer text is cut without a word, so a nine-letter name cannot be tested through an FCB; the
  // add_file test covers that. Copying by size rather than up to a terminator keeps an embedded
  // NUL.
  std::memcpy(fcb.data() + dos::kFcbName, name.data(), std::min<size_t>(name.size(), 8));
  std::memcpy(fcb.data() + dos::kFcbExtension, extension.data(),
              std::min<size_t>(extension.size(), 3));
  return fcb;
}

// FCB words are stored low byte first: the bytes 0x2C, 0x01 give 0x2C | 0x100 = 300.
uint16_t word_at(const Fcb& fcb, int offset) {
  return static_cast<uint16_t>(fcb[offset] | fcb[offset + 1] << 8);
}
// The low word comes first. The high word is widened to 32 unsigned bits before the shift, since a
// uint16_t would be promoted to a signed int and could be shifted into its sign bit.
uint32_t dword_at(const Fcb& fcb, int offset) {
  return word_at(fcb, offset) | static_cast<uint32_t>(word_at(fcb, offset + 2)) << 16;
}
// Touches only the three position bytes, so it can move an FCB that is already open without
// disturbing its size, name or handle.
void set_position(Fcb& fcb, uint16_t block, uint8_t record) {
  fcb[dos::kFcbCurrentBlock] = static_cast<uint8_t>(block);
  fcb[dos::kFcbCurrentBlock + 1] = static_cast<uint8_t>(block >> 8);
  fcb[dos::kFcbCurrentRecord] = record;
}

// Bytes that differ from record to record, so a read at the wrong place shows.
std::vector<uint8_t> pattern(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // The unsigned product wraps modulo 2^32, and its top byte changes strongly from one index to
    // the next. With seed 1, index 0 gives 0x9E3817E8 and so the byte 159, and index 1 gives
    // 0x3C6F9199 and so 61. The result depends on the arguments alone, so tests call pattern()
    // again to get the expected bytes.
    const uint32_t mixed = static_cast<uint32_t>(i + 1) * 2654435761u + seed * 40503u;
    // The remainder is 0 to 254, so the byte is 1 to 255. Top bytes 0 and 255 both become 1.
    bytes[i] = static_cast<uint8_t>(1 + (mixed >> 24) % 255);  // never 0, unlike padding
  }
  return bytes;
}

// A 128-byte transfer area with guard bytes on both sides.
class TransferArea {
 public:
  static constexpr uint8_t kGuard = 0xAA;
  // Not zero, so an untouched area differs from one that was zero padded. Pattern bytes can have
  // this value too, so tests look for a whole record of it and not for single bytes.
  static constexpr uint8_t kStale = 0xEE;
  TransferArea() { refill(); }
  // This is the address to hand to set_transfer_address(). The machine goes on using it for later
  // reads, so the area has to outlive them.
  uint8_t* data() { return bytes_.data() + kGuardBytes; }
  // Returns a copy, so a logged record survives the next refill(). The two iterators select the
  // vector's range constructor, not a list of two bytes.
  std::vector<uint8_t> record() const {
    return {bytes_.begin() + kGuardBytes, bytes_.begin() + kGuardBytes + kFcbRecordBytes};
  }
  // Marks the area stale again, so a read that writes nothing shows.
  void refill() {
    // The whole array is filled first and the middle then overwritten; the other order would wipe
    // the stale mark. The guards are restored as well, so guards_intact() speaks only for writes
    // since the last refill.
    bytes_.fill(kGuard);
    std::memset(data(), kStale, kFcbRecordBytes);
  }
  // Walks inwards from both ends at once. The array has 192 bytes, so the first step checks bytes
  // 0 and 191 and the last checks 31 and 160, leaving out the record at 32 to 159.
  bool guards_intact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[i] != kGuard || bytes_[bytes_.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kGuardBytes = 32;
  std::array<uint8_t, kFcbRecordBytes + 2 * kGuardBytes> bytes_{};
};

using testing_support::TempDir;

// Reads the open FCB to its end: each result, and each record read.
struct ReadLog {
  // Holds one entry more than records when the reading stopped at a failed read, because that last
  // result is logged without a record.
  std::vector<uint8_t> results;
  std::vector<std::vector<uint8_t>> records;
};
// Starts at the position the FCB holds, which need not be the first record, and leaves both the
// FCB's position and the machine's transfer address changed. The FCB must be open; otherwise the
// log is just one failed result.
ReadLog read_to_end(dos::DosMachine& machine, Fcb& fcb, TransferArea& area) {
  ReadLog log;
  machine.set_transfer_address(area.data());
  // The limit keeps a machine that does not report an end from hanging the run; its log of 1000
  // results then fails the caller's comparison. The files read this way here need far fewer.
  for (int guard = 0; guard < 1000; ++guard) {
    area.refill();
    const uint8_t result = machine.read_sequential(fcb.data());
    log.results.push_back(result);
    // A partial record is data, so it is kept and the loop goes on to log the end after it: 300
    // bytes give 0, 0, 3, 1. Any other result ends the loop.
    if (result != dos::kReadOk && result != dos::kReadPartial) {
      EXPECT_EQ(area.record(), std::vector<uint8_t>(kFcbRecordBytes, TransferArea::kStale))
          << "a failed read wrote to the transfer area";
      break;
    }
    log.records.push_back(area.record());
  }
  EXPECT_TRUE(area.guards_intact());
  return log;
}

// The records a file of these bytes reads as: 128 bytes each, the last zero padded.
std::vector<std::vector<uint8_t>> records_of(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> records;
  for (size_t at = 0; at < bytes.size(); at += kFcbRecordBytes) {
    std::vector<uint8_t> record(kFcbRecordBytes, 0);
    // The end is clamped to the file's size. For 300 bytes the third record starts at 256 and
    // takes 44 bytes, leaving 84 zeros. An empty file has no records at all.
    std::copy(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + kFcbRecordBytes),
              record.begin());
    records.push_back(record);
  }
  return records;
}

// ---------------------------------------------------------------------------------------
// Names

struct RefusedName {
  // Shown in the failure trace in place of the name, which may hold control characters or nothing.
  std::string label;
  std::string name;  // the FCB's name field, unpadded
  std::string extension;
};

std::vector<RefusedName> refused_names() {
  // The NUL case gives its length of 3 explicitly, because a string made from the literal alone
  // would stop after the A, and "A" is an allowed name.
  std::vector<RefusedName> cases = {
      {"parent directory", "..", ""},
      {"path up", "../A", "LSN"},
      {"slash", "A/B", ""},
      {"backslash", "A\\B", ""},
      {"dot in the name", "A.B", ""},
      {"dot in the extension", "A", ".B"},
      {"star", "A*", ""},
      {"star in the extension", "A", "*"},
      {"question mark", "A?", "LSN"},
      {"blank inside", "A B", ""},
      {"leading blank", " A", ""},
      {"blank inside the extension", "A", "L N"},
      {"control character", "A\x01", ""},
      {"tab", "A\tB", ""},
      {"NUL", std::string("A\0B", 3), ""},
      {"delete", "A\x7F", ""},
      {"byte beyond ASCII", "A\xE9", ""},
      {"empty", "", ""},
      {"blank name with extension", "", "LSN"},
  };
  // One case for each punctuation character, placed between two letters so that the character
  // alone is at fault: the semicolon gives the name A;B with the extension LSN.
  for (const char c : std::string("\":;,=+<>|[]")) {
    cases.push_back({std::string("forbidden ") + c, std::string("A") + c + "B", "LSN"});
  }
  return cases;
}

TEST(DosNames, RefusedNamesNeverOpen) {
  for (const RefusedName& c : refused_names()) {
    SCOPED_TRACE(c.label);
    // Bait: a host file (or path) the name would reach if the name were let through.
    TempDir root;
    // The machine's directory lies one level below the temporary root, so the bait for "../A"
    // lands in the root and is still cleaned up with it.
    const fs::path current = root.path / "current";
    fs::create_directories(current);
    const std::string host_name = c.name + (c.extension.empty() ? "" : "." + c.extension);
    // No bait can be made for these: an empty name and ".." are directories here, and a NUL would
    // cut the host path short.
    if (!host_name.empty() && host_name != ".." && host_name.find('\0') == std::string::npos) {
      // Making bait is a best effort. A name with a slash needs its folder first, and a host file
      // system may turn down some of these names; the machine has to refuse them either way.
      std::error_code ignored;
      fs::create_directories((current / host_name).parent_path(), ignored);
      std::ofstream(current / host_name) << "bait";
    }
    dos::VirtualDos machine(current.string());
    Fcb fcb = make_fcb(c.name, c.extension);
    // The whole block is kept for comparison, so a change to the drive byte, the position or the
    // reserved bytes shows as well as one to the name.
    const Fcb before = fcb;
    EXPECT_EQ(machine.open_file(fcb.data()), dos::kFcbFailed);
    EXPECT_EQ(fcb, before) << "a failed open changed the FCB";
    EXPECT_EQ(machine.open_files(), 0);
  }
}

TEST(DosNames, AllowedNamesOpen) {
  struct Case {
    std::string name, extension;  // the FCB's fields
    // Names match without regard to case in either direction, and a trailing dot, as in "B.",
    // means an empty extension. The long cases fill the fields to their limits of 8 and 3
    // characters.
    std::string name83;           // the file as added
  };
  const Case cases[] = {
      {"TUTOR_00", "LSN", "TUTOR_00.LSN"},
      {"tutor_0a", "lsn", "TUTOR_0A.LSN"},
      {"TUTOR_0B", "LSN", "tutor_0b.lsn"},
      {"A", "", "A"},
      {"B", "", "B."},
      {"12345678", "123", "12345678.123"},
      {"!#$%&'()", "-@^", "!#$%&'().-@^"},
      {"_`{}~", "X", "_`{}~.X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name83);
    // A new machine for each case, with no disk directory, so the file just added is the only one
    // that can match.
    dos::VirtualDos machine;
    machine.add_file(c.name83, pattern(10));
    Fcb fcb = make_fcb(c.name, c.extension);
    EXPECT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  }
}

TEST(DosNames, AddFileRefusesNamesDosDoesNotAllow) {
  // NINECHARS and LSNX are one character over the limits of 8 and 3, and A.B.C has a second dot.
  const char* names[] = {"",       "A/B.LSN", "..",      ".LSN",   "NINECHARS.LSN",
                         "A.LSNX", "A.B.C",   "A B.LSN", "A*.LSN", "TUTOR_00.L?N"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    dos::VirtualDos machine;
    EXPECT_THROW(machine.add_file(name, {}), std::invalid_argument);
    // Faults are set by name as well, so a mistyped name throws here and is not kept as a fault
    // that could not fire.
    EXPECT_THROW(machine.fail_read_at(name, 0), std::invalid_argument);
  }
}

// ---------------------------------------------------------------------------------------
// Open and close

TEST(DosOpen, FillsTheFcb) {
  dos::VirtualDos machine;
  machine.add_file("TUTOR_00.LSN", pattern(300));
  Fcb fcb = make_fcb("TUTOR_00", "LSN");
  // The position and the record size start out wrong on purpose. Zeros left over from make_fcb()
  // would hide an open that does not set them.
  set_position(fcb, 5, 7);
  fcb[dos::kFcbRecordSize] = 1;
  fcb[33] = 0x5A;  // random record field: not the open's business
  const Fcb before = fcb;

  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(fcb[dos::kFcbDrive], 3);  // C
  // Bytes 1 to 11 are the name and extension, which the open reads but must not rewrite.
  EXPECT_TRUE(std::equal(fcb.begin() + 1, fcb.begin() + 12, before.begin() + 1));
  EXPECT_EQ(word_at(fcb, dos::kFcbCurrentBlock), 0);
  EXPECT_EQ(word_at(fcb, dos::kFcbRecordSize), 128);
  EXPECT_EQ(dword_at(fcb, dos::kFcbFileSize), 300u);
  EXPECT_EQ(fcb[dos::kFcbCurrentRecord], 0);
  EXPECT_EQ(fcb[33], 0x5A);
  EXPECT_EQ(machine.open_files(), 1);
}

TEST(DosOpen, DriveByte) {
  struct Case {
    // The two drive fields count differently. The machine's starts at 0 for A, while the FCB's
    // starts at 1 for A and keeps 0 for the current drive, so machine drive 2 and FCB drive 3 are
    // both C.
    uint8_t machine_drive;
    uint8_t fcb_drive;
    bool opens;
    // A successful open replaces 0 by the actual drive number; a failed one leaves the byte as it
    // was.
    uint8_t drive_after;
  };
  const Case cases[] = {
      {2, 0, true, 3},   // default: the current drive, C
      {0, 0, true, 1},   // A
      {2, 3, true, 3},   // the current drive named
      {2, 4, false, 4},  // another drive: the machine has only the current one
      {2, 1, false, 1}, {2, 27, false, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.machine_drive} << "/" << int{c.fcb_drive});
    dos::VirtualDos machine("", c.machine_drive);
    machine.add_file("F.LSN", pattern(1));
    Fcb fcb = make_fcb("F", "LSN", c.fcb_drive);
    EXPECT_EQ(machine.open_file(fcb.data()) == dos::kFcbOk, c.opens);
    EXPECT_EQ(fcb[dos::kFcbDrive], c.drive_after);
  }
}

TEST(DosOpen, SelectDrive) {
  dos::VirtualDos machine;
  machine.add_file("F", pattern(1));
  EXPECT_EQ(machine.current_drive(), 2);
  // The memory file still opens after the switch, so memory files are not tied to the drive that
  // was current when they were added.
  machine.select_drive(4);
  EXPECT_EQ(machine.current_drive(), 4);
  machine.select_drive(26);  // beyond Z: ignored
  EXPECT_EQ(machine.current_drive(), 4);
  Fcb fcb = make_fcb("F", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(fcb[dos::kFcbDrive], 5);  // E
  // Drives run from 0 to 25, so 26 is the first bad one. The constructor throws on it, whereas
  // select_drive() keeps the old drive.
  EXPECT_THROW(dos::VirtualDos("", 26), std::invalid_argument);
}

TEST(DosOpen, MissingFileFailsAndLeavesTheFcb) {
  dos::VirtualDos machine;
  machine.add_file("TUTOR_00.LSN", pattern(1));
  Fcb fcb = make_fcb("TUTOR_01", "LSN");
  const Fcb before = fcb;
  EXPECT_EQ(machine.open_file(fcb.data()), dos::kFcbFailed);
  EXPECT_EQ(fcb, before);
}

TEST(DosOpen, DiskNamesMatchWithoutRegardToCase) {
  TempDir dir;
  dir.write("tutor_00.lsn", pattern(200));
  dir.write("Tutor_01.Lsn", pattern(3));
  dos::VirtualDos machine(dir.path.string());
  Fcb upper = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(machine.open_file(upper.data()), dos::kFcbOk);
  EXPECT_EQ(dword_at(upper, dos::kFcbFileSize), 200u);
  Fcb lower = make_fcb("tutor_01", "lsn");
  ASSERT_EQ(machine.open_file(lower.data()), dos::kFcbOk);
  EXPECT_EQ(dword_at(lower, dos::kFcbFileSize), 3u);

  // Several spellings (a case-sensitive file system): the first in name order opens.
  dir.write("tutor_03.lsn", pattern(9));
  dir.write("TUTOR_03.LSN", pattern(7));
  dir.write("Tutor_03.lsn", pattern(11));
  dir.write("tutor_04.lsn", pattern(9));
  dir.write("Tutor_04.lsn", pattern(11));
  // The sizes tell which spelling opened. Name order is by byte value, with capitals before small
  // letters, so TUTOR_03.LSN comes before Tutor_03.lsn and that before tutor_03.lsn. For TUTOR_04
  // the winner was written second, so order of creation does not decide.
  const struct {
    const char* name;
    uint32_t size;
  } spellings[] = {{"TUTOR_03", 7}, {"TUTOR_04", 11}};
  dos::PosixDos posix(dir.path.string());
  for (const auto& c : spellings) {
    // Both machines must choose the same spelling. The casts give the braced list a single element
    // type, without which the loop would not compile.
    for (dos::DosMachine* m :
         {static_cast<dos::DosMachine*>(&machine), static_cast<dos::DosMachine*>(&posix)}) {
      SCOPED_TRACE(c.name);
      Fcb fcb = make_fcb(c.name, "LSN");
      ASSERT_EQ(m->open_file(fcb.data()), dos::kFcbOk);
      EXPECT_EQ(dword_at(fcb, dos::kFcbFileSize), c.size);
    }
  }
}

TEST(DosOpen, OnlyRegularFilesOpen) {
  TempDir dir;
  fs::create_directories(dir.path / "TUTOR_00.LSN");
  ASSERT_EQ(::mkfifo((dir.path / "TUTOR_01.LSN").c_str(), 0600), 0);  // would block a reader
  // Two spellings on a case-sensitive file system: the one that is a file opens.
  fs::create_directories(dir.path / "TUTOR_02.LSN");
  // The directory's spelling comes first in name order, so the search has to pass over it and go
  // on, not fail at the first match.
  dir.write("tutor_02.lsn", pattern(5));
  dos::VirtualDos machine(dir.path.string());
  Fcb directory = make_fcb("TUTOR_00", "LSN");
  EXPECT_EQ(machine.open_file(directory.data()), dos::kFcbFailed);
  Fcb pipe = make_fcb("TUTOR_01", "LSN");
  EXPECT_EQ(machine.open_file(pipe.data()), dos::kFcbFailed);
  Fcb file = make_fcb("TUTOR_02", "LSN");
  ASSERT_EQ(machine.open_file(file.data()), dos::kFcbOk);
  EXPECT_EQ(dword_at(file, dos::kFcbFileSize), 5u);
}

TEST(DosOpen, MemoryFilesComeBeforeDiskFiles) {
  TempDir dir;
  dir.write("TUTOR_00.LSN", pattern(10, 1));
  dos::VirtualDos machine(dir.path.string());
  // The two files differ in size, 10 against 20 bytes, so the record read shows which one was
  // opened even by its padding.
  machine.add_file("TUTOR_00.LSN", pattern(20, 9));
  Fcb fcb = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  TransferArea area;
  EXPECT_EQ(read_to_end(machine, fcb, area).records, records_of(pattern(20, 9)));
}

TEST(DosOpen, CloseForgetsTheFile) {
  dos::VirtualDos machine;
  machine.add_file("F", pattern(300));
  TransferArea area;
  machine.set_transfer_address(area.data());

  Fcb never_opened = make_fcb("F", "");
  EXPECT_EQ(machine.close_file(never_opened.data()), dos::kFcbFailed);
  EXPECT_EQ(machine.read_sequential(never_opened.data()), dos::kReadEndOfFile);

  Fcb fcb = make_fcb("F", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  // Taken while the file is open, since the tests below need the handle bytes as they were before
  // the close.
  const Fcb open_copy = fcb;
  EXPECT_EQ(machine.close_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(machine.open_files(), 0);
  EXPECT_EQ(machine.close_file(fcb.data()), dos::kFcbFailed);
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadEndOfFile);
  Fcb stale = open_copy;  // its handle bytes still name the closed file
  EXPECT_EQ(machine.read_sequential(stale.data()), dos::kReadEndOfFile);
  EXPECT_EQ(machine.close_file(stale.data()), dos::kFcbFailed);
  // The area has been stale since it was constructed, so this covers the failed reads above
  // together: none of them wrote a byte.
  EXPECT_EQ(area.record(), std::vector<uint8_t>(kFcbRecordBytes, TransferArea::kStale));

  // Opened again, a stale copy stays closed: handles are not reused.
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(machine.read_sequential(stale.data()), dos::kReadEndOfFile);
}

TEST(DosOpen, ReopeningAnOpenFcbReleasesItsFile) {
  dos::VirtualDos machine;
  machine.add_file("A", pattern(1));
  machine.add_file("B", pattern(1));
  Fcb fcb = make_fcb("A", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  // The second open gives the FCB a new file and lets go of the old one. Without that the count
  // would be 2, and the first handle could no longer be closed through any FCB.
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(machine.open_files(), 1);
  std::memcpy(fcb.data() + dos::kFcbName, "C", 1);  // missing: the open file stays open
  // The new name has to be found before the old file is released. The FCB is unchanged by the
  // failure, so its handle still closes the first file below.
  EXPECT_EQ(machine.open_file(fcb.data()), dos::kFcbFailed);
  EXPECT_EQ(machine.open_files(), 1);
  EXPECT_EQ(machine.close_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(machine.open_files(), 0);
}

TEST(DosOpen, AnotherMachinesFcbIsNotOpen) {
  // Both machines give out the same first handle number; neither takes the other's FCB.
  dos::VirtualDos first, second;
  first.add_file("F", pattern(200));
  second.add_file("F", pattern(200));
  TransferArea area;
  second.set_transfer_address(area.data());
  Fcb first_fcb = make_fcb("F", "");
  Fcb second_fcb = make_fcb("F", "");
  ASSERT_EQ(first.open_file(first_fcb.data()), dos::kFcbOk);
  ASSERT_EQ(second.open_file(second_fcb.data()), dos::kFcbOk);
  // The second machine has its own file open under the same number, so a check of the number alone
  // would read a record here, and the close below would shut the wrong file.
  EXPECT_EQ(second.read_sequential(first_fcb.data()), dos::kReadEndOfFile);
  EXPECT_EQ(second.close_file(first_fcb.data()), dos::kFcbFailed);
  EXPECT_EQ(second.open_files(), 1);
  EXPECT_EQ(first.open_files(), 1);
}

// ---------------------------------------------------------------------------------------
// Sequential read

TEST(DosRead, RecordsOfFilesOfEachSize) {
  struct Case {
    size_t size_bytes;
    // The codes are written as numbers to pin the values a DOS program sees: 0 for a full record,
    // 3 for a partial one, 1 for the end. An empty list means the results are worked out from the
    // size.
    std::vector<uint8_t> results;
  };
  const Case cases[] = {
      {0, {1}},
      {1, {3, 1}},
      {127, {3, 1}},
      {128, {0, 1}},  // exactly one record: no empty partial record after it
      {129, {0, 3, 1}},
      {3 * 128, {0, 0, 0, 1}},
      {300, {0, 0, 3, 1}},
      // Around the POSIX machine's chunk of 8 KiB: the records across its edges.
      {8192, {}},
      {8192 + 1, {}},
      {2 * 8192 + 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size_bytes);
    const std::vector<uint8_t> bytes = pattern(c.size_bytes);
    std::vector<uint8_t> results = c.results;
    if (results.empty()) {  // full records, then a partial one where the size leaves one
      // For 2 * 8192 + 300 = 16684 bytes this gives 130 full records, which cover 16640, then a
      // partial one of 44 bytes and the end.
      results.assign(c.size_bytes / kFcbRecordBytes, dos::kReadOk);
      if (c.size_bytes % kFcbRecordBytes) results.push_back(dos::kReadPartial);
      results.push_back(dos::kReadEndOfFile);
    }
    TempDir dir;
    dir.write("TUTOR_00.LSN", bytes);
    dos::VirtualDos memory;
    memory.add_file("TUTOR_00.LSN", bytes);
    dos::VirtualDos disk_by_name(dir.path.string());
    dos::PosixDos posix(dir.path.string());
    // The same bytes go through three ways of reading, which must agree in both results and
    // records.
    const std::pair<const char*, dos::FcbMachine*> machines[] = {
        {"in memory", &memory}, {"disk, read by name", &disk_by_name}, {"POSIX", &posix}};
    for (const auto& [label, machine] : machines) {
      SCOPED_TRACE(label);
      // Twice: the POSIX machine opens the second time from what it kept of the first.
      for (int open = 0; open < 2; ++open) {
        // A new FCB each time, so the second round depends on nothing left in the first one's
        // position or handle.
        Fcb fcb = make_fcb("TUTOR_00", "LSN");
        ASSERT_EQ(machine->open_file(fcb.data()), dos::kFcbOk);
        TransferArea area;
        const ReadLog log = read_to_end(*machine, fcb, area);
        EXPECT_EQ(log.results, results);
        EXPECT_EQ(log.records, records_of(bytes));
        // The end of the file stays the end.
        EXPECT_EQ(machine->read_sequential(fcb.data()), dos::kReadEndOfFile);
        EXPECT_EQ(machine->close_file(fcb.data()), dos::kFcbOk);
      }
    }
  }
}

TEST(DosRead, PositionRunsOverIntoTheNextBlock) {
  // 130 full records and one of 5 bytes, numbered 0 to 130. A block has 128 records, so record 130
  // is block 1, record 2.
  const std::vector<uint8_t> bytes = pattern(130 * 128 + 5);
  const std::vector<std::vector<uint8_t>> records = records_of(bytes);
  dos::VirtualDos machine;
  machine.add_file("BIG", bytes);
  Fcb fcb = make_fcb("BIG", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  TransferArea area;
  machine.set_transfer_address(area.data());
  for (int i = 0; i < 128; ++i) ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  // After record 127 of block 0 the record number goes back to 0 and the block moves on, so the
  // record field does not reach 128.
  EXPECT_EQ(word_at(fcb, dos::kFcbCurrentBlock), 1);
  EXPECT_EQ(fcb[dos::kFcbCurrentRecord], 0);
  ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  EXPECT_EQ(area.record(), records[128]);
  EXPECT_EQ(fcb[dos::kFcbCurrentRecord], 1);

  // The read goes where the FCB's block and record say.
  set_position(fcb, 1, 2);
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadPartial);
  EXPECT_EQ(area.record(), records[130]);
  set_position(fcb, 0, 3);
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  EXPECT_EQ(area.record(), records[3]);
  EXPECT_TRUE(area.guards_intact());
}

TEST(DosRead, NoTransferAreaReadsNothing) {
  dos::VirtualDos machine;
  machine.add_file("F", pattern(200));
  Fcb fcb = make_fcb("F", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadNoTransferArea);
  // The position stays put, so the same record can still be read once a transfer address is set.
  EXPECT_EQ(fcb[dos::kFcbCurrentRecord], 0);
}

TEST(DosRead, DiskFileReadAtEachRecord) {
  TempDir dir;
  const std::vector<uint8_t> bytes = pattern(300);
  const fs::path file = dir.write("TUTOR_00.LSN", bytes);
  dos::VirtualDos machine(dir.path.string());
  Fcb fcb = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  TransferArea area;
  machine.set_transfer_address(area.data());
  ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  EXPECT_EQ(area.record(), records_of(bytes)[0]);

  // This machine goes back to the disk by name for its reads, so removing the file shows at the
  // next record as an end of file. The handle itself stays valid and still closes.
  fs::remove(file);
  area.refill();
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadEndOfFile);
  EXPECT_EQ(area.record(), std::vector<uint8_t>(kFcbRecordBytes, TransferArea::kStale));
  EXPECT_EQ(machine.close_file(fcb.data()), dos::kFcbOk);
}

// A read of nothing asks for no copy, before the file's bytes are kept and after.
TEST(DosRead, DiskFileReadsNothingIntoAnEmptySpan) {
  TempDir dir;
  const fs::path file = dir.write("TUTOR_00.LSN", pattern(300));
  const auto disk_file = dos::DiskFile::open(file);
  ASSERT_TRUE(disk_file);
  EXPECT_EQ(disk_file->read_at(0, {}), size_t{0});
  std::array<uint8_t, kFcbRecordBytes> record{};
  EXPECT_EQ(disk_file->read_at(0, record), size_t{kFcbRecordBytes});
  EXPECT_EQ(disk_file->read_at(kFcbRecordBytes, {}), size_t{0});
}

TEST(DosRead, ReplacedMemoryFileReadsOnFromTheCurrentRecord) {
  dos::VirtualDos machine;
  machine.add_file("F", pattern(300, 1));
  Fcb fcb = make_fcb("F", "");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  TransferArea area;
  machine.set_transfer_address(area.data());
  ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  // The open handle follows the name and not the bytes it was opened with. Record 1 of the new 200
  // bytes holds 72, hence the partial result; the old 300 bytes would have given a full record.
  machine.add_file("F", pattern(200, 5));
  ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadPartial);
  EXPECT_EQ(area.record(), records_of(pattern(200, 5))[1]);
}

// ---------------------------------------------------------------------------------------
// Injected faults

TEST(DosFaults, FailReadAtFailsThatRecordOnly) {
  TempDir dir;
  dir.write("tutor_01.lsn", pattern(400, 3));
  dos::VirtualDos machine(dir.path.string());
  machine.add_file("TUTOR_00.LSN", pattern(400));
  // Records count from 0, and the name matches without regard to case, for memory files and disk
  // files alike.
  machine.fail_read_at("tutor_00.lsn", 1);
  machine.fail_read_at("TUTOR_01.LSN", 2);
  TransferArea area;

  Fcb fcb = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  ReadLog log = read_to_end(machine, fcb, area);
  // An injected fault looks just like the end of the file. Without it, 400 bytes would read as
  // three full records, a partial one of 16 bytes and the end.
  EXPECT_EQ(log.results, (std::vector<uint8_t>{dos::kReadOk, dos::kReadEndOfFile}));
  EXPECT_EQ(fcb[dos::kFcbCurrentRecord], 1);  // a failed read does not advance
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadEndOfFile);  // nor go away
  // The fault belongs to record 1 alone, so moving past it by hand reads record 2 normally.
  set_position(fcb, 0, 2);
  EXPECT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);

  Fcb disk = make_fcb("TUTOR_01", "LSN");
  ASSERT_EQ(machine.open_file(disk.data()), dos::kFcbOk);
  log = read_to_end(machine, disk, area);
  EXPECT_EQ(log.results, (std::vector<uint8_t>{0, 0, 1}));

  machine.clear_read_faults();
  // Opening again puts the FCB back at record 0, so the whole file is read and record 1 is seen to
  // work once more.
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  EXPECT_EQ(read_to_end(machine, fcb, area).records, records_of(pattern(400)));
  EXPECT_THROW(machine.fail_read_at("TUTOR_00.LSN", -1), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------
// The virtual clock

TEST(DosVirtualClock, EachReadingMovesItOnOneHundredth) {
  dos::VirtualDos machine;
  EXPECT_EQ(machine.peek_time(), (dos::TimeOfDay{10, 0, 0, 0}));
  EXPECT_EQ(machine.peek_time(), (dos::TimeOfDay{10, 0, 0, 0}));  // peeking does not move it
  EXPECT_EQ(machine.time_reads(), 0);
  // A reading returns the time as it stands and moves the clock afterwards, so the first one still
  // gives the starting time. Only these readings count in time_reads().
  EXPECT_EQ(machine.time_of_day(), (dos::TimeOfDay{10, 0, 0, 0}));
  EXPECT_EQ(machine.time_of_day(), (dos::TimeOfDay{10, 0, 0, 1}));
  EXPECT_EQ(machine.time_reads(), 2);

  struct Case {
    // The time set, which the next reading returns, and the time the clock has moved on to after
    // that reading.
    dos::TimeOfDay before, after;
  };
  const Case cases[] = {
      {{10, 0, 0, 99}, {10, 0, 1, 0}},
      {{10, 0, 59, 99}, {10, 1, 0, 0}},
      {{10, 59, 59, 99}, {11, 0, 0, 0}},
      {{23, 59, 59, 99}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    machine.set_time(c.before);
    EXPECT_EQ(machine.time_of_day(), c.before);
    EXPECT_EQ(machine.peek_time(), c.after);
  }
}

TEST(DosVirtualClock, SetTimeCarriesFieldsBeyondTheirRange) {
  dos::VirtualDos machine;
  // The surplus carries upwards: 100 hundredths make one second and 60 minutes one hour, so
  // 9:60:00 and 100 hundredths becomes 10:00:01. Hour 24 wraps round to 0.
  machine.set_time({9, 60, 0, 100});
  EXPECT_EQ(machine.peek_time(), (dos::TimeOfDay{10, 0, 1, 0}));
  machine.set_time({24, 0, 0, 5});
  EXPECT_EQ(machine.peek_time(), (dos::TimeOfDay{0, 0, 0, 5}));
}

// ---------------------------------------------------------------------------------------
// Directories

TEST(DosDirectories, VirtualMachine) {
  TempDir dir;
  dir.write("sub/TUTOR_01.LSN", pattern(1));
  dos::VirtualDos machine;
  machine.add_file("TUTOR_00.LSN", pattern(1));
  EXPECT_EQ(machine.current_directory(), "");
  // A refused change leaves the current directory as it was.
  EXPECT_FALSE(machine.set_current_directory((dir.path / "missing").string()));
  EXPECT_EQ(machine.current_directory(), "");
  ASSERT_TRUE(machine.set_current_directory(dir.path.string()));
  ASSERT_TRUE(machine.set_current_directory("sub"));  // from the current directory
  EXPECT_EQ(machine.current_directory(), (dir.path / "sub").string());
  for (const char* name : {"TUTOR_00", "TUTOR_01"}) {  // memory files are in every directory
    Fcb fcb = make_fcb(name, "LSN");
    EXPECT_EQ(machine.open_file(fcb.data()), dos::kFcbOk) << name;
  }
  // For this machine an empty path drops the disk directory, whereas PosixDos refuses one.
  ASSERT_TRUE(machine.set_current_directory(""));  // memory files only
  Fcb gone = make_fcb("TUTOR_01", "LSN");
  EXPECT_EQ(machine.open_file(gone.data()), dos::kFcbFailed);
  EXPECT_THROW(dos::VirtualDos((dir.path / "missing").string()), std::invalid_argument);
}

TEST(DosDirectories, PosixMachine) {
  TempDir dir;
  dir.write("sub/F.LSN", pattern(1));
  dos::PosixDos machine(dir.path.string());
  EXPECT_EQ(machine.current_directory(), dir.path.string());
  const struct {
    std::string path;
    bool accepted;
  } cases[] = {
      {"", false},    {"missing", false}, {"sub/F.LSN", false},  // a file
      {"sub/", true}, {"..", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new machine for each path, so that relative paths start from the temporary directory and
    // not from where the last case ended.
    dos::PosixDos local(dir.path.string());
    EXPECT_EQ(local.set_current_directory(c.path), c.accepted);
    // The normal form of "sub/" or ".." ends in a slash and so has no file name part. Taking the
    // parent path then strips only that slash, giving the form without one that the machine
    // reports.
    const fs::path expected = c.accepted ? (dir.path / c.path).lexically_normal() : dir.path;
    EXPECT_EQ(fs::path(local.current_directory()),
              expected.has_filename() ? expected : expected.parent_path());
  }
  EXPECT_THROW(dos::PosixDos((dir.path / "missing").string()), std::invalid_argument);
  EXPECT_THROW(dos::PosixDos(dir.path.string(), 26), std::invalid_argument);
  EXPECT_EQ(dos::PosixDos().current_directory(), fs::current_path().string());
}

// ---------------------------------------------------------------------------------------
// The real machine

TEST(DosPosix, ReadsFilesOfItsOwnDirectory) {
  TempDir first_dir, second_dir;
  const std::vector<uint8_t> first_bytes = pattern(300, 1), second_bytes = pattern(128, 2);
  first_dir.write("tutor_00.lsn", first_bytes);
  second_dir.write("TUTOR_00.LSN", second_bytes);
  const fs::path working = fs::current_path();
  dos::PosixDos first(first_dir.path.string());
  dos::PosixDos second(second_dir.path.string(), 0);
  // Each machine keeps its directory to itself. Changing the process's own would make two
  // machines, or a machine and its host program, disturb each other.
  EXPECT_EQ(fs::current_path(), working);

  TransferArea area;
  Fcb first_fcb = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(first.open_file(first_fcb.data()), dos::kFcbOk);
  EXPECT_EQ(first_fcb[dos::kFcbDrive], 3);
  Fcb second_fcb = make_fcb("TUTOR_00", "LSN");
  ASSERT_EQ(second.open_file(second_fcb.data()), dos::kFcbOk);
  EXPECT_EQ(second_fcb[dos::kFcbDrive], 1);

  ReadLog log = read_to_end(first, first_fcb, area);
  EXPECT_EQ(log.results, (std::vector<uint8_t>{0, 0, 3, 1}));
  EXPECT_EQ(log.records, records_of(first_bytes));
  // The one area serves both machines, because read_to_end() sets the transfer address anew for
  // the machine it is given.
  log = read_to_end(second, second_fcb, area);
  EXPECT_EQ(log.results, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(log.records, records_of(second_bytes));
  EXPECT_EQ(first.close_file(first_fcb.data()), dos::kFcbOk);
  EXPECT_EQ(first.open_files(), 0);
}

// A reader polling the clock waits for the hundredths rather than spinning on one reading:
// readings never go back and a run of them moves on.
TEST(DosPosix, ClockReadingsMoveOn) {
  dos::PosixDos machine;
  // Hundredths since midnight, so that two times compare as one number: 10:00:01.00 is 3600100.
  // The largest value, 8639999, fits an int easily.
  const auto hundredths = [](const dos::TimeOfDay& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  };
  const dos::TimeOfDay first = machine.time_of_day();
  dos::TimeOfDay previous = first;
  for (int i = 0; i < 6; ++i) {
    const dos::TimeOfDay now = machine.time_of_day();
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
    EXPECT_LT(now.second, 60);
    EXPECT_LT(now.hundredths, 100);
    if (now.hour != 0 || previous.hour != 23) {  // not across midnight
      EXPECT_GE(hundredths(now), hundredths(previous));
    }
    previous = now;
  }
  // Seven quick readings could fall within one hundredth if the clock returned at once. Testing
  // for a difference, not for a later time, also holds across midnight.
  EXPECT_NE(previous, first);
}

// A file stays open from open to close: removing it does not end what is being read.
TEST(DosPosix, OpenFileReadsOnAfterItsNameIsGone) {
  TempDir dir;
  const std::vector<uint8_t> bytes = pattern(300, 4);
  const fs::path file = dir.write("tutor_a1.lsn", bytes);
  dos::PosixDos machine(dir.path.string());
  Fcb fcb = make_fcb("TUTOR_A1", "LSN");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  // Removed before the first record is read, so nothing can have come from bytes kept by an
  // earlier read. On POSIX systems the data lasts as long as a descriptor is open.
  fs::remove(file);
  TransferArea area;
  const ReadLog log = read_to_end(machine, fcb, area);
  EXPECT_EQ(log.results, (std::vector<uint8_t>{0, 0, 3, 1}));
  EXPECT_EQ(log.records, records_of(bytes));
  EXPECT_EQ(machine.close_file(fcb.data()), dos::kFcbOk);
  Fcb again = make_fcb("TUTOR_A1", "LSN");
  EXPECT_EQ(machine.open_file(again.data()), dos::kFcbFailed);
}

// A file of up to 8 KiB is read whole at its first record: bytes added to it while it is
// open are not read, as its end was found then. Opened again, it is read as it is now.
TEST(DosPosix, OpenSmallFileReadsAsItWasAtItsFirstRecord) {
  TempDir dir;
  const std::vector<uint8_t> before = pattern(300, 7);
  const fs::path file = dir.write("TUTOR_A1.LSN", before);
  dos::PosixDos machine(dir.path.string());
  Fcb fcb = make_fcb("TUTOR_A1", "LSN");
  ASSERT_EQ(machine.open_file(fcb.data()), dos::kFcbOk);
  TransferArea area;
  machine.set_transfer_address(area.data());
  ASSERT_EQ(machine.read_sequential(fcb.data()), dos::kReadOk);
  std::vector<uint8_t> longer = before;
  longer.resize(700, 0x5A);
  testing_support::write_file(file, longer);
  ReadLog log = read_to_end(machine, fcb, area);
  // Reading goes on from record 1: one full record and the last 44 of the 300 bytes. Had the 400
  // added bytes been seen, there would be four full records and a partial one before the end.
  EXPECT_EQ(log.results, (std::vector<uint8_t>{0, 3, 1}));
  const std::vector<std::vector<uint8_t>> records = records_of(before);
  EXPECT_EQ(log.records, std::vector<std::vector<uint8_t>>(records.begin() + 1, records.end()));
  ASSERT_EQ(machine.close_file(fcb.data()), dos::kFcbOk);

  Fcb again = make_fcb("TUTOR_A1", "LSN");
  ASSERT_EQ(machine.open_file(again.data()), dos::kFcbOk);
  EXPECT_EQ(read_to_end(machine, again, area).records, records_of(longer));
}

// A file closed and opened again is read as it is now on disk, whatever happened to it in
// between: the machine may keep a closed file open, but never serves it stale.
TEST(DosPosix, ReopenedFileIsReadAsItIsNow) {
  struct Case {
    const char* change;
    // Makes the change between close and reopen. It gets the file, a second temporary folder and
    // the machine, since some cases change the machine's directory too.
    std::function<void(const fs::path& file, const fs::path& elsewhere, dos::PosixDos& machine)>
        apply;
    bool opens;
  };
  // Both have 300 bytes, so a change written in place cannot be told from the size.
  const std::vector<uint8_t> before = pattern(300, 5), after = pattern(300, 6);
  const auto write_over = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Opening for input and output together keeps the existing file and its length; output alone
    // would truncate it first.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  };
  const Case cases[] = {
      {"replaced by a rename over it",
       [&](const fs::path& file, const fs::path& elsewhere, dos::PosixDos&) {
         // The new file is made in the same folder, so the rename stays within one file system. It
         // puts a different file under the old name and leaves the old one untouched for whoever
         // still has it open.
         const fs::path next = file.parent_path() / "next.tmp";
         testing_support::write_file(next, after);
         fs::rename(next, file);
         (void)elsewhere;
       },
       true},
      {"written over in place, same size",
       [&](const fs::path& file, const fs::path&, dos::PosixDos&) { write_over(file, after); },
       true},
      {"grown in place",
       [&](const fs::path& file, const fs::path&, dos::PosixDos&) {
         std::vector<uint8_t> longer = after;
         longer.resize(700, 0x5A);
         testing_support::write_file(file, longer);
       },
       true},
      {"written through a hard link in another folder",
       [&](const fs::path& file, const fs::path& elsewhere, dos::PosixDos&) {
         // The write uses a name in the other folder for the same file, so nothing is done under
         // the name the machine opened. A hard link needs both folders on one file system.
         fs::create_hard_link(file, elsewhere / "link.lsn");
         write_over(elsewhere / "link.lsn", after);
       },
       true},
      {"written over while another folder was current",
       [&](const fs::path& file, const fs::path& elsewhere, dos::PosixDos& machine) {
         // A failed ASSERT inside the lambda leaves only the lambda; the test body itself would go
         // on.
         ASSERT_TRUE(machine.set_current_directory(elsewhere.string()));
         write_over(file, after);
         ASSERT_TRUE(machine.set_current_directory(file.parent_path().string()));
       },
       true},
      {"written over, then its folder made current again",
       [&](const fs::path& file, const fs::path&, dos::PosixDos& machine) {
         write_over(file, after);
         ASSERT_TRUE(machine.set_current_directory(file.parent_path().string()));
       },
       true},
      {"removed", [&](const fs::path& file, const fs::path&, dos::PosixDos&) { fs::remove(file); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir dir, other;
    const fs::path file = dir.write("TUTOR_A1.LSN", before);
    dos::PosixDos machine(dir.path.string());
    TransferArea area;
    Fcb first = make_fcb("TUTOR_A1", "LSN");
    ASSERT_EQ(machine.open_file(first.data()), dos::kFcbOk);
    // Only the first record: what the machine read ahead of it is still unused.
    machine.set_transfer_address(area.data());
    // Reading one record of this small file already loads its 300 bytes, so two records are held
    // that the reopened file must not serve if they have changed.
    ASSERT_EQ(machine.read_sequential(first.data()), dos::kReadOk);
    EXPECT_EQ(area.record(), records_of(before).front());
    ASSERT_EQ(machine.close_file(first.data()), dos::kFcbOk);

    c.apply(file, other.path, machine);
    Fcb again = make_fcb("TUTOR_A1", "LSN");
    // The name has to decide here: a descriptor the machine may have kept could still read the
    // removed file.
    if (!c.opens) {
      EXPECT_EQ(machine.open_file(again.data()), dos::kFcbFailed);
      continue;
    }
    ASSERT_EQ(machine.open_file(again.data()), dos::kFcbOk);
    // The expected bytes come from the disk and not from the new pattern, because the grown file
    // is longer than it. The check below makes sure the change really altered the contents;
    // otherwise stale data would pass.
    const std::vector<uint8_t> now = testing_support::read_bytes(file);
    ASSERT_NE(now, before);
    EXPECT_EQ(read_to_end(machine, again, area).records, records_of(now));
  }
}

}  // namespace
