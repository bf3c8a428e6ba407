// Where the parts of a compiled lesson file came from in its source, so that faults found
// in the bytes are reported at source lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lesson_format/diagnostics.h"

namespace lesson_tools {

// The part of a lesson file that a fault is in.
enum class Part {
  kFile,
  kTotal,
  kTrailing,
  kRecord,
  kRows,
  kCells,
  kSegments,
  kStreamWord,  // index: word of block A (an odd last byte counts as one more)
  kExpectWord,  // index: word of block B
  kHilitePair,  // index: pair of block C
  kPage,        // index: page of block D
  kWindowLine,  // index: line of the window's text, from its first
  kBlockA,
  kBlockB,
  kBlockC,
  kBlockD,
  kChoices,
  kPromptNext,
  kPromptEnd,
};

// A fault found in a lesson file, before it is given a place to be reported at.
struct Finding {
  Severity severity = Severity::kError;
  int record = -1;  // 0-based; -1 for the file as a whole
  Part part = Part::kFile;
  size_t index = 0;
  std::string message;
};

struct RecordLines {
  int record = 0;  // the `step` line, or a menu's first record statement
  int rows = 0;
  int cells = 0;
  int segments = 0;
  std::vector<int> stream_words;
  std::vector<int> expect_words;
  std::vector<int> hilite_pairs;
  std::vector<int> pages;
  std::vector<int> window_lines;
  int block_a = 0;  // lines of raw blocks, or of a menu's descriptor
  int block_b = 0;
  int block_c = 0;
  int block_d = 0;
  int choices = 0;
  int prompt_next = 0;
  int prompt_end = 0;
};

struct SourceMap {
  int total = 0;
  int trailing = 0;
  std::vector<RecordLines> records;

  // The source line of a part; at worst the record's line, or line 1.
  int line_of(int record, Part part, size_t index) const;
};

// Findings as diagnostics: at source lines when a map is given, else at step numbers.
std::vector<Diagnostic> locate(const std::vector<Finding>& findings, const SourceMap* map);

}  // namespace lesson_tools
