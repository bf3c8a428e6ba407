/*
 * Turns diagnostics into printed lines, makes source text fit to be quoted in them, and tells
 * whether a list holds an error. The functions keep no state. format_diagnostic adds the message
 * as it stands, so text taken from a source has to go through shown_text before it becomes part of
 * a message.
 */
#include "tools/lesson_format/diagnostics.h"

#include "text/cp437.h"

namespace lesson_tools {

std::string format_diagnostic(const Diagnostic& diagnostic, std::string_view file) {
  std::string text(file);
  if (diagnostic.line > 0) {
    text += ":" + std::to_string(diagnostic.line);
  } else if (diagnostic.step > 0) {
    text += ": step " + std::to_string(diagnostic.step);
  }
  text += diagnostic.severity == Severity::kError ? ": error: " : ": warning: ";
  text += diagnostic.message;
  return text;
}

std::string shown_text(std::string_view text) {
  constexpr size_t kMostCharacters = 40;
  std::string shown;
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    // Tested before the next character is decoded, so a text of exactly 40 characters gets no
    // dots.
    if (characters == kMostCharacters) {
      shown += "...";
      break;
    }
    const auto decoded = tabulane::decode_utf8(text, at);
    if (!decoded) {
      shown += '?';
      ++at;
      continue;
    }
    const char32_t c = decoded->character;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    shown += control ? std::string("?") : std::string(text.substr(at, decoded->length));
    at += decoded->length;
  }
  return shown;
}

bool has_errors(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    if (d.severity == Severity::kError) return true;
  }
  return false;
}

}  // namespace lesson_tools
