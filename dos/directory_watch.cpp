#include "dos/directory_watch.h"

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
// The browser's file system declares inotify but has none: a watch there never starts, and
// kept files are checked by a stat of their paths instead.
extern "C" int inotify_init1(int) {
  errno = ENOSYS;
  return -1;
}
extern "C" int inotify_add_watch(int, const char*, uint32_t) {
  errno = ENOSYS;
  return -1;
}
#endif

namespace dos {

namespace {

// IN_ONLYDIR is no event: it makes adding the watch fail when the path is not a directory.
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

}  // namespace

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirectoryWatch::start(const std::filesystem::path& directory) {
  if (failed_) return false;
  active_ = false;
  changed_ = false;
  current_.clear();
  // Closing the instance drops every kernel watch it gathered. With made_ at 256 it is kept, at
  // 257 it is replaced.
  if (fd_ >= 0 && made_ > kMostWatches) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    made_ = 0;
  }
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  read_events();  // what happened before now is no news to this watch
  const int descriptor = inotify_add_watch(fd_, directory.c_str(), kDirectoryEvents);
  if (descriptor < 0) {
    failed_ = true;
    return false;
  }
  made_ = std::max(made_, descriptor);
  current_.push_back(descriptor);
  active_ = true;
  return true;
}

void DirectoryWatch::add_file(const std::filesystem::path& path) {
  if (!active_) return;
  // Without its own watch a file would miss only writes through another of its names;
  // even so the watch then counts as changed rather than vouch for it.
  const int descriptor = inotify_add_watch(fd_, path.c_str(), kFileEvents);
  if (descriptor < 0) {
    changed_ = true;
    return;
  }
  made_ = std::max(made_, descriptor);
  // Two names of one file give the same descriptor, which is listed once.
  if (!watches(descriptor)) current_.push_back(descriptor);
}

void DirectoryWatch::stop() {
  active_ = false;
  failed_ = false;
  changed_ = false;
  current_.clear();
}

DirectoryWatch::State DirectoryWatch::state() {
  if (!active_) return State::kNone;
  // Once changed_ is set the queue is left unread; the next start() empties it.
  if (!changed_ && read_events()) changed_ = true;
  return changed_ ? State::kChanged : State::kQuiet;
}

bool DirectoryWatch::watches(int descriptor) const {
  return std::find(current_.begin(), current_.end(), descriptor) != current_.end();
}

bool DirectoryWatch::read_events() {
  // Asking how many bytes wait is a cheaper call than a read that finds none, the usual
  // answer. A failed ask falls back on the read.
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0) return false;
  alignas(inotify_event) char events[4096];
  bool news = false;
  for (;;) {
    const ssize_t got = ::read(fd_, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    // Nothing waiting (EAGAIN); any other failure leaves nothing to vouch with.
    if (got < 0) return news || errno != EAGAIN;
    if (got == 0) return true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      if (event.wd < 0 || (event.mask & IN_Q_OVERFLOW) || watches(event.wd)) news = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

}  // namespace dos
