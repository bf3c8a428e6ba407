#include "lesson/text_expansion.h"

#include <cstdint>

#include "host/byte_order.h"
#include "host/lesson_format.h"
#include "host/module_state.h"

namespace tutor {

namespace {

using lesson_format::kPageEnd;
using lesson_format::kRun;
using lesson_format::kSideCode;  // frame code of the left edge, used on both sides
using lesson_format::kTextEnd;

// Writes cells into TEXT_PAGES, refusing to go past its end.
class PageWriter {
 public:
  bool put(uint8_t byte) {
    if (at_ >= kTextPagesBytes) return false;
    state.TEXT_PAGES[at_++] = byte;
    return true;
  }
  bool reserve_length_word(uint16_t* where) {
    *where = at_;
    return put(0) && put(0);
  }
  uint16_t at() const { return at_; }

 private:
  uint16_t at_ = 0;
};

}  // namespace

bool EXPAND_TEXT() {
  state.TEXT_PAGES_LEN = 0;
  const int line_limit = state.SCREEN_COLS - 1;  // column of the right border
  if (state.SCREEN_COLS < 4) return false;

  PageWriter out;
  uint16_t length_word_at = 0;
  int column = 0;
  int page_length = 0;
  int pages_closed = 0;
  if (!out.reserve_length_word(&length_word_at)) return false;
  if (!out.put(kSideCode) || !out.put(' ')) return false;
  column = 2;
  page_length = 2;

  uint16_t in = 0;
  const uint16_t end = state.PACKED_TEXT_LEN;
  while (true) {
    if (in >= end) return false;  // the text's bytes ran out before its last page ended
    const uint8_t b = state.PACKED_TEXT[in++];
    if (b == kTextEnd) return false;  // fewer pages than the step has segments
    if (b == kPageEnd) {
      store_word(&state.TEXT_PAGES[length_word_at], static_cast<uint16_t>(page_length));
      page_length = 0;
      if (++pages_closed == state.SEG_COUNT) break;
      if (!out.reserve_length_word(&length_word_at)) return false;
      continue;
    }
    int count = 1;
    uint8_t character = b;
    if (b == kRun) {
      if (in + 2 > end) return false;
      count = state.PACKED_TEXT[in];
      character = state.PACKED_TEXT[in + 1];
      in += 2;
    }
    while (true) {
      if (column + count < line_limit) {
        for (int i = 0; i < count; ++i)
          if (!out.put(character)) return false;
        column += count;
        page_length += count;
        break;
      }
      // The run fills the line: close it with the right border and open the next.
      const int fill = line_limit - column;
      for (int i = 0; i < fill; ++i)
        if (!out.put(character)) return false;
      if (!out.put(kSideCode) || !out.put(kSideCode) || !out.put(' ')) return false;
      column = 2;
      page_length += fill + 3;
      count -= fill;
    }
  }
  state.TEXT_PAGES_LEN = out.at();
  return true;
}

}  // namespace tutor
