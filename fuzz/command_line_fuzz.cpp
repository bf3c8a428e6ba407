// The command line is outside input: the arguments (the input split at its NUL bytes) are
// either refused with a one-line UsageError or give a CommandLine that keeps every
// documented limit, so nothing the parser accepts breaks the program later.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabulane/frontend/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulane;
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) arguments.clear();
  CommandLine line;
  try {
    line = parse_command_line(arguments);
  } catch (const UsageError& error) {
    const std::string message = error.what();
    if (message.empty() || message.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (line.help) return 0;  // --help prints the usage whatever else is given
  if (line.rows && (*line.rows < kMinRows || *line.rows > kMaxRows)) std::abort();
  if (line.cols && (*line.cols < kMinCols || *line.cols > kMaxCols)) std::abort();
  const int rows = line.rows.value_or(25), cols = line.cols.value_or(80);
  if (rows * cols > kMaxScreenCells) std::abort();
  if (line.drive < 'A' || line.drive > 'Z') std::abort();
  if (line.cell_room && *line.cell_room > kMaxCellRoom) std::abort();
  if (line.keys && line.keys_file) std::abort();
  if (!line.headless && (line.keys || line.keys_file || line.attrs || line.beeps)) std::abort();
  return 0;
}
