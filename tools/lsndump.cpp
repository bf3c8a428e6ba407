// lsndump: writes a lesson file's source to standard output; lsnc compiles it back to the
// same bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "storage/safe_file.h"
#include "tools/lesson_format/lesson_tools.h"

namespace {

using namespace lesson_tools;

constexpr const char* kHelp = R"(usage: lsndump [--kind KIND] [--width N] FILE.LSN

Writes the source of a lesson file to standard output, such that
  lsndump F.LSN > F.lesson && lsnc F.lesson -o G.LSN
gives G.LSN with the same bytes as F.LSN, for any file: what the source format
cannot express structured comes out in raw forms, and a file that breaks the
module's rules is marked `unchecked` (lsnc --check then says what is wrong).

  --kind KIND   lesson, menu or main-menu; by default the file's name decides
                (TUTOR_00 the main menu, TUTOR_X0 a menu, other TUTOR_XY a lesson)
  --width N     the screen width (10 to 80) the text is laid out for; 80 by default
  -h, --help    show this help

Exit status: 0 when the source was written, 1 when the file cannot be read, 2 for
bad usage.
)";

// Reports on standard error, so a redirected source file never receives the message, and returns 2
// so that main can return the call's result directly.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "lsndump: %s\nTry 'lsndump --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Stays empty unless --kind is given; later that emptiness hands the choice to the file's name.
  std::optional<FileKind> kind;
  int width = kDefaultWidth;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--kind" && i + 1 < argc) {
      const std::string v = argv[++i];
      // An unknown word yields nullopt, so the same optional carries both the choice and the check
      // after it.
      kind = v == "lesson"      ? std::optional(FileKind::kLesson)
             : v == "menu"      ? std::optional(FileKind::kMenu)
             : v == "main-menu" ? std::optional(FileKind::kMainMenu)
                                : std::nullopt;
      if (!kind) return usage_error("--kind takes lesson, menu or main-menu");
    } else if (arg == "--width" && i + 1 < argc) {
      char* end = nullptr;
      const long w = std::strtol(argv[++i], &end, 10);
      // The end pointer catches trailing characters: "40x" stops at x and is refused. An empty
      // value parses as 0 and an overflowing one as LONG_MAX or LONG_MIN, which the range test
      // refuses. The test runs on the long, before the cast to int could change the value.
      if (*end != '\0' || w < kMinWidth || w > kMaxWidth) {
        return usage_error("--width takes a number from 10 to 80");
      }
      width = static_cast<int>(w);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // --kind and --width land here when they are the last argument, because their own branches
      // require one more. A lone "-" is too short for this branch and is taken as a file name.
      return usage_error("unknown option " + arg +
                         (arg == "--kind" || arg == "--width" ? " without its value" : ""));
    } else if (!input.empty()) {
      return usage_error("one lesson file at a time");
    } else {
      input = arg;
    }
  }
  if (input.empty()) return usage_error("no lesson file");

  // Lesson files are small; a folder, a device or a pipe is refused rather than read forever.
  constexpr size_t kMaxInputBytes = size_t{16} << 20;
  std::string contents;
  if (const auto failure = storage::read_regular_file(input, kMaxInputBytes, contents)) {
    std::fprintf(stderr, "%s: error: cannot read the file: %s\n", input.c_str(), failure->c_str());
    return 1;
  }
  const Bytes bytes(contents.begin(), contents.end());
  if (!kind) {
    // Skipped when --kind was given, which therefore also avoids the warning below.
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
  // Only the last path component is passed on: "disk/TUTOR_10.LSN" becomes "TUTOR_10.LSN", and a
  // path without a slash is kept whole.
  options.file_name = slash == std::string::npos ? input : input.substr(slash + 1);
  const DumpResult result = dump_lesson_file(bytes, options);
  // Only a warning: the source is still written and the exit status is unaffected.
  if (result.raw_fallback) {
    std::fprintf(stderr, "%s: warning: dumped as raw bytes only\n", input.c_str());
  }
  std::fputs(result.source.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
