// Key scripts: the keys of a headless run or a test, written as text.
//
//   Every character is one key, its code page 437 byte (the text is UTF-8); newlines and
//   carriage returns are ignored. {NAME} is a named key (case-insensitive, see
//   key_names()), {0x1A5} a key word in hex (1 to 4 digits), {{ a literal '{'; a '}' on
//   its own is itself. {AHEAD} marks the next key as typed ahead (ScriptedKeyboard).
//
// docs/cli.md is the reference for users.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/key_names.h"

namespace tabulane {

struct ScriptKey {
  uint16_t key;
  // Typed as soon as the key before it has been taken, so a poll sees it at once.
  bool typed_ahead;

  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};

// A malformed script. what() reads "key script, line L column C: <problem>"; lines and
// columns count from 1, columns in characters.
class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(int line, int column, const std::string& problem);
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// The keys of a script, in order. Throws KeyScriptError at its first fault.
std::vector<ScriptKey> parse_key_script(std::string_view text);

}  // namespace tabulane
