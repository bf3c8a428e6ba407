#include "authoring/lesson_recorder.h"

#include <stdexcept>

#include "tabulane/sheet/worksheet.h"
#include "text/keys.h"
#include "tools/lesson_format/key_text.h"
#include "tools/lesson_format/lesson_image.h"

namespace tabulane {
namespace {

// Keys a step's stream cannot carry to the host: the stream's own words (segment end,
// replay, pause, hand-over), the word the tutorial translates before the host sees it,
// [Tutorial], which would start the tutorial again inside the lesson, and the keys the host
// refuses (they did nothing when typed).
bool stream_can_carry(uint16_t key) {
  return key != lesson_tools::kSegmentEnd && key != lesson_tools::kReplayWord &&
         key != lesson_tools::kPauseWord && key != lesson_tools::kHandOverWord &&
         key != lesson_tools::kTranslatedKey && key != keys::kTutorial && keys::host_takes(key);
}

// Keys per step: the stream's room (158 words) less the words around them, with margin.
constexpr size_t kMaxKeysPerStep = 120;
constexpr size_t kMaxDescription = 56;
constexpr const char* kCleanStart = "{ESC}{ESC}{ESC}{ESC}/WEY";

bool in_entry(Mode mode) {
  return mode == Mode::label || mode == Mode::value || mode == Mode::edit;
}

// A key as a page names it: S, /, [RETURN].
std::string key_for_reading(uint16_t key) {
  if (key == ' ') return "[SPACE]";
  const std::string text = lesson_tools::key_text(key);
  if (text == "{{") return "{";
  if (text.size() > 2 && text.front() == '{') return "[" + text.substr(1, text.size() - 2) + "]";
  return text;
}

// Window text: a brace is written twice.
std::string page_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '{') out += '{';
  }
  return out;
}

std::string shortened(std::string text) {
  if (text.size() <= kMaxDescription) return text;
  size_t cut = kMaxDescription - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
  return text.substr(0, cut) + "...";
}

}  // namespace

void LessonRecorder::note_stored_value() {
  if (!host_ || keys_.empty()) return;
  const Key& last = keys_.back();
  // An entry left with [ESCAPE] stores nothing; the cell holds what it held before.
  const bool entering = in_entry(last.mode_before) || last.mode_before == Mode::point;
  if (!entering || host_->mode() != Mode::ready || last.key == keys::kEscape) {
    return;
  }
  // The entry is stored in the cell it was started in: the pointer may have moved since
  // (an arrow that stores it, or pointing at cells for a formula).
  size_t start = keys_.size() - 1;
  while (start > 0 && keys_[start].mode_before != Mode::ready) --start;
  const Cell* cell = host_->worksheet().cell(keys_[start].column_before, keys_[start].row_before);
  if (cell && cell->kind == Cell::Kind::value) stored_values_[keys_.size() - 1] = cell->entry;
}

void LessonRecorder::key_taken(uint16_t key) {
  if (!host_) return;
  note_stored_value();
  keys_.push_back({key, host_->mode(), host_->pointer_column(), host_->pointer_row()});
}

void LessonRecorder::mark_stop() {
  if (stops_.empty() || stops_.back() != keys_.size()) stops_.push_back(keys_.size());
}

void LessonRecorder::finish() {
  if (host_) {
    note_stored_value();
    final_mode_ = host_->mode();
    final_column_ = host_->pointer_column();
    final_row_ = host_->pointer_row();
    // The command that quit Tabulane is how the author stopped, not part of the lesson: a
    // lesson that typed it would end the learner's session.
    if (host_->quit_requested()) {
      size_t start = keys_.size();
      while (start > 0 &&
             !(keys_[start - 1].mode_before == Mode::ready && keys_[start - 1].key == '/')) {
        --start;
      }
      if (start > 0) {
        const Key quit = keys_[start - 1];
        keys_.resize(start - 1);
        final_mode_ = Mode::ready;
        final_column_ = quit.column_before;
        final_row_ = quit.row_before;
        while (!stops_.empty() && stops_.back() > keys_.size()) stops_.pop_back();
      }
    }
  }
  host_ = nullptr;
}

Mode LessonRecorder::mode_after(size_t index) const {
  if (index + 1 < keys_.size()) return keys_[index + 1].mode_before;
  return host_ ? host_->mode() : final_mode_;
}

// Where an entry is stored or a command finishes, the host is back in READY.
std::vector<LessonRecorder::Step> LessonRecorder::automatic_steps(size_t first, size_t end) const {
  std::vector<Step> steps;
  size_t start = first;
  for (size_t i = first; i < end; ++i) {
    const bool finished = keys_[i].mode_before != Mode::ready && mode_after(i) == Mode::ready;
    if (finished || i + 1 == end) {
      steps.push_back({start, i + 1});
      start = i + 1;
    }
  }
  return steps;
}

std::vector<LessonRecorder::Step> LessonRecorder::steps() const {
  std::vector<Step> marked;
  size_t start = 0;
  for (const size_t stop : stops_) {
    if (stop > start) marked.push_back({start, stop});
    start = stop;
  }
  if (keys_.size() > start) marked.push_back({start, keys_.size()});
  const std::vector<Step> chosen = stops_.empty() ? automatic_steps(0, keys_.size()) : marked;
  // A step too long for the stream goes on in the next.
  std::vector<Step> fitted;
  for (const Step& step : chosen) {
    for (size_t first = step.first; first < step.end; first += kMaxKeysPerStep) {
      fitted.push_back({first, std::min(step.end, first + kMaxKeysPerStep)});
    }
  }
  return fitted;
}

