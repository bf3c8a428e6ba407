#include "dos/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

namespace {

constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

}  // namespace

bool DirectoryWatch::start(const std::filesystem::path& directory) {
  if (fd_ >= 0) stop();
  if (failed_) return false;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, directory.c_str(), kDirectoryEvents) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
  failed_ = fd_ < 0;
  changed_ = false;
  return !failed_;
}

void DirectoryWatch::add_file(const std::filesystem::path& path) {
  // A file without its own watch would miss only writes through another of its names;
  // without one, the directory counts as changed rather than vouch for the file.
  if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), kFileEvents) < 0) changed_ = true;
}

void DirectoryWatch::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  failed_ = false;
  changed_ = false;
}

DirectoryWatch::State DirectoryWatch::state() {
  if (fd_ < 0) return State::kNone;
  if (changed_) return State::kChanged;
  // Any event at all, an overflow of the queue included, counts as a change; the events
  // are read only to empty the queue.
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, events, sizeof events);
    if (got > 0) {
      changed_ = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Nothing waiting (EAGAIN). Any other failure leaves nothing to vouch with.
    if (got < 0 && errno != EAGAIN) changed_ = true;
    break;
  }
  return changed_ ? State::kChanged : State::kQuiet;
}

}  // namespace dos
