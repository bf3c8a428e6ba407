// The lesson tools as the programs use them: build a source (parse, compile, check),
// check a lesson file, dump a lesson file. The headers beside this one hold the parts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lesson_format/diagnostics.h"
#include "tools/lesson_format/dumper.h"
#include "tools/lesson_format/lesson_image.h"
#include "tools/lesson_format/source_map.h"

namespace lesson_tools {

struct BuildOptions {
  std::string source_name;       // for the kind, when the source does not say it
  std::string output_name;       // likewise, when the source's name does not tell
  std::optional<FileKind> kind;  // stands in for the names when given
  int width = kDefaultWidth;     // the screen width when the source gives no `width`
  bool check_only = false;       // report faults as they are, even in an `unchecked` source
};

struct BuildResult {
  Bytes bytes;
  std::vector<Diagnostic> diagnostics;  // in line order
  // The bytes may be written: no errors, or only faults of the module's rules in a source
  // marked `unchecked` (then reported as warnings).
  bool ok = false;
  // What the source was built as, and where the parts of the bytes came from (empty when
  // nothing was built): for the checks across a course's files.
  FileKind kind = FileKind::kLesson;
  SourceMap map;
  int width = kDefaultWidth;  // the screen width the source is laid out for
};

BuildResult build_source(std::string_view text, const BuildOptions& options);

// The checker's verdict on a lesson file of the given kind and screen width.
std::vector<Diagnostic> check_lesson_file(std::span<const uint8_t> bytes, FileKind kind,
                                          int width = kDefaultWidth);

}  // namespace lesson_tools