std::string LessonRecorder::describe(const Step& step) const {
  std::string text;
  for (const Step& part : automatic_steps(step.first, step.end)) {
    // What the part's first key that left READY started: an entry or a command.
    size_t start = part.first;
    while (start < part.end && mode_after(start) == Mode::ready) ++start;
    std::string what;
    if (start == part.end && in_entry(keys_[part.first].mode_before)) {
      what = "finish the entry";
    } else if (start == part.end) {
      const int column = part.end < keys_.size() ? keys_[part.end].column_before : final_column_;
      const int row = part.end < keys_.size() ? keys_[part.end].row_before : final_row_;
      what = "move to " + Worksheet::address(column, row);
    } else if (in_entry(mode_after(start))) {
      std::string entry;
      for (size_t i = start; i < part.end; ++i) {
        const uint16_t key = keys_[i].key;
        if (in_entry(mode_after(i)) && key >= 0x20 && key < 0xFF) {
          entry += lesson_tools::key_text(key) == "{{" ? "{" : lesson_tools::key_text(key);
        }
      }
      const auto stored = stored_values_.find(part.end - 1);
      if (stored != stored_values_.end()) entry = stored->second;
      what = "enter " + entry + " in " +
             Worksheet::address(keys_[start].column_before, keys_[start].row_before);
    } else {
      std::vector<uint16_t> keys;
      for (size_t i = start; i < part.end; ++i) keys.push_back(keys_[i].key);
      what = "the command " + lesson_tools::keys_text(keys);
    }
    text += (text.empty() ? "" : ", ") + what;
  }
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return shortened(text);
}

std::string LessonRecorder::lesson_source() const {
  // Each step's keys as a lesson can feed them; a step left with none has no place.
  struct Written {
    std::string description;
    std::vector<uint16_t> keys;
    size_t dropped = 0;
  };
  std::vector<Written> all;
  for (const Step& step : steps()) {
    Written written{describe(step), {}, 0};
    for (size_t i = step.first; i < step.end; ++i) {
      if (stream_can_carry(keys_[i].key)) {
        written.keys.push_back(keys_[i].key);
      } else {
        ++written.dropped;
      }
    }
    if (!written.keys.empty()) all.push_back(std::move(written));
  }
  if (all.empty()) throw std::runtime_error("no keys were recorded: nothing to make a lesson of");
  if (all.size() > static_cast<size_t>(lesson_tools::kMaxStepTotal)) {
    throw std::runtime_error(std::to_string(all.size()) +
                             " steps do not fit a lesson (at most 99): mark fewer stops with F7");
  }
  std::string out =
      "# A lesson skeleton written by tabulane --record-lesson: one step per stop, the keys "
      "as\n# they were typed. Replace the placeholder pages with your own words.\n"
      "kind lesson\nrows 8\n";
  const std::string total = std::to_string(all.size());
  for (size_t n = 0; n < all.size(); ++n) {
    const Written& step = all[n];
    out += "\nstep " + step.description + "\n";
    if (n == 0) {
      // A title page, then a clean worksheet whatever the learner did before; erasing it
      // redraws the grid over the window's top border, so the window is drawn again.
      out += "  page\n  | (The lesson's title.)\n  expect pause 5\n";
      out += std::string("  keys ") + kCleanStart + "\n";
      out += "  replay\n";
    }
    out += "  page\n";
    // A description cut short ends in "..." already.
    const bool cut = step.description.size() >= 3 &&
                     step.description.compare(step.description.size() - 3, 3, "...") == 0;
    out += "  | Step " + std::to_string(n + 1) + " of " + total + ": " +
           page_text(step.description) + (cut ? "\n" : ".\n");
    const uint16_t first = step.keys.front();
    out += "  | Press " + page_text(key_for_reading(first)) + " to go on.\n";
    // '#' and '@' can be awaited only in either case; the key then comes from the user.
    const bool either_case = first == '#' || first == '@';
    out += std::string("  expect ") + (either_case ? "anycase " : "") +
           lesson_tools::keys_text(std::vector<uint16_t>{first}) + "\n";
    out += "  keys " + lesson_tools::keys_text(step.keys) + "\n";
    if (step.dropped) {
      out += "  # " + std::to_string(step.dropped) +
             " key(s) typed here are left out: the host has no use for them, or a lesson "
             "cannot feed them to it.\n";
    }
    // An entry or a command may have redrawn the grid over the window: draw it again.
    out += "  replay\n";
    out += "  page\n  | (Say here what the learner sees now.)\n";
  }
  return out;
}

tutor_abi::KeyWords RecordingKeyboard::read() {
  for (;;) {
    const tutor_abi::KeyWords typed = inner_.read();
    if (recording() && typed.key == kStopMarkKey) {
      recorder_.mark_stop();
      continue;
    }
    if (recording()) recorder_.key_taken(typed.key);
    return typed;
  }
}

tutor_abi::KeyWords RecordingKeyboard::poll() {
  tutor_abi::KeyWords waiting = inner_.poll();
  // A stop mark waiting is taken at once, so the host never sees it.
  while (recording() && waiting.key == kStopMarkKey) {
    inner_.read();
    recorder_.mark_stop();
    waiting = inner_.poll();
  }
  return waiting;
}

std::optional<std::string> lesson_name_problem(const std::string& path) {
  const auto kind = lesson_tools::kind_from_file_name(path);
  if (!kind || *kind == lesson_tools::FileKind::kLesson) return std::nullopt;
  return path + " has a menu's name (TUTOR_X0, TUTOR_00): a lesson needs a lesson's, TUTOR_XY";
}

}  // namespace tabulane
