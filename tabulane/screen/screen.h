// The host's screen: the video text buffer, the attribute the module's text routines write
// in, the visible text cursor, beeps and video syncs, and who listens to them.
//
// The buffer is NSROWS x NSCOLS cells of two bytes (character, attribute). The screen
// reads its size, the text cursor (CURSX, CURSY), the attributes and its display vectors
// from the host variables it is given; it does not own them. Everything drawn goes through
// the display vectors (call_display), so a module's filter hooked into them sees it all;
// the operations below named after a display service are that service's work on the
// buffer, which the host's own routines in the vectors perform (tabulane/display_services.h
// says what each does with its arguments).
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/abi.h"
#include "tabulane/screen/cells.h"
#include "tabulane/variables.h"

namespace tabulane {

class Screen {
 public:
  // `context` is what every call through a display vector passes on: the host's data
  // context. The buffer is empty until clear() sizes it.
  Screen(HostVariables& vars, tutor_abi::HostContext context) : vars_(vars), context_(context) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Sizes the buffer to NSROWS x NSCOLS and blanks it (no vector is called).
  void clear();

  int rows() const { return vars_.NSROWS; }
  int cols() const { return vars_.NSCOLS; }
  const std::vector<uint8_t>& video() const { return video_; }
  // The host context every call through a vector passes on.
  tutor_abi::HostContext context() const { return context_; }
  int cell_position(int row, int column) const { return (row * vars_.NSCOLS + column) * 2; }

  // --- drawing through the display vectors ---
  // Calls the display service in vector `vector_index`. Inline: every cell of the frame
  // comes through here; a call the 16-bit form cannot carry is cut to the buffer first.
  uint16_t call_display(int vector_index, int position, int count, const uint8_t* source,
                        uint16_t value) {
    if (position < INT16_MIN || position > INT16_MAX || count < 0 || count > UINT16_MAX)
        [[unlikely]] {
      return call_display_cut(vector_index, position, count, source, value);
    }
    const auto service = reinterpret_cast<tutor_abi::DisplayService>(vars_.vector(vector_index));
    return service(context_, static_cast<int16_t>(position), static_cast<uint16_t>(count), source,
                   value);
  }
  void write_row(int row, const std::vector<uint8_t>& cells);  // whole row, one TDWRITEA
  // Whether a write at `position` reaches the buffer through the display vectors, or a
  // filter hooked into them drops it (the tutorial's keeps the host out of its window).
  // Asked with a TDATTRSET of no cells, so the screen is the same either way.
  bool reaches(int position) {
    const unsigned before = attribute_sets_;
    call_display(V_TDATTRSET, position, 0, nullptr, kNormal);
    return attribute_sets_ != before;
  }
  // `length` characters in the current attribute at the text cursor, which moves on past
  // them (MESSAGEE), or from `cell` on with frame codes as box pieces (VDUMPE; the text
  // dump listener hears of the block, an empty one included). The cursor moves over rows
  // as advance_cursor() says.
  void write_at_cursor(const uint8_t* characters, int length);
  void dump_block(const uint8_t* bytes, int length, int cell);
  // One cell at the text cursor in the current attribute, a frame code as its box piece,
  // and the cursor moved on (CONOUT). Inline: the tutorial draws its frame this way, a
  // call a cell, so a cell inside the screen that leaves the cursor on its row takes one
  // test of each coordinate, and the call through the vector is the last thing done (the
  // cursor moves first; the display services do not look at it).
  void put_at_cursor(uint8_t code) {
    // Read unsigned, a negative coordinate lies far outside the screen.
    const int row = vars_.CURSY;
    if (row < vars_.NSROWS) [[likely]] {
      const int column = vars_.CURSX, columns = vars_.NSCOLS;
      if (column + 1 < columns) [[likely]] {
        vars_.CURSX = static_cast<uint16_t>(column + 1);
        // Inside the screen a position fits the 16-bit form: the host keeps rows x columns
        // at most 16,383 cells.
        const auto service = reinterpret_cast<tutor_abi::DisplayService>(vars_.vector(V_TDCHAR));
        service(context_, static_cast<int16_t>((row * columns + column) * 2), 2, nullptr,
                cell_words_[code]);
        return;
      }
    }
    put_at_cursor_off_row(code);
  }
  // Rows first_row on (row_count of them, clamped to the screen) blanked (ERASE), and
  // `count` cells from the text cursor on (ERASEN).
  void erase_rows(int first_row, int row_count);
  void erase_at_cursor(int count);
  // Moves the text cursor (CURSX, CURSY) and the visible cursor there (SETCUR).
  void set_cursor(int column, int row);
  // Moves CURSX and CURSY on by `cells`, to the next rows past the row's end; past the
  // last row the cursor stays on the last row; a column before the row's start moves only
  // CURSX. Inline: CONOUT moves it for every cell.
  void advance_cursor(int cells) {
    const int column = static_cast<int16_t>(vars_.CURSX) + cells;
    if (column >= 0 && column < vars_.NSCOLS) [[likely]] {
      vars_.CURSX = static_cast<uint16_t>(column);
      if (static_cast<int16_t>(vars_.CURSY) >= vars_.NSROWS) {
        vars_.CURSY = static_cast<uint16_t>(vars_.NSROWS - 1);
      }
      return;
    }
    advance_cursor_off_row(column);
  }

