// A keyboard for runs that must end: it types a few given keys, then over and over the keys
// that leave wherever the tutorial may be ([ESCAPE] for a prompt or a sub-menu,
// [CONTROL]-z for practice, the main menu's leaving choice, and SPACE for a key wait), and
// it ends the run (EndOfInput) as soon as the tutorial is no longer running, or after a
// budget of keys. Whether it left, and after how many keys, is there to test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tabulane/keyboard.h"

namespace testing_support {

class LeavingKeyboard : public tabulane::Keyboard {
 public:
  LeavingKeyboard(std::vector<uint16_t> first_keys, uint16_t leave_choice, size_t budget)
      : first_(std::move(first_keys)), cycle_{0x1B, 0x1A, leave_choice, 0x20}, budget_(budget) {}

  // Asked before every read: false once the tutorial has gone.
  void watch(std::function<bool()> tutorial_running) { running_ = std::move(tutorial_running); }

  tutor_abi::KeyWords read() override {
    if (running_ && !running_()) {
      left_ = true;
      throw tabulane::EndOfInput();
    }
    if (taken_ >= budget_) throw tabulane::EndOfInput();
    const uint16_t key = key_at(taken_++);
    typed_ = false;
    return {key, key};
  }
  // A key counts as typed once the program has polled for it once, as with a script.
  tutor_abi::KeyWords poll() override {
    if (++polls_ > 1000 * budget_) throw tabulane::EndOfInput();  // polling without end
    if (taken_ >= budget_) return {tutor_abi::kNoKey, tutor_abi::kNoKey};
    if (typed_) {
      const uint16_t key = key_at(taken_);
      return {key, key};
    }
    typed_ = true;
    return {tutor_abi::kNoKey, tutor_abi::kNoKey};
  }

  bool left() const { return left_; }  // the tutorial had ended at a read
  size_t keys_taken() const { return taken_; }

 private:
  uint16_t key_at(size_t index) const {
    if (index < first_.size()) return first_[index];
    return cycle_[(index - first_.size()) % cycle_.size()];
  }

  std::vector<uint16_t> first_;
  std::vector<uint16_t> cycle_;
  size_t budget_;
  std::function<bool()> running_;
  size_t taken_ = 0;
  size_t polls_ = 0;
  bool typed_ = false;
  bool left_ = false;
};

}  // namespace testing_support
