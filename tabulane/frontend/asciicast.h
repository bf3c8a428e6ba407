// Recordings of Tabulane's screen to share: asciicast version 2, the format terminal
// session players read. A recording is a header line (a JSON object with the terminal's
// width and height and the time it was made), then one output event per screen update,
// `[seconds, "o", "text"]`, whose text is what a terminal would be sent to bring its
// screen from the last frame to this one: ANSI cursor moves, colours and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabulane/frontend/screen_painter.h"
#include "tabulane/frontend/terminal.h"

namespace tabulane {

class AsciicastRecorder {
 public:
  // `timestamp`: seconds since 1970, when the recording is made.
  AsciicastRecorder(int cols, int rows, int64_t timestamp);

  // Adds the event that brings the terminal to `image` at `seconds` from the start (never
  // before the last event's time): only the rows that changed, then the cursor. Nothing
  // when neither the screen nor the cursor changed.
  void frame(double seconds, const ScreenImage& image);

  // The whole recording so far: the header and every event, each a line ending in '\n',
  // and after them one more that turns line wrapping back on and shows the cursor.
  std::string text() const;
  size_t events() const { return event_count_; }  // the screen updates

 private:
  int cols_, rows_;
  std::string header_;
  std::string events_;
  size_t event_count_ = 0;
  double last_time_ = 0;
  ScreenPainter painter_;
};

// The ANSI select-graphic-rendition sequence for a video attribute byte: normal (0x07) and
// reverse video (0x70) as the terminal's own colours, others as the eight colours (bit 3
// bright foreground, bit 7 blink).
std::string ansi_attribute(uint8_t attribute);

// `text` as a JSON string, quotes included: control characters escaped, UTF-8 kept.
std::string json_string(const std::string& text);

// The time a recording is made: SOURCE_DATE_EPOCH when it is set to a number (so a
// headless recording can be made byte for byte again), else now.
int64_t recording_timestamp();

}  // namespace tabulane
