#include "tabulane/frontend/terminal_input.h"

#include <string>

#include "text/cp437.h"
#include "text/keys.h"

namespace tabulane {

namespace {

struct SequenceKey {
  const char* sequence;  // without the leading ESC and without a modifier parameter
  uint16_t key;
};

// What xterm, tmux, screen, rxvt and the Linux console send, in normal and application
// cursor and keypad modes.
constexpr SequenceKey kSequenceKeys[] = {
    {"[A", keys::kUp},
    {"[B", keys::kDown},
    {"[C", keys::kRight},
    {"[D", keys::kLeft},
    {"OA", keys::kUp},
    {"OB", keys::kDown},
    {"OC", keys::kRight},
    {"OD", keys::kLeft},
    {"[H", keys::kHome},
    {"[F", keys::kEnd},
    {"OH", keys::kHome},
    {"OF", keys::kEnd},
    {"[1~", keys::kHome},
    {"[7~", keys::kHome},
    {"[4~", keys::kEnd},
    {"[8~", keys::kEnd},
    {"[2~", keys::kInsert},
    {"[3~", keys::kDelete},
    {"[5~", keys::kPageUp},
    {"[6~", keys::kPageDown},
    {"OM", keys::kReturn},
    {"OP", keys::function_key(1)},
    {"OQ", keys::function_key(2)},
    {"OR", keys::function_key(3)},
    {"OS", keys::function_key(4)},
    {"[11~", keys::function_key(1)},
    {"[12~", keys::function_key(2)},
    {"[13~", keys::function_key(3)},
    {"[14~", keys::function_key(4)},
    {"[15~", keys::function_key(5)},
    {"[17~", keys::function_key(6)},
    {"[18~", keys::function_key(7)},
    {"[19~", keys::function_key(8)},
    {"[20~", keys::function_key(9)},
    {"[21~", keys::function_key(10)},
    {"[23~", keys::kZoom},
    {"[[A", keys::function_key(1)},
    {"[[B", keys::function_key(2)},  // the Linux console
    {"[[C", keys::function_key(3)},
    {"[[D", keys::function_key(4)},
    {"[[E", keys::function_key(5)},
    // The keypad in application mode: its characters.
    {"Oj", '*'},
    {"Ok", '+'},
    {"Om", '-'},
    {"On", '.'},
    {"Oo", '/'},
    {"Op", '0'},
    {"Oq", '1'},
    {"Or", '2'},
    {"Os", '3'},
    {"Ot", '4'},
    {"Ou", '5'},
    {"Ov", '6'},
    {"Ow", '7'},
    {"Ox", '8'},
    {"Oy", '9'},
    {"OX", '='},
};

// "[1;5C" -> "[C", "[5;2~" -> "[5~", "O5P" and "[1;2P" -> "OP": a modifier does not change
// the key.
std::string without_modifier(std::string_view sequence) {
  std::string plain(sequence);
  const size_t semicolon = plain.find(';');
  if (plain.size() > 2 && plain[0] == '[' && semicolon != std::string::npos) {
    const std::string head = plain.substr(0, semicolon);
    const char final_byte = plain.back();
    plain = (head == "[1" && final_byte != '~') ? "[" + std::string(1, final_byte)
                                                : head + std::string(1, final_byte);
    // F1 to F4 with a modifier come as ESC [1;2P (xterm): without it they are ESC OP.
    if (plain.size() == 2 && plain[1] >= 'P' && plain[1] <= 'S') plain[0] = 'O';
  } else if (plain.size() == 3 && plain[0] == 'O' && plain[1] >= '2' && plain[1] <= '9') {
    plain.erase(1, 1);
  }
  return plain;
}

}  // namespace

std::optional<uint16_t> escape_sequence_key_word(std::string_view sequence) {
  const std::string plain = without_modifier(sequence);
  for (const SequenceKey& entry : kSequenceKeys) {
    if (plain == entry.sequence) return entry.key;
  }
  return std::nullopt;
}

EscapeSequenceRead escape_sequence_read(std::string_view sequence) {
  if (sequence.empty()) return EscapeSequenceRead::more;
  if (sequence.size() == 1) {
    return sequence[0] == '[' || sequence[0] == 'O' ? EscapeSequenceRead::more
                                                    : EscapeSequenceRead::not_a_sequence;
  }
  const char last = sequence.back();
  if (sequence[0] == 'O') {
    return last >= '0' && last <= '9' ? EscapeSequenceRead::more : EscapeSequenceRead::whole;
  }
  if (sequence == "[[") return EscapeSequenceRead::more;
  if ((last >= 0x40 && last <= 0x7E) || sequence.size() > kLongestEscapeSequence) {
    return EscapeSequenceRead::whole;
  }
  return EscapeSequenceRead::more;
}

std::optional<uint16_t> character_key_word(char32_t code) {
  switch (code) {
    case '\n':
    case '\r':
      return keys::kReturn;
    case 0x7F:  // what most terminals send for Backspace
      return keys::kBackspace;
    case 0:  // [CONTROL]-space and the like: no key of Tabulane's
      return std::nullopt;
    default:
      break;
  }
  if (code < 0x80) return static_cast<uint16_t>(code);
  // Unicode C1 controls are not typed characters; everything else maps if it has a byte.
  if (code < 0xA0) return std::nullopt;
  const auto byte = unicode_to_cp437(code);
  if (!byte) return std::nullopt;
  return *byte;
}

namespace {

// The length of the escape sequence at input[at] (an ESC), ESC included, read as the
// terminal front end reads one (escape_sequence_read); a control byte ends it early. 1 for
// a lone ESC.
size_t escape_sequence_length(std::string_view input, size_t at) {
  const std::string_view rest = input.substr(at + 1);
  for (size_t read = 1; read <= rest.size(); ++read) {
    const auto c = static_cast<unsigned char>(rest[read - 1]);
    if (c < 0x20 || c >= 0x7F) return read;  // cut short: what came is the sequence
    switch (escape_sequence_read(rest.substr(0, read))) {
      case EscapeSequenceRead::not_a_sequence:
        return 1;
      case EscapeSequenceRead::whole:
        return read + 1;
      case EscapeSequenceRead::more:
        break;
    }
  }
  return input.size() - at;
}

}  // namespace

std::vector<uint16_t> keys_of_terminal_input(std::string_view input) {
  std::vector<uint16_t> keys;
  size_t at = 0;
  while (at < input.size()) {
    if (input[at] == '\x1b') {
      const size_t length = escape_sequence_length(input, at);
      if (length == 1) {
        keys.push_back(keys::kEscape);
      } else if (const auto key = escape_sequence_key_word(input.substr(at + 1, length - 1))) {
        keys.push_back(*key);
      }
      at += length;
      continue;
    }
    const auto decoded = decode_utf8(input, at);
    if (!decoded) {
      ++at;
      continue;
    }
    if (const auto key = character_key_word(decoded->character)) keys.push_back(*key);
    at += decoded->length;
  }
  return keys;
}

}  // namespace tabulane
