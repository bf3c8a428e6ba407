#include "tabulane/frontend/key_script.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "tabulane/frontend/cp437.h"
#include "tabulane/keys.h"

namespace tabulane {
namespace {

namespace k = keys;

constexpr KeyName kKeyNames[] = {
    {"ESC", k::kEscape},
    {"RETURN", k::kReturn},
    {"ENTER", k::kReturn},
    {"SPACE", k::kSpace},
    {"TAB", k::kTab},
    {"BS", k::kBackspace},
    {"UP", k::kUp},
    {"DOWN", k::kDown},
    {"LEFT", k::kLeft},
    {"RIGHT", k::kRight},
    {"HOME", k::kHome},
    {"END", k::kEnd},
    {"PGUP", k::kPageUp},
    {"PGDN", k::kPageDown},
    {"INS", k::kInsert},
    {"DEL", k::kDelete},
    {"F1", k::function_key(1)},
    {"F2", k::function_key(2)},
    {"F3", k::function_key(3)},
    {"F4", k::function_key(4)},
    {"F5", k::function_key(5)},
    {"F6", k::function_key(6)},
    {"F7", k::function_key(7)},
    {"F8", k::function_key(8)},
    {"F9", k::function_key(9)},
    {"F10", k::function_key(10)},
    {"HELP", k::kHelp},
    {"ZOOM", k::kZoom},
    {"SERVICES", k::kServices},
    {"TUTORIAL", k::kTutorial},
    {"CTRL-A", 0x01},
    {"CTRL-B", 0x02},
    {"CTRL-C", 0x03},
    {"CTRL-D", 0x04},
    {"CTRL-E", 0x05},
    {"CTRL-F", 0x06},
    {"CTRL-G", 0x07},
    {"CTRL-H", 0x08},
    {"CTRL-I", 0x09},
    {"CTRL-J", 0x0A},
    {"CTRL-K", 0x0B},
    {"CTRL-L", 0x0C},
    {"CTRL-M", 0x0D},
    {"CTRL-N", 0x0E},
    {"CTRL-O", 0x0F},
    {"CTRL-P", 0x10},
    {"CTRL-Q", 0x11},
    {"CTRL-R", 0x12},
    {"CTRL-S", 0x13},
    {"CTRL-T", 0x14},
    {"CTRL-U", 0x15},
    {"CTRL-V", 0x16},
    {"CTRL-W", 0x17},
    {"CTRL-X", 0x18},
    {"CTRL-Y", 0x19},
    {"CTRL-Z", 0x1A},
};

// The marker for the key after it; not a key itself.
constexpr std::string_view kAheadName = "AHEAD";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<uint16_t> named_key(std::string_view name) {
  for (const KeyName& entry : kKeyNames) {
    if (equal_ignoring_case(name, entry.name)) return entry.key;
  }
  return std::nullopt;
}

// "0x" and 1 to 4 hex digits; nullopt otherwise.
std::optional<uint16_t> hex_key(std::string_view text) {
  text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
    if (digit < 0) return std::nullopt;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

bool looks_hex(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

class Parser {
 public:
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
      if (c == '{' && position_ + 1 < text_.size() && text_[position_ + 1] == '{') {
        advance(2, 2);
        key = '{';
      } else if (c == '{') {
        const std::string_view inside = braced(here);
        if (equal_ignoring_case(inside, kAheadName)) {
          pending_ahead = here;
          continue;
        }
        key = looks_hex(inside) ? hex_key(inside) : named_key(inside);
        if (!key) {
          const char* what = looks_hex(inside) ? "bad hex key word {" : "unknown key name {";
          throw KeyScriptError(here.line, here.column, what + std::string(inside) + "}");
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

  uint16_t character_key(Place here) {
    const auto decoded = decode_utf8(text_, position_);
    if (!decoded) throw KeyScriptError(here.line, here.column, "invalid UTF-8");
    const auto byte = unicode_to_cp437(decoded->character);
    if (!byte) {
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

std::span<const KeyName> key_names() {
  return kKeyNames;
}

std::vector<ScriptKey> parse_key_script(std::string_view text) {
  return Parser(text).parse();
}

}  // namespace tabulane
