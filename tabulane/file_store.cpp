/*
 * Turns a typed name and the three folders into one checked place on disk, and saves, reads, lists
 * and erases files there, giving each refusal or failure back as text. A typed name first passes
 * plain_file_name, then lookup finds the entry whatever its case, so messages show the DOS name
 * while disk calls use the spelling on disk. A save takes two steps: save_target checks and places
 * the name without writing, then save_file acts on the result, which leaves the caller room to ask
 * before replacing. With KeepUsersFiles, keep_copy has to succeed before a replacement or an erase
 * goes on. No state is held between calls.
 */
#include "tabulane/file_store.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "storage/safe_file.h"
#include "tabulane/files.h"

namespace tabulane {

namespace fs = std::filesystem;

namespace {

// Kept copies of one name (KeepUsersFiles), and the largest file kept: a print may be as
// large as a worksheet.
constexpr int kMaxKeptCopies = 99;
constexpr size_t kMaxKeptFileBytes = kMaxWorksheetFileBytes;

// The cast to unsigned char is needed: toupper is undefined for the negative values that bytes
// above 0x7F have where char is signed.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Compares what the paths lead to, not their spelling, so a relative path or a link to the same
// folder matches. A comparison that fails, as when neither folder exists, counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Expects upper case, as plain_file_name gives. "NUL" and "NUL.PRN" match; "NULL.WKS" does not,
// its fourth character being no dot.
bool is_null_device(const std::string& dos_name) {
  return dos_name.rfind("NUL", 0) == 0 && (dos_name.size() == 3 || dos_name[3] == '.');
}

std::string device_refusal(const std::string& dos_name) {
  return dos_name.substr(0, dos_name.find('.')) + " is a device, not a file";
}

// The entry in `folder` whose name is `dos_name` without regard to case, whatever it is
// (a link is not followed). The upper-case spelling wins when several match.
struct Entry {
  std::string disk_name;
  fs::file_type type = fs::file_type::not_found;
};

// `dos_name` must be in upper case, since names from the listing are folded to upper case before
// they are compared with it.
Entry lookup(const fs::path& folder, const std::string& dos_name) {
  Entry found;
  std::error_code error;
  // The upper-case spelling is tried first: when it is there, the listing would choose it.
  const fs::file_status exact = fs::symlink_status(folder / dos_name, error);
  if (!error && fs::exists(exact)) return {dos_name, exact.type()};
  // The iterator's constructor sets `error` afresh, so a miss in the check above does not end the
  // loop before it starts.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (upper(name) != dos_name) continue;
    // Makes the choice independent of the listing's order: without HOUSE.WKS, the lowest in byte
    // order wins, so House.wks is taken over house.wks ('H' is 0x48, 'h' 0x68).
    const bool better = found.disk_name.empty() || name == dos_name ||
                        (found.disk_name != dos_name && name < found.disk_name);
    if (!better) continue;
    // A separate error code, because `error` ends the loop: one entry whose status cannot be read
    // must not stop the search.
    std::error_code status_error;
    found.disk_name = name;
    found.type = it->symlink_status(status_error).type();
  }
  return found;
}

// A file its owner marked read-only (no write permission for anyone, which holds even for
// the superuser), or one this user may not write. Its folder may still let a rename replace
// it or an unlink remove it, but the user asked for it to be kept: it is neither.
bool read_only(const fs::path& file) {
  std::error_code error;
  const fs::perms perms = fs::symlink_status(file, error).permissions();
  if (error) return false;
  constexpr fs::perms kAnyWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // Mode 0444 has none of the write bits 0222 and stops here; access() below would still let the
  // superuser write it.
  if ((perms & kAnyWrite) == fs::perms::none) return true;
  // Only a denied permission counts. Other reasons, such as a read-only file system (EROFS), are
  // left for the write or the removal itself to meet.
  return ::access(file.c_str(), W_OK) != 0 && errno == EACCES;
}

// A missing entry is no refusal, which suits a save to a new name; read_worksheet_file and
// erase_file therefore test for not_found before they call this.
std::optional<std::string> entry_refusal(const Entry& entry, const std::string& dos_name) {
  switch (entry.type) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
      return std::nullopt;
    case fs::file_type::symlink:
      return dos_name + " is a link: refused";
    case fs::file_type::directory:
      return dos_name + " is a folder";
    default:
      return dos_name + " is not a file";
  }
}

// `extension` is compared as it stands, so it must be in upper case and without the dot: "WKS"
// matches HOUSE.WKS, ".WKS" does not. A name without a dot matches only an empty extension.
bool has_extension(const std::string& dos_name, std::string_view extension) {
  const size_t dot = dos_name.find('.');
  const std::string_view actual =
      dot == std::string::npos ? std::string_view() : std::string_view(dos_name).substr(dot + 1);
  return actual == extension;
}

}  // namespace

