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

// True for a packed byte that stands for itself: anything but a page end, a run or the
// text's end (0x00, 0xFE, 0xFF, which one added byte of 2 turns into 2, 0 and 1).
bool is_literal(uint8_t b) {
  static_assert(kPageEnd == 0x00 && kRun == 0xFE && kTextEnd == 0xFF);
  return static_cast<uint8_t>(b + 2) > 2;
}

// Writes cells into TEXT_PAGES, refusing to go past its end.
class PageWriter {
 public:
  bool put(uint8_t byte) {
    if (at_ >= kTextPagesBytes) return false;
    state.TEXT_PAGES[at_++] = byte;
    return true;
  }
  // `count` copies of `byte`, as many as fit: false when not all did.
  bool put_run(uint8_t byte, int count) {
    const int room = kTextPagesBytes - at_;
    const int written = count < room ? count : room;
    uint8_t* const out = state.TEXT_PAGES.data() + at_;
    for (int i = 0; i < written; ++i) out[i] = byte;
    at_ = static_cast<uint16_t>(at_ + written);
    return written == count;
  }
  // Packed bytes from `in` on that stand for themselves, copied as they are, at most
  // `most` of them and as many as fit: how many were.
  int put_literals(const uint8_t* in, int most) {
    const int room = kTextPagesBytes - at_;
    if (most > room) most = room;
    uint8_t* const out = state.TEXT_PAGES.data() + at_;
    int copied = 0;
    while (copied < most && is_literal(in[copied])) {
      out[copied] = in[copied];
      ++copied;
    }
    at_ = static_cast<uint16_t>(at_ + copied);
    return copied;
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
  int pages_closed = 0;
  if (!out.reserve_length_word(&length_word_at)) return false;
  if (!out.put(kSideCode) || !out.put(' ')) return false;
  column = 2;

  uint16_t in = 0;
  const uint16_t end = state.PACKED_TEXT_LEN;
  while (true) {
    // Most of a text is characters that stand for themselves: copied straight on, as far
    // as the line has room for them without closing it (the run below closes a line that a
    // character fills).
    const int on_line = line_limit - 1 - column;
    const int left = end - in;
    const int copied =
        out.put_literals(state.PACKED_TEXT.data() + in, on_line < left ? on_line : left);
    in = static_cast<uint16_t>(in + copied);
    column += copied;

    if (in >= end) return false;  // the text's bytes ran out before its last page ended
    const uint8_t b = state.PACKED_TEXT[in++];
    if (b == kTextEnd) return false;  // fewer pages than the step has segments
    if (b == kPageEnd) {
      // The page holds every byte written since its length word.
      store_word(&state.TEXT_PAGES[length_word_at],
                 static_cast<uint16_t>(out.at() - length_word_at - 2));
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
    // The run fills the line: close it with the right border and open the next.
    while (column + count >= line_limit) {
      const int fill = line_limit - column;
      if (!out.put_run(character, fill)) return false;
      if (!out.put(kSideCode) || !out.put(kSideCode) || !out.put(' ')) return false;
      column = 2;
      count -= fill;
    }
    if (!out.put_run(character, count)) return false;
    column += count;
  }
  state.TEXT_PAGES_LEN = out.at();
  return true;
}

}  // namespace tutor
