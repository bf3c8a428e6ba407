/*
 * Builds one host run from the options, drives it to its end and gathers the final screen and
 * counters. The script is parsed first, so a malformed one throws before DOS or the host exists.
 * The host then gets the script's keyboard, or the one put in front of it, and the module is bound
 * before on_start sees it. Key counts come from the script's keyboard in either case.
 */
#include "tabulane/frontend/headless.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "dos/virtual_dos.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "text/keys.h"

namespace tabulane {

namespace {

constexpr long kHundredthsPerDay = 24L * 60 * 60 * 100;
constexpr double kSecondsPerKey = 0.1;

long hundredths_since_midnight(const dos::TimeOfDay& t) {
  return ((t.hour * 60L + t.minute) * 60L + t.second) * 100L + t.hundredths;
}

}  // namespace

double scripted_seconds(const dos::TimeOfDay& start, const dos::TimeOfDay& now, size_t keys_typed) {
  // The added day keeps the difference positive when the clock passes midnight: from 23:59:59.00
  // to 00:00:01.00 is 100 - 8639900 + 8640000 = 200 hundredths, or 2 seconds. A full day or more
  // wraps round to its remainder.
  const long elapsed =
      (hundredths_since_midnight(now) - hundredths_since_midnight(start) + kHundredthsPerDay) %
      kHundredthsPerDay;
  return static_cast<double>(elapsed) / 100.0 + static_cast<double>(keys_typed) * kSecondsPerKey;
}

HeadlessResult run_headless(const HeadlessOptions& options) {
  if (!std::isalpha(static_cast<unsigned char>(options.drive))) {
    throw std::invalid_argument(std::string("drive '") + options.drive + "' is not a letter");
  }
  const auto drive =
      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(options.drive)) - 'A');
  ScriptedKeyboard keyboard(parse_key_script(options.keys));
  dos::VirtualDos dos(
      options.data_dir.empty() ? std::filesystem::current_path().string() : options.data_dir,
      drive);
  Keyboard& host_keyboard =
      options.keyboard_in_front ? options.keyboard_in_front(keyboard) : keyboard;
  Host host(options.host, host_keyboard, dos);
  if (options.module_descriptor) {
    host.bind_module(*options.module_descriptor);
  } else if (!options.module_path.empty()) {
    host.load_module_file(options.module_path);
  }
  if (options.on_start) options.on_start(host);
  // Taken after loading and on_start, so clock movement during setup does not count as run time.
  const dos::TimeOfDay start = dos.peek_time();
  const auto notify_sync = [&] {
    if (options.on_sync) {
      options.on_sync(host, scripted_seconds(start, dos.peek_time(), keyboard.keys_taken()));
    }
  };
  if (options.on_sync) host.set_video_sync_listener(notify_sync);
  notify_sync();

  bool input_left = true;
  if (options.tutorial) {
    try {
      host.press(keys::kTutorial);
    } catch (const EndOfInput&) {
      input_left = false;  // the tutorial waited for a key the script did not have
    }
  }
  // Skipped when the script ran out inside the tutorial; the result is still collected from the
  // screen as it stood.
  if (input_left) host.run();
  notify_sync();
  if (options.on_end) options.on_end(host);

  HeadlessResult result;
  result.output = host.screen_text();
  if (options.attrs) result.output += host.attribute_map();
  if (options.beeps) result.output += "beeps: " + std::to_string(host.beep_count()) + "\n";
  result.beeps = host.beep_count();
  result.video_syncs = host.video_syncs();
  result.keys_taken = keyboard.keys_taken();
  result.keys_left = keyboard.keys_left();
  result.tutorial_running = host.tutorial_running();
  return result;
}

}  // namespace tabulane
