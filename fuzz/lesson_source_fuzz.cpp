// Lesson sources are written by people: the parser must take any text without crashing.
// A source that parses without errors prints (print_source) to a text that parses back to
// the same model, which prints the same again, and both compile to the same bytes. The
// first input byte chooses the kind the file name would give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/lesson_format/lesson_tools.h"
#include "tools/lesson_format/source.h"

namespace {

bool has_errors(const lesson_tools::ParseResult& parsed) {
  for (const auto& d : parsed.diagnostics)
    if (d.severity == lesson_tools::Severity::kError) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lesson_tools;
  if (size < 1) return 0;
  const FileKind kinds[] = {FileKind::kLesson, FileKind::kMenu, FileKind::kMainMenu};
  const FileKind kind = kinds[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const ParseResult parsed = parse_source(text, kind);
  if (has_errors(parsed)) return 0;
  const std::string printed = print_source(parsed.file, {});
  const ParseResult reparsed = parse_source(printed, kind);
  if (has_errors(reparsed)) std::abort();
  if (print_source(reparsed.file, {}) != printed) std::abort();

  BuildOptions options;
  options.kind = kind;
  const BuildResult built = build_source(text, options);
  const BuildResult rebuilt = build_source(printed, options);
  if (built.ok != rebuilt.ok) std::abort();
  if (built.ok && built.bytes != rebuilt.bytes) std::abort();
  return 0;
}
