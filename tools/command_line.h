// What lsnc and lsndump share of their command lines: one table of the options the lesson
// tools take, spelled as tabulane spells them (a value as the next argument or after `=`),
// and standard output that counts as written only once it has reached its file.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lesson_format/lesson_image.h"

namespace lesson_tools {

enum class ToolOption { help, version, check, output, kind, width };

// A lesson tool's command line as read: what each option set, and the other arguments.
struct ToolCommandLine {
  bool help = false;                // -h, --help
  bool version = false;             // --version
  bool check = false;               // --check
  std::string output;               // -o FILE
  std::optional<FileKind> kind;     // --kind lesson|menu|main-menu
  int width = kDefaultWidth;        // --width N, kMinWidth to kMaxWidth
  std::vector<std::string> inputs;  // in the order given
};

// Bad usage. The message says what is wrong and quotes the argument at fault (an excerpt).
struct ToolUsageError : std::runtime_error {
  using runtime_error::runtime_error;
};

// Reads the arguments after the program's name, taking only the options `accepted` (any
// other is unknown to this tool). Reading stops at --help or --version, so that they work
// whatever follows. An argument "-" is an input. Throws ToolUsageError.
ToolCommandLine parse_tool_command_line(std::span<const std::string> arguments,
                                        std::initializer_list<ToolOption> accepted);

// Answers --help (the help text) and --version ("PROGRAM VERSION") on standard output: the
// exit status, 1 when the answer could not be written; nullopt when the line asks neither.
std::optional<int> answer_help_or_version(const ToolCommandLine& line, const char* program,
                                          const char* help, const char* version);

// Standard output is buffered: a full disk or a closed pipe shows only when the buffer
// goes out. True when everything written reached it; otherwise says so on standard error.
bool flush_standard_output(const char* program);

}  // namespace lesson_tools
