/*
 * Works in two halves that meet at the display vectors. The drawing half turns text, erasures and
 * cursor moves into byte positions and counts and hands them to a vector; the other half is the
 * work on the buffer, which the services behind the vectors perform. So a drawing method does not
 * store into the buffer itself, and a hooked filter can still change or drop its call. Both halves
 * measure in bytes, two to a cell, with characters at even offsets and attributes at odd ones.
 * clear() must size the buffer before anything can be drawn or dumped, and again when NSROWS or
 * NSCOLS change.
 */
#include "tabulane/screen/screen.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/cp437.h"

namespace tabulane {

namespace {

// The offsets of [position, position + count) that lie inside the buffer, as [first, last).
std::pair<int, int> clamped(const std::vector<uint8_t>& video, int position, int count) {
  const int size = static_cast<int>(video.size());
  // Only the lower end is raised here, so a range wholly outside comes back with first at or past
  // last. Callers must treat that as empty.
  const int first = position < 0 ? 0 : position;
  const long end = static_cast<long>(position) + count;
  const int last = end > size ? size : static_cast<int>(end);
  return {first, last};
}

// Calls `action(offset)` for every byte offset of [position, position + count) that lies
// inside the buffer.
template <class Action>
void for_each_byte(const std::vector<uint8_t>& video, int position, int count, Action action) {
  const auto [first, last] = clamped(video, position, count);
  for (int offset = first; offset < last; ++offset) action(offset);
}

// The same for the character bytes (even offsets) only, and for the attribute bytes (odd).
template <class Action>
void for_each_character(const std::vector<uint8_t>& video, int position, int count, Action action) {
  const auto [first, last] = clamped(video, position, count);
  // Rounds up to the next even offset: a range starting at byte 3 begins with the character at 4,
  // as byte 3 is an attribute.
  for (int offset = (first + 1) & ~1; offset < last; offset += 2) action(offset);
}

template <class Action>
void for_each_attribute(const std::vector<uint8_t>& video, int position, int count, Action action) {
  const auto [first, last] = clamped(video, position, count);
  for (int offset = first | 1; offset < last; offset += 2) action(offset);
}

bool inside(const std::vector<uint8_t>& video, long offset) {
  return offset >= 0 && offset < static_cast<long>(video.size());
}

uint8_t blank_byte(long offset) {
  return (offset & 1) ? kNormal : ' ';
}

// Cells of `length` characters in one attribute, laid out like the video buffer, into
// `cells` (its storage kept from call to call).
void fill_cells(std::vector<uint8_t>& cells, const uint8_t* bytes, int length, uint8_t attribute,
                bool frames) {
  cells.resize(static_cast<size_t>(length) * 2);
  if (frames) {
    put_cells(cells.data(), bytes, static_cast<size_t>(length), attribute, frame_mapped);
  } else {
    put_cells(cells.data(), bytes, static_cast<size_t>(length), attribute);
  }
}

}  // namespace

void Screen::clear() {
  video_.resize(static_cast<size_t>(vars_.NSROWS) * vars_.NSCOLS * 2);
  // The last byte can't start a two-byte cell, hence size - 1. The empty case is apart because 0 -
  // 1 would wrap to a huge size and let put_cell_word() store into no buffer.
  cell_word_end_ = video_.empty() ? 0 : video_.size() - 1;
  for (size_t i = 0; i < video_.size(); ++i) video_[i] = (i & 1) ? kNormal : ' ';
}

// --- drawing through the vectors -----------------------------------------------------------

uint16_t Screen::call_display_cut(int vector_index, int position, int count, const uint8_t* source,
                                  uint16_t value) {
  if (count < 0) return 0;
  // Such calls lie (almost) wholly outside the buffer anyway.
  const int size = static_cast<int>(video_.size());
  // Both ends are clamped before the narrowing casts below, which would otherwise wrap a far
  // position back onto the screen. With 4,000 bytes, position -33000 and count 33010 become start
  // 0 and 10 bytes.
  const int start = std::clamp(position, 0, size);
  const int end = static_cast<int>(std::clamp<long>(static_cast<long>(position) + count, 0, size));
  if (end <= start) return 0;
  // Skips the source bytes cut off in front, so that each remaining byte still lands on its own
  // offset.
  if (source) source += start - position;
  const auto service = reinterpret_cast<tutor_abi::DisplayService>(vars_.vector(vector_index));
  return service(context_, static_cast<int16_t>(start), static_cast<uint16_t>(end - start), source,
                 value);
}

void Screen::write_row(int row, const std::vector<uint8_t>& cells) {
  const int stride = vars_.NSCOLS * 2;
  call_display(V_TDWRITEA, cell_position(row, 0), std::min(stride, static_cast<int>(cells.size())),
               cells.data(), 0);
}

void Screen::write_at_cursor(const uint8_t* characters, int length) {
  fill_cells(routine_cells_, characters, length, attribute_, false);
  // Taken before the cursor moves. The casts make a cursor left of or above the screen negative
  // again, as CURSX and CURSY are stored unsigned.
  const int position =
      cell_position(static_cast<int16_t>(vars_.CURSY), static_cast<int16_t>(vars_.CURSX));
  call_display(V_TDWRITEA, position, length * 2, routine_cells_.data(), 0);
  advance_cursor(length);
}

void Screen::dump_block(const uint8_t* bytes, int length, int cell) {
  // An empty block is still a page shown (one without text): the listener hears of it.
  if (bytes && length == 0 && text_dump_listener_) text_dump_listener_(cell, 0);
  if (!bytes || length <= 0) return;
  fill_cells(routine_cells_, bytes, length, attribute_, true);
  call_display(V_TDWRITEA, cell * 2, length * 2, routine_cells_.data(), 0);
  // Told after the write, so the listener finds the block already sent through the vector. A null
  // block is not reported.
  if (text_dump_listener_) text_dump_listener_(cell, length);
}

void Screen::erase_rows(int first_row, int row_count) {
  const int first = first_row < 0 ? 0 : first_row;
  // Counts from the unclamped first_row: rows -2 on, five of them, blank rows 0 to 2 and not 0 to
  // 4.
  const int end = std::min<int>(vars_.NSROWS, first_row + row_count);
  for (int row = first; row < end; ++row) {
    call_display(V_TDFILL, cell_position(row, 0), vars_.NSCOLS * 2, nullptr, kBlankCell);
  }
}

void Screen::erase_at_cursor(int count) {
  if (count <= 0) return;
  const int position =
      cell_position(static_cast<int16_t>(vars_.CURSY), static_cast<int16_t>(vars_.CURSX));
  call_display(V_TDFILL, position, count * 2, nullptr, kBlankCell);
}

void Screen::set_cursor(int column, int row) {
  vars_.CURSX = static_cast<uint16_t>(column);
  vars_.CURSY = static_cast<uint16_t>(row);
  // A count of zero is right here: the service needs only the position, and the call still passes
  // any filter.
  call_display(V_TDCURSOR, cell_position(row, column), 0, nullptr, 0);
}

void Screen::put_at_cursor_off_row(uint8_t code) {
  const int position =
      cell_position(static_cast<int16_t>(vars_.CURSY), static_cast<int16_t>(vars_.CURSX));
  // The last column comes this way too: its cell is drawn as usual, and only the cursor's move
  // needs the slower path. The word already holds the attribute and the box piece.
  call_display(V_TDCHAR, position, 2, nullptr, cell_words_[code]);
  advance_cursor(1);
}

void Screen::advance_cursor_off_row(int column) {
  if (column < 0) {
    vars_.CURSX = static_cast<uint16_t>(column);
    return;
  }
  const int cols = vars_.NSCOLS;
  // With 80 columns, column 83 on row 4 becomes column 3 of row 5. On the last row the column
  // wraps but the row stays, so later text overwrites that row from its start.
  const int row = static_cast<int16_t>(vars_.CURSY) + column / cols;
  vars_.CURSX = static_cast<uint16_t>(column % cols);
  vars_.CURSY = static_cast<uint16_t>(std::min(row, vars_.NSROWS - 1));
}

// --- the display services' work --------------------------------------------------------

void Screen::put_cell_word_at_edge(int position, uint16_t value) {
  for_each_byte(video_, position, 2, [&](int offset) {
    // Compares with the position, not the parity, to tell the two halves apart. At position -1
    // only offset 0 is inside and takes the high byte; at the last byte only the low one is
    // stored.
    video_[offset] = static_cast<uint8_t>(offset == position ? value & 0xFF : value >> 8);
  });
}

void Screen::write_characters(int position, int count, const uint8_t* source) {
  if (!source) return;
  // The source is laid out as cells too: its attribute bytes are stepped over, not packed away.
  for_each_character(video_, position, count,
                     [&](int offset) { video_[offset] = source[offset - position]; });
}

void Screen::write_bytes(int position, int count, const uint8_t* source) {
  if (!source) return;
  // One copy: the frame and the grid come through here a row at a time.
  const auto [first, last] = clamped(video_, position, count);
  if (first < last) {
    // memmove, unlike memcpy, allows a source inside the video buffer itself. The test above keeps
    // a negative length from becoming a huge size.
    std::memmove(video_.data() + first, source + (first - position),
                 static_cast<size_t>(last - first));
  }
}

void Screen::fill(int position, int count, uint16_t cell) {
  // For position 3 and count 4, byte 3 takes the attribute, bytes 4 and 5 a whole cell, and byte 6
  // the character alone.
  auto [first, last] = clamped(video_, position, count);
  if (first >= last) return;
  const uint8_t character = static_cast<uint8_t>(cell & 0xFF);
  const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
  uint8_t* bytes = video_.data();
  // An odd first byte is an attribute; then whole cells, then a lone character at the end.
  if (first & 1) bytes[first++] = attribute;
  for (; first + 1 < last; first += 2) {
    bytes[first] = character;
    bytes[first + 1] = attribute;
  }
  if (first < last) bytes[first] = character;
}

void Screen::move_visible_cursor(int position) {
  // A position outside leaves the visible cursor where it was; an odd one is taken back to its
  // cell's first byte.
  if (inside(video_, position)) cursor_position_ = position & ~1;
}

void Screen::write_attributes(int position, int count, const uint8_t* source) {
  if (!source) return;
  for_each_attribute(video_, position, count,
                     [&](int offset) { video_[offset] = source[offset - position]; });
}

void Screen::set_attributes(int position, int count, uint8_t attribute) {
  // Counted before the range is looked at, since reaches() asks with a count of zero and would
  // otherwise see no change.
  ++attribute_sets_;
  for_each_attribute(video_, position, count, [&](int offset) { video_[offset] = attribute; });
}

void Screen::complement_attributes(int position, int count) {
  for_each_attribute(video_, position, count, [&](int offset) {
    const uint8_t a = video_[offset];
    // Swaps the foreground and background halves, 0x07 to 0x70, so a second call restores the
    // first state.
    video_[offset] = static_cast<uint8_t>((a << 4) | (a >> 4));
  });
}

// Byte (row, x) of the region takes the value of (row + rows_down, x + bytes_right); bytes
// whose source falls outside the region are blanked.
void Screen::shift(int top_left, int width_bytes, int height, int rows_down, int bytes_right) {
  if (width_bytes <= 0 || height <= 0) return;
  const int stride = vars_.NSCOLS * 2;
  // Reads come from this copy, because the loop may already have overwritten a source byte, as
  // when rows move down.
  const std::vector<uint8_t> before = video_;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width_bytes; ++x) {
      const long target = top_left + static_cast<long>(row) * stride + x;
      if (!inside(video_, target)) continue;
      const int from_row = row + rows_down, from_x = x + bytes_right;
      const long from = top_left + static_cast<long>(from_row) * stride + from_x;
      // Row and x are tested separately: a byte just right of the region is still in the buffer,
      // but must not be drawn in. With width 20 and bytes_right 2, x 18 and 19 are blanked.
      const bool in_region =
          from_row >= 0 && from_row < height && from_x >= 0 && from_x < width_bytes;
      video_[target] = (in_region && inside(before, from)) ? before[from] : blank_byte(target);
    }
  }
}

