// What a Tabulane screen shows, row by row, for tests that compare it with text.
#pragma once

#include <cstddef>
#include <string>

#include "tabulane/host.h"

namespace testing_support {

// One row's characters as they are in the video buffer (code page 437), one per cell.
inline std::string screen_chars(const tabulane::Host& host, int r) {
  std::string out;
  const auto& video = host.video();
  for (int c = 0; c < host.cols(); ++c) out += static_cast<char>(video[(r * host.cols() + c) * 2]);
  return out;
}

// The attribute map of one row: 'R' reverse video, '.' else.
inline std::string reverse_map(const tabulane::Host& host, int r) {
  const std::string map = host.attribute_map();
  const size_t width = static_cast<size_t>(host.cols()) + 1;
  return map.substr(static_cast<size_t>(r) * width, width - 1);
}

// A row of spaces with `text` from `column` on.
inline std::string placed(const std::string& text, int column, int width = 80) {
  std::string row(width, ' ');
  row.replace(column, text.size(), text);
  return row;
}

}  // namespace testing_support
