/*
 * Builds a recording in memory: the constructor writes the header line, and frame adds an event
 * for each image that makes the painter put out something. The painter remembers the screen
 * between calls and takes its colour sequences from ansi_attribute, so frames must come in the
 * order they were shown. text adds a closing event to its result only, so recording can go on
 * after it.
 */
#include "tabulane/frontend/asciicast.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tabulane {
namespace {

constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kReverse = 0x70;
// The colour order of the video attribute (blue is 1, red 4) in ANSI's (red 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

}  // namespace

std::string ansi_attribute(uint8_t attribute) {
  if (attribute == kNormal) return "\x1b[0m";
  if (attribute == kReverse) return "\x1b[0;7m";
  // Starts from a reset, so nothing of the previous attribute lingers. 0x1F, bright white on blue,
  // gives ESC[0;1;37;44m.
  std::string sgr = "\x1b[0";
  if (attribute & 0x08) sgr += ";1";
  if (attribute & 0x80) sgr += ";5";
  sgr += ";3" + std::to_string(kAnsiColour[attribute & 0x07]);
  sgr += ";4" + std::to_string(kAnsiColour[(attribute >> 4) & 0x07]);
  return sgr + "m";
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int64_t recording_timestamp() {
  if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
    int64_t value = 0;
    const std::string_view text(fixed);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole value must be a number: "100s", a negative or an overflowing one is ignored and
    // the clock is used.
    if (error == std::errc() && end == text.data() + text.size() && value >= 0) return value;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

AsciicastRecorder::AsciicastRecorder(int cols, int rows, int64_t timestamp)
    : cols_(cols), rows_(rows), painter_(ansi_attribute) {
  header_ = "{\"version\": 2, \"width\": " + std::to_string(cols) +
            ", \"height\": " + std::to_string(rows) +
            ", \"timestamp\": " + std::to_string(timestamp) +
            ", \"title\": \"Tabulane\", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

void AsciicastRecorder::frame(double seconds, const ScreenImage& image) {
  // The header states one size for the whole recording, so other sizes are dropped, and before
  // paint(), which would take them as the last screen.
  if (!image.video || image.rows != rows_ || image.cols != cols_) return;
  const std::string out = painter_.paint(image);
  if (out.empty()) return;
  // Keeps times from running back: a frame at 1.5 after one at 2.0 is written as 2.000000.
  last_time_ = std::max(last_time_, seconds);
  events_ += "[" + seconds_text(last_time_) + ", \"o\", " + json_string(out) + "]\n";
  ++event_count_;
}

std::string AsciicastRecorder::text() const {
  if (event_count_ == 0) return header_;
  // A player that writes the recording to a real terminal leaves that terminal as the
  // last event left it: line wrapping and the cursor are put back, as on leaving Tabulane.
  return header_ + events_ + "[" + seconds_text(last_time_) + ", \"o\", " +
         json_string("\x1b[0m\x1b[?7h\x1b[?25h") + "]\n";
}

}  // namespace tabulane
