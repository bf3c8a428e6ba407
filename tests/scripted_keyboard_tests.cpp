// The scripted keyboard: a key script typed as a user would, and keys typed ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "text/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

constexpr uint16_t kNone = tutor_abi::kNoKey;

ScriptedKeyboard keyboard_for(const char* script) {
  return ScriptedKeyboard(parse_key_script(script));
}

TEST(ScriptedKeyboard, ReadTakesKeysInOrderWithTheKeyAsAuxWord) {
  auto keyboard = keyboard_for("a{F10}");
  auto first = keyboard.read();
  EXPECT_EQ(first.key, 'a');
  EXPECT_EQ(first.aux, 'a');
  EXPECT_EQ(keyboard.read().key, k::kTutorial);
  EXPECT_EQ(keyboard.keys_taken(), 2u);
  EXPECT_THROW(keyboard.read(), EndOfInput);
  EXPECT_EQ(keyboard.polls(), 0u);
}

TEST(ScriptedKeyboard, PollSeesAKeyOnlyAfterAnEmptyPoll) {
  auto keyboard = keyboard_for("ab");
  EXPECT_EQ(keyboard.poll().key, kNone);
  auto waiting = keyboard.poll();
  EXPECT_EQ(waiting.key, 'a');
  EXPECT_EQ(waiting.aux, 'a');
  EXPECT_EQ(keyboard.poll().key, 'a') << "a poll does not take the key";
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, kNone) << "the next key is not typed yet";
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.polls(), 5u);
  EXPECT_EQ(keyboard.keys_taken(), 2u);
}

TEST(ScriptedKeyboard, TypedAheadKeysAreSeenAtOnce) {
  auto keyboard = keyboard_for("{AHEAD}a{AHEAD}bc");
  EXPECT_EQ(keyboard.poll().key, 'a');
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.poll().key, kNone);
  EXPECT_EQ(keyboard.poll().key, 'c');
}

// A prompt that throws away what was typed ahead: take keys while a poll sees one.
std::vector<uint16_t> drain(Keyboard& keyboard) {
  std::vector<uint16_t> dropped;
  while (keyboard.poll().key != kNone) dropped.push_back(keyboard.read().key);
  return dropped;
}

TEST(ScriptedKeyboard, DrainingThrowsAwayOnlyTypedAheadKeys) {
  struct Case {
    const char* script;
    std::vector<uint16_t> dropped;
    uint16_t next_read;
  };
  const std::vector<Case> cases = {
      {"x", {}, 'x'},
      {"{AHEAD}xy", {'x'}, 'y'},
      {"{AHEAD}x{AHEAD}{ESC}y", {'x', k::kEscape}, 'y'},
      {"x{AHEAD}y", {}, 'x'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto keyboard = keyboard_for(c.script);
    EXPECT_EQ(drain(keyboard), c.dropped);
    EXPECT_EQ(keyboard.read().key, c.next_read);
  }
}

// Keys added after the script ran out (a test typing in turns) go on as if the script had
// held them: the end is forgotten, and a poll still sees a key only once it is typed.
TEST(ScriptedKeyboard, AppendedKeysGoOnAfterTheEnd) {
  auto keyboard = keyboard_for("a");
  EXPECT_EQ(keyboard.read().key, 'a');
  EXPECT_EQ(keyboard.poll().key, kNone);
  EXPECT_THROW(keyboard.poll(), EndOfInput);
  keyboard.append(parse_key_script("b{AHEAD}c"));
  EXPECT_EQ(keyboard.keys_left(), 2u);
  EXPECT_EQ(keyboard.poll().key, kNone) << "b is not typed yet";
  EXPECT_EQ(keyboard.poll().key, 'b');
  EXPECT_EQ(keyboard.read().key, 'b');
  EXPECT_EQ(keyboard.poll().key, 'c') << "typed ahead";
  EXPECT_EQ(keyboard.read().key, 'c');
  EXPECT_THROW(keyboard.read(), EndOfInput);
  // Appended while keys are left: they wait behind them.
  auto typing = keyboard_for("x");
  typing.append(parse_key_script("y"));
  EXPECT_EQ(typing.read().key, 'x');
  EXPECT_EQ(typing.read().key, 'y');
}

TEST(ScriptedKeyboard, UsedUpScriptEndsOnReadAndOnTheSecondEmptyPollInARow) {
  {
    ScriptedKeyboard keyboard({});
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.poll(), EndOfInput);
    EXPECT_THROW(keyboard.poll(), EndOfInput) << "stays ended";
  }
  {
    auto keyboard = keyboard_for("a");
    EXPECT_EQ(keyboard.poll().key, kNone);  // types 'a'
    EXPECT_EQ(keyboard.poll().key, 'a');
    EXPECT_EQ(keyboard.read().key, 'a');
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.poll(), EndOfInput);
  }
  {
    auto keyboard = keyboard_for("a");
    EXPECT_EQ(keyboard.read().key, 'a');
    EXPECT_EQ(keyboard.poll().key, kNone);
    EXPECT_THROW(keyboard.read(), EndOfInput);
  }
}

}  // namespace
}  // namespace tabulane
