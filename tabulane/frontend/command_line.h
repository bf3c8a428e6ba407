// The `tabulane` command line (docs/cli.md): what was asked for, checked, before anything
// runs.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabulane {

// A command line that asks for something impossible; what() names the problem in one
// line, without a program name.
struct UsageError : std::runtime_error {
  using runtime_error::runtime_error;
};

struct CommandLine {
  bool help = false;     // --help, -h
  bool version = false;  // --version
  bool headless = false;
  std::optional<std::string> keys;       // --keys: the script itself
  std::optional<std::string> keys_file;  // --keys-file
  std::optional<std::string> lessons_dir;
  std::optional<std::string> data_dir;  // --data: the worksheet folder
  std::optional<std::string> module_path;
  bool tutorial = false;
  std::optional<int> rows;
  std::optional<int> cols;
  bool graphics_driver = true;
  bool comm_driver = true;
  char drive = 'C';  // upper case
  std::optional<size_t> cell_room;
  bool attrs = false;
  bool beeps = false;
  bool autorun = false;                      // --autorun: play lessons, report each
  std::vector<std::string> autorun_lessons;  // its TOPIC[LESSON] arguments
  std::optional<std::string> screens_dir;
  std::optional<std::string> waits_file;     // --waits: every wait and its answer
  std::optional<std::string> record;         // --record: the session as an asciicast file
  std::optional<std::string> record_lesson;  // --record-lesson: a lesson skeleton of it    //
                                             // --screens: a screen file after every page
};

// Screen sizes the command accepts: the host's layout needs a few rows and columns, and
// byte offsets into the video buffer are 16-bit, so a screen holds at most 16383 cells.
inline constexpr int kMinRows = 5, kMaxRows = 255;
inline constexpr int kMinCols = 13, kMaxCols = 255;
inline constexpr int kMaxScreenCells = 16383;
inline constexpr size_t kMaxCellRoom = 10'000'000;

// The arguments after the program name. Options take their value as the next argument or
// after '=' (--rows=30). Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// Key script files larger than this are refused.
inline constexpr size_t kMaxKeyScriptBytes = size_t{1} << 20;

// The --help text. `docs_dir` is where the installed documentation (cli.md, keys.md) is,
// named as found; empty: not installed beside the program (the source tree's docs/).
std::string usage_text(const std::string& docs_dir = "");

}  // namespace tabulane