// The result can itself be empty, when the worksheet folder is what it falls back on and is not
// set; save_target checks for that.
fs::path save_folder(const WorksheetFolders& folders) {
  if (folders.current.empty() || same_folder(folders.current, folders.lessons)) {
    return folders.worksheets;
  }
  return folders.current;
}

SaveTarget save_target(const WorksheetFolders& folders, std::string_view typed,
                       std::string_view default_extension) {
  SaveTarget target;
  const auto name = plain_file_name(typed, default_extension);
  if (!name) {
    target.error = kInvalidFileName;
    return target;
  }
  // Devices are settled before the folder is looked at, so NUL works even when there is no folder
  // to save in.
  if (is_device_name(*name)) {
    if (!is_null_device(*name)) {
      target.error = device_refusal(*name);
      return target;
    }
    target.name = *name;
    target.null_device = true;
    return target;
  }
  const fs::path folder = save_folder(folders);
  if (folder.empty()) {
    target.error = "No folder to save in";
    return target;
  }
  // The worksheet folder may be the lessons folder too (the user chose so): a lesson file
  // there is never replaced by a worksheet.
  if (same_folder(folder, folders.lessons) && has_extension(*name, "LSN")) {
    target.error = *name + " is a lesson file: not replaced";
    return target;
  }
  const Entry entry = lookup(folder, *name);
  if (auto refusal = entry_refusal(entry, *name)) {
    target.error = *refusal;
    return target;
  }
  // Asked only of an existing file: with none there, disk_name is empty and the path would be the
  // folder's own.
  if (entry.type == fs::file_type::regular && read_only(folder / entry.disk_name)) {
    target.error = *name + " is read-only: not replaced";
    return target;
  }
  target.name = *name;
  target.folder = folder;
  target.exists = entry.type == fs::file_type::regular;
  // Typing HOUSE.WKS over an existing house.wks replaces that file under its own spelling, so no
  // second one differing only in case appears beside it.
  target.disk_name = target.exists ? entry.disk_name : *name;
  return target;
}

// Tries .HOUSE.WKS.kept, then .HOUSE.WKS.kept-2 and so on up to -99. A name holding the same bytes
// ends the search, one that is taken or unreadable is passed over, and the first free one gets the
// copy. The file is read at the start because its bytes serve both the comparison and the fallback
// copy.
std::optional<std::string> keep_copy(const fs::path& folder, const std::string& disk_name) {
  std::string bytes;
  if (auto failure = storage::read_file_in_folder(folder, disk_name, kMaxKeptFileBytes, bytes)) {
    return failure;
  }
  for (int n = 1; n <= kMaxKeptCopies; ++n) {
    const std::string kept = "." + disk_name + ".kept" + (n == 1 ? "" : "-" + std::to_string(n));
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder / kept, error);
    if (status.type() == fs::file_type::regular) {
      std::string held;
      if (!storage::read_file_in_folder(folder, kept, kMaxKeptFileBytes, held) && held == bytes) {
        return std::nullopt;  // kept already
      }
      continue;
    }
    if (status.type() != fs::file_type::not_found) continue;  // a link or a folder: not ours
    // The link is a second name for the same data. It holds the old bytes only because a save puts
    // a new file in place by a rename and an erase removes just one name; writing into the file in
    // place would change the kept copy too.
    if (::link((folder / disk_name).c_str(), (folder / kept).c_str()) == 0) return std::nullopt;
    // The name was taken after the check above; link() does not overwrite, so the next number is
    // tried. Any other failure, such as a file system without hard links, falls through to writing
    // the bytes.
    if (errno == EEXIST) continue;
    return storage::write_file_safely(folder, kept, bytes);
  }
  return "too many kept copies";
}

namespace {

// Whether the file at `path` is one to keep before it is replaced or erased.
bool to_keep(const KeepUsersFiles* keep, const fs::path& path) {
  // Without `keep` nothing is kept; with `keep` but no set, every existing file is. Paths are
  // matched as written, so the set must hold them in the form folder / disk_name.
  return keep && (!keep->written_by_this_run || !keep->written_by_this_run->count(path));
}

}  // namespace

