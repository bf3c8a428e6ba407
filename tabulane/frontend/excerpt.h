// Outside input quoted in an error message: never echoed whole, never as raw control bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulane {

// At most `limit` characters of `text` (UTF-8), control characters shown as '?', and
// "..." after it when it was cut.
std::string excerpt(std::string_view text, size_t limit = 40);

}  // namespace tabulane
