// Tells a keeper of open files whether anything in one directory may have changed since
// it last asked: one read of an inotify descriptor that finds nothing costs a fraction of
// a stat of each kept file's path.
#pragma once

#include <filesystem>
#include <vector>

namespace dos {

class DirectoryWatch {
 public:
  enum class State {
    kNone,     // not watching (never started, stopped, or inotify is not available)
    kQuiet,    // watching, and nothing has happened since the watch began
    kChanged,  // something was created, removed, renamed, written or touched
  };

  DirectoryWatch() = default;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches `directory`: names made, removed or renamed in it, files in it written or
  // touched, the directory itself moved or removed. False when no watch can be made (out
  // of inotify instances or watches); a failed start is not retried until stop().
  bool start(const std::filesystem::path& directory);
  // Also watches the file `path` names for writes and attribute changes made through any
  // of its names (a hard link elsewhere), once start() has succeeded.
  void add_file(const std::filesystem::path& path);
  // Ends the watch at once. The inotify instance stays for the next start(): closing one
  // makes the kernel wait for its readers (up to milliseconds), so that is left to the
  // destructor.
  void stop();
  bool active() const { return active_; }

  // Reads what has happened: once kChanged, it stays so until stop().
  State state();

 private:
  // Reads every waiting event; true when one concerns the current watch (or the queue
  // overflowed). Events of earlier watches are passed over.
  bool read_events();
  bool watches(int descriptor) const;

  int fd_ = -1;
  bool active_ = false;
  bool failed_ = false;
  bool changed_ = false;
  // The watch descriptors of the current watch. Adding a watch on a directory or file
  // watched before gives back its old descriptor, so these stay few; `made_` counts the
  // distinct ones, and past kMostWatches the instance is made afresh.
  std::vector<int> current_;
  int made_ = 0;
  static constexpr int kMostWatches = 256;
};

}  // namespace dos
