// The dumper: a lesson file back to source, such that compiling the source gives the
// same bytes, for any file. Whatever the structure cannot express comes out in raw forms
// (`block-b`, `word`, `trailing-bytes`...); a file that breaks the module's rules gets
// `unchecked`, so that it compiles as it is while `lsnc --check` still says what is wrong.
#pragma once

#include <span>
#include <string>

#include "tools/lesson_format/lesson_image.h"
#include "tools/lesson_format/source.h"

namespace lesson_tools {

struct DumpOptions {
  FileKind kind = FileKind::kLesson;
  int width = kDefaultWidth;
  std::string file_name;  // named in the heading comment
};

struct DumpResult {
  std::string source;
  // The structured source did not compile back to the bytes, so the whole file was
  // written as raw bytes (a fault of the dumper; never expected).
  bool raw_fallback = false;
};

DumpResult dump_lesson_file(std::span<const uint8_t> bytes, const DumpOptions& options);

// A source model as text that parse_source reads back into the same model. The comment
// lines are written first, each after "# ".
std::string print_source(const SourceFile& file, const std::vector<std::string>& comments);

}  // namespace lesson_tools
