// The text vocabulary the front ends and the lesson tools share: code page 437, UTF-8 and
// the names of key words.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "text/excerpt.h"
#include "text/key_names.h"
#include "text/keys.h"

namespace tabulane {
namespace {

// Checks the shared text helpers with tables of inputs and expected results, each test standing
// alone with no state carried between them. Bytes go to Unicode, then through UTF-8 and back, so a
// mistake in one direction shows up as a failed round trip. The key-name tests look names up one
// by one, then walk the table returned by key_names(), whose order matters because the first entry
// for a key counts as its usual name.
TEST(Cp437, MapsBothWaysForEveryByte) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, static_cast<char32_t>(byte));
    }
    // Control bytes show glyphs, but as characters they stay themselves.
    const uint8_t expected = static_cast<uint8_t>(byte);
    // Below 0x80 the way back starts from the code point equal to the byte, so 0x01 is tried as
    // U+0001; from 0x80 up it starts from the glyph.
    const char32_t character = byte < 0x80 ? static_cast<char32_t>(byte) : glyph;
    EXPECT_EQ(unicode_to_cp437(character), expected);
    EXPECT_EQ(unicode_to_cp437(character, LookAlikes::kAccept), expected);
    // These bytes have two characters leading back to them, the control character tested above and
    // the glyph the screen shows.
    if (byte < 0x20 || byte == 0x7F) {
      EXPECT_EQ(unicode_to_cp437(glyph), expected);
    }
    std::string utf8;
    append_utf8(utf8, glyph);
    const auto decoded = decode_utf8(utf8, 0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->character, glyph);
    EXPECT_EQ(decoded->length, utf8.size());
  }
  // Zero stays out of the loop because it does not round-trip: it shows as a blank, and a blank
  // converts back to 0x20.
  EXPECT_EQ(cp437_to_unicode(0), U' ');  // the screen shows 0x00 as a blank
  EXPECT_EQ(unicode_to_cp437(U'\0'), 0);
  EXPECT_EQ(cp437_to_unicode(0xDA), U'\u250C');  // the frame corner the tutorial draws
  EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
}

TEST(Cp437, LookAlikesOnlyWhenAsked) {
  struct Case {
    char32_t character;
    std::optional<uint8_t> refused;
    std::optional<uint8_t> accepted;
  } cases[] = {
      {U'\u03B2', std::nullopt, 0xE1},  // β for ß
      {U'\u03BC', std::nullopt, 0xE6},  // μ for µ
      {U'\u00DF', 0xE1, 0xE1},
      {U'\u00B5', 0xE6, 0xE6},
      {U'\u20AC', std::nullopt, std::nullopt},  // € is in no form
      {U'\u0391', std::nullopt, std::nullopt},  // nor is the capital alpha
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.character));
    // The call without a second argument must agree with kRefuse, so callers get look-alikes only
    // by asking for them.
    EXPECT_EQ(unicode_to_cp437(c.character), c.refused);
    EXPECT_EQ(unicode_to_cp437(c.character, LookAlikes::kRefuse), c.refused);
    EXPECT_EQ(unicode_to_cp437(c.character, LookAlikes::kAccept), c.accepted);
  }
}

TEST(Utf8, EncodesAndDecodesEveryLength) {
  struct Case {
    char32_t character;
    const char* utf8;
  } cases[] = {
      {U'a', "a"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2500', "\xE2\x94\x80"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    append_utf8(utf8, c.character);
    EXPECT_EQ(utf8, c.utf8);
    // The leading x puts the sequence at offset 1, so the length must count from the position
    // given: 2 for U+00E9, not 3.
    const auto decoded = decode_utf8("x" + utf8, 1);
    ASSERT_TRUE(decoded) << c.utf8;
    EXPECT_EQ(decoded->character, c.character);
    EXPECT_EQ(decoded->length, utf8.size());
  }
}

TEST(Utf8, RefusesMalformedSequences) {
  const std::vector<std::string> cases = {
      "",                  // nothing at the position
      "\x80",              // a continuation byte first
      "\xFF",              // no lead byte
      "\xC3",              // cut off
      "\xE2\x94",          // cut off
      "\xC3(",             // not a continuation
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong '/'
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(decode_utf8(text, 0)) << testing::PrintToString(text);
  }
  EXPECT_FALSE(decode_utf8("ab", 2)) << "past the end";
}

// Outside text in a message: a message stays one line of valid UTF-8 whatever it quotes.
TEST(Excerpt, CutsByCharactersAndHidesWhatIsNotText) {
  const std::string e_acute = "\xc3\xa9";
  std::string thirty_e_acute;
  for (int i = 0; i < 30; ++i) thirty_e_acute += e_acute;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), std::string(40, 'a') + "..."},
      {"a\x1b[2Jb\n", "a?[2Jb?"},
      {"a\x7f\xc2\x85" "b", "a??b"},  // DEL and a C1 control (NEL)
      {std::string(39, 'a') + e_acute + e_acute, std::string(39, 'a') + e_acute + "..."},
      {thirty_e_acute, thirty_e_acute},  // 30 characters of two bytes each: all shown
      {"x" + thirty_e_acute + "yyyyyyyyyyy", "x" + thirty_e_acute + "yyyyyyyyy..."},
      {"\xc3(\xff\xe2\x82", "?(???"},  // bytes that are not UTF-8, a character cut off
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(excerpt(text), shown) << text;
  EXPECT_EQ(excerpt("abcdef", 3), "abc...");
  EXPECT_EQ(excerpt(e_acute + e_acute + e_acute + e_acute, 3), e_acute + e_acute + e_acute + "...");
}

