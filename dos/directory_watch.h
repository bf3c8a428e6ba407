// Tells a keeper of open files whether anything in one directory may have changed since
// it last asked: one read of an inotify descriptor that finds nothing costs a fraction of
// a stat of each kept file's path.
#pragma once

#include <filesystem>

namespace dos {

class DirectoryWatch {
 public:
  enum class State {
    kNone,     // not watching (never started, stopped, or inotify is not available)
    kQuiet,    // watching, and nothing has happened since the watch began
    kChanged,  // something was created, removed, renamed, written or touched
  };

  DirectoryWatch() = default;
  ~DirectoryWatch() { stop(); }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches `directory`: names made, removed or renamed in it, files in it written or
  // touched, the directory itself moved or removed. False when no watch can be made (out
  // of inotify instances or watches); a failed start is not retried until stop().
  bool start(const std::filesystem::path& directory);
  // Also watches the file `path` names for writes and attribute changes made through any
  // of its names (a hard link elsewhere), once start() has succeeded.
  void add_file(const std::filesystem::path& path);
  void stop();
  bool active() const { return fd_ >= 0; }

  // Reads what has happened: once kChanged, it stays so until stop().
  State state();

 private:
  int fd_ = -1;
  bool failed_ = false;
  bool changed_ = false;
};

}  // namespace dos
