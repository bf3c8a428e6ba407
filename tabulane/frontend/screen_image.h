// What a front end shows: the host's video buffer and where its text cursor is.
#pragma once

#include <cstdint>
#include <vector>

namespace tabulane {

class Host;

struct ScreenImage {
  const std::vector<uint8_t>* video = nullptr;  // rows * cols cells of (character, attribute)
  int rows = 0;
  int cols = 0;
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;
};

// The image of the host's screen now.
ScreenImage screen_image(const Host& host);

}  // namespace tabulane
