// Turns a parsed lesson source into the bytes of a lesson file.
//
// The compiler writes what the source says and adds only what the format needs around
// it: the step total marker in a lesson's first word, a hand-over word before a pause that
// follows a key, the padding of window lines, blank highlights for pages that give none,
// and a menu descriptor's fill and zero bytes. Whether the result keeps the module's
// limits is the checker's business; the compiler reports the faults of the source itself.
#pragma once

#include <span>
#include <vector>

#include "tools/lesson_format/diagnostics.h"
#include "tools/lesson_format/lesson_image.h"
#include "tools/lesson_format/source.h"
#include "tools/lesson_format/source_map.h"

namespace lesson_tools {

struct CompiledFile {
  LessonImage image;
  Bytes bytes;
  SourceMap map;
  // Faults of the source (rule false: nothing can be built) and of how its pages and
  // their expected keys and highlights fit together (rule true).
  std::vector<Diagnostic> diagnostics;
};

CompiledFile compile_source(const SourceFile& file);

// One record of a source; false when a fault of the source stopped it.
bool compile_record(const SourceFile& file, size_t index, StepRecord& record, RecordLines& lines,
                    std::vector<Diagnostic>& diagnostics);

// The window text of a step's pages: each page's characters, laid out so that the module's
// expansion puts every source line on a window line of its own (lines padded with blanks
// unless the text ends on them or the next page goes on on them).
struct LaidOutText {
  std::vector<Bytes> pages;
  std::vector<int> window_lines;  // the first source line of each window line
};

bool lay_out_text(const std::vector<SourcePage>& pages, int width, LaidOutText& text,
                  std::vector<Diagnostic>& diagnostics);

// One page's characters packed: runs of four or more, and every 0x00, 0xFE and 0xFF, as
// 0xFE count character; the rest as it is. No page end.
Bytes pack_page(std::span<const uint8_t> characters);

}  // namespace lesson_tools
