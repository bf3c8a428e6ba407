/*
 * Splits the bytes of a lesson file into step records plus a trailing remainder, and joins them
 * again in the same field order. On top of that it interprets two kinds of content: StreamReader
 * and walk_stream classify the words of block A, while expand_text and scan_packed unpack
 * run-coded text. Input that stops short is not an error here: what was read is kept, and the
 * place or kind of the break is recorded in the result. The reading and writing functions for
 * records mirror each other and must change together.
 */
#include "tools/lesson_format/lesson_image.h"

#include <cctype>

namespace lesson_tools {
namespace {

// Reads forward through bytes it does not own, so they must outlive it. Each take checks what is
// left first, so position_ never passes the end and left() cannot wrap around.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool take_word(uint16_t& word) {
    if (left() < 2) return false;
    word = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool take_byte(uint8_t& byte) {
    if (left() < 1) return false;
    byte = bytes_[position_++];
    return true;
  }
  // When the block is cut short, its length word has already been consumed. The caller therefore
  // cannot resume from position() after a failure and has to remember where the record began.
  bool take_block(Bytes& block) {
    uint16_t length;
    if (!take_word(length)) return false;
    if (left() < length) return false;
    block.assign(bytes_.begin() + position_, bytes_.begin() + position_ + length);
    position_ += length;
    return true;
  }
  size_t position() const { return position_; }
  size_t left() const { return bytes_.size() - position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

void append_word(Bytes& out, uint16_t word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>(word >> 8));
}

void append_block(Bytes& out, const Bytes& block) {
  append_word(out, static_cast<uint16_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

// Reads one record; on a short file names the part where the bytes ran out.
bool read_record(ByteReader& in, StepRecord& record, std::string& cut_in) {
  uint16_t rows;
  if (!in.take_word(rows) || !in.take_word(record.win_cells) || !in.take_word(record.reserved) ||
      !in.take_byte(record.seg_count)) {
    cut_in = "header";
    return false;
  }
  // Reinterprets the word as signed: 0xFFFF becomes -1, and append_record turns it back into the
  // same two bytes.
  record.win_rows = static_cast<int16_t>(rows);
  if (!in.take_block(record.block_a)) {
    cut_in = "block A";
    return false;
  }
  // Blocks B and C are present only for such records. append_record asks the same question, which
  // keeps both sides in step.
  if (record.has_lists()) {
    if (!in.take_block(record.block_b)) {
      cut_in = "block B";
      return false;
    }
    if (!in.take_block(record.block_c)) {
      cut_in = "block C";
      return false;
    }
  }
  if (!in.take_block(record.block_d)) {
    cut_in = "block D";
    return false;
  }
  return true;
}

}  // namespace

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kLesson:
      return "lesson";
    case FileKind::kMenu:
      return "menu";
    case FileKind::kMainMenu:
      return "main-menu";
  }
  return "lesson";
}

// Looks at the part after the last '/' and before the first dot, ignoring case in the prefix.
// TUTOR_00 is the main menu, TUTOR_10 a menu and TUTOR_12 a lesson. The last two characters are
// not required to be digits, so TUTOR_1A counts as a lesson.
std::optional<FileKind> kind_from_file_name(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.size() != 8) return std::nullopt;
  for (size_t i = 0; i < 6; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "TUTOR_"[i]) return std::nullopt;
  }
  if (name[7] != '0') return FileKind::kLesson;
  return name[6] == '0' ? FileKind::kMainMenu : FileKind::kMenu;
}

// Stops at the end of the bytes, at max_records or at the first incomplete record. In the second
// case the unread rest becomes trailing and cut_in is not touched.
LessonImage decode_image(std::span<const uint8_t> bytes, size_t max_records) {
  LessonImage image;
  ByteReader in(bytes);
  while (in.left() > 0 && image.records.size() < max_records) {
    const size_t start = in.position();
    StepRecord record;
    if (!read_record(in, record, image.cut_in)) {
      // Takes the bytes from the start of the broken record, not from where reading stopped, so
      // its header and finished blocks are not lost. A file of 5 bytes gives no records, cut_in
      // "header" and 5 trailing bytes.
      image.trailing.assign(bytes.begin() + start, bytes.end());
      return image;
    }
    image.records.push_back(std::move(record));
  }
  image.trailing.assign(bytes.begin() + in.position(), bytes.end());
  return image;
}

void append_record(Bytes& out, const StepRecord& record) {
  append_word(out, static_cast<uint16_t>(record.win_rows));
  append_word(out, record.win_cells);
  append_word(out, record.reserved);
  out.push_back(record.seg_count);
  append_block(out, record.block_a);
  if (record.has_lists()) {
    append_block(out, record.block_b);
    append_block(out, record.block_c);
  }
  append_block(out, record.block_d);
}

Bytes encode_image(const LessonImage& image) {
  Bytes out;
  for (const StepRecord& record : image.records) append_record(out, record);
  out.insert(out.end(), image.trailing.begin(), image.trailing.end());
  return out;
}

// Low byte first: 0x34 0x12 gives 0x1234. There is no bounds check, so word_index must be below
// word_count(bytes).
uint16_t word_at(std::span<const uint8_t> bytes, size_t word_index) {
  return static_cast<uint16_t>(bytes[2 * word_index] | (bytes[2 * word_index + 1] << 8));
}

// An odd last byte is not counted: 7 bytes hold 3 words.
size_t word_count(std::span<const uint8_t> bytes) {
  return bytes.size() / 2;
}

