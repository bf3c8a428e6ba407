// Recovery copies: while the worksheet has unsaved changes, a copy of it is kept in the
// worksheet folder under a hidden name (".HOUSE.WKS.recover", ".NONAME.recover" for a
// worksheet never saved), written safely at most once a minute after a change and at once
// when the run is ended by a signal. A save or a clean quit removes it; the next start
// offers to retrieve it. A crash or a lost terminal then costs at most a minute of work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tabulane {

class Worksheet;

// The hidden name of the copy of worksheet `worksheet_name` (empty: an unnamed one).
std::string recovery_file_name(std::string_view worksheet_name);

struct RecoveryCopy {
  std::string worksheet_name;  // "HOUSE.WKS"; empty for an unnamed worksheet
  std::string file_name;       // ".HOUSE.WKS.recover"
  std::string written_at;      // local time it was last written, "14:02"
};

// The newest copy an earlier run left in `folder`, if any.
std::optional<RecoveryCopy> find_recovery_copy(const std::filesystem::path& folder);

// The question the host asks about `copy` at start.
std::string recovery_question(const RecoveryCopy& copy);

// Keeps the copy of one worksheet. Disabled (the default, and headless runs) it writes and
// removes nothing.
class RecoveryKeeper {
 public:
  static constexpr int64_t kIntervalSeconds = 60;

  void enable(std::filesystem::path folder) { folder_ = std::move(folder); }
  bool enabled() const { return !folder_.empty(); }

  // After each key (and whenever the program is idle): with unsaved changes, writes the
  // copy when none was written for a minute and it would differ; without, removes it.
  void keep(const Worksheet& sheet, const std::string& worksheet_name, int64_t now_seconds);
  // Writes the copy now if the worksheet has unsaved changes (the run is ending).
  void write_now(const Worksheet& sheet, const std::string& worksheet_name);
  // Removes the copy this keeper wrote or adopted (a save, a clean quit).
  void discard();
  // Takes an earlier run's copy as this keeper's own (it was just retrieved).
  void adopt(const RecoveryCopy& copy);
  // Why the last copy could not be written ("Disk full", "Read-only folder"): the unsaved
  // changes are then in no copy. Empty once a copy is written or none is needed.
  const std::optional<std::string>& failure() const { return failure_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void write(const Worksheet& sheet, const std::string& worksheet_name);

  std::filesystem::path folder_;
  std::optional<std::string> copy_of_;  // the worksheet name of the copy on disk, if any
  std::string written_text_;            // what it holds
  std::optional<int64_t> last_write_seconds_;
  std::optional<std::string> failure_;
};

}  // namespace tabulane
