// A folder of its own for an autorun's worksheet files, so a run leaves nothing behind and
// every run starts from the same empty worksheet folder: `tabulane --autorun` without
// --data, and the course benchmark.
#pragma once

#include <filesystem>

namespace tabulane {

// Made at construction (only this user may enter it), removed with everything in it at
// destruction. It goes in TMPDIR when that is set, as any temporary file does; else in a
// folder held in memory (XDG_RUNTIME_DIR, else /dev/shm), as its files live no longer
// than the run and on a disk file system each save's create, flush and rename cost more
// processor time than the lesson that makes it; else, or when none there will take it, in
// the system's temporary folder. Throws std::runtime_error when it cannot be made.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tabulane
