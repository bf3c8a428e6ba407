// The shortest decimal text that reads back as the same double, written as std::to_chars
// writes it with no format given: fixed or scientific notation, whichever is shorter
// (fixed on a tie), the exponent as e+NN or e-NN. For standard libraries whose to_chars
// has no floating-point form (older libc++, as Emscripten's).
#pragma once

#include <string>

namespace tabulane {

// REQUIRES: `value` is finite.
std::string shortest_round_trip_text(double value);

}  // namespace tabulane
