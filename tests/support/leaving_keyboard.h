// A keyboard for runs that must end: it types a few given keys, then over and over the keys
// that leave wherever the tutorial may be ([ESCAPE] for a prompt or a sub-menu,
// [CONTROL]-z for practice, the main menu's leaving choice, and SPACE for a key wait), and
// it ends the run (EndOfInput) as soon as the tutorial is no longer running, or after a
// budget of keys. Whether it left, and after how many keys, is there to test. The keys
// are a script, typed as the scripted keyboard types them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/keyboard.h"

namespace testing_support {

class LeavingKeyboard : public tabulane::ScriptedKeyboard {
 public:
  LeavingKeyboard(const std::vector<uint16_t>& first_keys, uint16_t leave_choice, size_t budget)
      : ScriptedKeyboard(keys_of(first_keys, leave_choice, budget)), budget_(budget) {}

  // Asked before every read: false once the tutorial has gone.
  void watch(std::function<bool()> tutorial_running) { running_ = std::move(tutorial_running); }

  tutor_abi::KeyWords read() override {
    if (running_ && !running_()) {
      left_ = true;
      throw tabulane::EndOfInput();
    }
    return ScriptedKeyboard::read();
  }
  // The script's poll rule, and an end to polling without end.
  tutor_abi::KeyWords poll() override {
    if (polls() >= 1000 * budget_) throw tabulane::EndOfInput();
    return ScriptedKeyboard::poll();
  }

  bool left() const { return left_; }  // the tutorial had ended at a read

 private:
  // The first keys, then the leaving keys over and over, `budget` keys in all.
  static std::vector<tabulane::ScriptKey> keys_of(const std::vector<uint16_t>& first,
                                                  uint16_t leave_choice, size_t budget) {
    const uint16_t cycle[] = {0x1B, 0x1A, leave_choice, 0x20};
    std::vector<tabulane::ScriptKey> keys;
    for (size_t i = 0; i < budget; ++i) {
      const uint16_t key = i < first.size() ? first[i] : cycle[(i - first.size()) % 4];
      keys.push_back({key, false});
    }
    return keys;
  }

  size_t budget_;
  std::function<bool()> running_;
  bool left_ = false;
};

}  // namespace testing_support
