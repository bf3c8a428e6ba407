/*
 * Walks the text one decoded character at a time, counting a malformed byte as one character; the
 * limit is tested before decoding, so a text of exactly `limit` characters gets no dots.
 */
#include "text/excerpt.h"

#include "text/cp437.h"

namespace tabulane {

std::string excerpt(std::string_view text, size_t limit) {
  std::string shown;
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    if (characters == limit) return shown + "...";
    const auto decoded = decode_utf8(text, at);
    if (!decoded) {
      shown += '?';
      ++at;
      continue;
    }
    const char32_t c = decoded->character;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (control) {
      shown += '?';
    } else {
      shown.append(text.substr(at, decoded->length));
    }
    at += decoded->length;
  }
  return shown;
}

}  // namespace tabulane
