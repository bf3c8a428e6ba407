#include "tabulane/display_services.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "tabulane/host.h"

namespace tabulane {

namespace {

Host& host_of(tutor_abi::HostContext context) {
  return *static_cast<Host*>(context);
}

// The offsets of [position, position + count) that lie inside the buffer, as [first, last).
std::pair<int, int> clamped(const std::vector<uint8_t>& video, int position, int count) {
  const int size = static_cast<int>(video.size());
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

// Moves one region's bytes: each row `rows` rows of `width` bytes from `top_left`, byte
// (row, x) taking the value of (row + dy, x + dx); bytes whose source falls outside the
// region are blanked. Works only on bytes inside the buffer.
void shift_region(std::vector<uint8_t>& video, int stride, int top_left, int width, int rows,
                  int dy, int dx_bytes) {
  if (width <= 0 || rows <= 0) return;
  const std::vector<uint8_t> before = video;
  for (int row = 0; row < rows; ++row) {
    for (int x = 0; x < width; ++x) {
      const long target = top_left + static_cast<long>(row) * stride + x;
      if (!inside(video, target)) continue;
      const int from_row = row + dy, from_x = x + dx_bytes;
      const long from = top_left + static_cast<long>(from_row) * stride + from_x;
      const bool in_region = from_row >= 0 && from_row < rows && from_x >= 0 && from_x < width;
      video[target] = (in_region && inside(before, from)) ? before[from] : blank_byte(target);
    }
  }
}

}  // namespace

uint16_t DisplayServices::TDCHAR(Context context, int16_t position, uint16_t, const uint8_t*,
                                 uint16_t value) {
  auto& video = host_of(context).video_;
  // One comparison: a negative position, taken as unsigned, lies far past the end.
  const size_t start = static_cast<size_t>(static_cast<ptrdiff_t>(position));
  if (start < video.size() - 1) {
    // The usual case, a cell inside the buffer (every cell of the frame comes here).
    const uint8_t cell[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    std::memcpy(video.data() + start, cell, 2);  // one store
    return 0;
  }
  for_each_byte(video, position, 2, [&](int offset) {
    video[offset] = static_cast<uint8_t>(offset == position ? value & 0xFF : value >> 8);
  });
  return 0;
}

uint16_t DisplayServices::TDWRITE(Context context, int16_t position, uint16_t count,
                                  const uint8_t* source, uint16_t) {
  auto& video = host_of(context).video_;
  if (!source) return 0;
  for_each_character(video, position, count,
                     [&](int offset) { video[offset] = source[offset - position]; });
  return 0;
}

uint16_t DisplayServices::TDWRITEA(Context context, int16_t position, uint16_t count,
                                   const uint8_t* source, uint16_t) {
  auto& video = host_of(context).video_;
  if (!source) return 0;
  // One copy: the frame and the grid come through here a row at a time.
  const auto [first, last] = clamped(video, position, count);
  if (first < last) {
    std::memmove(video.data() + first, source + (first - position),
                 static_cast<size_t>(last - first));
  }
  return 0;
}

uint16_t DisplayServices::TDFILL(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  auto& video = host_of(context).video_;
  auto [first, last] = clamped(video, position, count);
  if (first >= last) return 0;
  const uint8_t character = static_cast<uint8_t>(value & 0xFF);
  const uint8_t attribute = static_cast<uint8_t>(value >> 8);
  uint8_t* bytes = video.data();
  // An odd first byte is an attribute; then whole cells, then a lone character at the end.
  if (first & 1) bytes[first++] = attribute;
  for (; first + 1 < last; first += 2) {
    bytes[first] = character;
    bytes[first + 1] = attribute;
  }
  if (first < last) bytes[first] = character;
  return 0;
}

uint16_t DisplayServices::TDCURSOR(Context context, int16_t position, uint16_t, const uint8_t*,
                                   uint16_t) {
  Host& host = host_of(context);
  if (inside(host.video_, position)) host.cursor_position_ = position & ~1;
  return 0;
}

uint16_t DisplayServices::TDATTR(Context context, int16_t position, uint16_t count,
                                 const uint8_t* source, uint16_t) {
  auto& video = host_of(context).video_;
  if (!source) return 0;
  for_each_attribute(video, position, count,
                     [&](int offset) { video[offset] = source[offset - position]; });
  return 0;
}

uint16_t DisplayServices::TDATTRSET(Context context, int16_t position, uint16_t count,
                                    const uint8_t*, uint16_t value) {
  auto& video = host_of(context).video_;
  for_each_attribute(video, position, count,
                     [&](int offset) { video[offset] = static_cast<uint8_t>(value & 0xFF); });
  return 0;
}

uint16_t DisplayServices::ATTRCLR(Context context, int16_t position, uint16_t count, const uint8_t*,
                                  uint16_t) {
  auto& video = host_of(context).video_;
  for_each_attribute(video, position, count, [&](int offset) { video[offset] = kNormal; });
  return 0;
}

uint16_t DisplayServices::TDATTRCOMP(Context context, int16_t position, uint16_t count,
                                     const uint8_t*, uint16_t) {
  auto& video = host_of(context).video_;
  for_each_attribute(video, position, count, [&](int offset) {
    const uint8_t a = video[offset];
    video[offset] = static_cast<uint8_t>((a << 4) | (a >> 4));
  });
  return 0;
}

uint16_t DisplayServices::TDUP(Context context, int16_t position, uint16_t count, const uint8_t*,
                               uint16_t value) {
  Host& host = host_of(context);
  shift_region(host.video_, host.vars_.NSCOLS * 2, position, count, value, +1, 0);
  return 0;
}

uint16_t DisplayServices::TDDOWN(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  Host& host = host_of(context);
  shift_region(host.video_, host.vars_.NSCOLS * 2, position, count, value, -1, 0);
  return 0;
}

uint16_t DisplayServices::TDLEFT(Context context, int16_t position, uint16_t count, const uint8_t*,
                                 uint16_t value) {
  Host& host = host_of(context);
  shift_region(host.video_, host.vars_.NSCOLS * 2, position, count, value, 0, +2);
  return 0;
}

uint16_t DisplayServices::TDRIGHT(Context context, int16_t position, uint16_t count, const uint8_t*,
                                  uint16_t value) {
  Host& host = host_of(context);
  shift_region(host.video_, host.vars_.NSCOLS * 2, position, count, value, 0, -2);
  return 0;
}

}  // namespace tabulane
