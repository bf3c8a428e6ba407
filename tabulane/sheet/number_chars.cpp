/*
 * Converts doubles to text and back, with the feature-test macro choosing at compile time between
 * charconv and the printf and strtod fallbacks. Both fallbacks are compiled either way, so they
 * can be called directly. The writer finds the shortest digits first, then lays them out in two
 * notations and compares lengths. The reader screens the text before strtod and checks afterwards
 * how far it got.
 */
#include "tabulane/sheet/number_chars.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tabulane {

std::string shortest_round_trip_text(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back as the value: at most 17 for a double.
  char scientific[40];
  // Stopping at the first match also means the digits never end in a needless zero, so their count
  // can decide the layout below.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, value);
    if (std::strtod(scientific, nullptr) == value) break;
  }
  // "-d.ddde+XX": the sign, the digits and the exponent.
  const std::string text(scientific);
  const bool negative = text[0] == '-';
  const size_t e = text.find('e');
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  const int exponent = std::atoi(text.c_str() + e + 1);
  const int count = static_cast<int>(digits.size());

  std::string fixed;
  if (exponent >= count - 1) {
    // A whole number: fixed notation writes its exact digits, not zeros after the
    // shortest ones.
    char whole[400];
    // The largest double has 309 whole digits, so the buffer holds any finite value. The sign is
    // left off here and put back at the end.
    std::snprintf(whole, sizeof whole, "%.0f", negative ? -value : value);
    fixed = whole;
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<size_t>(exponent + 1));
  } else {
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  std::string sci = digits.substr(0, 1);
  if (count > 1) sci += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  sci += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) sci += '0';
  sci += std::to_string(magnitude);
  // 1000 stays fixed, 4 characters against 5 for 1e+03, while 100000 becomes 1e+05.
  const std::string& shorter = sci.size() < fixed.size() ? sci : fixed;
  return negative ? "-" + shorter : shorter;
}

std::string double_text(double value) {
#if defined(__cpp_lib_to_chars)
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
#else
  return shortest_round_trip_text(value);
#endif
}

bool whole_text_as_double(std::string_view text, double& value) {
#if defined(__cpp_lib_to_chars)
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
#else
  return strtod_as_from_chars(text, value);
#endif
}

bool strtod_as_from_chars(std::string_view text, double& value) {
  // strtod takes more than from_chars: leading blanks, a '+' and hexadecimal.
  if (text.empty() || text.front() == '+' || text.front() == ' ' ||
      text.find_first_of("xX") != std::string_view::npos) {
    return false;
  }
  // strtod needs a terminating null, which a string_view need not have.
  const std::string copy(text);
  char* end = nullptr;
  // strtod leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const double read = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
  value = read;
  return true;
}

}  // namespace tabulane
