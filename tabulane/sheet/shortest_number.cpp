#include "tabulane/sheet/shortest_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tabulane {

std::string shortest_round_trip_text(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back as the value: at most 17 for a double.
  char scientific[40];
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
  const std::string& shorter = sci.size() < fixed.size() ? sci : fixed;
  return negative ? "-" + shorter : shorter;
}

}  // namespace tabulane