// Classifies one word by what came before it, so words must be fed in order. An ordinary word
// turns hook_reads_ on, and from then until a segment end, replay or hand-over word a pause word
// is just a key.
StreamWordKind StreamReader::take(uint16_t word) {
  // Comes first because the word after a pause is a delay whatever its value, even if it equals
  // kSegmentEnd.
  if (wants_delay_) {
    wants_delay_ = false;
    return StreamWordKind::kDelay;
  }
  switch (word) {
    case kSegmentEnd:
      hook_reads_ = false;
      return StreamWordKind::kSegmentEnd;
    case kReplayWord:
      hook_reads_ = false;
      return StreamWordKind::kReplay;
    case kHandOverWord:
      hook_reads_ = false;
      return StreamWordKind::kHandOver;
    case kPauseWord:
      if (!hook_reads_) {
        wants_delay_ = true;
        return StreamWordKind::kPause;
      }
      return StreamWordKind::kKey;
    default:
      hook_reads_ = true;
      return StreamWordKind::kKey;
  }
}

std::vector<StreamWord> walk_stream(std::span<const uint8_t> block_a, bool first_of_lesson) {
  std::vector<StreamWord> words;
  StreamReader reader;
  for (size_t i = 0; i < word_count(block_a); ++i) {
    uint16_t word = word_at(block_a, i);
    // Only the low byte is replaced and the high byte survives, so the word equals kPauseWord only
    // if its high byte was 0. The changed word is also the one stored in the result.
    if (i == 0 && first_of_lesson) word = static_cast<uint16_t>((word & 0xFF00) | kPauseWord);
    // Has to be read before take(), which changes both flags; it describes the state in which the
    // word was met.
    const bool hook_read = reader.hook_reads() && !reader.wants_delay();
    words.push_back({word, reader.take(word), hook_read});
  }
  return words;
}

// Each page counts two bytes beyond its content: one page of 10 bytes and an open page of 5 make
// 12 + 7 = 19.
size_t ExpandedText::text_pages_bytes() const {
  size_t total = 0;
  for (const Bytes& page : pages) total += 2 + page.size();
  if (open) total += 2 + open_page.size();
  return total;
}

ExpandedText expand_text(std::span<const uint8_t> packed, uint8_t seg_count, int width) {
  ExpandedText text;
  const int line_limit = width - 1;
  if (width < 4) {  // no text column: the layout would never close a line
    text.ran_out = true;
    return text;
  }
  int column = 2;
  Bytes page = {kSideCode, ' '};
  // Fills the line up to line_limit, closes it with a side code and opens the next with a side
  // code and a blank. At width 80 a line has 77 text cells, so a run of 100 from column 2 puts 77
  // in the first line and 23 in the next, ending at column 25. Text that exactly fills a line
  // opens the next one at once.
  auto put_run = [&](int count, uint8_t ch) {
    while (column + count >= line_limit) {
      const int part = line_limit - column;
      page.insert(page.end(), part, ch);
      page.insert(page.end(), {kSideCode, kSideCode, ' '});
      column = 2;
      count -= part;
    }
    page.insert(page.end(), count, ch);
    column += count;
  };
  size_t position = 0;
  while (true) {
    if (position >= packed.size()) {
      text.ran_out = true;
      break;
    }
    const uint8_t byte = packed[position++];
    if (byte == kTextEnd) {
      text.end_mark = true;
      break;
    }
    if (byte == kPageEnd) {
      text.pages.push_back(std::move(page));
      page.clear();
      // Returns without an open page and leaves later bytes unread. A seg_count of 0 never
      // matches, since a page has just been added, so reading then goes on to the end mark or the
      // end of the bytes.
      if (text.pages.size() == seg_count) {
        text.packed_used = position;
        return text;
      }
      continue;
    }
    if (byte == kRunCode) {
      if (packed.size() - position < 2) {
        text.ran_out = true;
        position = packed.size();
        break;
      }
      const uint8_t count = packed[position];
      const uint8_t ch = packed[position + 1];
      position += 2;
      put_run(count, ch);
      continue;
    }
    put_run(1, byte);
  }
  text.open = true;
  text.open_page = std::move(page);
  // Includes the end mark if there was one: two characters and the mark give 3.
  text.packed_used = position;
  return text;
}

// Unpacks without line layout or page limit: it runs to the end mark or the end of the bytes. Text
// after the last page end stays in open_page.
PackedScan scan_packed(std::span<const uint8_t> packed) {
  PackedScan scan;
  size_t position = 0;
  while (position < packed.size()) {
    const uint8_t byte = packed[position];
    if (byte == kTextEnd) {
      scan.end_mark = true;
      // Offset of the mark itself, since position has not moved past it yet.
      scan.end_offset = position;
      return scan;
    }
    ++position;
    if (byte == kPageEnd) {
      scan.pages.push_back(std::move(scan.open_page));
      // A moved-from vector has no specified content, so it is cleared before the next page
      // collects into it.
      scan.open_page.clear();
    } else if (byte == kRunCode) {
      if (packed.size() - position < 2) {
        scan.cut_run = true;
        break;
      }
      // This is the fill form of insert, count first and then the character: 5 and '-' add five
      // dashes, and a count of 0 adds nothing.
      scan.open_page.insert(scan.open_page.end(), packed[position], packed[position + 1]);
      position += 2;
    } else {
      scan.open_page.push_back(byte);
    }
  }
  scan.end_offset = packed.size();
  return scan;
}

}  // namespace lesson_tools
