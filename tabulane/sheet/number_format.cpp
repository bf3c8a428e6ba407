#include "tabulane/sheet/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "tabulane/sheet/dates.h"

namespace tabulane {

namespace {

// The code letter of each kind, in the order of NumberFormat::Kind.
constexpr char kFormatLetters[] = {'G', 'F', 'S', 'C', 'P', ',', '+', 'D', 'T', 'H', 'D'};
static_assert(std::size(kFormatLetters) == NumberFormat::default_ + 1);

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// All the digits a double holds for sure; more would show the noise of its binary fraction.
constexpr int kSignificantDigits = 15;

// A number's significant digits and the power of ten of the first: 1234.5 is "12345", 3.
struct Digits {
  std::string digits;
  int exponent = 0;
};

// The first 15 significant digits of `magnitude` (above 0), all a double holds for sure.
Digits significant(double magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, magnitude);
  Digits d;
  d.digits = std::string(1, text[0]) + std::string(text + 2, kSignificantDigits - 1);
  d.exponent = std::atoi(text + kSignificantDigits + 2);
  return d;
}

// Cut to `count` digits (at least 1), a half rounding away from zero as by hand: so 2.5 is
// 3 and 1.005 (15 digits 1.00500000000000) to three digits 1.01, in every format alike.
Digits rounded(Digits d, int count) {
  if (count >= static_cast<int>(d.digits.size())) return d;
  const bool up = d.digits[count] >= '5';
  d.digits.resize(static_cast<size_t>(count));
  if (!up) return d;
  int i = count - 1;
  while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
  } else {  // 9.99 to 10.0: one digit more in front, one fewer behind
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  }
  return d;
}

// An exponent as Scientific writes it: E+05, E-12, E+300.
std::string exponent_text(int exponent) {
  char text[16];
  std::snprintf(text, sizeof text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text;
}

// The general form of digits shown to `precision` places: without an exponent from 0.0001
// up to where the whole digits outnumber the precision, and without trailing zeros.
std::string general_form(Digits d, int precision) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.exponent < -4 || d.exponent >= precision) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    return text + exponent_text(d.exponent);
  }
  if (d.exponent < 0)
    return "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
  const auto whole = static_cast<size_t>(d.exponent + 1);
  if (d.digits.size() <= whole) return d.digits + std::string(whole - d.digits.size(), '0');
  return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

// The shortest general form of a number that fits in `room` characters, or "": as many
// significant digits as fit, up to 15. An exponent is spelt as Scientific spells it.
std::string general_text(double number, int room) {
  if (number == 0) return room >= 1 ? "0" : "";
  const std::string sign = number < 0 ? "-" : "";
  if (number == std::trunc(number) && std::fabs(number) < 1e15) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", number);
    if (static_cast<int>(std::string_view(text).size()) <= room) return text;
  }
  const Digits digits = significant(std::fabs(number));
  for (int precision = kSignificantDigits; precision >= 1; --precision) {
    const std::string text = sign + general_form(rounded(digits, precision), precision);
    if (static_cast<int>(text.size()) <= room) return text;
  }
  return "";
}

// Scientific: one digit, the decimals, the exponent; rounded as the other formats round.
std::string scientific_text(double number, int decimals) {
  if (number == 0) {
    return "0" + (decimals > 0 ? "." + std::string(static_cast<size_t>(decimals), '0') : "") +
           exponent_text(0);
  }
  Digits d = rounded(significant(std::fabs(number)), decimals + 1);
  d.digits.resize(static_cast<size_t>(decimals) + 1, '0');
  std::string text = number < 0 ? "-" : "";
  text += d.digits[0];
  if (decimals > 0) text += "." + d.digits.substr(1);
  return text + exponent_text(d.exponent);
}

// Digits with a comma between each group of three before the point.
std::string with_commas(const std::string& digits) {
  const size_t point = digits.find('.');
  const size_t whole = point == std::string::npos ? digits.size() : point;
  std::string text;
  for (size_t i = 0; i < whole; ++i) {
    // Counts what is left of the whole part: in 1234567 a comma goes in at i = 1 and i = 4. A sign
    // would count as a digit, so callers pass magnitudes.
    if (i > 0 && (whole - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + digits.substr(whole);
}

// Halves round away from zero, as people round by hand (printf alone rounds 2.5 to 2). Where
// the whole digits and the decimals come to more than 15, the number is shown to 15
// significant digits and padded with zeros: 9024.05 to 14 decimals is 9024.05000000000000.
std::string fixed_digits(double magnitude, int decimals) {
  if (!std::isfinite(magnitude)) return "inf";
  if (magnitude * std::pow(10.0, decimals) < 1e15) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, round_decimal(magnitude, decimals));
    return text;
  }
  // d.dddddddddddddde+NN: the 15 digits and the place of the point.
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.*e", kSignificantDigits - 1, magnitude);
  std::string digits(1, scientific[0]);
  digits.append(scientific + 2, kSignificantDigits - 1);
  const int exponent = std::atoi(scientific + kSignificantDigits + 2);
  // At least one whole digit here, as magnitude * 10^decimals >= 10^15 and decimals <= 15.
  const auto whole = static_cast<size_t>(exponent + 1);
  if (digits.size() < whole) digits.append(whole - digits.size(), '0');
  std::string text = digits.substr(0, whole);
  if (decimals > 0) {
    std::string fraction = digits.substr(whole);
    fraction.resize(static_cast<size_t>(decimals), '0');
    text += "." + fraction;
  }
  return text;
}

}  // namespace

