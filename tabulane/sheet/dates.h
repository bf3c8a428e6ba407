// Date serial numbers: 1 is 1 January 1900, 2 the day after, and so on by the calendar (1900
// had no 29 February) to 73049, 31 December 2099. @DATE, @TODAY and @NOW give them and the
// Date formats show them.
#pragma once

#include <optional>

namespace tabulane {

struct CivilDate {
  int year, month, day;  // 1900 to 2099, 1 to 12, 1 to 31
};

inline constexpr int kFirstDateYear = 1900, kLastDateYear = 2099;
inline constexpr double kLastDateSerial = 73049;

// The serial of a date; nullopt outside 1 January 1900 to 31 December 2099 or for a day the
// month does not have.
std::optional<double> date_serial(int year, int month, int day);
// The date of serial `serial` (its fraction dropped); nullopt outside 1 to 73049.
std::optional<CivilDate> serial_date(double serial);

}  // namespace tabulane
