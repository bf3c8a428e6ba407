#include "storage/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

namespace storage {

namespace {

Faults g_faults;

// A file descriptor closed on every way out; release() hands it over.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// What stands under `name` in the folder, without following a link.
enum class Entry { none, regular, link, folder, other };

Entry entry_kind(int folder_fd, const std::string& name, struct stat& info) {
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Entry::none;
  if (S_ISLNK(info.st_mode)) return Entry::link;
  if (S_ISDIR(info.st_mode)) return Entry::folder;
  if (S_ISREG(info.st_mode)) return Entry::regular;
  return Entry::other;
}

std::string refusal(const std::string& name, Entry kind) {
  switch (kind) {
    case Entry::link:
      return name + " is a link: refused";
    case Entry::folder:
      return name + " is a folder";
    default:
      return name + " is not a file";
  }
}

Failure open_folder(const std::filesystem::path& folder, Descriptor& out) {
  const std::string path = folder.empty() ? "." : folder.string();
  out.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return "Folder not found: " + path;
    return reason_for(errno);
  }
  return std::nullopt;
}

// Writes all of `bytes`, resuming after short writes and interruptions. An injected fault
// lets the bytes before it through, as a disk that fills up part way does.
Failure write_all(int fd, std::string_view bytes) {
  std::string_view allowed = bytes;
  const bool faulted =
      g_faults.fail_write_after_bytes && *g_faults.fail_write_after_bytes < bytes.size();
  if (faulted) allowed = bytes.substr(0, *g_faults.fail_write_after_bytes);
  size_t written = 0;
  while (written < allowed.size()) {
    const ssize_t result = ::write(fd, allowed.data() + written, allowed.size() - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      return reason_for(errno);
    }
    written += static_cast<size_t>(result);
  }
  if (faulted) return reason_for(g_faults.write_error ? g_faults.write_error : EIO);
  return std::nullopt;
}

// Reads all of a regular file of at most `max_bytes`. The reason of a refusal reads after
// "X is ": "a folder", "not a plain file", "too large (more than N bytes)".
Failure read_all(int fd, size_t max_bytes, std::string& out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return reason_for(errno);
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (!S_ISREG(info.st_mode)) return "not a plain file";
  const std::string too_large = "too large (more than " + std::to_string(max_bytes) + " bytes)";
  if (static_cast<uint64_t>(info.st_size) > max_bytes) return too_large;
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t result = ::read(fd, buffer, sizeof buffer);
    if (result < 0) {
      if (errno == EINTR) continue;
      return reason_for(errno);
    }
    if (result == 0) break;
    // The file may grow while it is read: the limit holds for what is read.
    if (bytes.size() + static_cast<size_t>(result) > max_bytes) return too_large;
    bytes.append(buffer, static_cast<size_t>(result));
  }
  out = std::move(bytes);
  return std::nullopt;
}

// The process id in a temporary file's name ".NAME.tmp.PID.N", or 0 when it is no such name.
pid_t temporary_writer(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t last_dot = name.rfind('.');
  const size_t pid_dot = last_dot == 0 ? std::string_view::npos : name.rfind('.', last_dot - 1);
  if (pid_dot == std::string_view::npos || pid_dot < 4 || name.substr(pid_dot - 4, 4) != ".tmp" ||
      pid_dot - 4 == 0) {
    return 0;
  }
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view pid = name.substr(pid_dot + 1, last_dot - pid_dot - 1);
  if (!digits(pid) || !digits(name.substr(last_dot + 1))) return 0;
  const long long value = std::stoll(std::string(pid));
  return value > 0 && value <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(value) : 0;
}

std::string temporary_name(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "." + name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Removes the temporary files of writers that are gone from the open folder. Conservative:
// only a plain file of this user, named as this layer names them, whose process does not
// exist, and that nothing has changed for a minute (a writer on another machine that
// shares the folder has a process this one cannot see).
size_t remove_stale_temporaries_in(int folder_fd) {
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return 0;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return 0;
  }
  const time_t quiet_since = ::time(nullptr) - kStaleTemporarySeconds;
  size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t writer = temporary_writer(entry->d_name);
    if (writer == 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;  // running, or not ours to ask
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_mtime > quiet_since) {
      continue;
    }
    if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace

std::string reason_for(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EROFS:
      return "Read-only disk";
    case EACCES:
    case EPERM:
      return "Read-only folder";
    case EIO:
      return "Disk error";
    case ENAMETOOLONG:
      return "Name too long";
    case ELOOP:
      return "Refused: a link";
    default:
      return std::strerror(error_number);
  }
}

size_t remove_stale_temporaries(const std::filesystem::path& folder) {
  Descriptor folder_fd;
  if (open_folder(folder, folder_fd)) return 0;
  return remove_stale_temporaries_in(folder_fd.get());
}

