// What a terminal emulator is sent to show Tabulane's screen: the rows that changed since
// the last picture, each written whole with its attributes, then the cursor. The
// recordings (asciicast.h) and the browser's xterm.js screen are both painted this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/frontend/terminal.h"

namespace tabulane {

// How a cell's video attribute looks on the terminal front end: any background colour as
// reverse video, high intensity as bold.
struct CellLook {
  bool reverse = false;
  bool bold = false;
};
constexpr CellLook cell_look(uint8_t attribute) {
  return {(attribute & 0x70) != 0, (attribute & 0x08) != 0};
}

// The select-graphic-rendition sequence of cell_look(attribute): what the browser screen
// shows, the same as the terminal front end.
std::string terminal_look_sgr(uint8_t attribute);

class ScreenPainter {
 public:
  // `sgr` turns a cell's video attribute into the sequence that selects its look.
  using AttributeSgr = std::string (*)(uint8_t attribute);
  explicit ScreenPainter(AttributeSgr sgr) : sgr_(sgr) {}

  // The bytes that bring the terminal from the last picture to `image`: the first picture
  // turns line wrapping off, clears and writes every row; later ones only the rows that
  // differ. The cursor goes where the image has it whenever a row was written or it
  // moved, and is shown or hidden when that changed. Empty when nothing changed.
  std::string paint(const ScreenImage& image);
  // The next picture is a first one again (the terminal was cleared or replaced).
  void forget() { have_previous_ = false; }

 private:
  AttributeSgr sgr_;
  bool have_previous_ = false;
  std::vector<uint8_t> previous_;  // the video cells of the last picture
  int rows_ = 0, cols_ = 0;
  int cursor_row_ = -1, cursor_col_ = -1;
  bool cursor_visible_ = true;
};

}  // namespace tabulane
