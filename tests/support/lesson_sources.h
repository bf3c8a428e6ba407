// Lesson sources and files for the lesson tools' tests: the fixtures, sources written line
// by line, compiling and dumping, step records made from their blocks, and the window
// rows a compiled step shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lesson/text_expansion.h"
#include "tests/support/file_contents.h"
#include "tests/support/records.h"
#include "tools/lesson_format/compiler.h"
#include "tools/lesson_format/lesson_tools.h"
#include "tools/lesson_format/source.h"

namespace testing_support {

using namespace lesson_tools;
namespace fs = std::filesystem;

inline const std::string kFixtures = std::string(TUTOR_TEST_DATA) + "/lessons";

inline std::string lines(const std::vector<std::string>& source) {
  std::string text;
  for (const std::string& line : source) text += line + "\n";
  return text;
}

inline std::string all_messages(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += format_diagnostic(d, "source") + "\n";
  return text;
}

// Builds a source that must compile; its bytes.
inline Bytes compile_ok(const std::string& source, std::optional<FileKind> kind = std::nullopt) {
  BuildOptions options;
  options.kind = kind;
  const BuildResult result = build_source(source, options);
  EXPECT_TRUE(result.ok) << all_messages(result.diagnostics) << source;
  return result.bytes;
}

// Dumps a file and compiles the dump again; the bytes that come out.
inline Bytes dump_and_compile(const Bytes& bytes, FileKind kind, std::string* dumped = nullptr) {
  const DumpResult dump = dump_lesson_file(bytes, {kind, kDefaultWidth, "TEST.LSN"});
  EXPECT_FALSE(dump.raw_fallback) << dump.source;
  if (dumped) *dumped = dump.source;
  BuildOptions options;
  options.kind = kind;
  const BuildResult result = build_source(dump.source, options);
  EXPECT_TRUE(result.ok) << all_messages(result.diagnostics) << dump.source;
  return result.bytes;
}

inline Bytes word(uint16_t w) {
  return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
}

inline Bytes record(int16_t rows, uint8_t segments, Bytes a, Bytes b, Bytes c, Bytes d,
                    uint16_t cells = 0) {
  StepRecord r;
  r.win_rows = rows;
  r.win_cells = cells ? cells : static_cast<uint16_t>((rows < 0 ? -rows : rows) * 80);
  r.seg_count = segments;
  r.block_a = std::move(a);
  r.block_b = std::move(b);
  r.block_c = std::move(c);
  r.block_d = std::move(d);
  Bytes out;
  append_record(out, r);
  return out;
}

// The window's text rows as the module shows them: the step's pages expanded and laid on
// screen rows from the first text row; each row's text columns, trailing blanks trimmed.
inline std::vector<std::string> shown_rows(const Bytes& file, int width = 80, size_t record = 0) {
  const LessonImage image = decode_image(file);
  const StepRecord& r = image.records.at(record);
  const ExpandedText text = expand_text(r.block_d, r.seg_count, width);
  Bytes cells;
  for (const Bytes& page : text.pages) cells.insert(cells.end(), page.begin(), page.end());
  std::vector<std::string> rows;
  for (size_t at = 0; at < cells.size(); at += width) {
    EXPECT_EQ(cells[at], kSideCode);
    if (at + width <= cells.size()) {
      EXPECT_EQ(cells[at + width - 1], kSideCode);
    }
    const size_t end = std::min(cells.size(), at + width - 1);
    std::string row(cells.begin() + std::min(end, at + 2), cells.begin() + end);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

inline Bytes block_d(const Bytes& file, size_t record = 0) {
  return decode_image(file).records.at(record).block_d;
}

inline const std::vector<std::string> kLessonHead = {"kind lesson", "rows 8", "step"};

inline std::vector<std::string> lesson(std::vector<std::string> body) {
  std::vector<std::string> source = kLessonHead;
  source.insert(source.end(), body.begin(), body.end());
  return source;
}

}  // namespace testing_support
