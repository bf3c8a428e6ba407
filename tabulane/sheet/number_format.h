// How values are shown (number formats) and labels placed in their column (alignment).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tabulane/sheet/value.h"

namespace tabulane {

struct NumberFormat {
  // `default_` on a cell means "the sheet's global format"; the global format is never it.
  enum Kind { general, fixed, scientific, currency, percent, comma, default_ };
  Kind kind = default_;
  int decimals = 2;  // 0 to 15; general ignores it

  static constexpr int kMaxDecimals = 15;
  friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

// The short code the control panel and the file show: "G", "F2", "S2", "C2", "P2", ",2",
// and "D" for default_.
std::string format_code(NumberFormat format);
std::optional<NumberFormat> parse_format_code(std::string_view code);

// `number` to `places` decimals (negative places: tens, hundreds...), halves away from zero.
// The scaled number is first taken to 15 significant digits, all a double holds for sure, so
// a half as typed rounds as one: 1.005 is held as 1.00499999999999989..., and rounds to 1.01.
// A number too large to have such decimals comes back as it is.
double round_decimal(double number, int places);

// A value in `format` (never default_) in at most `room` characters: "ERR" or "NA" for the
// error values; "" when the number cannot be shown in that room.
std::string format_value(const Value& value, NumberFormat format, int room);

// Labels start with a prefix that places them: ' left, " right, ^ centre; or with \, which
// repeats the label's characters across the width of its cell (\- draws a line).
enum class Alignment { left, right, centre };
char alignment_prefix(Alignment alignment);
std::optional<Alignment> prefix_alignment(char prefix);
inline constexpr char kRepeatPrefix = '\\';
inline bool is_label_prefix(char c) {
  return c == kRepeatPrefix || prefix_alignment(c).has_value();
}

}  // namespace tabulane
