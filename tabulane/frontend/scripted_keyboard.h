// The keyboard of headless runs and tests: it plays a key script. A key counts as typed
// only once the program waits for it, so a program that throws away keys typed ahead (as
// the tutorial's prompts do) throws away only the keys the script marks {AHEAD}:
//   - read() takes the next key, typed or not;
//   - poll() reports the next key only once it is typed. A poll that finds none types the
//     next key, so the poll after it reports it;
//   - a key marked typed_ahead is typed as soon as the key before it is taken (the first
//     key: from the start), so the first poll already sees it.
// When the script is used up, read() throws EndOfInput, and so does the second poll in a
// row that finds nothing (no read between them): the program is waiting for a key that
// will never come. The first such poll reports no key.
#pragma once

#include <cstddef>
#include <vector>

#include "tabulane/frontend/key_script.h"
#include "tabulane/keyboard.h"

namespace tabulane {

class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::vector<ScriptKey> script);

  // The auxiliary word of every key is the key word itself: the script has no scan codes.
  tutor_abi::KeyWords read() override;
  tutor_abi::KeyWords poll() override;

  // More keys at the end of the script, as if it had gone on: a program driven in turns
  // (a test, one key sequence at a time) gets each turn's keys before it runs again.
  void append(const std::vector<ScriptKey>& keys);

  size_t keys_taken() const { return next_; }
  size_t keys_left() const { return script_.size() - next_; }
  size_t polls() const { return polls_; }

 private:
  void move_to_next_key();

  std::vector<ScriptKey> script_;
  size_t next_ = 0;          // the key read() takes next
  bool next_typed_ = false;  // whether the key at next_ is typed yet
  size_t polls_ = 0;
  int empty_polls_at_end_ = 0;  // polls in a row, since the last read, with the script used up
};

}  // namespace tabulane
