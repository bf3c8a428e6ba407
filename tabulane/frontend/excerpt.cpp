/*
 * Copies text byte by byte and counts a character at each byte that is not a UTF-8 continuation,
 * so a cut falls between characters, never inside one.
 */
#include "tabulane/frontend/excerpt.h"

namespace tabulane {

std::string excerpt(std::string_view text, size_t limit) {
  std::string shown;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continuation = (byte & 0xC0) == 0x80;
    if (!continuation && characters == limit) return shown + "...";
    if (!continuation) ++characters;
    shown += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
  }
  return shown;
}

}  // namespace tabulane
