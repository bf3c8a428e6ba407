// /S Settings Communications: a settings sheet for the asynchronous driver (port, speed,
// parity, data and stop bits, the number to dial and a log file), kept in the worksheet
// and its file. Nothing is ever dialled or sent: Test shows what would be.
#include <algorithm>
#include <string>
#include <vector>

#include "tabulane/commands/commands.h"
#include "tabulane/files.h"

namespace tabulane {

namespace {

constexpr size_t kLongestDialNumber = 32;

const char* parity_name(CommSettings::Parity parity) {
  switch (parity) {
    case CommSettings::Parity::odd:
      return "Odd";
    case CommSettings::Parity::even:
      return "Even";
    default:
      return "None";
  }
}

// Digits and what a modem's dial string may hold besides: blanks, , - ( ) * # and a + in
// front.
bool valid_dial_number(std::string_view number) {
  if (number.size() > kLongestDialNumber) return false;
  for (size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    const bool ok = (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '-' || c == '(' ||
                    c == ')' || c == '*' || c == '#' || (c == '+' && i == 0);
    if (!ok) return false;
  }
  return true;
}

// Sets the worksheet's settings, or says why not.
bool store_comm(CommandContext& c, const CommSettings& settings) {
  if (const auto problem = c.sheet.set_comm(settings)) {
    c.host.show_error(*problem, std::nullopt);
    return true;
  }
  return true;
}

}  // namespace

std::vector<std::string> comm_sheet_lines(const CommSettings& settings) {
  return {
      "Communications settings",
      "",
      "  Interface     COM" + std::to_string(settings.port),
      "  Baud rate     " + std::to_string(settings.speed),
      std::string("  Parity        ") + parity_name(settings.parity),
      "  Word length   " + std::to_string(settings.data_bits) + " data bits",
      "  Stop bits     " + std::to_string(settings.stop_bits),
      "  Dial number   " + (settings.dial_number.empty() ? "(none)" : settings.dial_number),
      "  Log file      " + (settings.log_file.empty() ? "(none)" : settings.log_file),
  };
}

// The sheet over the grid while the Communications level is open.
void show_communications_sheet(CommandContext& c) {
  c.host.draw_over_grid(comm_sheet_lines(c.sheet.comm()));
}

bool menu_settings_communications_interface(CommandContext& c) {
  const int choice = c.panel.choose({"COM1", "COM2", "COM3", "COM4"}, "Interface: ");
  if (c.panel.cancelled()) return true;
  if (choice < 0) return false;
  CommSettings settings = c.sheet.comm();
  settings.port = choice + 1;
  return store_comm(c, settings);
}

bool menu_settings_communications_baud(CommandContext& c) {
  CommSettings settings = c.sheet.comm();
  std::string offered = std::to_string(settings.speed);
  while (true) {
    const auto typed =
        c.panel.prompt_text("Baud rate (110 150 300 600 1200 2400 4800 9600 19200): ", offered);
    if (c.panel.cancelled()) return true;
    if (!typed) return false;
    const auto& speeds = CommSettings::kSpeeds;
    const auto it = std::find_if(speeds.begin(), speeds.end(),
                                 [&](int speed) { return std::to_string(speed) == *typed; });
    if (it != speeds.end()) {
      settings.speed = *it;
      return store_comm(c, settings);
    }
    c.screen.beep();  // not one of the speeds: asked again
    offered = *typed;
  }
}

bool menu_settings_communications_parity(CommandContext& c) {
  const int choice = c.panel.choose({"None", "Odd", "Even"}, "Parity: ");
  if (c.panel.cancelled()) return true;
  if (choice < 0) return false;
  CommSettings settings = c.sheet.comm();
  settings.parity = static_cast<CommSettings::Parity>(choice);
  return store_comm(c, settings);
}

// `stop` 0: the data bits (7 or 8); 1: the stop bits (1 or 2).
namespace {

bool comm_bits(CommandContext& c, bool stop) {
  const int choice =
      stop ? c.panel.choose({"1", "2"}, "Stop bits: ") : c.panel.choose({"7", "8"}, "Data bits: ");
  if (c.panel.cancelled()) return true;
  if (choice < 0) return false;
  CommSettings settings = c.sheet.comm();
  (stop ? settings.stop_bits : settings.data_bits) = (stop ? 1 : 7) + choice;
  return store_comm(c, settings);
}

}  // namespace

bool menu_settings_communications_word_length(CommandContext& c) {
  return comm_bits(c, false);
}
bool menu_settings_communications_stop_bits(CommandContext& c) {
  return comm_bits(c, true);
}

bool menu_settings_communications_dial(CommandContext& c) {
  CommSettings settings = c.sheet.comm();
  std::string offered = settings.dial_number;
  while (true) {
    const auto typed = c.panel.prompt_text("Number to dial: ", offered);
    if (c.panel.cancelled()) return true;
    if (!typed) return false;
    if (valid_dial_number(*typed)) {
      settings.dial_number = *typed;
      return store_comm(c, settings);
    }
    c.screen.beep();  // digits and , - ( ) * # only
    offered = *typed;
  }
}

// The log file is a plain DOS name in the worksheet folder; an empty answer means none.
bool menu_settings_communications_log(CommandContext& c) {
  CommSettings settings = c.sheet.comm();
  std::string offered = settings.log_file;
  while (true) {
    const auto typed = c.panel.prompt_text("Log file name: ", offered, Panel::Letters::capitals);
    if (c.panel.cancelled()) return true;
    if (!typed) return false;
    if (typed->empty()) {
      settings.log_file.clear();
      return store_comm(c, settings);
    }
    const auto name = plain_file_name(*typed, "LOG");
    if (name && !is_device_name(*name)) {
      settings.log_file = *name;
      return store_comm(c, settings);
    }
    c.screen.beep();  // a path, a device or no DOS name
    offered = *typed;
  }
}

std::vector<std::string> comm_test_lines(const CommSettings& settings) {
  std::vector<std::string> lines = {
      "Nothing is dialled or sent. With these settings Tabulane would:",
      "",
      "  open COM" + std::to_string(settings.port) + " at " + std::to_string(settings.speed) +
          " baud, parity " + parity_name(settings.parity) + ", " +
          std::to_string(settings.data_bits) + " data bits, " + std::to_string(settings.stop_bits) +
          " stop bit" + (settings.stop_bits > 1 ? "s" : ""),
  };
  if (settings.dial_number.empty()) {
    lines.push_back("  dial nothing: no number is set");
  } else {
    lines.push_back("  send the modem: ATDT" + settings.dial_number + " and a carriage return");
  }
  lines.push_back(settings.log_file.empty() ? "  keep no log"
                                            : "  log the session to " + settings.log_file);
  return lines;
}

bool menu_settings_communications_test(CommandContext& c) {
  c.host.show_page("Settings Communications Test", comm_test_lines(c.sheet.comm()));
  return true;
}

}  // namespace tabulane
