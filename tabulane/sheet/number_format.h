// How values are shown (number formats) and labels placed in their column (alignment).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tabulane/sheet/value.h"

namespace tabulane {

struct NumberFormat {
  // `default_` on a cell means "the sheet's global format"; the global format is never it.
  // `bar` draws a number as a row of + (or - below 0); `date` shows a date serial in one of
  // five forms; `text` shows a formula as it is written; `hidden` shows nothing.
  enum Kind {
    general,
    fixed,
    scientific,
    currency,
    percent,
    comma,
    bar,
    date,
    text,
    hidden,
    default_
  };
  Kind kind = default_;
  // 0 to 15 for the kinds that have decimals (has_decimals); the form 1 to 5 of a date
  // (DD-MMM-YY, DD-MMM, MMM-YY, MM/DD/YY, MM/DD); the others ignore it.
  int decimals = 2;

  static constexpr int kMaxDecimals = 15;
  static constexpr int kDateForms = 5;
  friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

// Fixed, Scientific, Currency, Percent and comma have decimals.
constexpr bool has_decimals(NumberFormat::Kind kind) {
  return kind == NumberFormat::fixed || kind == NumberFormat::scientific ||
         kind == NumberFormat::currency || kind == NumberFormat::percent ||
         kind == NumberFormat::comma;
}
// `format` with its decimals (or date form) within bounds; false for `default_` unless
// `allow_default`.
bool valid_format(NumberFormat format, bool allow_default);

// The short code the control panel and the file show: "G", "F2", "S2", "C2", "P2", ",2",
// "+", "D1" to "D5", "T", "H", and "D" for default_.
std::string format_code(NumberFormat format);
std::optional<NumberFormat> parse_format_code(std::string_view code);

// `number` to `places` decimals (negative places: tens, hundreds...), halves away from zero.
// The scaled number is first taken to 15 significant digits, all a double holds for sure, so
// a half as typed rounds as one: 1.005 is held as 1.00499999999999989..., and rounds to 1.01.
// A number too large to have such decimals comes back as it is.
double round_decimal(double number, int places);

// A value in `format` (never default_) in at most `room` characters: "ERR" or "NA" for the
// error values; "" when the number cannot be shown in that room. Text shows numbers as
// General does (the worksheet shows a formula's entry instead), and Hidden shows "": the
// worksheet shows nothing for it, not the asterisks of a number that does not fit.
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