// --- syncs and listeners -------------------------------------------------------------------

void Screen::video_sync() {
  // Counted first, so a listener that reads video_syncs() finds this sync included.
  ++video_syncs_;
  if (sync_listener_) sync_listener_();
}

void Screen::set_video_sync_listener(std::function<void()> listener) {
  sync_listener_ = std::move(listener);
}

void Screen::set_text_dump_listener(std::function<void(int, int)> listener) {
  text_dump_listener_ = std::move(listener);
}

// --- dumps ---------------------------------------------------------------------------------

std::string Screen::row_text(int row) const {
  std::string text;
  if (row < 0 || row >= vars_.NSROWS) return text;
  const size_t start = static_cast<size_t>(row) * vars_.NSCOLS * 2;
  for (int column = 0; column < vars_.NSCOLS; ++column) {
    append_utf8(text, cp437_to_unicode(video_[start + 2 * column]));
  }
  return text;
}

std::string Screen::screen_text() const {
  std::string text;
  for (int row = 0; row < vars_.NSROWS; ++row) text += row_text(row) + "\n";
  return text;
}

std::string Screen::attribute_map() const {
  std::string text;
  for (int row = 0; row < vars_.NSROWS; ++row) {
    const size_t start = static_cast<size_t>(row) * vars_.NSCOLS * 2;
    for (int column = 0; column < vars_.NSCOLS; ++column) {
      // Only exactly 0x70 counts as reverse; any other attribute shows as a dot.
      text += video_[start + 2 * column + 1] == kReverse ? 'R' : '.';
    }
    text += '\n';
  }
  return text;
}

}  // namespace tabulane
