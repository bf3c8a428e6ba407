/*
 * Plays a script through an index and a flag that says whether the key at that index can be seen
 * by a poll. Polling may set the flag but never moves the index; read() does, and the flag is then
 * set afresh for the following key.
 */
#include "tabulane/frontend/scripted_keyboard.h"

#include <utility>

namespace tabulane {

ScriptedKeyboard::ScriptedKeyboard(std::vector<ScriptKey> script) : script_(std::move(script)) {
  next_typed_ = !script_.empty() && script_.front().typed_ahead;
}

void ScriptedKeyboard::move_to_next_key() {
  ++next_;
  next_typed_ = next_ < script_.size() && script_[next_].typed_ahead;
}

tutor_abi::KeyWords ScriptedKeyboard::read() {
  if (next_ >= script_.size()) throw EndOfInput();
  const uint16_t key = script_[next_].key;
  move_to_next_key();
  empty_polls_at_end_ = 0;
  return {key, key};
}

tutor_abi::KeyWords ScriptedKeyboard::poll() {
  ++polls_;
  if (next_ < script_.size()) {
    if (next_typed_) {
      const uint16_t key = script_[next_].key;
      return {key, key};
    }
    next_typed_ = true;  // the program waits: now the user types it
    return {tutor_abi::kNoKey, tutor_abi::kNoKey};
  }
  if (++empty_polls_at_end_ >= 2) throw EndOfInput();
  return {tutor_abi::kNoKey, tutor_abi::kNoKey};
}

void ScriptedKeyboard::append(const std::vector<ScriptKey>& keys) {
  const bool was_used_up = next_ >= script_.size();
  script_.insert(script_.end(), keys.begin(), keys.end());
  // A key still waiting keeps its typed state; only a script that was used up needs the flag set
  // from its first new key.
  if (was_used_up && next_ < script_.size()) next_typed_ = script_[next_].typed_ahead;
  empty_polls_at_end_ = 0;
}

}  // namespace tabulane
