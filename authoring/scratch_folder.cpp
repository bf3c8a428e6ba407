#include "authoring/scratch_folder.h"

#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tabulane {
namespace {

namespace fs = std::filesystem;

// Whether `folder` is a folder this user may make folders in, on a file system held in
// memory.
bool memory_backed_folder(const char* folder) {
#ifdef __linux__
  struct statfs info {};
  if (statfs(folder, &info) != 0) return false;
  if (info.f_type != TMPFS_MAGIC && info.f_type != RAMFS_MAGIC) return false;
  return access(folder, W_OK | X_OK) == 0;
#else
  (void)folder;
  return false;
#endif
}

// The folders in memory to try first, unless TMPDIR is set.
std::vector<std::string> memory_parents() {
  std::vector<std::string> parents;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) return parents;
  const char* const candidates[] = {std::getenv("XDG_RUNTIME_DIR"), "/dev/shm"};
  for (const char* candidate : candidates) {
    if (candidate && candidate[0] == '/' && memory_backed_folder(candidate)) {
      parents.emplace_back(candidate);
    }
  }
  return parents;
}

bool make_folder_in(const fs::path& parent, fs::path& made) {
  std::string pattern = (parent / "tabulane-autorun-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  made = pattern;
  return true;
}

}  // namespace

// A folder in memory that will not take one (full, say) gives way to the temporary folder.
ScratchFolder::ScratchFolder() {
  for (const std::string& parent : memory_parents()) {
    if (make_folder_in(parent, path_)) return;
  }
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (!error && make_folder_in(temporary, path_)) return;
  const int number = error ? error.value() : errno;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string where = tmpdir && *tmpdir   ? std::string(" in TMPDIR (") + tmpdir + ")"
                            : temporary.empty() ? std::string()
                                                : " in " + temporary.string();
  throw std::runtime_error("cannot make a worksheet folder" + where + ": " + std::strerror(number));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;  // nothing to tell anyone when cleaning up fails
  fs::remove_all(path_, ignored);
}

}  // namespace tabulane
