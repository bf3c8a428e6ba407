// What a terminal sends for a key, as Tabulane's key words: the escape sequences of the
// cursor, editing and function keys and the characters typed. The terminal front end
// decodes what its terminal database leaves undecoded here; the browser decodes all that
// xterm.js sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tabulane {

// The key of an escape sequence as common terminals send it, without its leading ESC:
// "[A" (up), "OH" (home), "[5~" (page up), "OM" (keypad Enter), "[1;5C" (with a modifier,
// taken as the plain key), "OP" (F1)... Used when the terminal database does not decode a
// key the terminal sends (tmux, screen, xterm and the console differ). Nullopt for a
// sequence Tabulane has no key for.
std::optional<uint16_t> escape_sequence_key_word(std::string_view sequence);

// Where the reading of an escape sequence stands once `sequence` (the printable bytes after
// ESC so far) is read: more to come; whole, to be decoded with escape_sequence_key_word;
// or no sequence at all (ESC was the Esc key, and the byte after it is a key of its own).
// SS3 is "O", modifier digits and a final character; CSI "[", parameters and a final
// byte; the console's function keys "[[" and one more.
enum class EscapeSequenceRead { more, whole, not_a_sequence };
EscapeSequenceRead escape_sequence_read(std::string_view sequence);

// No key's sequence is longer: a longer one is ended there and decodes as no key.
inline constexpr size_t kLongestEscapeSequence = 12;

// The key word of a typed character: [RETURN] for CR and LF, [BACKSPACE] for DEL (what
// most terminals send for Backspace), the code page 437 byte of any other character that
// has one. Nullopt for NUL ([CONTROL]-space), the C1 controls and characters the code
// page does not have.
std::optional<uint16_t> character_key_word(char32_t character);

// The keys in what a terminal sent (UTF-8 with escape sequences), in order: each escape
// sequence one key (an unknown one none), ESC not followed by a sequence the [ESCAPE] key,
// every other character its character_key_word. Bytes that are not UTF-8 are skipped.
std::vector<uint16_t> keys_of_terminal_input(std::string_view input);

}  // namespace tabulane