Failure write_file_safely(const std::filesystem::path& folder, const std::string& name,
                          std::string_view bytes, Failure* unsynced) {
  if (unsynced) unsynced->reset();
  if (!plain_component(name)) return "Invalid file name";
  Descriptor folder_fd;
  if (auto failure = open_folder(folder, folder_fd)) return failure;
  // What writes killed before their rename left here goes before another is made.
  remove_stale_temporaries_in(folder_fd.get());

  struct stat old_info {};
  const Entry old_entry = entry_kind(folder_fd.get(), name, old_info);
  if (old_entry != Entry::none && old_entry != Entry::regular) return refusal(name, old_entry);

  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
    temporary = temporary_name(name);
    if (g_faults.create_error) return reason_for(g_faults.create_error);
    // The writer's alone while it fills: the old file may be private.
    file.reset(::openat(folder_fd.get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST) return reason_for(errno);
  }
  if (!file.valid()) return "Cannot make a temporary file";

  // From here on a failure takes the temporary file away again.
  auto fail = [&](std::string reason) -> Failure {
    ::unlinkat(folder_fd.get(), temporary.c_str(), 0);
    return reason;
  };
  if (auto failure = write_all(file.get(), bytes)) return fail(*failure);
  if (g_faults.written) g_faults.written(folder / temporary);
  if (old_entry == Entry::regular) {
    // The replacement keeps the old file's owner (where allowed) and permissions; the
    // owner first, as changing it may clear set-id bits.
    if (::fchown(file.get(), old_info.st_uid, old_info.st_gid) != 0) {
      // Not allowed for an ordinary user with another's file: it stays the writer's.
    }
    ::fchmod(file.get(), old_info.st_mode & 07777);
  } else {
    // A new file gets what creating it with 0666 would have given.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.get(), 0666 & ~mask);
  }
  if (g_faults.sync_error) return fail(reason_for(g_faults.sync_error));
  if (::fsync(file.get()) != 0) return fail(reason_for(errno));
  const int fd = file.release();
  if (::close(fd) != 0 && errno != EINTR) return fail(reason_for(errno));
  if (g_faults.close_error) return fail(reason_for(g_faults.close_error));

  // The name may have become a link or a folder since it was looked at: rename replaces a
  // link itself and fails on a folder, so nothing outside the folder is ever written.
  if (g_faults.rename_error) return fail(reason_for(g_faults.rename_error));
  if (::renameat(folder_fd.get(), temporary.c_str(), folder_fd.get(), name.c_str()) != 0) {
    return fail(reason_for(errno));
  }
  // The file is replaced now: nothing after this is a failure. The new name is only
  // durable once the folder is, though; some file systems cannot sync one.
  int sync_error = g_faults.folder_sync_error;
  if (!sync_error && ::fsync(folder_fd.get()) != 0) sync_error = errno;
  if (sync_error && sync_error != EINVAL && sync_error != ENOTSUP && unsynced) {
    *unsynced = reason_for(sync_error);
  }
  return std::nullopt;
}

Failure write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                          Failure* unsynced) {
  return write_file_safely(path.parent_path(), path.filename().string(), bytes, unsynced);
}

Failure read_file_in_folder(const std::filesystem::path& folder, const std::string& name,
                            size_t max_bytes, std::string& out) {
  if (!plain_component(name)) return "Invalid file name";
  // Not being let in is no matter of a read-only folder when reading.
  const auto read_reason = [](int error_number) {
    return error_number == EACCES || error_number == EPERM ? std::string("Access denied")
                                                           : reason_for(error_number);
  };
  Descriptor folder_fd;
  if (auto failure = open_folder(folder, folder_fd)) {
    return errno == EACCES || errno == EPERM ? read_reason(errno) : failure;
  }
  // O_NONBLOCK: a pipe under the name must not hold the program; it is refused below.
  Descriptor file(
      ::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.valid() && g_faults.open_error) {
    file.reset(-1);
    errno = g_faults.open_error;
  }
  if (!file.valid()) {
    if (errno == ELOOP) return name + " is a link: refused";
    if (errno == ENOENT) return "File not found";
    return read_reason(errno);
  }
  if (auto failure = read_all(file.get(), max_bytes, out)) return name + " is " + *failure;
  return std::nullopt;
}

Failure read_regular_file(const std::filesystem::path& path, size_t max_bytes, std::string& out) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return errno == ENOENT ? "no such file" : std::strerror(errno);
  return read_all(file.get(), max_bytes, out);
}

Failure remove_file_in_folder(const std::filesystem::path& folder, const std::string& name) {
  if (!plain_component(name)) return "Invalid file name";
  Descriptor folder_fd;
  if (auto failure = open_folder(folder, folder_fd)) return failure;
  struct stat info {};
  const Entry entry = entry_kind(folder_fd.get(), name, info);
  if (entry == Entry::none) return "File not found";
  if (entry != Entry::regular) return refusal(name, entry);
  if (::unlinkat(folder_fd.get(), name.c_str(), 0) != 0) return reason_for(errno);
  return std::nullopt;
}

void set_faults(const Faults& faults) {
  g_faults = faults;
}

void clear_faults() {
  g_faults = Faults{};
}

}  // namespace storage
