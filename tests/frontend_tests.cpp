// The front ends: key scripts, the scripted keyboard, headless runs and the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tabulane/frontend/command_line.h"
#include "tabulane/frontend/cp437.h"
#include "tabulane/frontend/key_script.h"
#include "tabulane/frontend/scripted_keyboard.h"
#include "tabulane/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

// Script keys, none typed ahead.
std::vector<ScriptKey> typed(std::initializer_list<uint16_t> words) {
  std::vector<ScriptKey> out;
  for (uint16_t word : words) out.push_back({word, false});
  return out;
}

struct ValidScript {
  const char* name;
  std::string script;
  std::vector<ScriptKey> keys;
};

TEST(KeyScript, ParsesValidScripts) {
  const std::vector<ValidScript> cases = {
      {"empty", "", {}},
      {"characters", "a1 /", typed({'a', '1', ' ', '/'})},
      {"newlines ignored", "a\nb\r\nc\r", typed({'a', 'b', 'c'})},
      {"literal tab", "\t", typed({k::kTab})},
      {"names any case", "{ESC}{esc}{Return}{ENTER}{space}{TAB}{bs}",
       typed({k::kEscape, k::kEscape, k::kReturn, k::kReturn, k::kSpace, k::kTab, k::kBackspace})},
      {"movement keys", "{UP}{DOWN}{LEFT}{RIGHT}{HOME}{END}{PGUP}{PGDN}{INS}{DEL}",
       typed({k::kUp, k::kDown, k::kLeft, k::kRight, k::kHome, k::kEnd, k::kPageUp, k::kPageDown,
              k::kInsert, k::kDelete})},
      {"function keys", "{F1}{f2}{F9}{F10}{HELP}{ZOOM}{TUTORIAL}{SERVICES}",
       typed({0x190, 0x191, 0x198, 0x199, 0x190, 0x19A, 0x199, '/'})},
      {"control keys", "{CTRL-A}{ctrl-m}{Ctrl-Z}", typed({0x01, 0x0D, 0x1A})},
      {"hex words", "{0x105}{0X1a}{0xFFFF}{0x0}{0x00d}", typed({0x105, 0x1A, 0xFFFF, 0, 0x0D})},
      {"literal braces", "{{}a}", typed({'{', '}', 'a', '}'})},
      {"code page 437", "\xC3\xA9\xC2\xBD\xE2\x94\x80\xC2\xA0", typed({0x82, 0xAB, 0xC4, 0xFF})},
      {"control glyph", "\xE2\x98\xBA", typed({0x01})},
      {"typed ahead",
       "{AHEAD}x y{ahead}{ESC}",
       {{'x', true}, {' ', false}, {'y', false}, {k::kEscape, true}}},
      {"ahead across a newline", "{AHEAD}\nz", {{'z', true}}},
      {"ahead repeated", "{AHEAD}{AHEAD}z", {{'z', true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_key_script(c.script), c.keys);
  }
}

TEST(KeyScript, EveryNameInTheTableParsesToItsKey) {
  for (const KeyName& entry : key_names()) {
    std::string lower = entry.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(entry.name), lower}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(parse_key_script("{" + name + "}"), typed({entry.key}));
    }
  }
}

TEST(KeyScript, TheUsersReferenceListsEveryName) {
  std::ifstream file(std::string(TUTOR_TEST_DATA) + "/../../docs/cli.md");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  for (const KeyName& entry : key_names()) {
    const std::string name = entry.name;
    // The control keys are written as one range, CTRL-A ... CTRL-Z.
    if (name.starts_with("CTRL-") && name != "CTRL-A" && name != "CTRL-Z") continue;
    EXPECT_NE(text.str().find("`" + name + "`"), std::string::npos) << name;
  }
}

struct BadScript {
  std::string script;
  int line;
  int column;
  const char* problem;
};

