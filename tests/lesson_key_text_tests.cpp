// Key texts of lesson sources: what parses, the faults with their columns, every key word
// written and read back, and the names headless key scripts use.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/frontend/key_script.h"
#include "tests/support/lesson_sources.h"
#include "tools/lesson_format/key_text.h"

namespace {

using namespace testing_support;

// Names are read in either case and several may share a word, as F1 and HELP do. A doubled opening
// brace is a literal one, while a closing brace stands for itself: "}{{x" gives three keys. CTRL
// with a letter is the letter's code less 0x40, so Q, 0x51, gives 0x11. Other characters give
// their code page 437 byte.
TEST(LessonToolsKeys, KeyTextsParse) {
  struct Case {
    const char* text;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"a", {'a'}},
      {"Sales 1", {'S', 'a', 'l', 'e', 's', ' ', '1'}},
      {"{ESC}{esc}{Esc}", {0x1B, 0x1B, 0x1B}},
      {"{RETURN}{ENTER}{SPACE}{TAB}{BS}", {0x0D, 0x0D, 0x20, 0x09, 0x08}},
      {"{UP}{DOWN}{LEFT}{RIGHT}", {0x101, 0x102, 0x103, 0x104}},
      {"{PGDN}{PGUP}{HOME}{END}{INS}{DEL}", {0x105, 0x106, 0x107, 0x108, 0x109, 0x10A}},
      {"{F1}{HELP}{F2}{F9}{F10}{TUTORIAL}{ZOOM}",
       {0x190, 0x190, 0x191, 0x198, 0x199, 0x199, 0x19A}},
      {"{SERVICES}/", {'/', '/'}},
      {"{CTRL-A}{CTRL-Q}{ctrl-z}", {0x01, 0x11, 0x1A}},
      {"{0x105}{0X1a}{0x0}{0xFFFF}", {0x105, 0x1A, 0x0, 0xFFFF}},
      {"{{}", {'{', '}'}},
      {"}{{x", {'}', '{', 'x'}},
      {"é½", {0x82, 0xAB}},
      {"☺⌂", {0x01, 0x7F}},
      {"βμ", {0xE1, 0xE6}},  // what editors write for ß and µ
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    KeyTextError error;
    EXPECT_TRUE(parse_keys(c.text, keys, error)) << c.text << ": " << error.message;
    EXPECT_EQ(keys, c.keys) << c.text;
  }
}

// Columns count from 1 and point at the start of the faulty item, not at where reading stopped: in
// "ab{FOO}" that is the brace at 3. Five hex digits are refused because a key word has 16 bits.
TEST(LessonToolsKeys, FaultyKeyTextsSayWhereAndWhat) {
  struct Case {
    const char* text;
    size_t column;
    const char* fragment;
  } cases[] = {
      {"ab{FOO}", 3, "unknown key {FOO}"},
      {"{0x12345}", 1, "unknown key {0x12345}"},
      {"{0xG1}", 1, "unknown key"},
      {"{}", 1, "unknown key {}"},
      {"x{ESC", 2, "without a closing"},
      {"a\tb", 2, "write {TAB}"},
      {"€", 1, "U+20AC"},
      {"a\x7f", 2, "U+007F"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> keys;
    KeyTextError error;
    EXPECT_FALSE(parse_keys(c.text, keys, error)) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.text << ": " << error.message;
  }
}

TEST(LessonToolsKeys, EveryKeyWordWritesAndReadsBack) {
  // The counter is wider than a key word, since a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (uint32_t key = 0; key <= 0xFFFF; ++key) {
    const uint16_t one[] = {static_cast<uint16_t>(key)};
    const std::string text = keys_text(one);
    std::vector<uint16_t> keys;
    KeyTextError error;
    ASSERT_TRUE(parse_keys(text, keys, error)) << key << " as " << text;
    // The words are compared and not the texts, because 0x0D can be written as RETURN or ENTER.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(keys, std::vector<uint16_t>{one[0]}) << text;
  }
  // Blanks at the ends stay visible; inside they are plain blanks.
  const uint16_t spaced[] = {' ', 'a', ' ', 'b', ' '};
  EXPECT_EQ(keys_text(spaced), "{SPACE}a b{SPACE}");
}

TEST(LessonToolsKeys, NamesReadAsInHeadlessKeyScripts) {
  // The names come from the key script's own table, so one added there is checked here without a
  // change to this test.
  for (const tabulane::KeyName& k : tabulane::key_names()) {
    const std::string text = std::string("{") + k.name + "}";
    std::vector<uint16_t> keys;
    KeyTextError error;
    ASSERT_TRUE(parse_keys(text, keys, error)) << text << ": " << error.message;
    const std::vector<tabulane::ScriptKey> script = tabulane::parse_key_script(text);
    // Must hold before script[0] is read below, and shows that a braced name is one key and not
    // its letters.
    ASSERT_EQ(script.size(), 1u) << text;
    EXPECT_EQ(keys, std::vector<uint16_t>{script[0].key}) << text;
  }
}

}  // namespace
