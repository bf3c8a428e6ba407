/*
 * Fills lines greedily: a word joins the current line if it fits after a blank, and otherwise
 * starts a new one.
 */
#include "text/wrap.h"

#include <algorithm>

namespace tabulane {

std::vector<std::string> wrapped_words(std::string_view text, int width) {
  // A width of zero or less counts as 1, so the cutting loop takes at least one character per turn
  // and ends.
  const size_t limit = static_cast<size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    // Steps over the blank; after the last word this passes the text's size, which ends the loop.
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // A word wider than the whole line is cut into pieces that fit.
    while (line.size() + word.size() > limit) {
      const size_t room = limit - line.size();
      line += word.substr(0, room);
      word.remove_prefix(room);
      lines.push_back(std::move(line));
      line.clear();
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace tabulane
