/*
 * Checks settings field by field and returns the text for the first field out of bounds, so
 * several faults are reported one at a time; nullopt means none was found.
 */
#include "tabulane/sheet/settings.h"

#include <algorithm>

namespace tabulane {

std::optional<std::string> comm_problem(const CommSettings& settings) {
  if (settings.port < 1 || settings.port > 4) return "the port is COM1 to COM4";
  // The speed must equal a listed rate: 1000 is refused though it lies between 110 and 19200.
  if (std::find(CommSettings::kSpeeds.begin(), CommSettings::kSpeeds.end(), settings.speed) ==
      CommSettings::kSpeeds.end()) {
    return "the speed is one of 110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200";
  }
  if (settings.data_bits != 7 && settings.data_bits != 8) return "data bits are 7 or 8";
  if (settings.stop_bits != 1 && settings.stop_bits != 2) return "stop bits are 1 or 2";
  return std::nullopt;
}

std::optional<std::string> print_problem(const PrintSettings& settings) {
  if (settings.page_length < PrintSettings::kMinPageLength ||
      settings.page_length > PrintSettings::kMaxPageLength) {
    return "the page length is 10 to 100 lines";
  }
  return std::nullopt;
}

}  // namespace tabulane
