// The readable lesson source: its model and its parser. docs/lesson-format.md describes
// the format for authors; this header is the model that the compiler and dumper share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lesson_format/diagnostics.h"
#include "tools/lesson_format/lesson_image.h"

namespace lesson_tools {

// One source text line: one line of the window, as code page 437 bytes.
struct TextLine {
  int line = 0;
  Bytes text;
  bool continued = false;  // ended with '\': the next page goes on on this window line
};

struct SourcePage {
  int line = 0;
  std::vector<TextLine> lines;
};

enum class ItemKind { kPause, kKeys, kHandOver, kReplay, kWords, kByte, kPage };

// One statement of a step's key stream, in stream order.
struct StreamItem {
  ItemKind kind = ItemKind::kKeys;
  int line = 0;
  // kPause: the delay; kKeys: the keys; kWords: the words; kByte: the byte; else empty.
  std::vector<uint16_t> words;
};

enum class ExpectKind { kExact, kAnyCase, kPause };

struct ExpectEntry {
  ExpectKind kind = ExpectKind::kExact;
  uint16_t value = 0;  // the key, or the pause's tenths
  int line = 0;
  size_t page = 0;  // index of the page it follows
};

struct HiliteEntry {
  uint16_t cell = 0;
  uint16_t count = 0;
  int line = 0;
  size_t page = 0;
};

// Bytes given as they are, in place of what a block would be built from.
struct RawBlock {
  Bytes bytes;
  int line = 0;
};

enum class LastMark { kDefault, kLast, kNotLast };

struct SourceStep {
  int line = 0;
  std::string label;
  std::optional<int> rows;  // 0 to 32768; the last-step mark makes it negative
  int rows_line = 0;
  std::optional<uint16_t> cells;
  int cells_line = 0;
  std::optional<uint16_t> reserved;
  std::optional<int> segments;
  int segments_line = 0;
  LastMark mark = LastMark::kDefault;
  std::vector<StreamItem> stream;  // lessons only
  std::vector<SourcePage> pages;   // in a lesson, one for each kPage item
  std::vector<ExpectEntry> expects;
  std::vector<HiliteEntry> hilites;
  std::optional<RawBlock> raw_a, raw_b, raw_c, raw_d;
  // A menu's descriptor.
  std::optional<uint8_t> choice_low, choice_high;
  int choices_line = 0;
  std::optional<Bytes> prompt_next, prompt_end;
  int prompt_next_line = 0;
  int prompt_end_line = 0;
};

enum class TotalMode {
  kDefault,  // the number of steps
  kValue,    // the value given
  kNone,     // the first step's stream is written out in full
};

struct SourceFile {
  FileKind kind = FileKind::kLesson;
  bool kind_stated = false;
  int kind_line = 0;
  int width = kDefaultWidth;
  std::optional<int> rows;  // lessons: the rows of steps that give none
  int rows_line = 0;
  TotalMode total_mode = TotalMode::kDefault;
  uint8_t total = 0;
  int total_line = 0;
  bool unchecked = false;
  std::vector<SourceStep> steps;  // a menu has one (or none, when it is only raw bytes)
  std::optional<RawBlock> trailing;
};

struct ParseResult {
  SourceFile file;
  std::vector<Diagnostic> diagnostics;
};

// Parses a source. kind_fallback is the kind that the file names give, used when the
// source has no `kind` statement; width the screen width when it has no `width`.
ParseResult parse_source(std::string_view text, std::optional<FileKind> kind_fallback,
                         int width = kDefaultWidth);

// Window text with its escapes ({{ and {0xNN}) to bytes; false with a message on a fault.
bool parse_window_text(std::string_view text, Bytes& bytes, std::string& error);

}  // namespace lesson_tools
