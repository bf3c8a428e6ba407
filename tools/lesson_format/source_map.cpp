#include "tools/lesson_format/source_map.h"

namespace lesson_tools {
namespace {

// An index past the end takes the last line: with lines {4, 7}, index 5 gives 7.
int pick(const std::vector<int>& lines, size_t index) {
  if (lines.empty()) return 0;
  return lines[index < lines.size() ? index : lines.size() - 1];
}

int first(int a, int b) {
  return a ? a : b;
}

}  // namespace

int SourceMap::line_of(int record, Part part, size_t index) const {
  if (part == Part::kTotal) return first(total, 1);
  if (part == Part::kTrailing) {
    return first(trailing, records.empty() ? 1 : records.back().record);
  }
  // Must come before the cast below, which would turn -1 into a huge index.
  if (record < 0) return 1;
  // Records that the source gave as raw trailing bytes.
  if (static_cast<size_t>(record) >= records.size()) return first(trailing, 1);
  const RecordLines& r = records[record];
  int line = 0;
  switch (part) {
    case Part::kRows:
      line = r.rows;
      break;
    case Part::kCells:
      line = r.cells;
      break;
    case Part::kSegments:
      line = r.segments;
      break;
    case Part::kStreamWord:
      line = first(pick(r.stream_words, index), r.block_a);
      break;
    case Part::kExpectWord:
      line = first(pick(r.expect_words, index), r.block_b);
      break;
    case Part::kHilitePair:
      line = first(pick(r.hilite_pairs, index), r.block_c);
      break;
    case Part::kPage:
      line = first(pick(r.pages, index), r.block_d);
      break;
    case Part::kWindowLine:
      line = first(pick(r.window_lines, index), first(pick(r.pages, 0), r.block_d));
      break;
    // For whole blocks the block's own line comes first; the indexed parts above try it last.
    case Part::kBlockA:
      line = first(r.block_a, pick(r.stream_words, 0));
      break;
    case Part::kBlockB:
      line = first(r.block_b, pick(r.expect_words, 0));
      break;
    case Part::kBlockC:
      line = first(r.block_c, pick(r.hilite_pairs, 0));
      break;
    case Part::kBlockD:
      line = first(r.block_d, pick(r.pages, 0));
      break;
    case Part::kChoices:
      line = first(r.choices, r.block_a);
      break;
    case Part::kPromptNext:
      line = first(r.prompt_next, r.block_a);
      break;
    case Part::kPromptEnd:
      line = first(r.prompt_end, r.block_a);
      break;
    default:
      break;
  }
  return first(line, first(r.record, 1));
}

std::vector<Diagnostic> locate(const std::vector<Finding>& findings, const SourceMap* map) {
  std::vector<Diagnostic> diagnostics;
  for (const Finding& f : findings) {
    Diagnostic d;
    d.severity = f.severity;
    d.message = f.message;
    // Lets build_source soften the fault in an `unchecked` source.
    d.rule = true;
    if (map) {
      d.line = map->line_of(f.record, f.part, f.index);
    } else if (f.record >= 0) {
      // Records count from 0 and steps from 1: record 2 is reported as step 3.
      d.step = f.record + 1;
    }
    diagnostics.push_back(std::move(d));
  }
  return diagnostics;
}

}  // namespace lesson_tools
