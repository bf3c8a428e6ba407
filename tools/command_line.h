// What lsnc and lsndump share of their command lines: options spelled as tabulane spells
// them (a value as the next argument or after `=`), and standard output that counts as
// written only once it has reached its file.
#pragma once

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "storage/safe_file.h"

namespace lesson_tools {

// One argument of a command line: `--width=40` is the option `--width` with the value
// `40`; anything else is itself with no value of its own.
struct Argument {
  std::string name;
  std::optional<std::string> inline_value;
};

inline Argument split_argument(const std::string& arg) {
  if (arg.starts_with("--")) {
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) return {arg.substr(0, equals), arg.substr(equals + 1)};
  }
  return {arg, std::nullopt};
}

// An argument as a message quotes it: at most 40 characters (then "..."), control
// characters as '?', so that no argument can make a message of two lines.
inline std::string shown_argument(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (text.size() > 40) shown += "...";
  return shown;
}

// Standard output is buffered: a full disk or a closed pipe shows only when the buffer
// goes out. True when everything written reached it; otherwise says so on standard error.
inline bool flush_standard_output(const char* program) {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return true;
  const int cause = errno;
  std::fprintf(stderr, "%s: cannot write to standard output%s\n", program,
               cause ? (": " + storage::reason_for(cause)).c_str() : "");
  return false;
}

}  // namespace lesson_tools