double round_decimal(double number, int places) {
  const double scale = std::pow(10.0, places);
  double scaled = number * scale;
  // From 2^53 on a double has no fraction left to round, and an overflowing product would lose the
  // number.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return number;
  // From 15 whole digits up, the digits taken would be whole ones, and change the number.
  if (std::fabs(scaled) < 1e15) {
    // 1.005 * 100 comes out just under 100.5; its 15 digits read back as 100.5, which rounds to
    // 101 and gives 1.01.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.15g", scaled);
    scaled = std::strtod(digits, nullptr);
  }
  return std::round(scaled) / scale;
}

bool valid_format(NumberFormat format, bool allow_default) {
  if (format.kind < NumberFormat::general || format.kind > NumberFormat::default_) return false;
  if (format.kind == NumberFormat::default_) return allow_default;
  if (format.kind == NumberFormat::date) {
    return format.decimals >= 1 && format.decimals <= NumberFormat::kDateForms;
  }
  return !has_decimals(format.kind) ||
         (format.decimals >= 0 && format.decimals <= NumberFormat::kMaxDecimals);
}

std::string format_code(NumberFormat format) {
  std::string code(1, kFormatLetters[format.kind]);
  if (has_decimals(format.kind) || format.kind == NumberFormat::date) {
    code += std::to_string(format.decimals);
  }
  return code;
}

std::optional<NumberFormat> parse_format_code(std::string_view code) {
  if (code.empty()) return std::nullopt;
  const std::string_view digits = code.substr(1);
  if (digits.size() > 2) return std::nullopt;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  for (int kind = 0; kind <= NumberFormat::default_; ++kind) {
    if (code.front() != kFormatLetters[kind]) continue;
    const auto candidate = static_cast<NumberFormat::Kind>(kind);
    // D alone is the default format, D and a digit a date.
    const bool numbered = has_decimals(candidate) || candidate == NumberFormat::date;
    if (numbered != !digits.empty()) continue;
    NumberFormat format{candidate, numbered ? number : 2};
    if (!valid_format(format, true)) return std::nullopt;
    return format;
  }
  return std::nullopt;
}

namespace {

// A date serial in one of the five forms: 02-Jan-27, 02-Jan, Jan-27, 01/02/27, 01/02.
std::string date_text(double serial, int form) {
  const auto date = serial_date(serial);
  if (!date) return "";
  char text[16];
  const char* month = kMonths[date->month - 1];
  const int year = date->year % 100;
  switch (form) {
    case 1:
      std::snprintf(text, sizeof text, "%02d-%s-%02d", date->day, month, year);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%02d-%s", date->day, month);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%s-%02d", month, year);
      break;
    case 4:
      std::snprintf(text, sizeof text, "%02d/%02d/%02d", date->month, date->day, year);
      break;
    default:
      std::snprintf(text, sizeof text, "%02d/%02d", date->month, date->day);
      break;
  }
  return text;
}

// One + a whole unit above 0, one - a whole unit below; a dot for a number between -1 and 1.
std::string bar_text(double number, int room) {
  const double units = std::trunc(number);
  if (std::fabs(units) > room) return "";
  if (units == 0) return ".";
  return std::string(static_cast<size_t>(std::fabs(units)), units > 0 ? '+' : '-');
}

}  // namespace

std::string format_value(const Value& value, NumberFormat format, int room) {
  if (value.kind == Value::Kind::err) return room >= 3 ? "ERR" : "";
  if (value.kind == Value::Kind::na) return room >= 2 ? "NA" : "";
  double number = value.number;
  if (number == 0) number = 0;  // no "-0"
  const bool negative = number < 0;
  const double magnitude = std::fabs(number);
  const int decimals = format.decimals;
  std::string text;
  switch (format.kind) {
    case NumberFormat::general:
    case NumberFormat::text:
    case NumberFormat::default_:
      return general_text(number, room);
    case NumberFormat::hidden:
      return "";
    case NumberFormat::bar:
      return bar_text(number, room);
    case NumberFormat::date:
      text = date_text(number, decimals);
      break;
    case NumberFormat::fixed:
      text = (negative ? "-" : "") + fixed_digits(magnitude, decimals);
      break;
    case NumberFormat::scientific:
      if (!std::isfinite(number)) return "";
      text = scientific_text(number, decimals);
      break;
    case NumberFormat::currency:
      text = "$" + with_commas(fixed_digits(magnitude, decimals));
      if (negative) text = "(" + text + ")";
      break;
    case NumberFormat::percent:
      text = (negative ? "-" : "") + fixed_digits(magnitude * 100, decimals) + "%";
      break;
    case NumberFormat::comma:
      text = with_commas(fixed_digits(magnitude, decimals));
      if (negative) text = "(" + text + ")";
      break;
  }
  // A percentage can outgrow what a double holds.
  if (text.find("inf") != std::string::npos) return "";
  return static_cast<int>(text.size()) <= room ? text : "";
}

// left is returned after the switch, so a value outside the enum also gives its prefix.
char alignment_prefix(Alignment alignment) {
  switch (alignment) {
    case Alignment::right:
      return '"';
    case Alignment::centre:
      return '^';
    case Alignment::left:
      break;
  }
  return '\'';
}

// Undoes alignment_prefix(); nullopt means the character is no prefix, and left isn't assumed.
std::optional<Alignment> prefix_alignment(char prefix) {
  switch (prefix) {
    case '\'':
      return Alignment::left;
    case '"':
      return Alignment::right;
    case '^':
      return Alignment::centre;
    default:
      return std::nullopt;
  }
}

}  // namespace tabulane
