/*
 * Redirects curses' output beneath its stdio stream: dup3 changes what the descriptor number
 * refers to, so the FILE curses was given stays the same throughout. open() sets up the
 * descriptors, hold() and send() switch between memory and terminal, and close() undoes it all.
 */
#include "tabulane/frontend/gathered_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace tabulane {

GatheredOutput::~GatheredOutput() {
  close();
}

FILE* GatheredOutput::open(int terminal) {
  close();
  // The 3 keeps the duplicate off the standard descriptors 0 to 2, even if one of them is closed.
  curses_fd_ = fcntl(terminal, F_DUPFD_CLOEXEC, 3);
  if (curses_fd_ < 0) return nullptr;
  stream_ = fdopen(curses_fd_, "w");
  if (!stream_) {
    ::close(curses_fd_);
    curses_fd_ = -1;
    return nullptr;
  }
#ifdef MFD_CLOEXEC
  terminal_fd_ = fcntl(terminal, F_DUPFD_CLOEXEC, 3);
  // Failure here is not an error: memory_fd_ stays -1, hold() does nothing and the stream still
  // works.
  memory_fd_ = terminal_fd_ < 0 ? -1 : memfd_create("tabulane-screen", MFD_CLOEXEC);
#endif
  return stream_;
}

void GatheredOutput::close() {
  // Comes first so that whatever fclose still flushes reaches the terminal, not the memory file.
  send();
  if (stream_) std::fclose(stream_);  // and curses_fd_ with it
  for (int fd : {terminal_fd_, memory_fd_}) {
    if (fd >= 0) ::close(fd);
  }
  stream_ = nullptr;
  curses_fd_ = terminal_fd_ = memory_fd_ = -1;
}

void GatheredOutput::hold() {
  if (holding_ || memory_fd_ < 0) return;
  holding_ = dup3(memory_fd_, curses_fd_, O_CLOEXEC) >= 0;
}

void GatheredOutput::send() {
  if (!holding_) return;
  holding_ = false;
  // The memory file's offset, shared with every descriptor of it, is what was written.
  const off_t length = lseek(memory_fd_, 0, SEEK_CUR);
  // Must succeed before the write below, which goes through curses_fd_ itself.
  while (dup3(terminal_fd_, curses_fd_, O_CLOEXEC) < 0 && errno == EINTR) {
  }
  if (length <= 0) return;
  held_.resize(static_cast<size_t>(length));
  const ssize_t got = pread(memory_fd_, held_.data(), held_.size(), 0);
  (void)!ftruncate(memory_fd_, 0);
  // Truncating does not move the offset; left where it was, the next screen would begin after a
  // gap of zero bytes.
  lseek(memory_fd_, 0, SEEK_SET);
  // A write may take only part: if 4096 of 5000 bytes go out, the next round sends the remaining
  // 904.
  for (size_t sent = 0; got > 0 && sent < static_cast<size_t>(got);) {
    const ssize_t wrote = write(curses_fd_, held_.data() + sent, static_cast<size_t>(got) - sent);
    if (wrote > 0) {
      sent += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
      break;  // the terminal is gone: as curses would, drop the rest
    }
  }
}

}  // namespace tabulane
