#include "tabulane/sheet/dates.h"

#include <cmath>

namespace tabulane {

namespace {

bool leap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days from 1 March of year 0 of the Gregorian calendar, which puts the leap day last.
long days_from_epoch(int year, int month, int day) {
  if (month <= 2) --year;
  const long era = year / 400;  // years here are never negative
  const long of_era = year - era * 400;
  const long of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  return era * 146097 + of_era * 365 + of_era / 4 - of_era / 100 + of_year;
}

const long kDayZero = days_from_epoch(1899, 12, 31);

}  // namespace

std::optional<double> date_serial(int year, int month, int day) {
  if (year < kFirstDateYear || year > kLastDateYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    return std::nullopt;
  }
  return static_cast<double>(days_from_epoch(year, month, day) - kDayZero);
}

std::optional<CivilDate> serial_date(double serial) {
  const double whole = std::floor(serial);
  if (!(whole >= 1 && whole <= kLastDateSerial)) return std::nullopt;
  int days = static_cast<int>(whole);  // the day of the year, once the years are counted off
  CivilDate date{kFirstDateYear, 1, 1};
  while (days > (leap(date.year) ? 366 : 365)) days -= leap(date.year++) ? 366 : 365;
  while (days > days_in_month(date.year, date.month))
    days -= days_in_month(date.year, date.month++);
  date.day = days;
  return date;
}

}  // namespace tabulane
