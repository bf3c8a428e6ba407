// Where worksheet files (and prints) are saved, found, listed and erased, and the one way
// they are written and read: through the safe file layer (storage/safe_file.h), so a failed
// save keeps the old file, and never through a link.
//
// Three folders take part. The worksheet folder is the user's (--data, by default the
// working directory). The lessons folder is the host's system directory; the tutorial
// makes it the DOS current directory while it reads lessons, and it may be read-only. The
// current directory is whatever the DOS machine has current now. A save goes to the
// current directory unless that is the lessons folder, when it goes to the worksheet
// folder instead; a retrieve looks where a save would go first, then in the lessons
// folder (the course's sample worksheets live there).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tabulane {

struct WorksheetFolders {
  std::filesystem::path current;     // the DOS current directory
  std::filesystem::path worksheets;  // the worksheet folder
  std::filesystem::path lessons;     // the lessons folder (the host's system directory)
};

// Where saves, lists and erases go now.
std::filesystem::path save_folder(const WorksheetFolders& folders);

// A name typed at a save prompt, checked and placed.
struct SaveTarget {
  std::string error;             // nonempty: refused, and this says why; the rest is then unset
  std::string name;              // the DOS name: "HOUSE.WKS"
  bool null_device = false;      // NUL.*: takes the bytes and keeps nothing
  std::filesystem::path folder;  // where the file goes
  std::string disk_name;         // the file's name there (an existing file keeps its case)
  bool exists = false;           // a file of that name is there: ask before replacing it
};

// `typed` gets `default_extension` when it has none. Refused: names DOS does not allow,
// device names other than NUL, a link, folder or device already under the name, a file
// marked read-only, and a lesson file (.LSN) in the lessons folder.
SaveTarget save_target(const WorksheetFolders& folders, std::string_view typed,
                       std::string_view default_extension);

// While the tutorial runs, its keys act for the user: a lesson that saves, prints or
// erases under a name the user's own file already has must not lose that file. So every
// existing file but those this run of Tabulane wrote itself (`written_by_this_run`, full
// paths) is kept first as a hidden copy beside it: ".NAME.kept", or ".NAME.kept-2" and
// on when that holds other bytes; nothing new when a kept copy with the same bytes is
// there already. A hard link where the file system allows one (nothing copied, nothing
// to fail half way), else a safe copy.
struct KeepUsersFiles {
  const std::set<std::filesystem::path>* written_by_this_run = nullptr;
};

// Keeps `disk_name` in `folder` as above. nullopt, or why it could not be kept.
std::optional<std::string> keep_copy(const std::filesystem::path& folder,
                                     const std::string& disk_name);

// Writes `bytes` to the target (nothing for NUL). nullopt, or why it failed ("Cannot save
// NAME: Disk full", with `action` in place of "Cannot save" for a print); the old file is
// then as it was. With `keep`, an existing file is kept first (KeepUsersFiles); one that
// cannot be kept is not replaced. A file written whose folder could not be synced after
// it is no failure; `caution`, when given, then says so ("HOUSE.WKS written; may not
// survive a power loss: Disk error"), and is emptied otherwise.
std::optional<std::string> save_file(const SaveTarget& target, std::string_view bytes,
                                     std::string_view action = "Cannot save",
                                     const KeepUsersFiles* keep = nullptr,
                                     std::string* caution = nullptr);

// Reads the file `typed` names (with `default_extension` when it has none): from the save
// folder, else from the lessons folder. nullopt and `text` set, or why not ("File not
// found", "LINK.WKS is a link: refused", ...). `name` gets the DOS name when it is valid.
std::optional<std::string> read_worksheet_file(const WorksheetFolders& folders,
                                               std::string_view typed,
                                               std::string_view default_extension,
                                               std::string& name, std::string& text);

// The DOS names of the plain files with `extension` in the save folder, sorted; links,
// folders and names DOS would not allow are left out.
std::vector<std::string> list_files(const WorksheetFolders& folders, std::string_view extension);

// Removes the file `typed` names from the save folder; a read-only file is kept. With
// `keep`, a file of the user's is kept first (KeepUsersFiles). nullopt, or why not.
std::optional<std::string> erase_file(const WorksheetFolders& folders, std::string_view typed,
                                      std::string_view default_extension,
                                      const KeepUsersFiles* keep = nullptr);

// Why a worksheet file's text is incomplete: every file Tabulane writes ends its last line,
// so one that stops inside a line was cut short (a full disk under an older save, a
// copy broken off). "line N: cut short ..." or nullopt.
std::optional<std::string> cut_short(std::string_view text);

// What a name DOS would not allow is told: the rule too, so the user can put it right.
inline constexpr std::string_view kInvalidFileName =
    "Invalid file name: up to 8 letters or digits, then a dot and 3 more";

// Worksheet files larger than this are refused when read.
inline constexpr size_t kMaxWorksheetFileBytes = size_t{256} << 20;

}  // namespace tabulane
