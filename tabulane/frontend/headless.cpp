#include "tabulane/frontend/headless.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "dos/virtual_dos.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "text/keys.h"

namespace tabulane {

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
  Host host(options.host, keyboard, dos);
  if (options.module_descriptor) {
    host.bind_module(*options.module_descriptor);
  } else if (!options.module_path.empty()) {
    host.load_module_file(options.module_path);
  }

  bool input_left = true;
  if (options.tutorial) {
    try {
      host.press(keys::kTutorial);
    } catch (const EndOfInput&) {
      input_left = false;  // the tutorial waited for a key the script did not have
    }
  }
  if (input_left) host.run();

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
