// The terminal's key decoding: curses' codes, the escape sequences it leaves undecoded, and
// what a terminal sends as a whole (the browser's input).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabulane/frontend/curses_keys.h"
#include "tabulane/frontend/terminal_input.h"
#include "text/keys.h"

// Last: curses defines macros with common names. Only its KEY_ codes are used here.
#include <curses.h>

namespace tabulane {
namespace {

namespace k = keys;

TEST(TerminalKeys, MapsCursesKeysToKeyWords) {
  struct Case {
    bool function_key;
    uint32_t code;
    std::optional<uint16_t> key;
  };
  const std::vector<Case> cases = {
      {true, KEY_UP, k::kUp},           {true, KEY_DOWN, k::kDown},
      {true, KEY_LEFT, k::kLeft},       {true, KEY_RIGHT, k::kRight},
      {true, KEY_PPAGE, k::kPageUp},    {true, KEY_NPAGE, k::kPageDown},
      {true, KEY_HOME, k::kHome},       {true, KEY_END, k::kEnd},
      {true, KEY_FIND, k::kHome},       {true, KEY_SELECT, k::kEnd},
      {true, KEY_IC, k::kInsert},       {true, KEY_DC, k::kDelete},
      {true, KEY_F(1), k::kHelp},       {true, KEY_F(5), 0x194},
      {true, KEY_F(10), k::kTutorial},  {true, KEY_F(11), k::kZoom},
      {true, KEY_F(12), std::nullopt},  {true, KEY_BACKSPACE, k::kBackspace},
      {true, KEY_ENTER, k::kReturn},    {true, KEY_MOUSE, std::nullopt},
      {false, 27, k::kEscape},          {false, '\r', k::kReturn},
      {false, '\n', k::kReturn},        {false, 127, k::kBackspace},
      {false, 8, k::kBackspace},        {false, '\t', k::kTab},
      {false, 0x1A, k::kControlZ},      {false, 0x03, 0x03},
      {false, 0, std::nullopt},         {false, 'a', 'a'},
      {false, '/', k::kServices},       {false, U'\u00E9', 0x82},  // é
      {false, U'\u2500', 0xC4},                                    // ─
      {false, U'\u0085', std::nullopt},                            // a C1 control, not typed text
      {false, U'\u20AC', std::nullopt},                            // € has no byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.function_key) + " " + std::to_string(c.code));
    EXPECT_EQ(curses_key_word(c.function_key, c.code), c.key);
  }
}

// What terminals send for the keypad keys when the terminal database does not decode them.
TEST(TerminalKeys, DecodesCommonEscapeSequences) {
  const struct {
    const char* sequence;
    std::optional<uint16_t> key;
  } cases[] = {
      {"[A", k::kUp},
      {"OB", k::kDown},
      {"[1;5C", k::kRight},  // with a modifier
      {"OD", k::kLeft},
      {"[H", k::kHome},
      {"OF", k::kEnd},
      {"[1~", k::kHome},
      {"[7~", k::kHome},
      {"[4~", k::kEnd},
      {"[8~", k::kEnd},
      {"[2~", k::kInsert},
      {"[3;2~", k::kDelete},
      {"[5~", k::kPageUp},
      {"[6~", k::kPageDown},
      {"OM", k::kReturn},  // keypad Enter
      {"OP", k::kHelp},
      {"O2P", k::kHelp},
      {"[1;2P", k::kHelp},  // Shift-F1 as xterm sends it
      {"[1;5S", 0x193},     // Control-F4
      {"[11~", k::kHelp},
      {"[[A", k::kHelp},
      {"[15~", 0x194},
      {"[21~", k::kTutorial},
      {"[23~", k::kZoom},
      {"Op", '0'},
      {"Oy", '9'},
      {"Ok", '+'},
      {"On", '.'},
      {"[24~", std::nullopt},   // F12: no key
      {"[200~", std::nullopt},  // bracketed paste start
      {"[", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(escape_sequence_key_word(c.sequence), c.key);
  }
}

// Where a sequence ends decides what the bytes after ESC are: cut short, a key is lost
// and its tail typed as text; read on too far, the next key is swallowed.
TEST(TerminalKeys, TellsWhereAnEscapeSequenceEnds) {
  using R = EscapeSequenceRead;
  const struct {
    std::string_view sequence;
    R read;
  } cases[] = {
      {"[", R::more},
      {"O", R::more},
      {"a", R::not_a_sequence},  // Esc, then the letter
      {"[1", R::more},
      {"[1;", R::more},
      {"[1;5", R::more},
      {"[1;5C", R::whole},
      {"[A", R::whole},
      {"[5~", R::whole},
      {"[[", R::more},  // the console's F1 to F5: one more letter
      {"[[A", R::whole},
      {"O5", R::more},  // SS3 with a modifier digit
      {"O5P", R::whole},
      {"OP", R::whole},
      {"[1234567890;", R::more},
      {"[1234567890;1", R::whole},  // longer than any key's: ended, and no key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(escape_sequence_read(c.sequence), c.read);
  }
}

// What the browser's terminal sends comes in chunks of several keys: each sequence must end
// where the terminal front end would end it, or the keys after it are lost or garbled.
TEST(TerminalKeys, SplitsTerminalInputIntoKeys) {
  const struct {
    std::string_view input;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"ab", {'a', 'b'}},
      {"\x1b[A\x1b[1;5Cx", {k::kUp, k::kRight, 'x'}},
      {"\x1b", {k::kEscape}},
      {"\x1bx", {k::kEscape, 'x'}},  // Esc, then a letter
      {"\x1b\x1b[B", {k::kEscape, k::kDown}},
      {"\x1bO5Pz", {k::kHelp, 'z'}},
      {"\x1b[[A1", {k::kHelp, '1'}},                        // the console's F1
      {"\x1b[200~pasted", {'p', 'a', 's', 't', 'e', 'd'}},  // an unknown sequence: no key
      {"\x1b[1234567890;1A", {'A'}},                        // ended at the longest a key has
      {"\x1b[\r", {k::kReturn}},                            // cut short by a control byte
      {"\r\n\x7f", {k::kReturn, k::kReturn, k::kBackspace}},
      {"\xc3\xa9\xff!", {0x82, '!'}},  // é, then a byte that is not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(keys_of_terminal_input(c.input), c.keys);
  }
}

}  // namespace
}  // namespace tabulane