TEST(KeyScript, ReportsWhereAScriptIsMalformed) {
  const std::vector<BadScript> cases = {
      {"{", 1, 1, "'{' without a closing '}'"},
      {"ab{ESC", 1, 3, "'{' without a closing '}'"},
      {"a\n{ES\nC}", 2, 1, "'{' without a closing '}'"},
      {"{}", 1, 1, "empty key name {}"},
      {"x\n  {FOO}", 2, 3, "unknown key name {FOO}"},
      {"{ ESC}", 1, 1, "unknown key name { ESC}"},
      {"{F11}", 1, 1, "unknown key name {F11}"},
      {"{0x}", 1, 1, "bad hex key word {0x}"},
      {"{0x12345}", 1, 1, "bad hex key word {0x12345}"},
      {"{0xG1}", 1, 1, "bad hex key word {0xG1}"},
      {"{AHEAD}", 1, 1, "{AHEAD} with no key after it"},
      {"ab\n{AHEAD}\n\n", 2, 1, "{AHEAD} with no key after it"},
      {"\xC3\xA9\xE2\x94\x80{BAD}", 1, 3, "unknown key name {BAD}"},
      {"{{{ESC}x{Q}", 1, 9, "unknown key name {Q}"},
      {"\r\n{X}", 2, 1, "unknown key name {X}"},
      {"\xE2\x82\xAC", 1, 1, "character U+20AC is not in code page 437"},
      {"a\xFF", 1, 2, "invalid UTF-8"},
      {"\xC3", 1, 1, "invalid UTF-8"},
      {"\xC0\xAF", 1, 1, "invalid UTF-8"},      // overlong '/'
      {"\xED\xA0\x80", 1, 1, "invalid UTF-8"},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parse_key_script(c.script);
      ADD_FAILURE() << "parsed";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      EXPECT_EQ(error.what(), "key script, line " + std::to_string(c.line) + " column " +
                                  std::to_string(c.column) + ": " + c.problem);
    }
  }
}

TEST(Cp437, MapsBothWaysForEveryByte) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, static_cast<char32_t>(byte));
    }
    // Control bytes show glyphs, but as characters they stay themselves.
    const uint8_t expected = static_cast<uint8_t>(byte);
    EXPECT_EQ(unicode_to_cp437(byte < 0x80 ? static_cast<char32_t>(byte) : glyph), expected);
    std::string utf8;
    append_utf8(utf8, glyph);
    const auto decoded = decode_utf8(utf8, 0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->character, glyph);
    EXPECT_EQ(decoded->length, utf8.size());
  }
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(cp437_to_unicode(0xDA), U'\u250C');  // the frame corner the tutorial draws
}

// --- the scripted keyboard ---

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

// --- the command line ---

TEST(CommandLine, ReadsOptionsIntoTheirFields) {
  const CommandLine line = parse_command_line(
      {"--headless", "--keys", "ab{ESC}", "--lessons", "/l", "--module=/m/tutor.mod", "--tutorial",
       "--rows", "26", "--cols=81", "--no-graphics", "--no-comm", "--drive", "b", "--room", "0",
       "--attrs", "--beeps"});
  EXPECT_TRUE(line.headless);
  EXPECT_EQ(line.keys, "ab{ESC}");
  EXPECT_FALSE(line.keys_file);
  EXPECT_EQ(line.lessons_dir, "/l");
  EXPECT_EQ(line.module_path, "/m/tutor.mod");
  EXPECT_TRUE(line.tutorial);
  EXPECT_EQ(line.rows, 26);
  EXPECT_EQ(line.cols, 81);
  EXPECT_FALSE(line.graphics_driver);
  EXPECT_FALSE(line.comm_driver);
  EXPECT_EQ(line.drive, 'B');
  EXPECT_EQ(line.cell_room, 0u);
  EXPECT_TRUE(line.attrs);
  EXPECT_TRUE(line.beeps);

  const CommandLine defaults = parse_command_line({});
  EXPECT_FALSE(defaults.headless);
  EXPECT_FALSE(defaults.rows);
  EXPECT_TRUE(defaults.graphics_driver);
  EXPECT_TRUE(defaults.comm_driver);
  EXPECT_EQ(defaults.drive, 'C');

  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--keys", "a", "--help"}).help) << "help wins over checks";
}

TEST(CommandLine, RefusesBadArgumentsNamingTheProblem) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-h"}, "unknown option '-h'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--headless", "--keys"}, "option --keys needs a value"},
      {{"--rows"}, "option --rows needs a value"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--rows", "abc"}, "--rows: 'abc' is not a whole number"},
      {{"--rows", "-3"}, "--rows: '-3' is not a whole number"},
      {{"--rows", "25x"}, "--rows: '25x' is not a whole number"},
      {{"--rows="}, "--rows: '' is not a whole number"},
      {{"--rows", "4"}, "--rows: 4 is out of range (5 to 255)"},
      {{"--cols", "99999999999999999999999"},
       "--cols: 99999999999999999999999 is out of range (13 to 255)"},
      {{"--rows", "200", "--cols", "200"},
       "a screen of 200 x 200 is too large (at most 16383 cells)"},
      {{"--room", "x1"}, "--room: 'x1' is not a whole number"},
      {{"--drive", "CD"}, "--drive: 'CD' is not a drive letter (A to Z)"},
      {{"--drive", "1"}, "--drive: '1' is not a drive letter (A to Z)"},
      {{"--module", ""}, "option --module needs a value"},
      {{"--headless", "--keys", "a", "--keys-file", "f"},
       "--keys and --keys-file both given: use one key script"},
      {{"--keys", "a"}, "--keys works only with --headless"},
      {{"--attrs"}, "--attrs works only with --headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse_command_line(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace tabulane
