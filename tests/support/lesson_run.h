// A tutorial run for the lesson engine's tests: a real Tabulane with the module bound, a
// main menu, sub-menus and lessons in the deterministic DOS, and the host's key reads made
// as the host makes them, through KBREAD_HOOK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "engine/driver.h"
#include "hooks/hook_table.h"
#include "hooks/keyboard_hooks.h"
#include "host/byte_order.h"
#include "host/host_services.h"
#include "host/module_state.h"
#include "records.h"
#include "start/invocation.h"
#include "tutor_host.h"

namespace testing_support {

// One step of a lesson file. The lesson file puts the step total and its pause in front of
// the first step's stream.
class Step {
 public:
  // One text per page (segment); the pages follow one another on the screen.
  Step& pages(std::vector<std::string> texts) {
    pages_ = std::move(texts);
    seg_count_ = static_cast<int>(pages_.size());
    return *this;
  }
  Step& stream(std::vector<int> words) {
    stream_ = std::move(words);
    return *this;
  }
  Step& expect(std::vector<int> words) {
    expect_ = std::move(words);
    return *this;
  }
  // (cell, count) pairs.
  Step& hilite(std::vector<std::pair<int, int>> pairs) {
    hilite_ = std::move(pairs);
    return *this;
  }
  // One more byte at the end of block A, half a word.
  Step& odd_byte(int byte) {
    odd_byte_ = byte;
    return *this;
  }
  // A segment count that does not match the pages.
  Step& seg_count(int count) {
    seg_count_ = count;
    return *this;
  }
  Bytes bytes(bool last, const std::vector<int>& stream_prefix) const {
    Record r;
    r.rows = last ? -kRows : kRows;
    r.cells = kRows * 80;
    r.seg_count = seg_count_;
    for (int w : stream_prefix) put_word(r.a, w);
    for (int w : stream_) put_word(r.a, w);
    if (odd_byte_ >= 0) r.a.push_back(static_cast<uint8_t>(odd_byte_));
    for (int w : expect_) put_word(r.b, w);
    for (auto [cell, count] : hilite_) put_word(r.c, cell), put_word(r.c, count);
    for (const std::string& page : pages_) r.d = r.d + text_bytes(page) + Bytes{0};
    r.d.push_back(0xFF);
    return r.bytes();
  }

 private:
  // Every window has seven rows: on 25 rows its top border is row 18, its text rows 19 to
  // 22 and its bottom border row 23.
  static constexpr int kRows = 7;
  std::vector<std::string> pages_{"Page"};
  std::vector<int> stream_{0x0000};
  std::vector<int> expect_;
  std::vector<std::pair<int, int>> hilite_;
  int seg_count_ = 1;
  int odd_byte_ = -1;
};

// The lesson file of these steps: the first step's stream starts with the step total
// (0x7F plus the number of steps) and a delay word of 0; the last step is marked unless
// mark_last is false.
inline Bytes lesson_file(const std::vector<Step>& steps, bool mark_last = true) {
  Bytes out;
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool last = mark_last && i + 1 == steps.size();
    std::vector<int> prefix;
    if (i == 0) prefix = {0x7F + static_cast<int>(steps.size()), 0};
    out = out + steps[i].bytes(last, prefix);
  }
  return out;
}

inline int cell(int row, int column) {
  return row * 80 + column;
}

// The texts the menus show; the prompts come from the main menu.
inline constexpr const char* kMainMenuText = "Main menu: pick a topic";
inline constexpr const char* kPromptNext = "Press SPACE for the next step";
inline constexpr const char* kPromptEnd = "Press SPACE to work ON YOUR OWN";
inline std::string sub_menu_text(char topic) {
  return std::string("Lessons of topic ") + topic;
}

struct LessonRun : TutorHost {
  // Main menu with topics A to G (G leaves), sub-menus A, B and F with lessons 1 to 5.
  explicit LessonRun(const std::string& script) : TutorHost(script, {}, system_dir()) {
    dos.add_file("TUTOR_00.LSN",
                 menu_file(menu_block('A', 'G', kPromptNext, kPromptEnd), kMainMenuText));
    for (char topic : {'A', 'B', 'F'}) {
      dos.add_file(std::string("TUTOR_") + topic + "0.LSN",
                   menu_file(menu_block('1', '5', "-", "-"), sub_menu_text(topic)));
    }
    // The hook's two start-up escapes belong to the first lesson of a load; these runs
    // are past them, so every read that reaches a driver word calls the driver.
    tutor::state.START_ESCAPES = 0;
  }

  static std::string system_dir() {
    const auto dir = std::filesystem::temp_directory_path() / "tutor-engine-tests-sysdir";
    std::filesystem::create_directories(dir);
    return dir.string();
  }

  static Bytes menu_file(const Bytes& block_a, const std::string& text) {
    Record r;
    r.a = block_a;
    r.d = text_bytes(text) + Bytes{0, 0xFF};
    return r.bytes();
  }

  void lesson(char topic, char number, const std::vector<Step>& steps, bool mark_last = true) {
    dos.add_file(std::string("TUTOR_") + topic + number + ".LSN", lesson_file(steps, mark_last));
  }

  // What INVOKE does before its driver call, then that call: the first after the load,
  // which runs the main menu.
  uint16_t invoke() {
    tutor::TAKE_OVER_HOST();
    return tutor::LESSON_DRIVER();
  }

  // One key read of the host's main loop.
  static uint16_t read() { return tutor::KBREAD_HOOK(nullptr).key; }

  // The text on a row of the window, without its borders and trailing blanks.
  std::string window_text(int row = 19) const {
    std::string text = chars(row).substr(2, 77);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  bool shown(int row, const std::string& text) const {
    return host->row_text(row).find(text) != std::string::npos;
  }
  // The reverse-video map of `count` cells from row, column.
  std::string reversed(int row, int column, int count) const {
    return reverse(row).substr(static_cast<size_t>(column), static_cast<size_t>(count));
  }
  uint16_t stream_word(int index) const {
    return tutor::load_word(tutor::state.KEY_STREAM.data() + 2 * index);
  }
  int beeps() const { return host->beep_count(); }
};

}  // namespace testing_support
