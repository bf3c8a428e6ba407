// lsndump: writes a lesson file's source to standard output; lsnc compiles it back to the
// same bytes.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "storage/safe_file.h"
#include "tools/command_line.h"
#include "tools/lesson_format/lesson_tools.h"

namespace {

using namespace lesson_tools;

// Turns one lesson file into source text on standard output, in a single pass through main. The
// command line is parsed and checked first, then the whole file is read into memory, its kind is
// settled, and dump_lesson_file builds the complete source before any of it is printed. Warnings
// and errors go to standard error, so redirected output holds only source.
constexpr const char* kHelp = R"(usage: lsndump [--kind KIND] [--width N] FILE.LSN

Writes the source of a lesson file to standard output, such that
  lsndump F.LSN > F.lesson && lsnc F.lesson -o G.LSN
gives G.LSN with the same bytes as F.LSN, for any file: what the source format
cannot express structured comes out in raw forms, and a file that breaks the
module's rules is marked `unchecked` (lsnc --check then says what is wrong).

  --kind KIND   lesson, menu or main-menu; by default the file's name decides
                (TUTOR_00 the main menu, TUTOR_X0 a menu, other TUTOR_XY a
                lesson)
  --width N     the screen width (10 to 80) the text is laid out for; 80 by
                default
  -h, --help    show this help
  --version     show the version

An option's value is the next argument or follows `=` (--width=40). Exit
status: 0 when the source was written, 1 when the file cannot be read or the
source cannot be written, 2 for bad usage.
)";

// Hands back the status for bad usage, so main can report and leave in one return statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "lsndump: %s (see lsndump --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ToolCommandLine line;
  try {
    using enum ToolOption;
    line = parse_tool_command_line(std::vector<std::string>(argv + 1, argv + argc),
                                   {help, version, kind, width});
    // A call for help or the version needs no file; for a dump, this check is what lets
    // inputs.front() below be used on a list that cannot be empty.
    if (!line.help && !line.version && line.inputs.empty()) throw ToolUsageError("no lesson file");
    if (line.inputs.size() > 1) throw ToolUsageError("one lesson file at a time");
  } catch (const ToolUsageError& error) {
    return usage_error(error.what());
  }
  if (const auto status = answer_help_or_version(line, "lsndump", kHelp, TOOLS_VERSION)) {
    return *status;
  }
  const std::string& input = line.inputs.front();
  std::optional<FileKind> kind = line.kind;
  const int width = line.width;

  // Lesson files are small; a folder, a device or a pipe is refused rather than read forever.
  constexpr size_t kMaxInputBytes = size_t{16} << 20;
  std::string contents;
  if (const auto failure = storage::read_regular_file(input, kMaxInputBytes, contents)) {
    std::fprintf(stderr, "%s: error: cannot read the file: %s\n", input.c_str(), failure->c_str());
    return 1;
  }
  const Bytes bytes(contents.begin(), contents.end());
  // An explicit --kind wins: the name is then not looked at and no warning appears.
  if (!kind) {
    kind = kind_from_file_name(input);
    if (!kind) {
      std::fprintf(stderr,
                   "%s: warning: the name does not say lesson or menu; dumped as a lesson (use "
                   "--kind)\n",
                   input.c_str());
      kind = FileKind::kLesson;
    }
  }
  const size_t slash = input.find_last_of('/');
  DumpOptions options;
  options.kind = *kind;
  options.width = width;
  // Only the last path component is passed on: for "a/TUTOR_10.LSN" the slash is at 1, so
  // substr(2) gives "TUTOR_10.LSN"; a path with no slash is used whole.
  options.file_name = slash == std::string::npos ? input : input.substr(slash + 1);
  const DumpResult result = dump_lesson_file(bytes, options);
  // A raw dump is still a result: this only warns, and the exit status depends on the output
  // alone.
  if (result.raw_fallback) {
    std::fprintf(stderr, "%s: warning: dumped as raw bytes only\n", input.c_str());
  }
  std::fputs(result.source.c_str(), stdout);
  // The source counts as written only once it has left the buffer.
  return flush_standard_output("lsndump") ? 0 : 1;
}
