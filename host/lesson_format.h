// The lesson file format as the module reads it and the lesson tools write it: the
// capacities every block keeps within, the file's record size, and the codes inside the
// blocks. The standard library and dos/dos.h only (the record size is the DOS layer's):
// the module and the lesson tools both include it, so each value is written here once.
//
// A file is records one after another. A record is a 7-byte header (window rows, signed,
// zero or less marking the lesson's last step; window cells; a reserved word; the segment
// count), then block A (the key stream, or a menu's descriptor), blocks B (expected keys)
// and C (highlight pairs) only when the segment count is not 1, and block D (packed
// text). Every block is a 16-bit length and that many bytes; all words are little-endian.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace lesson_format {

// Block capacities, in bytes: the module's step buffers.
inline constexpr int kKeyStreamBytes = 317;    // block A
inline constexpr int kExpectListBytes = 126;   // block B
inline constexpr int kHiliteListBytes = 256;   // block C
inline constexpr int kPackedTextBytes = 2080;  // block D
inline constexpr int kTextPagesBytes = 2050;   // block D once expanded into its pages
inline constexpr int kPromptChars = 79;        // a main-menu prompt, without its NUL

// Lessons are laid out for a screen of at most 25 rows and 80 columns, two bytes a cell;
// the tutorial refuses a larger one.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// The tutorial writes its messages over a menu's text, centred by their own length, on the
// row above the window's bottom border and the row above that: a missing file, a driver
// the host lacks, a menu it cannot read. The longest of them is this many characters, so a
// menu keeps the cells they cover on those two rows blank.
inline constexpr int kMenuMessageChars = 46;

// ON YOUR OWN practice follows every lesson but those of topic F and lessons 1 and 2 of
// topic A (the topic upper-cased, the lesson as the menu stores it: upper-cased too).
constexpr bool offers_practice(uint8_t topic, uint8_t lesson) {
  if (topic == 'F') return false;
  return !(topic == 'A' && (lesson == '1' || lesson == '2'));
}

// During practice the tutorial writes its messages ([Help] or [Zoom] refused, a worksheet
// not found, the tutorial started again) centred on the row above the window's bottom
// border; taking one away blanks the cells it covered, at most this many (the [Zoom]
// refusal's), centred too.
inline constexpr int kPracticeMessageChars = 72;

// The file is read in the DOS layer's sequential records; the last one is padded with zeros.
inline constexpr int kRecordBytes = dos::kFcbRecordBytes;

// Key stream words that are not keys for the host.
inline constexpr uint16_t kSegmentEnd = 0x0000;  // reveal the next page
inline constexpr uint16_t kReplay = 0x001A;      // show the window and its pages again
inline constexpr uint16_t kPause = 0x007F;       // then a delay word in tenths
inline constexpr uint16_t kHandOver = 0x00FF;    // the driver reads on
inline constexpr uint16_t kTranslated = 0x0010;  // a key the keyboard hook translates

// Expected-key list entry codes (block B).
inline constexpr uint16_t kPauseEntry = 0x0023;    // '#', then a delay word
inline constexpr uint16_t kAnyCaseEntry = 0x0040;  // '@', then a key word

// Packed text codes (block D).
inline constexpr uint8_t kPageEnd = 0x00;
inline constexpr uint8_t kRun = 0xFE;  // then a count and the character repeated
inline constexpr uint8_t kTextEnd = 0xFF;
// Laid-out pages: the frame code of the window's sides, and the blank after the left one.
inline constexpr uint8_t kSideCode = 0x08;

// A menu's descriptor: block A's words narrowed to their low bytes, up to and with the
// third zero byte. The choice range is its first two bytes; the main menu's two prompts,
// each ended by a NUL, start at kPromptsStart.
inline constexpr int kChoiceLow = 0;
inline constexpr int kChoiceHigh = 1;
inline constexpr int kPromptsStart = 9;
inline constexpr int kDescriptorZeros = 3;

}  // namespace lesson_format
