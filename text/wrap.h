// Text broken into lines at its blanks: the host's help pages and the terminal's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabulane {

// `text` broken at its blanks into lines of at most `width` characters (a word longer than
// that is cut into pieces that fit); runs of blanks do not make empty words.
std::vector<std::string> wrapped_words(std::string_view text, int width);

}  // namespace tabulane
