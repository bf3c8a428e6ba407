/*
 * Turns key script text into a list of key words in one left-to-right pass. The loop decides by
 * the character at position_: line ends are skipped, a brace opens an escape or a name, and the
 * rest is decoded as UTF-8 and mapped to code page 437. The helpers move past what they accept,
 * and a fault throws at the place where its key or marker began, so no partial list gets out.
 */
#include "tabulane/frontend/key_script.h"

#include <cstdio>
#include <optional>

#include "text/excerpt.h"

#include "text/cp437.h"
#include "text/key_names.h"

namespace tabulane {
namespace {

// The marker for the key after it; not a key itself.
constexpr std::string_view kAheadName = "AHEAD";

class Parser {
 public:
  // Keeps only a view, so the text must outlive the parser.
  explicit Parser(std::string_view text) : text_(text) {}

  std::vector<ScriptKey> parse() {
    std::optional<Place> pending_ahead;  // where an {AHEAD} waits for its key
    while (position_ < text_.size()) {
      const Place here = place_;
      const char c = text_[position_];
      if (c == '\n') {
        advance(1);
        ++place_.line;
        place_.column = 1;
        continue;
      }
      if (c == '\r') {
        advance(1);
        continue;
      }
      std::optional<uint16_t> key;
      // Tested before the named form, which would take the second brace as the start of a name.
      if (c == '{' && position_ + 1 < text_.size() && text_[position_ + 1] == '{') {
        advance(2, 2);
        key = '{';
      } else if (c == '{') {
        const std::string_view inside = braced(here);
        if (same_key_name(inside, kAheadName)) {
          // Newlines before the key do not clear the mark, and a second {AHEAD} only replaces the
          // place.
          pending_ahead = here;
          continue;
        }
        key = key_from_name(inside);
        if (!key) {
          const char* what = is_hex_key_name(inside) ? "bad hex key word {" : "unknown key name {";
          throw KeyScriptError(here.line, here.column, what + excerpt(inside) + "}");
        }
      } else {
        key = character_key(here);
      }
      keys_.push_back({*key, pending_ahead.has_value()});
      pending_ahead.reset();
    }
    if (pending_ahead) {
      throw KeyScriptError(pending_ahead->line, pending_ahead->column,
                           "{AHEAD} with no key after it");
    }
    return std::move(keys_);
  }

 private:
  struct Place {
    int line = 1;
    int column = 1;
  };

  // Columns count characters, so a multi-byte character moves one column.
  void advance(size_t bytes, int columns = 1) {
    position_ += bytes;
    place_.column += columns;
  }

  // The text between '{' and '}' on one line; consumes both braces.
  std::string_view braced(Place open) {
    const size_t start = position_ + 1;
    // Stopping at a newline keeps an unclosed brace from swallowing the following lines up to some
    // later '}'.
    const size_t close = text_.find_first_of("}\n", start);
    if (close == std::string_view::npos || text_[close] != '}') {
      throw KeyScriptError(open.line, open.column, "'{' without a closing '}'");
    }
    const std::string_view inside = text_.substr(start, close - start);
    if (inside.empty()) throw KeyScriptError(open.line, open.column, "empty key name {}");
    // Names are ASCII, so every byte up to the '}' is one column; anything else is an
    // unknown name and reported before the columns would matter.
    advance(close + 1 - position_, static_cast<int>(close + 1 - position_));
    return inside;
  }

  // Moves on by the decoded length only once the character has a code page 437 byte: é takes two
  // bytes of text, one column, and gives key 0x82.
  uint16_t character_key(Place here) {
    const auto decoded = decode_utf8(text_, position_);
    if (!decoded) throw KeyScriptError(here.line, here.column, "invalid UTF-8");
    const auto byte = unicode_to_cp437(decoded->character);
    if (!byte) {
      // Even a full 32-bit value needs ten characters and the terminator, so 16 bytes hold it.
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(decoded->character));
      throw KeyScriptError(here.line, here.column,
                           std::string("character ") + code + " is not in code page 437");
    }
    advance(decoded->length);
    return *byte;
  }

  std::string_view text_;
  size_t position_ = 0;
  Place place_;
  std::vector<ScriptKey> keys_;
};

}  // namespace

KeyScriptError::KeyScriptError(int line, int column, const std::string& problem)
    : std::runtime_error("key script, line " + std::to_string(line) + " column " +
                         std::to_string(column) + ": " + problem),
      line_(line),
      column_(column) {}

std::vector<ScriptKey> parse_key_script(std::string_view text) {
  return Parser(text).parse();
}

}  // namespace tabulane
