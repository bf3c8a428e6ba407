// Outside text quoted in a message (a command-line argument, a word of a lesson source, a
// file name): never echoed whole, never as raw control bytes or broken UTF-8, so that no
// input can make a message of two lines or leave the terminal in a strange state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulane {

// At most `limit` characters of `text` (UTF-8), then "..." when it was cut. Control
// characters (C0, DEL, C1) and bytes that are not UTF-8 are shown as '?'; a character is
// never cut in half.
std::string excerpt(std::string_view text, size_t limit = 40);

}  // namespace tabulane