std::optional<std::string> save_file(const SaveTarget& target, std::string_view bytes,
                                     std::string_view action, const KeepUsersFiles* keep,
                                     std::string* caution) {
  // Emptied before the first return, so a caution from an earlier save cannot outlast a refused
  // one.
  if (caution) caution->clear();
  if (!target.error.empty()) return target.error;
  if (target.null_device) return std::nullopt;
  // Has to come before the write, which takes the old bytes away from this name.
  if (target.exists && to_keep(keep, target.folder / target.disk_name)) {
    if (auto failure = keep_copy(target.folder, target.disk_name)) {
      return std::string(action) + " " + target.name + ": cannot keep the file there first (" +
             *failure + ")";
    }
  }
  storage::Failure unsynced;
  if (auto failure =
          storage::write_file_safely(target.folder, target.disk_name, bytes, &unsynced)) {
    return std::string(action) + " " + target.name + ": " + *failure;
  }
  if (unsynced && caution) {
    *caution = target.name + " written; may not survive a power loss: " + *unsynced;
  }
  return std::nullopt;
}

std::optional<std::string> read_worksheet_file(const WorksheetFolders& folders,
                                               std::string_view typed,
                                               std::string_view default_extension,
                                               std::string& name, std::string& text) {
  const auto dos_name = plain_file_name(typed, default_extension);
  if (!dos_name) return std::string(kInvalidFileName);
  name = *dos_name;
  // DOS reads nothing from a device: as far as a worksheet goes, there is no such file.
  if (is_device_name(*dos_name)) return "File not found";
  for (const fs::path& folder : {save_folder(folders), folders.lessons}) {
    if (folder.empty()) continue;
    const Entry entry = lookup(folder, *dos_name);
    // Only a missing entry sends the search on to the lessons folder. A link, a folder or an
    // unreadable file in the save folder ends it with an error, even if the lessons folder has a
    // good file of that name.
    if (entry.type == fs::file_type::not_found) continue;
    if (auto refusal = entry_refusal(entry, *dos_name)) return refusal;
    if (auto failure =
            storage::read_file_in_folder(folder, entry.disk_name, kMaxWorksheetFileBytes, text)) {
      // A refusal that names the file already ("X is too large ...") says it once.
      const std::string named = entry.disk_name + " is ";
      // Swaps the disk spelling for the DOS name: "house.wks is too large" becomes "HOUSE.WKS is
      // too large".
      if (failure->rfind(named, 0) == 0) return *dos_name + failure->substr(entry.disk_name.size());
      return "Cannot read " + *dos_name + ": " + *failure;
    }
    return std::nullopt;
  }
  return "File not found";
}

std::optional<std::string> cut_short(std::string_view text) {
  if (text.empty() || text.back() == '\n') return std::nullopt;
  const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
  return "line " + std::to_string(lines) + ": cut short (the file ends inside a line)";
}

std::vector<std::string> list_files(const WorksheetFolders& folders, std::string_view extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(save_folder(folders), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code status_error;
    // is_regular_file follows links, so a link to a plain file passes it and needs the second
    // test.
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    const std::string name = it->path().filename().string();
    const auto dos_name = plain_file_name(name, "");
    // Lists only names that the other functions accept when typed back: the disk name may differ
    // from its DOS name in case alone. Kept copies drop out here, as they start with a dot.
    if (!dos_name || *dos_name != upper(name) || is_device_name(*dos_name)) continue;
    if (!has_extension(*dos_name, extension)) continue;
    names.push_back(*dos_name);
  }
  std::sort(names.begin(), names.end());
  // house.wks and HOUSE.WKS give the same DOS name. unique() removes only neighbours, so the sort
  // must come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<std::string> erase_file(const WorksheetFolders& folders, std::string_view typed,
                                      std::string_view default_extension,
                                      const KeepUsersFiles* keep) {
  const auto dos_name = plain_file_name(typed, default_extension);
  if (!dos_name) return std::string(kInvalidFileName);
  if (is_device_name(*dos_name)) return device_refusal(*dos_name);
  const fs::path folder = save_folder(folders);
  if (same_folder(folder, folders.lessons) && has_extension(*dos_name, "LSN")) {
    return *dos_name + " is a lesson file: not erased";
  }
  const Entry entry = lookup(folder, *dos_name);
  if (entry.type == fs::file_type::not_found) return "File not found";
  if (auto refusal = entry_refusal(entry, *dos_name)) return refusal;
  if (read_only(folder / entry.disk_name)) return *dos_name + " is read-only: not erased";
  // The last step before the removal, so a file refused above leaves no kept copy behind.
  if (to_keep(keep, folder / entry.disk_name)) {
    if (auto failure = keep_copy(folder, entry.disk_name)) {
      return "Cannot erase " + *dos_name + ": cannot keep it first (" + *failure + ")";
    }
  }
  if (auto failure = storage::remove_file_in_folder(folder, entry.disk_name)) {
    return "Cannot erase " + *dos_name + ": " + *failure;
  }
  return std::nullopt;
}

}  // namespace tabulane
