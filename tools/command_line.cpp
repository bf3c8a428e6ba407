/*
 * Turns a lesson tool's arguments into a ToolCommandLine by looking each option up in one table,
 * and answers help and version requests. An option that is in the table but not accepted by the
 * calling tool is refused just like an unknown one. Usage errors leave as ToolUsageError. Answers
 * go through stdout's buffer, so the exit status is decided only after the flush.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "storage/safe_file.h"
#include "text/excerpt.h"

namespace lesson_tools {
namespace {

// One row of the option table: its name, the option, and for one that takes a value what
// the message for a missing value asks for (nullptr: it takes none).
struct ToolOptionRow {
  const char* name;
  ToolOption option;
  const char* value_needed;
};

constexpr ToolOptionRow kToolOptions[] = {
    {"-h", ToolOption::help, nullptr},
    {"--help", ToolOption::help, nullptr},
    {"--version", ToolOption::version, nullptr},
    {"--check", ToolOption::check, nullptr},
    {"-o", ToolOption::output, "a file name"},
    {"--kind", ToolOption::kind, "a value: lesson, menu or main-menu"},
    {"--width", ToolOption::width, "a value: a number from 10 to 80"},
};

std::string in_quotes(std::string_view text) {
  return "'" + tabulane::excerpt(text) + "'";
}

std::optional<FileKind> parse_kind(std::string_view text) {
  for (const FileKind kind : {FileKind::kLesson, FileKind::kMenu, FileKind::kMainMenu}) {
    if (text == kind_name(kind)) return kind;
  }
  return std::nullopt;
}

// from_chars takes no leading blank or plus sign and stops at the first character that is no
// digit, so the end must be compared too: "40x" parses as 40 but is refused because the x is left
// over.
std::optional<int> parse_width(std::string_view text) {
  int width = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      width < kMinWidth || width > kMaxWidth) {
    return std::nullopt;
  }
  return width;
}

}  // namespace

ToolCommandLine parse_tool_command_line(std::span<const std::string> arguments,
                                        std::initializer_list<ToolOption> accepted) {
  ToolCommandLine line;
  std::vector<ToolOption> given;  // the options with a value seen so far
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty argument is an input too, not only a lone "-".
    if (argument.size() < 2 || argument[0] != '-') {
      line.inputs.push_back(argument);
      continue;
    }
    // `--width=40` is the option `--width` with the value `40`.
    const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    // Without an equals sign `equals` is npos and substr takes the whole argument. One-dash
    // options are not split: "-o=x" is looked up as it stands and found unknown.
    const std::string name = argument.substr(0, equals);
    const auto row = std::find_if(std::begin(kToolOptions), std::end(kToolOptions),
                                  [&](const ToolOptionRow& r) { return name == r.name; });
    if (row == std::end(kToolOptions) ||
        std::find(accepted.begin(), accepted.end(), row->option) == accepted.end()) {
      throw ToolUsageError("unknown option " + in_quotes(name));
    }
    std::string value;
    if (!row->value_needed) {
      if (equals != std::string::npos) throw ToolUsageError("option " + name + " takes no value");
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Advancing `i` here uses up the next argument as the value, whatever it looks like, even
      // when it starts with a dash.
      value = arguments[++i];
    } else {
      throw ToolUsageError("option " + name + " needs " + row->value_needed);
    }
    if (row->value_needed) {
      if (std::find(given.begin(), given.end(), row->option) != given.end()) {
        throw ToolUsageError(row->option == ToolOption::output
                                 ? "-o given twice: one lesson file is written"
                                 : "option " + name + " given twice: give it once");
      }
      given.push_back(row->option);
    }
    switch (row->option) {
      case ToolOption::help:
        // Returns at once, so later arguments are not judged; a mistake before this option has
        // already thrown.
        line.help = true;
        return line;
      case ToolOption::version:
        line.version = true;
        return line;
      case ToolOption::check:
        line.check = true;
        break;
      case ToolOption::output:
        // Reached when the value is there but empty, as in `-o ""`.
        if (value.empty()) throw ToolUsageError("option -o needs a file name");
        line.output = value;
        break;
      case ToolOption::kind:
        line.kind = parse_kind(value);
        if (!line.kind) {
          throw ToolUsageError("--kind takes lesson, menu or main-menu, not " + in_quotes(value));
        }
        break;
      case ToolOption::width:
        if (const auto width = parse_width(value)) {
          line.width = *width;
        } else {
          throw ToolUsageError("--width takes a number from 10 to 80, not " + in_quotes(value));
        }
        break;
    }
  }
  return line;
}

std::optional<int> answer_help_or_version(const ToolCommandLine& line, const char* program,
                                          const char* help, const char* version) {
  if (line.help) {
    std::fputs(help, stdout);
  } else if (line.version) {
    std::printf("%s %s\n", program, version);
  } else {
    return std::nullopt;
  }
  return flush_standard_output(program) ? 0 : 1;
}

bool flush_standard_output(const char* program) {
  // Cleared so that a cause left by an earlier call is not reported. ferror also catches a write
  // that failed before this flush; errno may then stay 0, and the message goes out without a
  // reason.
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return true;
  const int cause = errno;
  std::fprintf(stderr, "%s: cannot write to standard output%s\n", program,
               cause ? (": " + storage::reason_for(cause)).c_str() : "");
  return false;
}

}  // namespace lesson_tools