  // The attribute CONOUT, MESSAGEE and VDUMPE write in (REVERSE and NORMAL set it).
  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) {
    if (attribute == attribute_) return;
    attribute_ = attribute;
    cell_words_ = cell_words_in(attribute);
  }

  // --- the display services' work on the buffer; bytes outside it are left alone ---
  void put_cell_word(int position, uint16_t value) {  // TDCHAR
    // One comparison: a negative position, taken as unsigned, lies far past the end.
    const size_t start = static_cast<size_t>(static_cast<ptrdiff_t>(position));
    if (start < cell_word_end_) [[likely]] {
      const uint8_t cell[2] = {static_cast<uint8_t>(value & 0xFF),
                               static_cast<uint8_t>(value >> 8)};
      std::memcpy(video_.data() + start, cell, 2);  // one store
      return;
    }
    put_cell_word_at_edge(position, value);
  }
  void write_characters(int position, int count, const uint8_t* source);  // TDWRITE
  void write_bytes(int position, int count, const uint8_t* source);       // TDWRITEA
  void fill(int position, int count, uint16_t cell);                      // TDFILL
  void move_visible_cursor(int position);                                 // TDCURSOR
  void write_attributes(int position, int count, const uint8_t* source);  // TDATTR
  void set_attributes(int position, int count, uint8_t attribute);        // TDATTRSET, ATTRCLR
  void complement_attributes(int position, int count);                    // TDATTRCOMP
  // A region `width_bytes` wide and `height` rows high from `top_left` moved so that each
  // byte takes the value `rows_down` rows below and `bytes_right` bytes right of it; what
  // is uncovered is blanked (TDUP 1, 0; TDDOWN -1, 0; TDLEFT 0, 2; TDRIGHT 0, -2).
  void shift(int top_left, int width_bytes, int height, int rows_down, int bytes_right);

  // --- the visible cursor, beeps and syncs ---
  int cursor_row() const { return cursor_position_ / 2 / vars_.NSCOLS; }
  int cursor_column() const { return cursor_position_ / 2 % vars_.NSCOLS; }
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool visible) { cursor_visible_ = visible; }
  void beep() { ++beeps_; }
  int beep_count() const { return beeps_; }
  // VIDEO_SYNC: counted, and the listener (a front end showing the screen) called.
  void video_sync();
  int video_syncs() const { return video_syncs_; }
  void set_video_sync_listener(std::function<void()> listener);
  // Called after every dump_block() with the block's first cell and its length in cells.
  void set_text_dump_listener(std::function<void(int cell, int length)> listener);

  // --- the screen as text ---
  // NSROWS lines of NSCOLS characters (UTF-8 from code page 437), each ending in '\n'; and
  // the same shape with 'R' for a reverse-video cell (attribute 0x70), '.' else.
  std::string screen_text() const;
  std::string attribute_map() const;
  std::string row_text(int row) const;  // one screen row, without the '\n'

 private:
  uint16_t call_display_cut(int vector_index, int position, int count, const uint8_t* source,
                            uint16_t value);
  // CONOUT where the cell or the cursor's move leaves the screen's rows or the cursor's row.
  void put_at_cursor_off_row(uint8_t code);
  // Every code as its cell word in `attribute`, a frame code as its box piece: what CONOUT
  // writes, looked up (the attribute changes a few hundred times a course at most, CONOUT
  // draws hundreds of thousands of cells).
  static constexpr std::array<uint16_t, 256> cell_words_in(uint8_t attribute) {
    std::array<uint16_t, 256> words{};
    for (int code = 0; code < 256; ++code) {
      words[code] = static_cast<uint16_t>(kFrameMapped[code] | attribute << 8);
    }
    return words;
  }
  void advance_cursor_off_row(int column);
  void put_cell_word_at_edge(int position, uint16_t value);

  HostVariables& vars_;
  tutor_abi::HostContext context_;
  std::vector<uint8_t> video_;
  size_t cell_word_end_ = 0;     // the first offset where a cell word does not fit the buffer
  uint8_t attribute_ = kNormal;  // for CONOUT, MESSAGEE, VDUMPE
  std::array<uint16_t, 256> cell_words_ = cell_words_in(kNormal);  // CONOUT's, in attribute_
  // The cells MESSAGEE and VDUMPE write: storage kept from call to call.
  std::vector<uint8_t> routine_cells_;
  unsigned attribute_sets_ = 0;  // calls of set_attributes(), which reaches() counts
  int cursor_position_ = 0;      // byte offset TDCURSOR last moved the visible cursor to
  bool cursor_visible_ = true;
  int beeps_ = 0;
  int video_syncs_ = 0;
  std::function<void()> sync_listener_;
  std::function<void(int, int)> text_dump_listener_;
};

}  // namespace tabulane
