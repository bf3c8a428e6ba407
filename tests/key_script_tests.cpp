// Key scripts: what the headless runs and the tests type, and the names of their keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tabulane/frontend/key_script.h"
#include "text/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

// Script keys, none typed ahead.
std::vector<ScriptKey> typed(std::initializer_list<uint16_t> words) {
  std::vector<ScriptKey> out;
  // The false says the key is not typed ahead; a case that needs the flag set spells out its
  // ScriptKey list instead.
  for (uint16_t word : words) out.push_back({word, false});
  return out;
}

// The name labels a failing case, since the script itself may be empty or hold control characters.
struct ValidScript {
  const char* name;
  std::string script;
  std::vector<ScriptKey> keys;
};

TEST(KeyScript, ParsesValidScripts) {
  // {AHEAD} marks just the next key: in {AHEAD}x y the x is flagged, the space and y are not, and
  // a newline in between does not use the mark up. A doubled {{ gives one brace, while a lone
  // closing brace stands for itself.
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
    // The cast to unsigned char comes first because std::tolower is undefined for a negative char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(entry.name), lower}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(parse_key_script("{" + name + "}"), typed({entry.key}));
    }
  }
}

TEST(KeyScript, TheUsersReferenceListsEveryName) {
  std::ifstream file(std::string(TUTOR_TEST_DATA) + "/../../docs/cli.md");
  // Stops here when the reference can't be opened; otherwise every name would be reported as
  // missing from an empty text.
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  for (const KeyName& entry : key_names()) {
    const std::string name = entry.name;
    // The control keys are written as one range, CTRL-A ... CTRL-Z.
    if (name.starts_with("CTRL-") && name != "CTRL-A" && name != "CTRL-Z") continue;
    // The backquotes are part of the search, so that F1 is not taken as listed just because F10
    // is.
    EXPECT_NE(text.str().find("`" + name + "`"), std::string::npos) << name;
  }
}

// Line and column count from 1, and the column counts characters, not bytes: é and ─ take five
// bytes before {BAD}, yet it is at column 3.
struct BadScript {
  std::string script;
  int line;
  int column;
  const char* problem;
};

TEST(KeyScript, ReportsWhereAScriptIsMalformed) {
  // The position is where the faulty item begins, not where the fault is noticed: {AHEAD} with
  // only newlines after it is reported at its own brace. In {{{ESC}x{Q} the doubled brace takes
  // columns 1 and 2, {ESC} 3 to 7 and x 8, so {Q} is at 9. A key name can't run over a newline,
  // and \r\n counts as one line end.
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
      {"\xCE\xB2", 1, 1, "character U+03B2 is not in code page 437"},  // β is not ß here
      {"a\xFF", 1, 2, "invalid UTF-8"},
      {"\xC3", 1, 1, "invalid UTF-8"},
      {"\xC0\xAF", 1, 1, "invalid UTF-8"},      // overlong '/'
      {"\xED\xA0\x80", 1, 1, "invalid UTF-8"},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parse_key_script(c.script);
      // Reached only when nothing was thrown; it records the failure and the loop goes on to the
      // next script.
      ADD_FAILURE() << "parsed";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      // The message repeats the position in its prefix, so the text and the two accessors must
      // agree.
      EXPECT_EQ(error.what(), "key script, line " + std::to_string(c.line) + " column " +
                                  std::to_string(c.column) + ": " + c.problem);
    }
  }
}

}  // namespace
}  // namespace tabulane
