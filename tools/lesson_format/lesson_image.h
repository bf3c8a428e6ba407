// Lesson files as the module reads them (the layout and the codes: host/lesson_format.h):
// step records and their blocks, the key stream's words, and the expansion of packed
// window text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/lesson_format.h"

namespace lesson_tools {

using Bytes = std::vector<uint8_t>;

// The module's buffer sizes: limits that every lesson file keeps.
inline constexpr size_t kKeyStreamBytes = lesson_format::kKeyStreamBytes;
inline constexpr size_t kExpectListBytes = lesson_format::kExpectListBytes;
inline constexpr size_t kHiliteListBytes = lesson_format::kHiliteListBytes;
inline constexpr size_t kPackedTextBytes = lesson_format::kPackedTextBytes;
inline constexpr size_t kTextPagesBytes = lesson_format::kTextPagesBytes;
inline constexpr size_t kPromptChars = lesson_format::kPromptChars;
inline constexpr int kMaxStepTotal = 99;

// The screen the tools lay text out for: 25 rows; the width is the file's (80 unless it
// says otherwise). The window's bottom border is two rows above the screen's end.
using lesson_format::kMenuMessageChars;
using lesson_format::kScreenRows;
inline constexpr int kDefaultWidth = lesson_format::kScreenColumns;
inline constexpr int kMinWidth = 10;  // corner, one edge piece, the 7-cell counter, corner
inline constexpr int kMaxWidth = lesson_format::kScreenColumns;
inline constexpr int kMinWindowRows = 4;  // both borders, one text row, the row below

// Key stream words that are not keys for the host.
using lesson_format::kSegmentEnd;
inline constexpr uint16_t kReplayWord = lesson_format::kReplay;
inline constexpr uint16_t kPauseWord = lesson_format::kPause;
inline constexpr uint16_t kHandOverWord = lesson_format::kHandOver;
// A key the tutorial's keyboard hook translates before the host sees it.
inline constexpr uint16_t kTranslatedKey = lesson_format::kTranslated;
// Expected-key entry codes.
inline constexpr uint16_t kTimedEntry = lesson_format::kPauseEntry;
using lesson_format::kAnyCaseEntry;
// Packed text codes.
using lesson_format::kPageEnd;
inline constexpr uint8_t kRunCode = lesson_format::kRun;
using lesson_format::kTextEnd;
// Laid-out pages: the frame code of the window's sides, and the blank after the left one.
using lesson_format::kSideCode;
// Where the main menu's prompts start in its descriptor.
inline constexpr size_t kPromptsStart = lesson_format::kPromptsStart;

enum class FileKind { kLesson, kMenu, kMainMenu };

const char* kind_name(FileKind kind);  // "lesson", "menu", "main-menu"

// The kind that a file's name gives: TUTOR_00 is the main menu, TUTOR_X0 a topic's menu,
// any other TUTOR_XY a lesson (case-insensitive, any folder and extension).
std::optional<FileKind> kind_from_file_name(std::string_view path);

struct StepRecord {
  int16_t win_rows = 0;
  uint16_t win_cells = 0;
  uint16_t reserved = 0;
  uint8_t seg_count = 0;
  Bytes block_a;
  Bytes block_b;  // stored only when seg_count != 1
  Bytes block_c;  // stored only when seg_count != 1
  Bytes block_d;

  bool has_lists() const { return seg_count != 1; }
  bool marks_last() const { return win_rows <= 0; }
  int rows() const { return win_rows < 0 ? -static_cast<int>(win_rows) : win_rows; }
  friend bool operator==(const StepRecord&, const StepRecord&) = default;
};

struct LessonImage {
  std::vector<StepRecord> records;
  // Bytes after the last whole record that was decoded: a record cut short, or (in a menu,
  // which holds one record) whatever follows it.
  Bytes trailing;
  // Where the record after the last whole one ran out of bytes ("header", "block A"...);
  // empty when the trailing bytes were not read as a record.
  std::string cut_in;
};

// Reads at most max_records records; what is left is trailing.
LessonImage decode_image(std::span<const uint8_t> bytes, size_t max_records = SIZE_MAX);
void append_record(Bytes& out, const StepRecord& record);
Bytes encode_image(const LessonImage& image);

uint16_t word_at(std::span<const uint8_t> bytes, size_t word_index);
size_t word_count(std::span<const uint8_t> bytes);  // whole words

// How the module takes key stream words. The driver reads at the start of a step and
// after a segment end, replay, pause or hand-over word; there 0x007F is a pause whose
// delay word follows. After a key the host's read hook takes the words, and a 0x007F is
// just a key; at 0x0000, 0x001A and 0x00FF the hook hands over to the driver again.
enum class StreamWordKind {
  kSegmentEnd,
  kReplay,
  kPause,     // 0x007F where the driver reads; its delay is the next word
  kDelay,     // the word after a pause
  kHandOver,  // 0x00FF
  kKey,       // a key for the host (a 0x007F taken by the hook included)
};

class StreamReader {
 public:
  StreamWordKind take(uint16_t word);
  bool hook_reads() const { return hook_reads_; }  // the next word goes to the hook
  bool wants_delay() const { return wants_delay_; }

 private:
  bool hook_reads_ = false;
  bool wants_delay_ = false;
};

struct StreamWord {
  uint16_t word;
  StreamWordKind kind;
  bool hook_read;  // taken by the host's read hook rather than the driver
};

// Block A's whole words as the module takes them. For a lesson's first step the first
// word's low byte is the step total marker, which the module turns into 0x7F first.
std::vector<StreamWord> walk_stream(std::span<const uint8_t> block_a, bool first_of_lesson);

// A packed text read as the module expands it.
struct ExpandedText {
  std::vector<Bytes> pages;  // closed pages as laid out (sides and line starts included)
  Bytes open_page;           // cells of a page that the end mark cut off
  bool open = false;         // the text stopped with a page still open
  bool end_mark = false;     // stopped at 0xFF before the segment count's page ends
  bool ran_out = false;      // the block ended first: the module would read stale bytes
  size_t packed_used = 0;    // bytes of the block read
  // TEXT_PAGES bytes written: pages with their length words, an open page with its word.
  size_t text_pages_bytes() const;
};

ExpandedText expand_text(std::span<const uint8_t> packed, uint8_t seg_count, int width);

// A packed text scanned to its end mark, whatever the segment count.
struct PackedScan {
  std::vector<Bytes> pages;  // each page's characters, runs expanded
  Bytes open_page;           // characters after the last page end
  bool end_mark = false;
  bool cut_run = false;   // a run code without its count or character
  size_t end_offset = 0;  // offset of the end mark, or the block's size
};

PackedScan scan_packed(std::span<const uint8_t> packed);

}  // namespace lesson_tools
