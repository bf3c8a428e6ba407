#include "tabulane/module_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tabulane {

namespace {

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool read_at(int fd, void* out, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

std::string cut_short(const char* what, uint64_t end, uint64_t size) {
  return "cut short: " + std::string(what) + " ends at byte " + std::to_string(end) +
         ", the file has " + std::to_string(size);
}

// Whether [offset, offset + length) lies within a file of `size` bytes, without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

std::optional<std::string> module_file_problem(const std::string& path) {
  // O_NONBLOCK: a pipe under the name must not hold the program; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // One that cannot be opened is left to the loader, which says why in its own words.
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string("cannot open: ") + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return std::string("a folder, not a module file");
  if (!S_ISREG(info.st_mode)) return std::string("not a plain file");
  const uint64_t size = static_cast<uint64_t>(info.st_size);

  ElfW(Ehdr) header{};
  const bool whole_header = size >= sizeof header && read_at(fd, &header, sizeof header, 0);
  if (!whole_header || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return std::string("not a shared object file");
  }
  // The layout is read as this program's own: another word size or byte order is not a
  // module for it.
  constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char kOwnData =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_CLASS] != kOwnClass || header.e_ident[EI_DATA] != kOwnData) {
    return std::string("built for another kind of machine");
  }
  if (header.e_type != ET_DYN) return std::string("not a shared object file");
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr))) {
    return std::string("damaged: no usable table of segments");
  }
  // PN_XNUM would put the count elsewhere; no module has that many segments.
  if (header.e_phnum == PN_XNUM) return std::string("damaged: too many segments");
  const uint64_t table_bytes = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!inside(header.e_phoff, table_bytes, size)) {
    return cut_short("its table of segments", header.e_phoff + table_bytes, size);
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(fd, segments.data(), table_bytes, static_cast<off_t>(header.e_phoff))) {
    return std::string("cannot read its table of segments");
  }
  // The loader maps every loadable segment's file bytes and reads the dynamic section, the
  // notes and the rest from them: each must be there in full.
  for (size_t i = 0; i < segments.size(); ++i) {
    const ElfW(Phdr)& segment = segments[i];
    if (segment.p_filesz == 0) continue;
    if (!inside(segment.p_offset, segment.p_filesz, size)) {
      const std::string what = "segment " + std::to_string(i + 1);
      return cut_short(what.c_str(), segment.p_offset + segment.p_filesz, size);
    }
    if (segment.p_type == PT_LOAD && segment.p_memsz < segment.p_filesz) {
      return "damaged: segment " + std::to_string(i + 1) + " is larger on disk than in memory";
    }
  }
  return std::nullopt;
}

}  // namespace tabulane
