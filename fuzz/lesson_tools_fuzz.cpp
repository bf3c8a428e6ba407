// The lesson tools read outside input too: sources people write and lesson files of any
// origin. Any bytes dumped as a source must compile back to the same bytes, and no source
// may crash the compiler or the checker. The first input byte chooses the kind and what
// the rest is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "tools/lesson_format/lesson_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lesson_tools;
  if (size < 1) return 0;
  const FileKind kinds[] = {FileKind::kLesson, FileKind::kMenu, FileKind::kMainMenu};
  const FileKind kind = kinds[data[0] % 3];
  const std::span<const uint8_t> rest(data + 1, size - 1);

  if (data[0] & 0x80) {
    // The rest is a source.
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    BuildOptions options;
    options.kind = kind;
    const BuildResult built = build_source(text, options);
    if (built.ok) check_lesson_file(built.bytes, kind);
    return 0;
  }
  // The rest is a lesson file: checked, dumped, and the dump compiled back identical.
  check_lesson_file(rest, kind);
  DumpOptions dump;
  dump.kind = kind;
  const DumpResult source = dump_lesson_file(rest, dump);
  BuildOptions options;
  options.kind = kind;
  const BuildResult again = build_source(source.source, options);
  if (!again.ok || again.bytes != Bytes(rest.begin(), rest.end())) std::abort();
  return 0;
}