// A name must match whole, without regard to case, and a hex word takes one to four digits. Key 0
// is a valid answer for 0x0, which is why a missing key is nullopt and not zero.
TEST(KeyNames, NamesAndHexWordsGiveTheirKeys) {
  namespace k = keys;
  struct Case {
    const char* name;
    std::optional<uint16_t> key;
  } cases[] = {
      {"ESC", k::kEscape},
      {"esc", k::kEscape},
      {"Return", k::kReturn},
      {"ENTER", k::kReturn},
      {"PgDn", k::kPageDown},
      {"F1", k::kF1},
      {"help", k::kHelp},
      {"F10", k::kF10},
      {"TUTORIAL", k::kTutorial},
      {"SERVICES", '/'},
      {"ctrl-z", 0x1A},
      {"0x105", 0x105},
      {"0X1a", 0x1A},
      {"0x0", 0},
      {"0xFFFF", 0xFFFF},
      {"0x00d", 0x0D},
      {"", std::nullopt},
      {"F11", std::nullopt},
      {" ESC", std::nullopt},
      {"ESC ", std::nullopt},
      {"AHEAD", std::nullopt},  // a key script's marker, not a key
      {"0x", std::nullopt},
      {"0x12345", std::nullopt},
      {"0xG1", std::nullopt},
      {"0x-1", std::nullopt},
      {"x105", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
  }
}

TEST(KeyNames, EveryNameInTheTableIsUpperCaseAndGivesItsKey) {
  for (const KeyName& entry : key_names()) {
    std::string lower = entry.name;
    for (char& c : lower) {
      EXPECT_FALSE(c >= 'a' && c <= 'z') << entry.name;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    EXPECT_EQ(key_from_name(entry.name), entry.key) << entry.name;
    EXPECT_EQ(key_from_name(lower), entry.key) << lower;
    // A table name starting with 0x could be taken for a hex word, so none may look like one.
    EXPECT_FALSE(is_hex_key_name(entry.name)) << entry.name;
  }
}

// The lookup stops at the first match, so a further name for a key, such as ENTER beside RETURN,
// has to stand after the usual one in the table.
TEST(KeyNames, TheFirstOfTwoNamesForAKeyIsItsUsualName) {
  auto first_name = [](uint16_t key) -> std::string {
    for (const KeyName& entry : key_names()) {
      if (entry.key == key) return entry.name;
    }
    return "";
  };
  EXPECT_EQ(first_name(keys::kReturn), "RETURN");
  EXPECT_EQ(first_name(keys::kHelp), "F1");
  EXPECT_EQ(first_name(keys::kTutorial), "F10");
}

TEST(KeyNames, ComparingNames) {
  EXPECT_TRUE(same_key_name("ahead", "AHEAD"));
  EXPECT_TRUE(same_key_name("Ctrl-A", "CTRL-A"));
  EXPECT_FALSE(same_key_name("AHEA", "AHEAD"));
  EXPECT_FALSE(same_key_name("CTRL_A", "CTRL-A"));
  // The last bytes, 0xA9 and 0x89, differ by 0x20 just as a and A do, so a fold that ignored that
  // bit without checking for a letter would wrongly match them.
  EXPECT_FALSE(same_key_name("\xC3\xA9", "\xC3\x89")) << "only ASCII letters fold";
  // Only the prefix decides here: 0x counts as a hex word although key_from_name finds no key in
  // it.
  EXPECT_TRUE(is_hex_key_name("0x"));
  EXPECT_TRUE(is_hex_key_name("0XZZ"));
  EXPECT_FALSE(is_hex_key_name("0"));
  EXPECT_FALSE(is_hex_key_name("x0"));
}

}  // namespace
}  // namespace tabulane
