// Numbers to and from text as std::to_chars and std::from_chars write and read a double,
// also for standard libraries whose charconv has no floating-point form (older libc++, as
// Emscripten's): there the same results come from printf and strtod.
#pragma once

#include <string>
#include <string_view>

namespace tabulane {

// The shortest decimal text that reads back as `value`: std::to_chars's where the library
// has it, else shortest_round_trip_text's, which is the same. REQUIRES: `value` is finite.
std::string double_text(double value);

// The shortest decimal text that reads back as the same double, as std::to_chars writes it
// with no format given: fixed or scientific notation, whichever is shorter (fixed on a
// tie), the exponent as e+NN or e-NN. This is the printf form, used where to_chars has
// none. REQUIRES: `value` is finite.
std::string shortest_round_trip_text(double value);

// Whether `text` is, all of it, a number as std::from_chars reads one in its general
// format (an optional '-', digits with an optional point, an optional exponent; "inf" and
// "nan" too), within a double's range; `value` is then the number. By from_chars where
// the library has it, else by strtod_as_from_chars.
bool whole_text_as_double(std::string_view text, double& value);
// The same by strtod, refusing what strtod takes and from_chars does not.
bool strtod_as_from_chars(std::string_view text, double& value);

}  // namespace tabulane
