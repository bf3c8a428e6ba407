// A Tabulane of its own for the host's tests: the deterministic DOS in a fresh directory,
// a keyboard the test types on between runs, and the module's routines as a bound module
// reaches them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/virtual_dos.h"
#include "host/module.h"
#include "host/module_state.h"
#include "tabulane/display_services.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/host.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// The scripted keyboard, typed on in turns: what a test types is the script's next keys;
// the lock keys are whatever the test sets.
class TypingKeyboard : public tabulane::ScriptedKeyboard {
 public:
  TypingKeyboard() : ScriptedKeyboard({}) {}
  void type(std::string_view text) {
    std::vector<tabulane::ScriptKey> keys;
    for (char c : text) keys.push_back({static_cast<uint8_t>(c), false});
    append(keys);
  }
  void type(uint16_t key) { append({{key, false}}); }
  uint8_t lock_state() const override { return locks; }
  size_t left() const { return keys_left(); }
  // Long work asks this whether the user wants it stopped: what the test says.
  bool work_interrupted() override { return on_work && on_work(); }

  uint8_t locks = 0;
  std::function<bool()> on_work;
};

// A host on the deterministic DOS, its current directory a fresh one.
struct Tabulane {
  explicit Tabulane(tabulane::HostOptions options = {})
      : dos(dir.path.string()), host(options, kb, dos) {}

  // Acts on every key typed so far, as the main loop does.
  void run(std::string_view text = "") {
    kb.type(text);
    host.run();
  }
  std::string row(int r) const { return host.row_text(r); }
  std::string reverse(int r) const { return reverse_map(host, r); }
  tutor_abi::DisplayService service(int vector) {
    return reinterpret_cast<tutor_abi::DisplayService>(host.vars().vector(vector));
  }
  template <class Routine>
  Routine bound(int import_index) {
    // The routines as a bound module reaches them.
    return reinterpret_cast<Routine>(binding[import_index]);
  }
  void bind_all() {
    // The linked module, bound by this host; its entries are kept for bound().
    tutor::reload_module();
    host.bind_module(MODULE_DESCRIPTOR);
    for (int i = 0; i < tutor_abi::kImportCount; ++i) binding[i] = tutor::IMPORT_TABLE.entry[i];
  }

  TempDir dir;
  TypingKeyboard kb;
  dos::VirtualDos dos;
  tabulane::Host host;
  void* binding[tutor_abi::kImportCount] = {};
};

// Types a key script ({RETURN}, {F2}, ...) and acts on it as the main loop does.
inline void play(Tabulane& t, std::string_view script) {
  for (const tabulane::ScriptKey& key : tabulane::parse_key_script(script)) t.kb.type(key.key);
  t.host.run();
}

inline tabulane::HostOptions screen(int16_t rows, int16_t cols) {
  tabulane::HostOptions options;
  options.rows = rows;
  options.cols = cols;
  return options;
}

}  // namespace testing_support
