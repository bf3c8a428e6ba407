/*
 * Bundles a pointer to the host's video buffer with copies of its size and cursor; the host must
 * outlive it.
 */
#include "tabulane/frontend/screen_image.h"

#include "tabulane/host.h"

namespace tabulane {

ScreenImage screen_image(const Host& host) {
  ScreenImage image;
  image.video = &host.video();
  image.rows = host.rows();
  image.cols = host.cols();
  image.cursor_row = host.cursor_row();
  image.cursor_col = host.cursor_column();
  image.cursor_visible = host.cursor_visible();
  return image;
}

}  // namespace tabulane
