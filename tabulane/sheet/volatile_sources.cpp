/*
 * Each call for the time or a random number goes through a replaceable function pointer, and a
 * null one falls back to the system.
 */
#include "tabulane/sheet/volatile_sources.h"

#include <ctime>
#include <random>

#include "tabulane/sheet/dates.h"

namespace tabulane {

namespace {

ClockSource clock_source = nullptr;
RandomSource random_source = nullptr;

double system_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  const auto day = date_serial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // Noon is 43200 seconds, which adds 43200 / 86400 = 0.5 to the day.
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // After 2099 the clock stays on the last day a serial has.
  return day.value_or(kLastDateSerial) + seconds / 86400;
}

double system_random() {
  static std::mt19937_64 generator{std::random_device{}()};
  // A double holds 53 bits exactly; converting all 64 could round up to 1.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;  // 53 random bits, below 1
}

}  // namespace

void set_clock_source(ClockSource source) {
  clock_source = source;
}

void set_random_source(RandomSource source) {
  random_source = source;
}

double clock_now() {
  return clock_source ? clock_source() : system_now();
}

double random_number() {
  return random_source ? random_source() : system_random();
}

}  // namespace tabulane
