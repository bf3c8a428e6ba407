// Files that are never lost: a write goes to a temporary file in the same folder and is
// renamed over the old name only once every byte is on the disk, so a failed write (a full
// disk, a read-only folder, an input/output error) leaves the old file as it was. Names
// are taken inside their folder only: a symbolic link, a folder or a device under the name
// is refused, never followed.
//
// Every failure comes back as a short reason a user can act on ("Disk full", "Read-only
// folder", "HOUSE.WKS is a link"); success as std::nullopt.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

// Why a call failed, for the user; nullopt when it worked.
using Failure = std::optional<std::string>;

// Writes `bytes` as `name` in `folder`: a new file ".NAME.tmp.PID.N" there, created
// exclusively, never through a link and readable by the writer alone until it is complete,
// every write and the close checked, synced, then renamed over `name`, and the folder
// synced. An existing `name` keeps its permissions (a new one gets those the umask leaves);
// one that is a link, a folder or a device is refused and left alone. On any failure the
// temporary file is removed and `name` is untouched. `name` is one path component.
//
// Once the rename is done the file is replaced, whatever follows: a folder that cannot be
// synced then is no failure (the new file is there, and reading it gives the new bytes),
// but the new name may not survive a power loss. `unsynced`, when given, gets the reason
// then ("Disk error") and is reset otherwise.
Failure write_file_safely(const std::filesystem::path& folder, const std::string& name,
                          std::string_view bytes, Failure* unsynced = nullptr);
// The same for a path: its folder (the working directory when it has none) and its name.
Failure write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                          Failure* unsynced = nullptr);

// A write killed before its rename leaves its temporary file behind. Every write above
// first removes those of writers that are gone: plain files of this user named
// ".NAME.tmp.PID.N" whose process no longer exists and that have not changed for
// kStaleTemporarySeconds (a writer on another machine sharing the folder is not seen).
// This does the same on its own; the number removed.
inline constexpr int kStaleTemporarySeconds = 60;
size_t remove_stale_temporaries(const std::filesystem::path& folder);

// Reads the regular file `name` in `folder` into `out`, never through a link, refusing
// folders, devices and files larger than `max_bytes`. A file or folder the user may not
// read is "Access denied".
Failure read_file_in_folder(const std::filesystem::path& folder, const std::string& name,
                            size_t max_bytes, std::string& out);
// Reads the regular file at `path` (links followed: the user named it) into `out`;
// folders, devices, pipes and files larger than `max_bytes` are refused. The reason does
// not repeat the path: "no such file", "a folder", "not a plain file", "too large (more
// than N bytes)", or the system's text.
Failure read_regular_file(const std::filesystem::path& path, size_t max_bytes, std::string& out);

// Removes the regular file `name` in `folder`; a link, a folder or a device is refused.
Failure remove_file_in_folder(const std::filesystem::path& folder, const std::string& name);

// The user's words for an errno value from a file operation: "Disk full",
// "Read-only folder", "Disk error", or the system's text.
std::string reason_for(int error_number);

// --- fault injection, for tests ---
// Faults every write above then meets, as a real disk would show them. 0: no fault.
struct Faults {
  int create_error = 0;  // creating the temporary file fails (EROFS, EACCES: read-only)
  // After this many bytes of a file have been written, writes fail with write_error (a
  // full disk: ENOSPC; a failing disk: EIO). Bytes before it reach the temporary file.
  std::optional<size_t> fail_write_after_bytes;
  int write_error = 0;
  int sync_error = 0;         // fsync of the file fails
  int close_error = 0;        // close reports a delayed write error
  int rename_error = 0;       // the rename fails
  int folder_sync_error = 0;  // fsync of the folder, after the rename, fails
  int open_error = 0;         // opening a file to read fails (EACCES: the user may not read it)
  // Called with the temporary file's path once every byte is in it, before it takes its
  // final permissions and name: what another user could see of it then.
  std::function<void(const std::filesystem::path& temporary)> written;
};

// Installs `faults` for every later call in the process until cleared.
void set_faults(const Faults& faults);
void clear_faults();

// Faults for a scope: set on construction, cleared on destruction.
class ScopedFaults {
 public:
  explicit ScopedFaults(const Faults& faults) { set_faults(faults); }
  ~ScopedFaults() { clear_faults(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace storage
