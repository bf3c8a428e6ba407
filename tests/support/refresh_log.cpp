// Preloaded into Tabulane (by a terminal test and by bench/terminal_bytes.py) to see, from
// outside the program, how often it refreshes the terminal and when it waits. Appends one byte a
// event to the file named by REFRESH_LOG: 'R' for each refresh that sent something (a call of
// refresh, wrefresh or doupdate that wrote; the curses library's calls among its own routines
// are counted with the outer call, and a refresh that finds nothing to change, as the
// library's own key reads make, is not counted), 'O' for each write that reaches the terminal
// (any descriptor of the terminal standard output is), and 'W' for each wait (poll or select
// with a time-out other than zero, nanosleep, clock_nanosleep). Tabulane's code is not changed for it: the calls are the ones the
// program makes into its libraries.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("REFRESH_LOG");
    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  return fd;
}

// Straight to the kernel: the write below is this library's own.
void note(char event) {
  if (log_fd() >= 0) (void)!syscall(SYS_write, log_fd(), &event, 1);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Curses refreshes call one another (wrefresh calls doupdate): only the outermost counts.
thread_local int refresh_depth = 0;
thread_local bool refresh_wrote = false;

template <class Function, class... Args>
int counted_refresh(Function real, Args... args) {
  if (refresh_depth++ == 0) refresh_wrote = false;
  const int result = real(args...);
  if (--refresh_depth == 0 && refresh_wrote) note('R');
  return result;
}

// True when `fd` is the terminal standard output is (curses may write through a descriptor
// of its own).
bool reaches_the_terminal(int fd) {
  struct stat out {}, target {};
  return fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) && fstat(fd, &target) == 0 &&
         S_ISCHR(target.st_mode) && target.st_rdev == out.st_rdev;
}

}  // namespace

extern "C" {

struct _win_st;

int refresh() {
  static const auto real = next<int (*)()>("refresh");
  return counted_refresh(real);
}

int wrefresh(_win_st* window) {
  static const auto real = next<int (*)(_win_st*)>("wrefresh");
  return counted_refresh(real, window);
}

int doupdate() {
  static const auto real = next<int (*)()>("doupdate");
  return counted_refresh(real);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (refresh_depth > 0) refresh_wrote = true;
  if (reaches_the_terminal(fd)) note('O');
  return real(fd, bytes, count);
}

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  static const auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (timeout_ms != 0) note('W');
  return real(fds, count, timeout_ms);
}

int select(int count, fd_set* read, fd_set* write, fd_set* error, timeval* timeout) {
  static const auto real = next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
  if (!timeout || timeout->tv_sec != 0 || timeout->tv_usec != 0) note('W');
  return real(count, read, write, error, timeout);
}

int nanosleep(const timespec* length, timespec* left) {
  static const auto real = next<int (*)(const timespec*, timespec*)>("nanosleep");
  note('W');
  return real(length, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
  static const auto real =
      next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  note('W');
  return real(clock, flags, until, left);
}

}  // extern "C"
