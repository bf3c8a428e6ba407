// Builds lesson and menu files byte by byte, for tests that need exactly the bytes a
// reader must cope with (the lesson compiler makes the ordinary ones).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline void put_word(Bytes& b, int w) {
  b.push_back(static_cast<uint8_t>(w & 0xFF));
  b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
}
inline Bytes words(std::initializer_list<int> ws) {
  Bytes b;
  for (int w : ws) put_word(b, w);
  return b;
}
inline Bytes text_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One step record. Blocks B and C are written only when seg_count is not 1 (unless
// force_lists).
struct Record {
  int rows = 7;
  int cells = 7 * 80;
  int seg_count = 1;
  Bytes a, b, c, d;
  bool force_lists = false;

  Bytes bytes() const {
    Bytes out;
    put_word(out, rows);
    put_word(out, cells);
    put_word(out, 0);
    out.push_back(static_cast<uint8_t>(seg_count));
    auto block = [&out](const Bytes& blk) {
      put_word(out, static_cast<int>(blk.size()));
      out.insert(out.end(), blk.begin(), blk.end());
    };
    block(a);
    if (seg_count != 1 || force_lists) block(b);
    if (seg_count != 1 || force_lists) block(c);
    block(d);
    return out;
  }
};

// A main-menu descriptor as block A: choices low..high, seven unread bytes, the two
// prompts, and the closing zero word.
inline Bytes menu_block(char low, char high, const std::string& next, const std::string& end) {
  Bytes narrowed = {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
  for (int i = 0; i < 7; ++i) narrowed.push_back('-');
  narrowed = narrowed + text_bytes(next) + Bytes{0, ' '} + text_bytes(end) + Bytes{0, 0};
  Bytes a;
  for (uint8_t b : narrowed) put_word(a, b);
  return a;
}

}  // namespace testing_support
